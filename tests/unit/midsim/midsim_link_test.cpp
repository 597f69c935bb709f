// The simulator program against the player's own link code, over real
// shared memory and a real window server: this process plays the player.
#include <gtest/gtest.h>

#include <algorithm>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "channels/channel_info.h"
#include "channels/channel_plan.h"
#include "middleware/pad_link.h"
#include "middleware/tdmb_commands.h"
#include "middleware/tdmb_link.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/text.h"
#include "platform/window/client.h"
#include "tests/support/test_windows.h"
#include "tests/support/unit_server.h"

extern char** environ;

namespace {

namespace lp = link_protocol;
using testsupport::PumpUntil;
using testsupport::SeenOf;

constexpr RECT kScreen{0, 0, 800, 480};
constexpr std::uint32_t kVideoStartMs = 1200;
constexpr std::uint32_t kRadioStartMs = 1100;

// A small world on the first two plan frequencies, quick to scan.
constexpr char kWorld[] = R"({
  "name": "test",
  "scan": {"emptyFrequencyMs": 20, "ensembleFrequencyMs": 150},
  "play": {"videoStartMs": 1200, "radioStartMs": 1100, "signalPeriodMs": 250},
  "signal": [{"ms": 100000, "level": 5}],
  "ensembles": [
    {"frequencyKhz": 175280, "services": [
      {"name": "테스트 TV", "band": "tv", "id": "0x101"},
      {"name": "테스트 FM", "band": "radio", "id": "0x102",
       "labels": [{"text": "첫 번째 라벨", "ms": 60000}],
       "slides": [{"ms": 60000, "generate": {"width": 40, "height": 30, "pattern": "checks",
                   "colours": ["#102030", "#405060"]}}]}]},
    {"frequencyKhz": 177008, "services": [
      {"name": "준비 TV", "band": "tv", "id": "0x201", "needsPrepare": true}]}
  ]
})";

class MidsimLink : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(unit.running());
        testsupport::ResetTestWindows();
        ResetTdmbLink();
        scenario = unit.root() / "world.json";
        std::ofstream(scenario) << kWorld;
    }
    void TearDown() override {
        ResetTdmbLink();
        StopMidsim();
    }

    // Starts the program and waits for its window.
    void StartMidsim(std::vector<std::string> extra = {}) {
        const char* bin = std::getenv("KORVELIN_BIN_DIR");
        ASSERT_NE(bin, nullptr);
        const std::string program = std::string(bin) + "/midsim";
        std::vector<std::string> args{program, "--root", unit.root().string(), "--scenario",
                                      scenario.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (auto& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        ASSERT_EQ(posix_spawn(&midsim, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);
        ASSERT_TRUE(
            PumpUntil([&] { return (window = FindWindowW(lp::kMiddlewareClass, nullptr)); }));
    }
    // The exit status, or -1 while it still runs after a second.
    int WaitMidsim() {
        for (int i = 0; i < 100; ++i) {
            int status = 0;
            if (waitpid(midsim, &status, WNOHANG) == midsim) {
                midsim = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            usleep(10000);
        }
        return -1;
    }
    void StopMidsim() {
        if (midsim > 0) {
            kill(midsim, SIGTERM);
            waitpid(midsim, nullptr, 0);
            midsim = -1;
        }
    }

    // The player's side: its window, the handshake and the configuration.
    void Link(bool visible = false) {
        player = testsupport::MakeTestWindow(u"player", kScreen, visible);
        ASSERT_NE(player, nullptr);
        // Notification data is read as the player reads it: in the handler.
        testsupport::Answer(player, [this](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
            if (lp::FindNotification(message) == nullptr) {
                return DefWindowProcW(player, message, wParam, lParam);
            }
            OnNotification(message, wParam);
            return 0;
        });
        ASSERT_EQ(TDMB_Init(player), lp::TDMB_OK);
        ASSERT_NE(TDMB_SetDataPath(u"\\NAND FLASH"), 0);
        ASSERT_NE(TDMB_SetFrequencyTable(ChannelPlan.data(), kChannelPlanRows), 0);
    }

    void OnNotification(UINT message, WPARAM wParam) {
        const lp::NotificationInfo* info = lp::FindNotification(message);
        if (info == nullptr) {
            return;
        }
        std::string line(info->name);
        if (message == lp::WM_MID_TDMB_SERVICEFOUND) {
            ServiceEntry entry{};
            DWORD length = 0;
            EXPECT_TRUE(ReadNotifyData(&entry, sizeof(entry), &length));
            EXPECT_EQ(length, sizeof(entry));
            line += " " + std::to_string(wParam) + " " + platform::ToUtf8(ServiceName(entry));
        } else if (message == lp::WM_MID_TDMB_SIGNAL) {
            BYTE block[lp::kSignalStatusSize];
            EXPECT_TRUE(GetSignalStatus(block));
            line += " " + std::to_string(block[8]) + (block[9] ? " bad" : " good");
        } else if (message == lp::WM_MID_TDMB_DLS) {
            BYTE text[520] = {};
            EXPECT_TRUE(ReadDLS(text));
            line += " " + platform::ToUtf8(reinterpret_cast<const char16_t*>(text));
        } else if (message == lp::WM_MID_TDMB_SLS) {
            int width = 0;
            int height = 0;
            slide.assign(lp::kPlayerSlideBufferBytes, 0);
            EXPECT_TRUE(ReadSLS(&width, &height, slide.data(), slide.size()));
            line += " " + std::to_string(width) + "x" + std::to_string(height);
        } else if (message == lp::WM_MID_TDMB_PLAYSTART ||
                   message == lp::WM_MID_TDMB_PLAYSTART_VIDEO) {
            playStartTick = GetTickCount();
        }
        notes.push_back(line);
    }

    bool Noted(const std::string& prefix) {
        for (const auto& n : notes) {
            if (n.rfind(prefix, 0) == 0) {
                return true;
            }
        }
        return false;
    }
    bool WaitNoted(const std::string& prefix, int ms = 5000) {
        return PumpUntil([&] { return Noted(prefix); }, ms);
    }

    // Sends a fault message and waits until the simulator handled it.
    void Fault(const char16_t* name, WPARAM w = 0, LPARAM l = 0) {
        SendMessageW(window, RegisterWindowMessageW(name), w, l);
    }

    testsupport::UnitServer unit;
    std::filesystem::path scenario;
    pid_t midsim = -1;
    HWND window = nullptr;
    HWND player = nullptr;
    std::vector<std::string> notes;
    std::vector<BYTE> slide;
    DWORD playStartTick = 0;
};

TEST_F(MidsimLink, EveryRequestIsAnsweredAndAScanIsStoredInTheDataFolder) {
    StartMidsim({"--empty"});
    Link();
    // An empty store: the table is all zeros and no service can be checked.
    const ChannelInfo* table = TDMB_GetChannelInfo();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->dmbCount, 0);
    EXPECT_EQ(table->dabCount, 0);
    EXPECT_EQ(TDMB_CheckService(0, BAND_DMB), lp::kCheckServiceFailed);
    // The requests the player only needs accepted.
    EXPECT_NE(TDMB_SetInitParam(100), 0);
    EXPECT_NE(TDMB_SetColorKey(0), 0);
    EXPECT_NE(TDMB_SetColorKeyMode(1), 0);
    EXPECT_NE(TDMB_SetVideoWindow(158, 86, 484, 260), 0);
    EXPECT_NE(TDMB_ShowVideo(0), 0);
    EXPECT_NE(TDMB_SetAudioLevel(65535), 0);
    EXPECT_NE(TDMB_SetDecoding(1), 0);
    EXPECT_NE(TDMB_SetExitParam(0), 0);
    EXPECT_NE(TDMB_PrepareService(), 0);
    EXPECT_NE(TDMB_StopService(), 0);
    // Refused: nothing to cancel, a video window off the screen.
    EXPECT_EQ(TDMB_CancelSearch(), 0);
    EXPECT_EQ(TDMB_SetVideoWindow(-1, 0, 100, 100), 0);
    EXPECT_EQ(TDMB_SetVideoWindow(700, 0, 200, 100), 0);

    ASSERT_NE(TDMB_StartSearch(), 0);
    ASSERT_TRUE(WaitNoted("WM_MID_TDMB_SEARCHDONE"));
    std::vector<std::string> expected = {
        "WM_MID_TDMB_SERVICEFOUND 1 테스트 TV", "WM_MID_TDMB_SERVICEFOUND 2 테스트 FM",
        "WM_MID_TDMB_FREQDONE", "WM_MID_TDMB_SERVICEFOUND 1 준비 TV", "WM_MID_TDMB_FREQDONE"};
    for (int i = 2; i < kChannelPlanRows; ++i) {
        expected.push_back("WM_MID_TDMB_FREQDONE");
    }
    expected.push_back("WM_MID_TDMB_SEARCHDONE");
    EXPECT_EQ(notes, expected);

    table = TDMB_GetChannelInfo();
    ASSERT_EQ(table->dmbCount, 2);
    ASSERT_EQ(table->dabCount, 1);
    EXPECT_EQ(ServiceName(table->dmb[1]), u"준비 TV");
    EXPECT_EQ(table->dmb[1].frequencyKhz, 177008u);
    EXPECT_EQ(table->dmb[1].serviceId, 0x201);
    EXPECT_EQ(table->dab[0].serviceId, 0x102);
    // The name travels in the ANSI code page, as the player reads it.
    EXPECT_EQ(std::string(table->dab[0].name), platform::WideToAnsi(u"테스트 FM"));

    // The lists survive a restart of the simulator.
    EXPECT_NE(TDMB_Close(), 0);
    ResetTdmbLink();
    EXPECT_TRUE(std::filesystem::exists(unit.root() / "NAND FLASH" / "tdmb_services.dat"));
    StopMidsim();
    StartMidsim();
    Link();
    table = TDMB_GetChannelInfo();
    EXPECT_EQ(table->dmbCount, 2);
    EXPECT_EQ(table->dabCount, 1);
}

TEST_F(MidsimLink, PayloadsThatDoNotSuitTheRequestAreRefused) {
    StartMidsim();
    Link();
    TdmbLink& link = TheTdmbLink();
    // Raw requests, as a faulty or hostile client would write them.
    auto raw = [&](UINT message, std::uint32_t length, std::vector<BYTE> payload) {
        std::memcpy(link.requestView + lp::kRequestLengthOffset, &length, sizeof(length));
        std::copy(payload.begin(), payload.end(), link.requestView + lp::kRequestPayloadOffset);
        link.replyView[lp::kReplyStatusOffset] = 0xEE;
        SendMessageW(window, message, 0, 0);
        return link.replyView[lp::kReplyStatusOffset];
    };
    const std::vector<BYTE> rect(16, 0);
    EXPECT_EQ(raw(lp::TDMB_SETVIDEOWINDOW, 16, rect), 1);
    EXPECT_EQ(raw(lp::TDMB_SETVIDEOWINDOW, 8, rect), 0);
    EXPECT_EQ(raw(lp::TDMB_SETVIDEOWINDOW, 0xFFFFFFFF, rect), 0);
    EXPECT_EQ(raw(lp::TDMB_SHOWVIDEO, 4, {1, 0, 0, 0}), 0);
    EXPECT_EQ(raw(lp::TDMB_SETFREQUENCYTABLE, 30, std::vector<BYTE>(30, 0)), 0);
    EXPECT_EQ(raw(lp::TDMB_SETFREQUENCYTABLE, 5000, {}), 0);
    // A path without its terminator, and one of odd length.
    EXPECT_EQ(raw(lp::TDMB_SETDATAPATH, 4, {'a', 0, 'b', 0}), 0);
    EXPECT_EQ(raw(lp::TDMB_SETDATAPATH, 3, {'a', 0, 0}), 0);
    // A path leading out of the device root.
    const std::u16string escape = u"\\..\\..\\tmp";
    std::vector<BYTE> bytes((escape.size() + 1) * 2, 0);
    std::memcpy(bytes.data(), escape.data(), escape.size() * 2);
    EXPECT_EQ(raw(lp::TDMB_SETDATAPATH, static_cast<std::uint32_t>(bytes.size()), bytes), 0);
    // Not a request at all: left to the default procedure, status untouched.
    EXPECT_EQ(raw(lp::TDMB_INIT + 2, 0, {}), 0xEE);
    // The link still works afterwards.
    EXPECT_NE(TDMB_SetDataPath(u"\\NAND FLASH"), 0);
    EXPECT_EQ(TDMB_GetChannelInfo()->dmbCount, 2);
}

TEST_F(MidsimLink, PlayStartsAfterTheDelayWithSignalAndRadioData) {
    StartMidsim();  // seeded: the world's full scan is already stored
    Link();
    const ChannelInfo* table = TDMB_GetChannelInfo();
    ASSERT_EQ(table->dmbCount, 2);
    ASSERT_EQ(table->dabCount, 1);

    EXPECT_EQ(TDMB_CheckService(0, BAND_DMB), 1);  // another ensemble than the tuned one
    EXPECT_EQ(TDMB_CheckService(1, BAND_DMB), lp::kCheckServiceNeedsPrepare);
    const DWORD selected = GetTickCount();
    ASSERT_NE(TDMB_PlayService(0, BAND_DMB), 0);
    ASSERT_TRUE(WaitNoted("WM_MID_TDMB_PLAYSTART_VIDEO"));
    EXPECT_GE(playStartTick - selected, kVideoStartMs);
    ASSERT_TRUE(WaitNoted("WM_MID_TDMB_SIGNAL"));
    EXPECT_TRUE(Noted("WM_MID_TDMB_SIGNAL 5 good"));

    notes.clear();
    EXPECT_EQ(TDMB_CheckService(0, BAND_DAB), 0);  // on the ensemble now tuned
    const DWORD radioSelected = GetTickCount();
    ASSERT_NE(TDMB_PlayService(0, BAND_DAB), 0);
    ASSERT_TRUE(WaitNoted("WM_MID_TDMB_SLS"));
    EXPECT_GE(playStartTick - radioSelected, kRadioStartMs);
    // Label and slide come after the play start, each with its data in place.
    std::vector<std::string> pad;
    for (const auto& n : notes) {
        if (n.rfind("WM_MID_TDMB_SIGNAL", 0) != 0) {
            pad.push_back(n);
        }
    }
    EXPECT_EQ(pad,
              (std::vector<std::string>{"WM_MID_TDMB_PLAYSTART", "WM_MID_TDMB_DLS 첫 번째 라벨",
                                        "WM_MID_TDMB_SLS 40x30"}));
    // Checks pattern: the top-left square in the front colour #405060 (BGR).
    EXPECT_EQ(slide[0], 0x60);
    EXPECT_EQ(slide[1], 0x50);
    EXPECT_EQ(slide[2], 0x40);
    EXPECT_EQ(slide[40 * 30 * 3], 0);  // nothing past the slide
}

TEST_F(MidsimLink, FaultsDoWhatTheySay) {
    StartMidsim();
    Link();
    TDMB_GetChannelInfo();

    Fault(u"MIDSIM_REFUSE_CHECK", 1);
    EXPECT_EQ(TDMB_CheckService(0, BAND_DMB), lp::kCheckServiceFailed);
    EXPECT_EQ(TDMB_CheckService(0, BAND_DMB), 1);

    Fault(u"MIDSIM_HANG", lp::TDMB_SETAUDIOLEVEL, 600);
    const DWORD before = GetTickCount();
    EXPECT_NE(TDMB_SetAudioLevel(65535), 0);
    EXPECT_GE(GetTickCount() - before, 600u);

    Fault(u"MIDSIM_NO_PLAYSTART", 1);
    ASSERT_NE(TDMB_PlayService(0, BAND_DMB), 0);
    Fault(u"MIDSIM_SIGNAL_BAD", 3, 1);
    PumpUntil([&] { return SeenOf(lp::WM_MID_TDMB_SIGNAL).size() >= 6; });
    std::vector<std::string> signal;
    for (const auto& n : notes) {
        if (n.rfind("WM_MID_TDMB_SIGNAL", 0) == 0) {
            signal.push_back(n.substr(19));
        }
    }
    signal.resize(5);
    EXPECT_EQ(signal, (std::vector<std::string>{"1 bad", "1 bad", "1 bad", "5 good", "5 good"}));
    EXPECT_FALSE(Noted("WM_MID_TDMB_PLAYSTART"));

    notes.clear();
    Fault(u"MIDSIM_REFUSE_SEARCH", 1);
    EXPECT_EQ(TDMB_StartSearch(), 0);
    Fault(u"MIDSIM_NO_FREQDONE", 1);
    ASSERT_NE(TDMB_StartSearch(), 0);
    // The player's watchdog asks again: the search starts over, and only the
    // new one ends.
    ASSERT_NE(TDMB_StartSearch(), 0);
    ASSERT_TRUE(WaitNoted("WM_MID_TDMB_SEARCHDONE"));
    EXPECT_FALSE(Noted("WM_MID_TDMB_FREQDONE"));
    EXPECT_TRUE(Noted("WM_MID_TDMB_SERVICEFOUND"));
    EXPECT_EQ(std::count(notes.begin(), notes.end(), "WM_MID_TDMB_SEARCHDONE"), 1);

    // Every request refused, the table comes back empty, and the link stays
    // up: with the fault off the same requests succeed.
    Fault(u"MIDSIM_FAIL_ALL", 1);
    EXPECT_EQ(TDMB_CheckService(0, BAND_DMB), lp::kCheckServiceFailed);
    EXPECT_EQ(TDMB_PlayService(0, BAND_DMB), 0);
    EXPECT_EQ(TDMB_SetAudioLevel(65535), 0);
    EXPECT_EQ(TDMB_StartSearch(), 0);
    EXPECT_EQ(TDMB_GetChannelInfo()->dmbCount, 0);
    EXPECT_EQ(TDMB_Close(), 0);
    Fault(u"MIDSIM_FAIL_ALL", 0);
    EXPECT_GT(TDMB_GetChannelInfo()->dmbCount, 0);
    EXPECT_NE(TDMB_CheckService(0, BAND_DMB), lp::kCheckServiceFailed);

    Fault(u"MIDSIM_FAIL_CLOSE", 1);
    EXPECT_EQ(TDMB_Close(), 0);
    Fault(u"MIDSIM_CLEAR_FAULTS");
    EXPECT_NE(TDMB_Close(), 0);

    ResetTdmbLink();
    Fault(u"MIDSIM_FAIL_INIT", 1);
    EXPECT_EQ(TDMB_Init(player), lp::TDMB_ERR_MID_APP);

    PostMessageW(window, RegisterWindowMessageW(u"MIDSIM_CRASH"), 0, 0);
    EXPECT_EQ(WaitMidsim(), 3);
}

// The composed screen, RGB565.
std::vector<std::uint16_t> Screen() {
    const auto frame = platform::window::Client::Get().Call(platform::protocol::Screenshot{});
    std::vector<std::uint16_t> pixels(800 * 480);
    if (frame && frame->pixels.size() >= pixels.size() * 2) {
        std::memcpy(pixels.data(), frame->pixels.data(), pixels.size() * 2);
    }
    return pixels;
}

int Differences(const std::vector<std::uint16_t>& a, const std::vector<std::uint16_t>& b,
                const RECT& area) {
    int count = 0;
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            count += a[y * 800 + x] != b[y * 800 + x];
        }
    }
    return count;
}

void PumpFor(int ms) {
    PumpUntil([] { return false; }, ms);
}

TEST_F(MidsimLink, TelevisionPicturesShowThroughTheBlackOfThePlayersWindow) {
    constexpr RECT kVideo{158, 86, 642, 346};
    constexpr RECT kWhitePatch{600, 300, 640, 340};  // inside the video rectangle
    constexpr std::uint16_t kWhite = 0xFFFF;
    StartMidsim();
    Link(true);
    auto& client = platform::window::Client::Get();
    std::uint16_t* pixels = client.SurfacePixels(player);
    ASSERT_NE(pixels, nullptr);
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 800; ++x) {
            const bool patch = x >= kWhitePatch.left && x < kWhitePatch.right &&
                               y >= kWhitePatch.top && y < kWhitePatch.bottom;
            pixels[y * 800 + x] = patch ? kWhite : 0x0000;
        }
    }
    client.SurfaceDamaged(player, kScreen);
    TDMB_GetChannelInfo();
    ASSERT_NE(TDMB_SetColorKey(0), 0);
    ASSERT_NE(TDMB_SetColorKeyMode(1), 0);
    ASSERT_NE(TDMB_SetVideoWindow(158, 86, 484, 260), 0);
    ASSERT_NE(TDMB_ShowVideo(1), 0);
    ASSERT_NE(TDMB_PlayService(0, BAND_DMB), 0);
    ASSERT_TRUE(WaitNoted("WM_MID_TDMB_PLAYSTART_VIDEO"));

    // The bars, left to right, sampled in the middle of each near the top.
    const std::uint16_t bars[] = {0xFFFF, 0xFFE0, 0x07FF, 0x07E0, 0xF81F, 0xF800, 0x001F};
    auto barAt = [](const std::vector<std::uint16_t>& screen, int i) {
        const int x = 158 + (2 * i + 1) * 484 / 14;
        return screen[(86 + 10) * 800 + x];
    };
    // The lower panel carries the service name and the clock in light text.
    auto lightPixels = [](const std::vector<std::uint16_t>& screen) {
        int light = 0;
        for (int y = 86 + 160; y < 346; ++y) {
            for (int x = 158; x < 642; ++x) {
                light += screen[y * 800 + x] == 0xF79E;  // the text colour, solid
            }
        }
        return light;
    };
    std::vector<std::uint16_t> first;
    ASSERT_TRUE(PumpUntil(
        [&] {
            first = Screen();
            return barAt(first, 6) == bars[6] && lightPixels(first) > 50;
        },
        3000));
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(barAt(first, i), bars[i]) << "bar " << i;
    }
    EXPECT_EQ(first[100 * 800 + 100], 0x0000);  // outside the rectangle: the window
    EXPECT_EQ(first[85 * 800 + 300], 0x0000);   // just above it
    EXPECT_EQ(first[320 * 800 + 620], kWhite);  // not key-coloured: the window shows

    // It moves: the box and the clock change between two looks.
    PumpFor(400);
    const auto later = Screen();
    EXPECT_GT(Differences(first, later, kVideo), 100);

    // Decoding off: the picture stands still.
    ASSERT_NE(TDMB_SetDecoding(0), 0);
    PumpFor(150);
    const auto paused = Screen();
    PumpFor(400);
    EXPECT_EQ(Differences(paused, Screen(), kVideo), 0);
    ASSERT_NE(TDMB_SetDecoding(1), 0);
    PumpFor(150);
    EXPECT_GT(Differences(paused, Screen(), kVideo), 0);

    // Hidden, shown again, then stopped.
    ASSERT_NE(TDMB_ShowVideo(0), 0);
    EXPECT_TRUE(PumpUntil([&] { return barAt(Screen(), 0) == 0x0000; }, 2000));
    ASSERT_NE(TDMB_ShowVideo(1), 0);
    EXPECT_TRUE(PumpUntil([&] { return barAt(Screen(), 0) == bars[0]; }, 2000));
    ASSERT_NE(TDMB_StopService(), 0);
    EXPECT_TRUE(PumpUntil([&] { return barAt(Screen(), 0) == 0x0000; }, 2000));
}

}  // namespace
