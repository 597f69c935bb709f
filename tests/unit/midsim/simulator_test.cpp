/*
 * Tests that drive midsim::Simulator against a VirtualClock installed as the platform clock, with
 * a Recorder observer logging every notification together with the clock time. The fixture builds
 * a two-ensemble World and either sets a plan and scans it or loads factory lists. Time then
 * advances through Run, which polls every 50 ms, or through jumps to NextDue. The expected event
 * lists fix scan timing, list building, check answers, play start delays, the signal profile,
 * labels, slides, overlay and audio state. The fixture's members must be declared clock, world,
 * recorder, sim, because each takes a reference to an earlier one.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/kernel/clock.h"
#include "platform/kernel/text.h"
#include "unit/midsim/simulator.h"

namespace {

using midsim::Scenario;
using midsim::ServiceSpec;
using midsim::Simulator;

// Three plan frequencies 1728 kHz apart plus kOther; in World only kBusy and kOther carry
// ensembles, so the other two scan as empty.
constexpr std::uint32_t kEmptyA = 175280;
constexpr std::uint32_t kBusy = 177008;
constexpr std::uint32_t kEmptyB = 178736;
constexpr std::uint32_t kOther = 181280;

// Everything the simulator told, as one line per event, with the time.
class Recorder final : public midsim::SimulatorObserver {
public:
    // The clock reference lets every event carry the virtual time at which it was told.
    explicit Recorder(platform::VirtualClock& clock) : clock_(clock) {}
    void FrequencyDone(std::uint32_t khz) override { Add("freqdone " + std::to_string(khz)); }
    void ServiceFound(std::int32_t band, const ServiceEntry& entry) override {
        Add("found " + std::to_string(band) + " " + std::string(entry.name));
    }
    void SearchDone() override { Add("searchdone"); }
    void ListsChanged(const ChannelInfo& table) override {
        Add("lists " + std::to_string(table.dmbCount) + "/" + std::to_string(table.dabCount));
    }
    void PlayStarted(std::int32_t band) override { Add("playstart " + std::to_string(band)); }
    void SignalReport(const midsim::SignalBlock& b) override {
        signals.push_back(b);
        // The tests read byte 8 of the block as the level, and treat a nonzero byte 9 as a bad
        // report.
        Add("signal " + std::to_string(b[8]) + (b[9] ? " bad" : " good"));
    }
    void LabelChanged(const std::u16string& text) override {
        labels.push_back(text);
        Add("label");
    }
    void SlideChanged(const midsim::SlideImage& slide) override {
        Add("slide " + std::to_string(slide.width));
    }
    void Add(const std::string& what) {
        events.push_back(std::to_string(clock_.NowMs()) + " " + what);
    }

    std::vector<std::string> events;
    std::vector<midsim::SignalBlock> signals;
    std::vector<std::u16string> labels;

private:
    platform::VirtualClock& clock_;
};

// The name is widened byte by byte, so only ASCII names come through unchanged.
ServiceSpec Service(const char* name, std::int32_t band, std::uint16_t id) {
    ServiceSpec s;
    s.name = std::u16string(name, name + std::char_traits<char>::length(name));
    s.band = band;
    s.serviceId = id;
    return s;
}

// busy holds TV1, FM1 and FM2; FM2 carries two labels (3 s, then 2 s) and one 8 × 2 slide shown
// for 4 s. other holds TV2, which needs preparing, and TV3, which is never receivable. The signal
// profile is 3 s at level 6 locked, then 2 s at level 2 unlocked.
Scenario World() {
    Scenario w;
    w.scan.emptyFrequencyMs = 500;
    w.scan.ensembleFrequencyMs = 1500;
    w.play.videoStartMs = 2000;
    w.play.radioStartMs = 1500;
    w.play.signalPeriodMs = 1000;
    midsim::EnsembleSpec busy{kBusy, u"busy", {}};
    busy.services.push_back(Service("TV1", 1, 0x101));
    busy.services.push_back(Service("FM1", 2, 0x102));
    auto radio = Service("FM2", 2, 0x103);
    radio.labels = {{u"first", 3000}, {u"second", 2000}};
    midsim::TimedSlide slide;
    slide.image.width = 8;
    slide.image.height = 2;
    // 8 × 2 pixels × 3 bytes gives 48.
    slide.image.bgr.assign(48, 1);
    slide.durationMs = 4000;
    radio.slides = {slide};
    busy.services.push_back(radio);
    midsim::EnsembleSpec other{kOther, u"other", {}};
    auto prepared = Service("TV2", 1, 0x201);
    prepared.check = midsim::CheckRule::kNeedsPrepare;
    other.services.push_back(prepared);
    auto dead = Service("TV3", 1, 0x202);
    dead.receivable = false;
    other.services.push_back(dead);
    w.ensembles = {busy, other};
    w.signal = {{3000, 6, true}, {2000, 2, false}};
    return w;
}

class SimulatorTest : public ::testing::Test {
protected:
    // The clock is installed for the test's lifetime and uninstalled in the destructor.
    SimulatorTest() : recorder(clock), sim(world, recorder) { platform::InstallClock(&clock); }
    ~SimulatorTest() override { platform::InstallClock(nullptr); }

    // Moves time forward in small steps, polling as the program's timer does.
    void Run(std::uint32_t ms, std::uint32_t step = 50) {
        // Advances before each poll, so Run(1300) from 1000 ends exactly at 2300 and Run(1950)
        // ends at 2950.
        for (std::uint32_t t = 0; t < ms; t += step) {
            clock.Advance(step);
            sim.Poll();
        }
    }
    // The lists come from the plan without a scan: TV1, TV2 and TV3 as television, and FM1 and FM2
    // as radio.
    void UseFactoryLists() { sim.SetLists(sim.FactoryLists({kEmptyA, kBusy, kEmptyB, kOther})); }

    // Time starts at 1000 ms, so every time in the expected events below counts from there.
    platform::VirtualClock clock{1000};
    Scenario world = World();
    Recorder recorder;
    Simulator sim;
};

// Trace from 1000: the empty kEmptyA takes 500 ms and is done at 1500. kBusy takes 1500 ms and is
// done at 3000, with its three services falling due at 375 ms steps (1875, 2250, 2625); 50 ms
// polling shows them at 1900, 2250 and 2650. kEmptyB ends at 3500, and the lists notice comes
// before searchdone.
TEST_F(SimulatorTest, AScanWalksThePlanOverTimeAndStoresWhatItFound) {
    // With no plan there is nothing to walk, so the start is refused.
    EXPECT_FALSE(sim.StartSearch());  // no plan yet
    sim.SetPlan({kEmptyA, kBusy, kEmptyB});
    ASSERT_TRUE(sim.StartSearch());
    Run(5000);
    const std::vector<std::string> expected = {
        "1500 freqdone 175280", "1900 found 1 TV1",     "2250 found 2 FM1", "2650 found 2 FM2",
        "3000 freqdone 177008", "3500 freqdone 178736", "3500 lists 1/2",   "3500 searchdone",
    };
    EXPECT_EQ(recorder.events, expected);
    const ChannelInfo& lists = sim.Lists();
    EXPECT_EQ(lists.dmbCount, 1);
    EXPECT_EQ(lists.dabCount, 2);
    EXPECT_EQ(lists.dataNo, 3);
    // dab[1] is the second radio service found, FM2, stored with the frequency of the ensemble it
    // came from.
    EXPECT_STREQ(lists.dab[1].name, "FM2");
    EXPECT_EQ(lists.dab[1].frequencyKhz, kBusy);
    EXPECT_EQ(lists.dab[1].serviceId, 0x103);
    EXPECT_FALSE(sim.Scanning());
}

// By 2300 the search is inside kBusy with two services found, yet after the cancel the lists still
// equal the factory ones, byte for byte.
TEST_F(SimulatorTest, ACancelEndsTheSearchAndKeepsThePreviousLists) {
    UseFactoryLists();
    const ChannelInfo before = sim.Lists();
    sim.SetPlan({kEmptyA, kBusy, kEmptyB, kOther});
    ASSERT_TRUE(sim.StartSearch());
    Run(1300);  // at 2300: TV1 and FM1 found
    recorder.events.clear();
    ASSERT_TRUE(sim.CancelSearch());
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"2300 searchdone"}));
    EXPECT_EQ(std::memcmp(&sim.Lists(), &before, sizeof before), 0);
    EXPECT_EQ(sim.Lists().dmbCount, 3);
    // A second cancel with no search running is refused.
    EXPECT_FALSE(sim.CancelSearch());
    Run(5000);
    EXPECT_EQ(recorder.events.size(), 1u);  // nothing more of the old search
}

// The restart at 2300 adds 500 ms for kEmptyA, so the first frequency is done at 2800, and the
// rest follows as in the first scan shifted by 1300 ms.
TEST_F(SimulatorTest, ASearchAskedForAgainStartsOverWithoutEndingTheFirst) {
    UseFactoryLists();
    sim.SetPlan({kEmptyA, kBusy, kEmptyB});
    ASSERT_TRUE(sim.StartSearch());
    Run(1300);  // at 2300: the first frequency done, TV1 and FM1 found
    recorder.events.clear();
    ASSERT_TRUE(sim.StartSearch());
    EXPECT_TRUE(sim.Scanning());
    EXPECT_TRUE(recorder.events.empty());  // no end notice, lists untouched
    EXPECT_EQ(sim.Lists().dmbCount, 3);
    Run(5000);
    // The plan is searched from its start again, services counted once.
    const std::vector<std::string> expected = {
        "2800 freqdone 175280", "3200 found 1 TV1",     "3550 found 2 FM1", "3950 found 2 FM2",
        "4300 freqdone 177008", "4800 freqdone 178736", "4800 lists 1/2",   "4800 searchdone",
    };
    EXPECT_EQ(recorder.events, expected);
    EXPECT_EQ(sim.Lists().dabCount, 2);
}

// 22 television services are on air, but only 20 are announced and stored, so the television list
// holds at most 20.
TEST_F(SimulatorTest, FullListsAnnounceNoFurtherServices) {
    world.ensembles.resize(1);
    world.ensembles[0].services.clear();
    for (int i = 0; i < 22; ++i) {
        world.ensembles[0].services.push_back(Service("T", 1, static_cast<std::uint16_t>(i)));
    }
    sim.SetPlan({kBusy});
    ASSERT_TRUE(sim.StartSearch());
    Run(2000);
    int found = 0;
    for (const auto& e : recorder.events) {
        found += e.find("found") != std::string::npos;
    }
    EXPECT_EQ(found, 20);
    EXPECT_EQ(sim.Lists().dmbCount, 20);
}

// The search still ends at 3000 = 1000 + 500 for kEmptyA + 1500 for kBusy, even without the
// per-frequency notices.
TEST_F(SimulatorTest, WithoutFrequencyDoneTheSearchStillEnds) {
    sim.faults().noFrequencyDone = true;
    sim.SetPlan({kEmptyA, kBusy});
    ASSERT_TRUE(sim.StartSearch());
    Run(3000);
    for (const auto& e : recorder.events) {
        EXPECT_EQ(e.find("freqdone"), std::string::npos) << e;
    }
    EXPECT_EQ(recorder.events.back(), "3000 searchdone");
}

// The answers seen are 0 when the service shares the tuned ensemble, 1 for another ensemble, 2 for
// a service needing preparation, and nullopt for a bad index or band. TV3 answers 1 because being
// off air does not change the check.
TEST_F(SimulatorTest, CheckAnswersFollowTheTunedEnsembleAndThePrepareRule) {
    UseFactoryLists();  // DMB: TV1 (busy), TV2 (other, prepare), TV3 (other, dead)
    EXPECT_EQ(sim.CheckService(0, 1), 1);  // nothing tuned yet: another ensemble
    ASSERT_TRUE(sim.PlayService(0, 1));
    EXPECT_EQ(sim.CheckService(0, 1), 0);
    EXPECT_EQ(sim.CheckService(0, 2), 0);  // FM1 shares the ensemble
    EXPECT_EQ(sim.CheckService(2, 1), 1);
    EXPECT_EQ(sim.CheckService(1, 1), 2);
    EXPECT_EQ(sim.CheckService(3, 1), std::nullopt);  // past the list
    EXPECT_EQ(sim.CheckService(0, 3), std::nullopt);
    EXPECT_EQ(sim.CheckService(-1, 1), std::nullopt);
    // Only one check is refused, and the next identical call answers normally.
    sim.faults().refusedChecks = 1;
    EXPECT_EQ(sim.CheckService(0, 1), std::nullopt);
    EXPECT_EQ(sim.CheckService(0, 1), 0);
}

// TV1 is tuned at 1000, so play starts at 3000 after the 2000 ms video delay, and Run(1950) stops
// at 2950 just before it. Reports come each 1000 ms from tuning. Elapsed 1000 and 2000 fall in the
// 3 s locked part; 3000 and 4000 fall in the unlocked part; 5000 starts the 5 s profile over.
TEST_F(SimulatorTest, PlayStartComesAfterTheDelayThenSignalFollowsTheProfile) {
    UseFactoryLists();
    ASSERT_TRUE(sim.PlayService(0, 1));
    Run(1950);
    EXPECT_EQ(std::count(recorder.events.begin(), recorder.events.end(), "3000 playstart 1"), 0);
    EXPECT_FALSE(sim.Video().playing);
    Run(6000);
    // Reports every second from tuning, the profile (3 s level 6, 2 s unlocked)
    // timed from tuning too.
    const std::vector<std::string> expected = {
        "2000 signal 6 good", "3000 playstart 1",   "3000 signal 6 good", "4000 signal 2 bad",
        "5000 signal 2 bad",  "6000 signal 6 good", "7000 signal 6 good", "8000 signal 6 good",
    };
    EXPECT_EQ(recorder.events, expected);
    EXPECT_TRUE(sim.Video().playing);
    EXPECT_EQ(sim.Video().serviceName, u"TV1");
    EXPECT_EQ(sim.Video().startedAtMs, 3000u);
    ASSERT_TRUE(sim.StopService());
    EXPECT_FALSE(sim.Video().playing);
    recorder.events.clear();
    // After the stop, neither reports nor other events follow.
    Run(3000);
    EXPECT_TRUE(recorder.events.empty());
}

// With the profile empty, the fault forces the first four reports bad at level 1, and the rest are
// good at level 6.
TEST_F(SimulatorTest, SignalFaultsForceBadReportsThenTheProfileReturns) {
    UseFactoryLists();
    world.signal.clear();
    ASSERT_TRUE(sim.PlayService(0, 1));
    sim.faults().badSignalReports = 4;
    sim.faults().badSignalLevel = 1;
    Run(6000);
    std::vector<bool> bad;
    for (const auto& b : recorder.signals) {
        bad.push_back(b[9] != 0);
        EXPECT_EQ(b[8], b[9] ? 1 : 6);
    }
    EXPECT_EQ(bad, (std::vector<bool>{true, true, true, true, false, false}));
}

// Four seconds are more than the 2000 ms video delay, yet TV2 does not start until PrepareService
// comes first; exactly one play start is seen overall.
TEST_F(SimulatorTest, ServicesThatNeedPreparingOrAreOffAirNeverStartWithoutIt) {
    UseFactoryLists();
    ASSERT_EQ(sim.CheckService(1, 1), 2);
    ASSERT_TRUE(sim.PlayService(1, 1));  // not prepared
    Run(4000);
    ASSERT_EQ(sim.CheckService(1, 1), 2);
    ASSERT_TRUE(sim.PrepareService());
    ASSERT_TRUE(sim.PlayService(1, 1));
    Run(2500);
    EXPECT_EQ(sim.Video().serviceName, u"TV2");
    const auto starts = std::count_if(
        recorder.events.begin(), recorder.events.end(),
        [](const std::string& e) { return e.find("playstart") != std::string::npos; });
    EXPECT_EQ(starts, 1);

    recorder.signals.clear();
    // Over 25 s the off-air TV3 never starts, and each of its reports is bad.
    ASSERT_TRUE(sim.PlayService(2, 1));  // TV3: found by scans, never receivable
    Run(25000);
    EXPECT_FALSE(sim.Video().playing);
    ASSERT_FALSE(recorder.signals.empty());
    for (const auto& b : recorder.signals) {
        EXPECT_NE(b[9], 0);
    }
}

TEST_F(SimulatorTest, NoPlayStartFaultWithholdsTheNotification) {
    UseFactoryLists();
    sim.faults().noPlayStart = true;
    ASSERT_TRUE(sim.PlayService(0, 2));
    Run(5000);
    for (const auto& e : recorder.events) {
        EXPECT_EQ(e.find("playstart"), std::string::npos);
    }
}

// FM2 starts at 1000 + 1500 = 2500, with the first label and slide at once. Labels then follow
// 3000 and 2000 ms apart (5500, 7500, 10500), and the 4000 ms slide repeats (6500, 10500). Only
// the signal lines are filtered out.
TEST_F(SimulatorTest, RadioCarriesLabelsAndSlidesOnlyOnceItPlays) {
    UseFactoryLists();
    ASSERT_TRUE(sim.PlayService(1, 2));  // FM2
    Run(10000);
    const std::vector<std::string> pad = [&] {
        std::vector<std::string> out;
        for (const auto& e : recorder.events) {
            if (e.find("signal") == std::string::npos) {
                out.push_back(e);
            }
        }
        return out;
    }();
    const std::vector<std::string> expected = {
        "2500 playstart 2", "2500 label", "2500 slide 8", "5500 label",
        "6500 slide 8",     "7500 label", "10500 label",  "10500 slide 8",
    };
    EXPECT_EQ(pad, expected);
    EXPECT_EQ(recorder.labels,
              (std::vector<std::u16string>{u"first", u"second", u"first", u"second"}));
}

// Visible needs a playing service, ShowVideo(true) and a window with area; Run(2100) reaches 3100,
// past the 3000 play start.
TEST_F(SimulatorTest, VideoRequestsShapeTheOverlayState) {
    UseFactoryLists();
    sim.SetVideoWindow(RECT{158, 86, 642, 346});
    sim.SetColourKey(0);
    sim.SetColourKeyMode(true);
    sim.ShowVideo(true);
    EXPECT_FALSE(sim.Video().Visible());  // nothing plays yet
    ASSERT_TRUE(sim.PlayService(0, 1));
    Run(2100);
    EXPECT_TRUE(sim.Video().Visible());
    EXPECT_TRUE(sim.Video().keyed);
    sim.SetDecoding(false);
    EXPECT_FALSE(sim.Video().decoding);
    sim.ShowVideo(false);
    EXPECT_FALSE(sim.Video().Visible());
    sim.ShowVideo(true);
    sim.SetVideoWindow(RECT{10, 10, 10, 20});
    // Left and right are both 10, so the width is zero.
    EXPECT_FALSE(sim.Video().Visible());  // empty rectangle
}

// Radio starts 1500 ms after tuning at 1000: at 2400 it is still silent and at 2600 it plays.
TEST_F(SimulatorTest, SoundRunsFromPlayStartUntilStopAndKeepsItsLevel) {
    UseFactoryLists();
    sim.SetAudioLevel(30131);
    ASSERT_TRUE(sim.PlayService(1, 2));  // FM2, a radio service
    Run(1400);
    EXPECT_FALSE(sim.Audio().playing) << "silent while tuning";
    Run(200);
    ASSERT_TRUE(sim.Audio().playing);
    EXPECT_EQ(sim.Audio().service->serviceId, 0x103);
    EXPECT_EQ(sim.Audio().level, 30131);
    // Only the picture stops decoding; the sound goes on.
    sim.SetDecoding(false);  // a PIP switch freezes the picture only
    EXPECT_TRUE(sim.Audio().playing);
    ASSERT_TRUE(sim.PlayService(0, 1));
    EXPECT_FALSE(sim.Audio().playing) << "silent while the next one tunes";
    Run(2100);
    EXPECT_EQ(sim.Audio().service->serviceId, 0x101);
    // 70000 does not fit a 16-bit word and is held at 0xFFFF.
    sim.SetAudioLevel(70000);
    EXPECT_EQ(sim.Audio().level, 0xFFFF) << "above the word: full";
    sim.StopService();
    EXPECT_FALSE(sim.Audio().playing);
}

// A new search stops the playing service, and PlayService is refused while it runs.
TEST_F(SimulatorTest, ASearchStopsPlaybackAndPlayIsRefusedWhileItRuns) {
    UseFactoryLists();
    ASSERT_TRUE(sim.PlayService(0, 1));
    Run(2100);
    ASSERT_TRUE(sim.Video().playing);
    sim.SetPlan({kBusy});
    ASSERT_TRUE(sim.StartSearch());
    EXPECT_FALSE(sim.Video().playing);
    EXPECT_FALSE(sim.PlayService(0, 1));
}

// With no search and nothing playing, NextDue has no time to give.
TEST_F(SimulatorTest, WakingOnlyWhenNextDueSaysMeetsEveryStepOnTime) {
    EXPECT_FALSE(sim.NextDue());  // idle: nothing to wake for
    sim.SetPlan({kEmptyA, kBusy, kEmptyB});
    ASSERT_TRUE(sim.StartSearch());
    // The program's way: sleep until the next due step, poll, again.
    while (const auto next = sim.NextDue()) {
        clock.Set(*next);
        sim.Poll();
    }
    // The same steps as polling every 50 ms gives, each at its exact time.
    const std::vector<std::string> expected = {
        "1500 freqdone 175280", "1875 found 1 TV1",     "2250 found 2 FM1", "2625 found 2 FM2",
        "3000 freqdone 177008", "3500 freqdone 178736", "3500 lists 1/2",   "3500 searchdone",
    };
    EXPECT_EQ(recorder.events, expected);

    recorder.events.clear();
    ASSERT_TRUE(sim.PlayService(0, 1));
    for (int wakes = 0; wakes < 4; ++wakes) {
        const auto next = sim.NextDue();
        ASSERT_TRUE(next);
        clock.Set(*next);
        sim.Poll();
    }
    // The scan ended at 3500, so TV1 is tuned then and its first report is due at 4500.
    EXPECT_EQ(recorder.events.front(), "4500 signal 6 good");
    ASSERT_TRUE(sim.StopService());
    // Once stopped, nothing is scheduled any more.
    EXPECT_FALSE(sim.NextDue());
}

TEST(ServiceEntries, ANameTooLongForItsFieldIsCutAfterAWholeCharacter) {
    // The field holds 33 bytes before its zero: 16 two-byte characters, and
    // a 17th would end in the middle of the last one's place.
    static_assert(sizeof(ServiceEntry{}.name) == 34);
    ServiceSpec service;
    service.name = std::u16string(17, u'한');
    const ServiceEntry entry = midsim::MakeServiceEntry(service, kBusy);
    EXPECT_EQ(platform::AnsiFieldToWide(entry.name, sizeof entry.name), std::u16string(16, u'한'));
    EXPECT_EQ(entry.name[32], '\0');
    // One single-byte character plus 16 two-byte characters is 1 + 32 = 33 bytes, exactly the
    // field, so still only the 17th two-byte character is dropped.
    service.name = u"A" + std::u16string(17, u'한');  // 1 + 32 bytes fill the field
    EXPECT_EQ(
        platform::AnsiFieldToWide(midsim::MakeServiceEntry(service, kBusy).name, sizeof entry.name),
        u"A" + std::u16string(16, u'한'));
}

}  // namespace
