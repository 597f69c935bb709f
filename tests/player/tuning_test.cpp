// Start-up of the middleware, service selection, play start and the status
// timers, against the scripted middleware on the virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "app/player_dlg.h"
#include "app/registered_messages.h"
#include "device/settings.h"
#include "platform/kernel/clock.h"
#include "tests/player/on_air.h"

using namespace playertest;
using namespace link_protocol;

namespace {

using TuningTest = OnAirTest;

TEST_F(TuningTest, StartUpSendsTheConfigurationInOrderAndPlaysTheStoredService) {
    // The stored selection is band, radio index and television index. Television index 2 is the
    // one that must be played, so the stored band decides which index is used.
    StoreSelection(BAND_DMB, 0, 2);
    // Four television services and three radio services. CreateWith only builds the player, so it
    // sends no request until the start-up timer runs.
    CreateWith(4, 3);
    EXPECT_TRUE(h.middleware().requests().empty());  // nothing before the start-up timer
    h.Advance(kInitMs);
    // The order is the contract. The configuration goes first, then the channel list, then the
    // check-and-play pair, then audio and video.
    const std::vector<UINT> expected{
        TDMB_INIT,         TDMB_SETDATAPATH,     TDMB_SETFREQUENCYTABLE,
        TDMB_SETCOLORKEY,  TDMB_SETCOLORKEYMODE, TDMB_SETVIDEOWINDOW,
        TDMB_SETINITPARAM, TDMB_GETCHANNELINFO,  TDMB_CHECKSERVICE,
        TDMB_PLAYSERVICE,  TDMB_SETAUDIOLEVEL,   TDMB_SHOWVIDEO};
    EXPECT_EQ(h.middleware().RequestNumbers(), expected);
    // The same window rectangle is checked again when video actually starts.
    EXPECT_EQ(PayloadsOf(TDMB_SETVIDEOWINDOW).front(), Int32s({158, 86, 484, 260}));
    EXPECT_EQ(PayloadsOf(TDMB_SETINITPARAM).front(), Int32s({100}));
    EXPECT_EQ(PayloadsOf(TDMB_PLAYSERVICE).front(), Int32s({2, BAND_DMB}));
    // The last show-video payload is 0: the video stays hidden while the screen is still tuning.
    EXPECT_EQ(PayloadsOf(TDMB_SHOWVIDEO).back(), Bytes{0});
    EXPECT_EQ(dlg->ScreenMode, SCR_TUNING);
    EXPECT_EQ(dlg->m_strChannelInfo, u"[CH:7] TV2");  // 175.280 MHz is channel 7
    EXPECT_EQ(iAudioLevel, 65535);
    EXPECT_TRUE(bDMBInit);
    // The logged count is the number of television services passed to CreateWith.
    EXPECT_TRUE(h.Logged(u"+++++ InitDMB CHInfo = 4 +++++ \r\n"));
    EXPECT_TRUE(h.Logged(u"SetChannelInfo @@@@@ PlayService 1 \r\n"));
}

// mode, dab and dmb are the stored selection handed to StoreSelection. dmbCount and dabCount are
// the service counts the middleware reports. playedIndex and playedBand are the expected play
// payload.
struct StoredCase {
    int mode, dab, dmb, dmbCount, dabCount;
    int playedIndex, playedBand;
};

class StoredSelectionTest : public OnAirTest, public ::testing::WithParamInterface<StoredCase> {};

TEST_P(StoredSelectionTest, StartUpCorrectsTheStoredBandAndIndex) {
    const StoredCase& c = GetParam();
    StoreSelection(c.mode, c.dab, c.dmb);
    StartWith(c.dmbCount, c.dabCount);
    // Exactly one play request: the stored selection is corrected before playing, not retried
    // after a refusal.
    ASSERT_EQ(PayloadsOf(TDMB_PLAYSERVICE).size(), 1u);
    EXPECT_EQ(PayloadsOf(TDMB_PLAYSERVICE).front(), Int32s({c.playedIndex, c.playedBand}));
    EXPECT_EQ(dlg->m_iCurMode, c.playedBand);
    // The selection actually played is what is stored for the next run.
    EXPECT_EQ(h.GetFile(kCurModeFile), Bytes{static_cast<std::uint8_t>(c.playedBand)});
}

// Trace of the first case. The stored band is radio, but there are zero radio services, so the
// band becomes television. Television index 3 is past the last of three services (0 to 2), so it
// falls back to 0. In the fourth case there are no television services, so radio index 1 of 2 is
// played. With a corrupt byte the stored indices are still used.
INSTANTIATE_TEST_SUITE_P(Cases, StoredSelectionTest,
                         ::testing::Values(
                             // no radio services: television, index 3 of 3 reset
                             StoredCase{BAND_DAB, 0, 3, 3, 0, 0, BAND_DMB},
                             StoredCase{BAND_DAB, 0, 1, 3, 0, 1, BAND_DMB},
                             // index 7 of 5 television services
                             StoredCase{BAND_DMB, 0, 7, 5, 2, 0, BAND_DMB},
                             // radio only
                             StoredCase{BAND_DMB, 1, 0, 0, 2, 1, BAND_DAB},
                             // a corrupt band byte starts as a missing file
                             StoredCase{0, 1, 1, 2, 2, 1, BAND_DMB},
                             StoredCase{7, 1, 1, 2, 2, 1, BAND_DMB},
                             StoredCase{255, 1, 1, 0, 2, 1, BAND_DAB}));

// mode and speaker are the file contents to write, if any. on and volumeDisabled are the expected
// flags. logged is the expected speaker line, or null when no such line may appear.
struct TransmitterCase {
    std::optional<std::int32_t> mode, speaker;  // nothing: no file
    bool on, volumeDisabled;
    const char16_t* logged;  // nothing logged when off
};

class TransmitterStartTest : public OnAirTest,
                             public ::testing::WithParamInterface<TransmitterCase> {};

// The start-up reads the shell's transmitter files: a missing one counts as
// on (transmitter, speaker); the speaker matters only with the transmitter on.
TEST_P(TransmitterStartTest, TheStartUpReadsTheTransmitterFiles) {
    const TransmitterCase& c = GetParam();
    if (c.mode) {
        h.PutFile(kFmtModeFile, Int32s({*c.mode}));
    }
    if (c.speaker) {
        h.PutFile(kFmtSpeakerFile, Int32s({*c.speaker}));
    }
    StartWith(1, 0);
    EXPECT_EQ(dlg->m_bFMTOn, c.on);
    EXPECT_EQ(dlg->iVolumeDisable, c.volumeDisabled);
    // rfind with position 0 is a starts-with test, so any log line beginning with SpeakerONOFF
    // counts.
    bool anySpeakerLine = false;
    for (const std::u16string& line : h.LogLines()) {
        anySpeakerLine = anySpeakerLine || line.rfind(u"SpeakerONOFF", 0) == 0;
    }
    if (c.logged != nullptr) {
        EXPECT_TRUE(h.Logged(c.logged));
    } else {
        EXPECT_FALSE(anySpeakerLine);
    }
}

// Traced outcomes. A missing mode file, 1 or -4 leave the transmitter on, while 0 and 2 turn it
// off. A missing speaker file logs 1 and keeps the volume enabled, while 0 and 2 disable it.
INSTANTIATE_TEST_SUITE_P(
    Files, TransmitterStartTest,
    ::testing::Values(
        TransmitterCase{std::nullopt, std::nullopt, true, false,
                        u"SpeakerONOFF 1 iVolumeDisable 0 \r\n"},
        TransmitterCase{std::nullopt, 0, true, true, u"SpeakerONOFF 0 iVolumeDisable 1 \r\n"},
        TransmitterCase{1, 2, true, true, u"SpeakerONOFF 2 iVolumeDisable 1 \r\n"},
        TransmitterCase{-4, std::nullopt, true, false, u"SpeakerONOFF 1 iVolumeDisable 0 \r\n"},
        TransmitterCase{0, 0, false, false, nullptr},
        TransmitterCase{2, std::nullopt, false, false, nullptr}));

// With zero services in both bands nothing is played, but the shell is still told once that the
// player started.
TEST_F(TuningTest, NoServicesShowTheNoChannelScreenAndPlayNothing) {
    StartWith(0, 0);
    EXPECT_EQ(dlg->ScreenMode, SCR_NOCHANNEL);
    EXPECT_TRUE(PayloadsOf(TDMB_PLAYSERVICE).empty());
    EXPECT_TRUE(h.Logged(u"!!!!!!!!! No Channel Data!! \r\n"));
    EXPECT_EQ(h.shell().ReceivedOf(WM_DMB_STARTED).size(), 1u);
}

TEST_F(TuningTest, AStartRefusedTwiceLeavesTheWarningForTheNoSignalScreen) {
    CreateWith(2, 0);
    // Every check is refused. The start-up tries twice and then gives up without playing.
    h.middleware().SetReply(TDMB_CHECKSERVICE, Reply(0));
    h.Advance(kInitMs);
    EXPECT_EQ(PayloadsOf(TDMB_CHECKSERVICE).size(), 2u);
    EXPECT_TRUE(PayloadsOf(TDMB_PLAYSERVICE).empty());
    EXPECT_EQ(dlg->ScreenMode, SCR_NOSIGNAL);
    EXPECT_TRUE(dlg->m_bNoSignal);
    // The control bar works from there: the next service is taken.
    AcceptSelections();
    h.Advance(1000);  // past the touch debounce
    h.TouchAt(80, 300);
    EXPECT_EQ(PayloadsOf(TDMB_PLAYSERVICE), (std::vector<Bytes>{Int32s({1, BAND_DMB})}));
    EXPECT_EQ(dlg->ScreenMode, SCR_TUNING);
}

TEST_F(TuningTest, AStartThatIsTakenAtTheSecondTryStaysOnTuning) {
    CreateWith(2, 0);
    int asked = 0;
    // The counter makes the first check a refusal and every later one an acceptance. The second
    // try then plays index 0 and clears the no-signal flag.
    h.middleware().SetReplyFunction(TDMB_CHECKSERVICE, [&asked](const Request&) {
        return ++asked == 1 ? Reply(0) : Reply(1, Int32s({0}));
    });
    h.Advance(kInitMs);
    EXPECT_EQ(PayloadsOf(TDMB_PLAYSERVICE), (std::vector<Bytes>{Int32s({0, BAND_DMB})}));
    EXPECT_EQ(dlg->ScreenMode, SCR_TUNING);
    EXPECT_FALSE(dlg->m_bNoSignal);
}

TEST_F(TuningTest, APreparedSelectionPreparesFirstAndLogsTheCaption) {
    CreateWith(1, 0);
    // An accepted check whose payload is 2, where other tests use 0, is what makes the player send
    // a prepare request before the play request.
    h.middleware().SetReply(TDMB_CHECKSERVICE, Reply(1, Int32s({2})));
    h.Advance(kInitMs);
    const std::vector<UINT> numbers = h.middleware().RequestNumbers();
    const auto prepare = std::find(numbers.begin(), numbers.end(), TDMB_PREPARESERVICE);
    const auto play = std::find(numbers.begin(), numbers.end(), TDMB_PLAYSERVICE);
    ASSERT_NE(prepare, numbers.end());
    // Iterators of the same vector compare by position, so this asserts that prepare comes first.
    EXPECT_LT(prepare, play);
    EXPECT_TRUE(h.Logged(u"PlayService\r\n"));
    EXPECT_TRUE(h.Logged(u"@@@@@@@@@@@@@@@@ " + dlg->m_strChannelInfo + u" \r\n"));
}

TEST_F(TuningTest, TheCaptionIsTrimmedOfEveryKindOfWhiteSpace) {
    struct Case {
        const char* name;  // CP949; A1A1 is the ideographic space U+3000
        std::u16string caption;
    };
    // Trailing spaces, tabs and ideographic spaces are removed. A leading ideographic space is
    // kept after the channel prefix. An empty name leaves the prefix alone, with no trailing
    // space.
    const Case cases[] = {
        {"", u"[CH:7]"},
        {"\xA1\xA1 ", u"[CH:7]"},
        {"KBS\xA1\xA1\t", u"[CH:7] KBS"},
        {"\xA1\xA1KBS 1TV\xA1\xA1", u"[CH:7] \u3000KBS 1TV"},
        {"MBC", u"[CH:7] MBC"},
    };
    // The middleware is started by hand, so the custom channel-info reply is in place before
    // CreatePlayer's start-up asks for the list.
    h.middleware().Start();
    AcceptSelections();
    std::vector<ServiceSpec> services;
    for (const Case& c : cases) {
        // Every service sits on the same frequency, so each caption starts with the same channel
        // prefix.
        services.push_back({c.name, 175280, 1});
    }
    h.middleware().SetReply(TDMB_GETCHANNELINFO, Reply(1, ChannelInfoBytes(services, {})));
    dlg = &h.CreatePlayer();
    h.Advance(kInitMs);
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        SCOPED_TRACE(i);
        // SetChannelInfo returns 1 for each index; the caption is rebuilt on every call.
        ASSERT_EQ(dlg->SetChannelInfo(i, BAND_DMB), 1);
        EXPECT_EQ(dlg->m_strChannelInfo, cases[i].caption);
    }
}

TEST_F(TuningTest, NextAndPreviousWrapAndARefusalRestoresTheIndex) {
    StartWith(4, 0);
    // Index 3 is the last of four, so the next service wraps to 0.
    dlg->m_iCurDMB = 3;
    dlg->SelectNextService();
    EXPECT_EQ(dlg->m_iCurDMB, 0);
    EXPECT_EQ(PayloadsOf(TDMB_PLAYSERVICE).back(), Int32s({0, BAND_DMB}));

    dlg->m_iCurDMB = 3;
    h.middleware().ClearRequests();
    // With checks refused, the index goes back to 3. Only one check is sent, unlike the start-up,
    // which tries twice.
    h.middleware().SetReply(TDMB_CHECKSERVICE, Reply(0));
    dlg->SelectNextService();
    EXPECT_EQ(dlg->m_iCurDMB, 3);
    EXPECT_TRUE(PayloadsOf(TDMB_PLAYSERVICE).empty());
    EXPECT_EQ(PayloadsOf(TDMB_CHECKSERVICE).size(), 1u);  // no retry

    AcceptSelections();
    dlg->m_iCurDMB = 0;
    // Previous from index 0 wraps to the last index, 3.
    dlg->SelectPrevService();
    EXPECT_EQ(dlg->m_iCurDMB, 3);
    EXPECT_EQ(PayloadsOf(TDMB_PLAYSERVICE).back(), Int32s({3, BAND_DMB}));

    // While a scan runs, selecting the next service sends no request at all.
    dlg->m_bScanning = true;
    h.middleware().ClearRequests();
    dlg->SelectNextService();
    EXPECT_TRUE(h.middleware().requests().empty());
}

TEST_F(TuningTest, SwitchBandToTheCurrentBandSendsNothing) {
    StartWith(2, 2);
    h.middleware().ClearRequests();
    EXPECT_EQ(dlg->SwitchBand(BAND_DMB), 0);
    EXPECT_TRUE(h.middleware().requests().empty());

    // Full screen is set here to show that a band switch clears it and stores 0 in the registry
    // value.
    dlg->DM_FULL = true;
    EXPECT_EQ(dlg->SwitchBand(BAND_DAB), 1);
    EXPECT_EQ(dlg->m_iCurMode, BAND_DAB);
    EXPECT_FALSE(dlg->DM_FULL);
    EXPECT_EQ(RegistryDword(kTeluvarKey, kFullValue), 0u);

    // A refused check makes SwitchBand return 0 and leaves the current band unchanged.
    h.middleware().SetReply(TDMB_CHECKSERVICE, Reply(0));
    EXPECT_EQ(dlg->SwitchBand(BAND_DMB), 0);
    EXPECT_EQ(dlg->m_iCurMode, BAND_DAB);
}

TEST_F(TuningTest, TheListsChoiceOfIndexBelowZeroIsTheLastService) {
    StartWith(5, 3);
    // Three radio services, so -1 picks index 2.
    dlg->SelectFromList(BAND_DAB, -1);
    EXPECT_EQ(dlg->m_iCurMode, BAND_DAB);
    EXPECT_EQ(dlg->m_iCurDAB, 2);
    EXPECT_EQ(PayloadsOf(TDMB_PLAYSERVICE).back(), Int32s({2, BAND_DAB}));
}

TEST_F(TuningTest, AVideoStartIsIgnoredWithinTheQuietTimeAndBringsTelevisionAfterIt) {
    StartWith(2, 0);
    ASSERT_EQ(dlg->ScreenMode, SCR_TUNING);
    // 900 ms after play start, the video start falls inside the quiet time and is dropped. At 1100
    // ms it is taken.
    h.Advance(900);
    h.middleware().Notify(WM_MID_TDMB_PLAYSTART_VIDEO);
    h.Pump();
    EXPECT_EQ(dlg->ScreenMode, SCR_TUNING);
    EXPECT_TRUE(dlg->m_bTuning);

    h.Advance(200);
    h.middleware().ClearRequests();
    h.middleware().Notify(WM_MID_TDMB_PLAYSTART_VIDEO);
    h.Pump();
    EXPECT_EQ(dlg->ScreenMode, SCR_NORMAL);
    EXPECT_FALSE(dlg->m_bTuning);
    EXPECT_TRUE(dlg->m_bPlayStarted);
    EXPECT_TRUE(h.Logged(u"9.SetScreen()\r\n"));
    EXPECT_EQ(PayloadsOf(TDMB_SETVIDEOWINDOW).back(), Int32s({158, 86, 484, 260}));
    EXPECT_EQ(PayloadsOf(TDMB_SHOWVIDEO).back(), Bytes{1});

    // TIMER_AUTOFULL is next: 8000 ms later the video fills the screen (the
    // requests of the television screen took some of those milliseconds).
    h.Advance(kAutoFullMs - 100);
    // Just short of the auto-full delay the video is still windowed.
    EXPECT_FALSE(dlg->DM_FULL);
    h.Advance(100);
    EXPECT_TRUE(dlg->DM_FULL);
    // Full screen sends a window covering the whole screen and stores 1 in the registry value.
    EXPECT_EQ(PayloadsOf(TDMB_SETVIDEOWINDOW).back(), Int32s({0, 0, 800, 480}));
    EXPECT_EQ(RegistryDword(kTeluvarKey, kFullValue), 1u);
}

TEST_F(TuningTest, TheColourKeyPairIsSentTwiceInARunNeverThreeTimes) {
    StartWith(2, 0);
    // Each round waits past the quiet time, reports a video start and then selects another
    // service. This gives three video starts in all.
    for (int i = 0; i < 3; ++i) {
        h.Advance(1100);
        h.middleware().Notify(WM_MID_TDMB_PLAYSTART_VIDEO);
        h.Pump();
        dlg->SelectNextService();
    }
    // The start-up sends one pair, so the three video starts add only one more. After that
    // m_bColorKeySet stops further pairs.
    EXPECT_EQ(PayloadsOf(TDMB_SETCOLORKEY), (std::vector<Bytes>{Int32s({0}), Int32s({0})}));
    EXPECT_EQ(PayloadsOf(TDMB_SETCOLORKEYMODE), (std::vector<Bytes>{Bytes{1}, Bytes{1}}));
    EXPECT_TRUE(dlg->m_bColorKeySet);
}

TEST_F(TuningTest, ARadioStartForTelevisionIsOnlyLogged) {
    StartWith(2, 2);
    h.Advance(1100);
    // On television, a radio play-start notice is only logged and the screen stays on tuning.
    h.middleware().Notify(WM_MID_TDMB_PLAYSTART);
    h.Pump();
    EXPECT_TRUE(h.Logged(u"@@@@@@@@@@@@@@@@@ WM_MID_TDMB_PLAYSTART \r\n"));
    EXPECT_EQ(dlg->ScreenMode, SCR_TUNING);

    dlg->SwitchBand(BAND_DAB);
    // After switching to radio and waiting past the quiet time, the same notice brings up the
    // radio screen.
    h.Advance(1001);
    h.middleware().Notify(WM_MID_TDMB_PLAYSTART);
    h.Pump();
    EXPECT_EQ(dlg->ScreenMode, SCR_RADIO);
    EXPECT_FALSE(dlg->m_bTuning);
}

TEST_F(TuningTest, TuningFailureShowsNoSignalButOnlyFlagsTheList) {
    StartWith(2, 0);
    // Armed in the same tick as the selection was sent.
    h.Advance(dwPlayStartTick + kTuningFailMs - 1 - GetTickCount());
    EXPECT_EQ(dlg->ScreenMode, SCR_TUNING);
    // This tick reaches the play-start tick plus the tuning-fail delay exactly, which is when the
    // timer fires.
    h.Advance(1);
    EXPECT_EQ(dlg->ScreenMode, SCR_NOSIGNAL);
    EXPECT_TRUE(dlg->m_bNoSignal);
    EXPECT_FALSE(dlg->m_bTuning);
    EXPECT_TRUE(h.Logged(u"@@@@@ TIMER_CHTUNINGFAIL @@@@@\r\n"));

    // A new selection re-arms the timer. When it fires on the list screen it only sets the flag
    // and leaves the screen alone.
    dlg->SelectNextService();
    dlg->ScreenMode = SCR_LIST;
    dlg->m_bNoSignal = false;
    h.Advance(kTuningFailMs);
    EXPECT_EQ(dlg->ScreenMode, SCR_LIST);
    EXPECT_TRUE(dlg->m_bNoSignal);
}

// Signal reports: bad ones count to four for the loss, good ones to three
// for the recovery; each kind resets the other's count.
class SignalTest : public OnAirTest {
protected:
    // Good and bad reports differ only in the two values written before each notification. Each
    // report is pumped on its own.
    void Report(bool good, int times = 1) {
        for (int i = 0; i < times; ++i) {
            h.middleware().WriteSignal(good ? 5 : 1, good ? 0 : 1);
            h.middleware().Notify(WM_MID_TDMB_SIGNAL);
            h.Pump();
        }
    }
};

TEST_F(SignalTest, ThreeBadAndOneGoodLeaveTheSignalGoodFourBadLoseIt) {
    StartWith(2, 0);
    h.Advance(1100);
    h.middleware().Notify(WM_MID_TDMB_PLAYSTART_VIDEO);
    h.Pump();
    // Three bad reports are one short of the loss, and the good one resets that count.
    Report(false, 3);
    Report(true);
    EXPECT_FALSE(dlg->m_bNoSignal);
    Report(false, 3);
    EXPECT_FALSE(dlg->m_bNoSignal);
    Report(false);
    EXPECT_TRUE(dlg->m_bNoSignal);
    EXPECT_EQ(dlg->ScreenMode, SCR_NOSIGNAL);

    // Recovery brings the television back but not the automatic full screen.
    Report(true, 2);
    // The bad report resets the two good ones, so three fresh good reports are needed.
    Report(false);
    Report(true, 2);
    EXPECT_TRUE(dlg->m_bNoSignal);
    Report(true);
    EXPECT_FALSE(dlg->m_bNoSignal);
    EXPECT_EQ(dlg->ScreenMode, SCR_NORMAL);
    EXPECT_TRUE(h.Logged(u"### iSignalLock = 3\r\n"));
}

TEST_F(SignalTest, ThreeGoodReportsRecoverARadioService) {
    StartWith(0, 2);
    h.Advance(1100);
    h.middleware().Notify(WM_MID_TDMB_PLAYSTART);
    h.Pump();
    ASSERT_EQ(dlg->ScreenMode, SCR_RADIO);
    Report(false, 4);
    ASSERT_EQ(dlg->ScreenMode, SCR_NOSIGNAL);
    // The third good report returns to the radio screen and restores the audio level.
    Report(true, 3);
    EXPECT_EQ(dlg->ScreenMode, SCR_RADIO);
    EXPECT_EQ(iAudioLevel, 65535);
}

TEST_F(SignalTest, GoodReportsNeverEndNoSignalOfAVideoThatNeverStarted) {
    StartWith(2, 0);
    // The tuning-fail timer fires without any video start, so there is no started video to return
    // to.
    h.Advance(kTuningFailMs);
    ASSERT_EQ(dlg->ScreenMode, SCR_NOSIGNAL);
    Report(true, 5);
    EXPECT_EQ(dlg->ScreenMode, SCR_NOSIGNAL);
    EXPECT_TRUE(dlg->m_bNoSignal);
}

TEST_F(TuningTest, ScanProgressMarksRunOneToEightAndSkipWhileTheDialIsUp) {
    StartWith(2, 0);
    dlg->m_bScanning = true;
    // Each tick draws m_iScanDots - 1 marks and then advances, wrapping after eight.
    dlg->m_iScanDots = 1;
    std::vector<int> drawn;
    for (int tick = 0; tick < 10; ++tick) {
        dlg->OnTimer(TIMER_SCANPROGRESS);
        drawn.push_back(dlg->m_iScanDots - 1);  // the marks this tick drew
    }
    EXPECT_EQ(drawn, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 1, 2}));

    // Ten ticks leave m_iScanDots at 3. A tick with the PIP controls up, or with the player
    // inactive, does not change it.
    dlg->m_bPIPControls = true;
    dlg->OnTimer(TIMER_SCANPROGRESS);
    dlg->m_bPIPControls = false;
    dlg->m_bActive = false;
    dlg->OnTimer(TIMER_SCANPROGRESS);
    EXPECT_EQ(dlg->m_iScanDots, 3);

    // In the PIP window nothing is drawn once the scan has ended.
    dlg->m_bActive = true;
    // In PIP mode with the scan ended, the tick again leaves the count at 3.
    bPIPMode = true;
    dlg->m_bScanning = false;
    dlg->OnTimer(TIMER_SCANPROGRESS);
    EXPECT_EQ(dlg->m_iScanDots, 3);
}

TEST_F(TuningTest, AutoFullDoesNothingOnTheRadioScreenOrInPip) {
    StartWith(2, 2);
    // The radio screen and the normal screen in PIP each make the auto-full timer a no-op.
    for (const auto& [screen, pip] : {std::pair{SCR_RADIO, false}, std::pair{SCR_NORMAL, true}}) {
        dlg->ScreenMode = screen;
        bPIPMode = pip;
        dlg->OnTimer(TIMER_AUTOFULL);
        EXPECT_FALSE(dlg->DM_FULL);
    }
}

}  // namespace
