/*
 * Tests that check how JSON scenario text becomes a midsim::Scenario, through ParseScenario on a
 * string and LoadScenarioFile on the files under MIDSIM_SCENARIO_DIR. Each case builds a fresh
 * Scenario and error string, and ParseScenario's second argument is the folder that slide "file"
 * names are read from. A refused parse returns false and names the offending field in the error
 * text. Slide images come out as a bgr byte vector of width × height × 3, with the blue byte first
 * and the top row first. SlideFits gives the size limits that the parser enforces.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "channels/channel_plan.h"
#include "platform/graphics/bmp_file.h"
#include "unit/midsim/scenario_parser.h"
#include "unit/midsim/slide_image.h"

namespace {

using midsim::ParseScenario;
using midsim::Scenario;
using midsim::ServiceSpec;
using midsim::SlideImage;

// The text mixes the forms the parser accepts: an id as a hex string and as a plain number, a
// signal entry with and without "locked", a label, and a generated "rings" slide with two colours.
TEST(ScenarioParser, ReadsEnsemblesServicesTimingAndSignal) {
    const char* text = R"({
      "name": "test world",
      "scan": {"emptyFrequencyMs": 300, "ensembleFrequencyMs": 900},
      "play": {"videoStartMs": 2000, "radioStartMs": 1500, "signalPeriodMs": 800},
      "signal": [{"ms": 5000, "level": 5}, {"ms": 2000, "level": 1, "locked": false}],
      "ensembles": [{"frequencyKhz": 181280, "name": "KBS", "services": [
        {"name": "KBS1 TV", "band": "tv", "id": "0x1A01"},
        {"name": "KBS 음악FM", "band": "radio", "id": 4098, "needsPrepare": true,
         "receivable": false,
         "labels": [{"text": "안녕하세요", "ms": 4000}],
         "slides": [{"ms": 9000, "generate": {"width": 64, "height": 48, "pattern": "rings",
                     "colours": ["#102030", "#FFEEDD"]}}]}
      ]}]
    })";
    Scenario scenario;
    std::string error;
    ASSERT_TRUE(ParseScenario(text, ".", scenario, error)) << error;
    EXPECT_EQ(scenario.scan.emptyFrequencyMs, 300u);
    EXPECT_EQ(scenario.play.signalPeriodMs, 800u);
    ASSERT_EQ(scenario.signal.size(), 2u);
    EXPECT_FALSE(scenario.signal[1].locked);
    // The first signal entry gives no "locked" field yet reads as locked, so an absent "locked"
    // means true.
    EXPECT_TRUE(scenario.signal[0].locked);
    ASSERT_EQ(scenario.ensembles.size(), 1u);
    const auto& services = scenario.ensembles[0].services;
    ASSERT_EQ(services.size(), 2u);
    // "0x1A01" arrives as a string and 4098 as a JSON number, and both end up in serviceId.
    EXPECT_EQ(services[0].serviceId, 0x1A01);
    // The band word "tv" is stored as the number 1.
    EXPECT_EQ(services[0].band, 1);
    // Names are kept as UTF-16, so the Korean text comes through unchanged.
    EXPECT_EQ(services[1].name, u"KBS 음악FM");
    EXPECT_EQ(services[1].check, midsim::CheckRule::kNeedsPrepare);
    EXPECT_FALSE(services[1].receivable);
    EXPECT_EQ(services[1].labels[0].text, u"안녕하세요");
    const auto& slide = services[1].slides[0].image;
    EXPECT_EQ(slide.width, 64);
    // 64 × 48 pixels at three bytes each gives 9216 bytes.
    EXPECT_EQ(slide.bgr.size(), 64u * 48 * 3);
    // The centre lies in the first ring, in the front colour (blue byte first).
    const std::size_t centre = (24u * 64 + 32) * 3;
    // The centre is row 24, column 32, so pixel 24 × 64 + 32 = 1568 and byte offset 4704. The
    // front colour #FFEEDD is stored as DD, EE, FF, so the offset holds 0xDD and offset + 2 holds
    // 0xFF.
    EXPECT_EQ(slide.bgr[centre], 0xDD);
    EXPECT_EQ(slide.bgr[centre + 2], 0xFF);
}

// Each case pairs a bad text with a piece of the error it must produce, so a message that stops
// naming its field fails here.
TEST(ScenarioParser, RefusesBadInputWithTheFieldNamed) {
    struct Case {
        const char* text;
        const char* expected;  // part of the error
    };
    // Worked limits: 70000 exceeds the 16-bit id range, a level of 7 is refused as above 6, and a
    // zero label time is refused. The 18 Korean characters need 36 bytes at two bytes each, past
    // 33. A 640 × 480 generated slide fails SlideFits, a second ensemble on an already used
    // frequency is refused, and a repeated id within one ensemble is refused.
    const Case cases[] = {
        {"{", "not valid JSON"},
        {"[]", "not a JSON object"},
        {"{}", "\"ensembles\" is missing"},
        {R"({"ensembles": {}})", "not a list"},
        {R"({"ensembles": [{"name": "x", "services": []}]})", "\"frequencyKhz\" is missing"},
        {R"({"ensembles": [{"frequencyKhz": -5, "services": []}]})", "non-negative"},
        {R"({"ensembles": [{"frequencyKhz": 1, "services": []}, {"frequencyKhz": 1,
            "services": []}]})",
         "second ensemble"},
        {R"({"ensembles": [{"frequencyKhz": 1, "services": [{"name": "a", "band": "am",
            "id": 1}]}]})",
         "\"band\""},
        {R"({"ensembles": [{"frequencyKhz": 1, "services": [{"name": "a", "band": "tv",
            "id": 70000}]}]})",
         "above 65535"},
        {R"({"ensembles": [{"frequencyKhz": 1, "services": [{"name": "a", "band": "tv",
            "id": "0xZZ"}]}]})",
         "not a number"},
        {R"({"ensembles": [{"frequencyKhz": 1, "services": [{"name": "a", "band": "tv",
            "id": 1}, {"name": "b", "band": "tv", "id": 1}]}]})",
         "used twice"},
        {R"({"ensembles": [{"frequencyKhz": 1, "services": [{"name":
            "가나다라마바사아자차카타파하가나다라", "band": "tv", "id": 1}]}]})",
         "longer than 33"},
        {R"({"ensembles": [{"frequencyKhz": 1, "services": [{"name": "a", "band": "radio",
            "id": 1, "slides": [{"ms": 10, "generate": {"width": 640, "height": 480}}]}]}]})",
         "does not fit"},
        {R"({"ensembles": [{"frequencyKhz": 1, "services": [{"name": "a", "band": "radio",
            "id": 1, "slides": [{"ms": 10, "file": "no/such.bmp"}]}]}]})",
         "slide file"},
        {R"({"ensembles": [{"frequencyKhz": 1, "services": [{"name": "a", "band": "radio",
            "id": 1, "labels": [{"text": "x", "ms": 0}]}]}]})",
         "above 0"},
        {R"({"signal": [{"ms": 10, "level": 7}], "ensembles": []})", "above 6"},
        {R"({"play": {"signalPeriodMs": 0}, "ensembles": []})", "above 0"},
        {R"({"scan": 5, "ensembles": []})", "not an object"},
    };
    for (const Case& c : cases) {
        Scenario scenario;
        std::string error;
        // The base folder "." matters only to the slide file case, whose no/such.bmp cannot be
        // opened.
        EXPECT_FALSE(ParseScenario(c.text, ".", scenario, error)) << c.text;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.text << " gave: " << error;
    }
}

// The default world must hold at least 3 ensembles, 4 television and 4 radio services, and 2
// services with more than one label and more than one slide. Every ensemble frequency must lie
// between 175280 and 214736 kHz.
TEST(ScenarioParser, TheDefaultWorldIsAKoreanBandThreeWorld) {
    Scenario scenario;
    std::string error;
    ASSERT_TRUE(midsim::LoadScenarioFile(std::string(MIDSIM_SCENARIO_DIR) + "/default.json",
                                         scenario, error))
        << error;
    int tv = 0;
    int radio = 0;
    int labelled = 0;
    for (const auto& e : scenario.ensembles) {
        EXPECT_GE(e.frequencyKhz, 175280u);
        EXPECT_LE(e.frequencyKhz, 214736u);
        for (const auto& s : e.services) {
            (s.band == 1 ? tv : radio)++;
            // A service counts only if it cycles through more than one label and more than one
            // slide.
            if (s.labels.size() > 1 && s.slides.size() > 1) {
                ++labelled;
            }
        }
    }
    EXPECT_GE(scenario.ensembles.size(), 3u);
    EXPECT_GE(tv, 4);
    EXPECT_GE(radio, 4);
    EXPECT_GE(labelled, 2);
}

// The scenarios the repository ships: each loads, and each ensemble lies on
// a frequency of the channel plan (elsewhere no scan would find it).
TEST(ScenarioParser, TheShippedScenariosLoadAndLieOnTheChannelPlan) {
    for (const char* file : {"default.json", "example.json"}) {
        Scenario scenario;
        std::string error;
        ASSERT_TRUE(midsim::LoadScenarioFile(std::string(MIDSIM_SCENARIO_DIR) + "/" + file,
                                             scenario, error))
            << error;
        for (const auto& e : scenario.ensembles) {
            // The match is exact kHz equality against each row of ChannelPlan.
            const bool onPlan = std::any_of(
                ChannelPlan.begin(), ChannelPlan.end(),
                [&](const FrequencyEntry& row) { return row.frequencyKhz == e.frequencyKhz; });
            EXPECT_TRUE(onPlan) << file << ": " << e.frequencyKhz << " kHz";
        }
    }
}

// The example's radio service shows two slide files beside the scenario, an
// 8-bit one with its palette and a smaller 24-bit one, then a generated one.
TEST(ScenarioParser, TheExampleReadsItsSlideFiles) {
    Scenario scenario;
    std::string error;
    ASSERT_TRUE(midsim::LoadScenarioFile(std::string(MIDSIM_SCENARIO_DIR) + "/example.json",
                                         scenario, error))
        << error;
    const ServiceSpec* radio = nullptr;
    for (const auto& e : scenario.ensembles) {
        for (const auto& s : e.services) {
            // The radio service is the one with exactly three slides; if several matched, the last
            // one would win.
            if (s.slides.size() == 3) {
                radio = &s;
            }
        }
    }
    ASSERT_NE(radio, nullptr);
    // slides[0] is the 8-bit file, whose palette indices are expanded into three bgr bytes per
    // pixel.
    const SlideImage& weather = radio->slides[0].image;
    EXPECT_EQ(weather.width, 320);
    EXPECT_EQ(weather.height, 240);
    ASSERT_EQ(weather.bgr.size(), 320u * 240 * 3);
    // The top-left pixel is the sky's first palette entry, RGB(30, 80, 170).
    EXPECT_EQ(std::vector<std::uint8_t>(weather.bgr.begin(), weather.bgr.begin() + 3),
              (std::vector<std::uint8_t>{170, 80, 30}));
    // slides[1] is the 24-bit file, a quarter of the first one's pixel count.
    const SlideImage& traffic = radio->slides[1].image;
    EXPECT_EQ(traffic.width, 160);
    EXPECT_EQ(traffic.height, 120);
    EXPECT_EQ(traffic.bgr.size(), 160u * 120 * 3);
}

// Writes two bitmaps into a temporary folder and passes that folder as the base, so the "file"
// names resolve beside the scenario.
TEST(ScenarioParser, SlidesAreReadFromBitmapsBesideTheScenario) {
    const std::filesystem::path folder =
        std::filesystem::path(::testing::TempDir()) / "midsim-slides";
    std::filesystem::create_directories(folder);
    // COLORREF 0x00BBGGRR: red, green, blue, white on the top row, black below.
    const std::vector<COLORREF> pixels = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF, 0, 0, 0, 0};
    // Eight pixels fill the 4 × 2 image: four colours on the top row, black on the second.
    ASSERT_TRUE(platform::WriteBmp24(folder / "four.bmp", 4, 2, pixels));
    // 641 × 1 is only 1923 bytes yet too wide, and it is used to provoke the "larger than a slide"
    // refusal.
    ASSERT_TRUE(platform::WriteBmp24(folder / "wide.bmp", 641, 1, std::vector<COLORREF>(641, 0)));
    const char* text = R"({"ensembles": [{"frequencyKhz": 1, "services": [{"name": "a",
        "band": "radio", "id": 1, "slides": [{"ms": 10, "file": "four.bmp"}]}]}]})";
    Scenario scenario;
    std::string error;
    ASSERT_TRUE(ParseScenario(text, folder, scenario, error)) << error;
    const auto& slide = scenario.ensembles[0].services[0].slides[0].image;
    ASSERT_EQ(slide.width, 4);
    ASSERT_EQ(slide.height, 2);
    // Blue, green, red per pixel; the top row first.
    const std::vector<std::uint8_t> top(slide.bgr.begin(), slide.bgr.begin() + 12);
    // COLORREF red 0x0000FF becomes the bytes 0, 0, FF and blue 0xFF0000 becomes FF, 0, 0. That
    // gives 12 bytes for the four top-row pixels.
    EXPECT_EQ(top,
              (std::vector<std::uint8_t>{0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF}));
    const char* wide = R"({"ensembles": [{"frequencyKhz": 1, "services": [{"name": "a",
        "band": "radio", "id": 1, "slides": [{"ms": 10, "file": "wide.bmp"}]}]}]})";
    // The same scenario and error objects are reused, and the refusal must still fill the error.
    EXPECT_FALSE(ParseScenario(wide, folder, scenario, error));
    EXPECT_NE(error.find("larger than a slide"), std::string::npos) << error;
    std::filesystem::remove_all(folder);
}

TEST(SlideImage, SizesAreBoundByTheSectionAndThePlayersBuffer) {
    EXPECT_TRUE(midsim::SlideFits(320, 240));
    EXPECT_TRUE(midsim::SlideFits(400, 299));   // 358800 bytes
    EXPECT_FALSE(midsim::SlideFits(400, 300));  // 360000: past the pixel area
    // This is refused although its 1923 bytes are far below the 358800 that 400 × 299 passes with,
    // so a bound on width applies besides the byte count.
    EXPECT_FALSE(midsim::SlideFits(641, 1));
    // A zero or negative side is refused outright.
    EXPECT_FALSE(midsim::SlideFits(0, 10));
    EXPECT_FALSE(midsim::SlideFits(-4, 10));
}

}  // namespace
