// The simulator's programmes: the generated tune of each service, media
// files decoded with FFmpeg (made here with FFmpeg's own encoders, so no
// media lives in the repository), and slides from JPEG and PNG pictures.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "platform/window/audio_stream.h"
#include "unit/midsim/media_source.h"
#include "unit/midsim/programme_tone.h"
#include "unit/midsim/scenario_parser.h"
#include "unit/midsim/slide_image.h"

namespace {

namespace fs = std::filesystem;
using platform::audio::kChannels;
using platform::audio::kRate;

fs::path Scratch() {
    const fs::path folder = fs::path(::testing::TempDir()) / "midsim-media";
    fs::create_directories(folder);
    return folder;
}

// Runs the ffmpeg program with `arguments` making `name` in the scratch folder.
fs::path Make(const std::string& name, const std::string& arguments) {
    const fs::path path = Scratch() / name;
    const std::string command =
        "ffmpeg -nostdin -loglevel error -y " + arguments + " '" + path.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return path;
}

double Level(const std::vector<std::int16_t>& samples) {
    return platform::audio::RmsDbfs(samples.data(), samples.size());
}

std::vector<std::int16_t> ReadSound(midsim::MediaSource& media, std::uint32_t frames) {
    std::vector<std::int16_t> samples(std::size_t{frames} * kChannels);
    media.ReadAudio(samples.data(), frames);
    return samples;
}

TEST(ProgrammeTone, EveryDefaultServiceHasItsOwnTuneAtOneSteadyLevel) {
    midsim::Scenario world;
    std::string error;
    ASSERT_TRUE(
        midsim::LoadScenarioFile(fs::path(MIDSIM_SCENARIO_DIR) / "default.json", world, error))
        << error;
    std::set<midsim::ProgrammeTone::Phrase> phrases;
    std::size_t services = 0;
    for (const auto& ensemble : world.ensembles) {
        for (const auto& service : ensemble.services) {
            phrases.insert(midsim::ProgrammeTone::PhraseOf(service.serviceId));
            ++services;
        }
    }
    EXPECT_EQ(phrases.size(), services);

    midsim::ProgrammeTone tone(0x1101);
    std::vector<std::int16_t> window(std::size_t{kRate} / 5 * kChannels);  // 200 ms
    for (int i = 0; i < 12; ++i) {  // across several note changes
        tone.Read(window.data(), kRate / 5 - 7 * static_cast<std::uint32_t>(i));
        EXPECT_NEAR(Level(window), -9.03, 0.1) << "window " << i;
    }
}

TEST(MediaSource, PlaysPicturesLetterboxedAndSoundInALoop) {
    const fs::path file = Make("red.ts",
                               "-f lavfi -i color=c=red:s=320x240:r=25 "
                               "-f lavfi -i sine=frequency=440:sample_rate=44100 -t 1 "
                               "-c:v libx264 -pix_fmt yuv420p -c:a aac");
    std::string error;
    const auto media = midsim::MediaSource::Open(file, error);
    ASSERT_TRUE(media) << error;
    EXPECT_TRUE(media->hasVideo());
    EXPECT_TRUE(media->hasAudio());

    // Three passes of a one-second file: sound all the way, no gap.
    const auto sound = ReadSound(*media, 3 * kRate);
    std::size_t silentRun = 0;
    std::size_t longest = 0;
    for (std::size_t i = 0; i < sound.size(); i += kChannels) {
        silentRun = std::abs(sound[i]) < 16 ? silentRun + 1 : 0;
        longest = std::max(longest, silentRun);
    }
    EXPECT_LT(longest, kRate / 20) << "a gap of more than 50 ms";
    EXPECT_GT(Level(sound), -30.0);

    // The 4:3 picture in a wide rectangle: red in the middle, black bars.
    constexpr int kWidth = 484;
    constexpr int kHeight = 260;
    std::vector<std::uint16_t> pixels(std::size_t{kWidth} * kHeight, 0x1234);
    media->SetPlayed(2 * kRate + kRate / 2);  // in the third pass
    ASSERT_TRUE(media->DrawPicture(pixels.data(), kWidth, kWidth, kHeight));
    const std::uint16_t centre = pixels[std::size_t{kHeight / 2} * kWidth + kWidth / 2];
    EXPECT_GE(centre >> 11, 28) << std::hex << centre;
    EXPECT_LE((centre >> 5) & 0x3F, 4) << std::hex << centre;
    EXPECT_LE(centre & 0x1F, 3) << std::hex << centre;
    const int bar = (kWidth - kHeight * 4 / 3) / 2;  // 68 pixels each side
    EXPECT_EQ(pixels[std::size_t{kHeight / 2} * kWidth + bar - 2], 0);
    EXPECT_EQ(pixels[std::size_t{kHeight / 2} * kWidth + kWidth - bar + 1], 0);
    EXPECT_GT(media->picturesDecoded(), 25u * 2);
}

TEST(MediaSource, SoundAloneHasNoPictures) {
    const fs::path file =
        Make("tone.mp3", "-f lavfi -i sine=frequency=880:sample_rate=22050 -t 1 -ac 1");
    std::string error;
    const auto media = midsim::MediaSource::Open(file, error);
    ASSERT_TRUE(media) << error;
    EXPECT_FALSE(media->hasVideo());
    EXPECT_GT(Level(ReadSound(*media, kRate / 2)), -30.0);
    std::uint16_t pixel = 0;
    EXPECT_FALSE(media->DrawPicture(&pixel, 1, 1, 1));
}

// Runs `body` in a child process: a source that loops for ever fails the
// test instead of hanging it. Returns the child's exit code (-1 when it
// did not end within a minute).
int InChild(const std::function<int()>& body) {
    const pid_t child = fork();
    if (child == 0) {
        _exit(body());
    }
    for (int waited = 0; waited < 60000; waited += 20) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return -1;
}

// Sound that never decodes (every byte of it scrambled) is given up after
// a pass: the pictures go on, in silence, instead of being decoded for ever
// in search of sound.
TEST(MediaSource, ATrackThatNeverDecodesIsGivenUpAndTheOtherPlaysOn) {
    const fs::path file = Make("noise.mp4",
                               "-f lavfi -i testsrc=s=160x120:r=25 -f lavfi -i sine -t 3 "
                               "-c:v mpeg4 -c:a aac -bsf:a noise=amount=1");
    const int code = InChild([&] {
        std::string error;
        const auto media = midsim::MediaSource::Open(file, error);
        if (!media || !media->hasAudio() || !media->hasVideo()) {
            return 10;
        }
        // Eight seconds as the outputs ask for them, 10 ms at a time.
        std::vector<std::uint16_t> pixels(160 * 120);
        bool silent = true;
        std::uint64_t played = 0;
        for (int period = 0; period < 800; ++period) {
            const auto sound = ReadSound(*media, kRate / 100);
            silent = silent && Level(sound) < -90.0;
            played += kRate / 100;
            media->SetPlayed(played);
            media->DrawPicture(pixels.data(), 160, 160, 120);
        }
        if (!silent) {
            return 11;
        }
        if (media->hasAudio()) {
            return 12;  // still searching
        }
        return media->picturesDecoded() > 25u * 6 ? 0 : 13;  // past the second pass
    });
    EXPECT_EQ(code, 0) << "10: not opened, 11: sound heard, 12: sound not given up, "
                          "13: the pictures stopped, -1: never ended";
}

// Matroska takes a byte seek to the start and then reads nothing: its
// passes start by time.
TEST(MediaSource, AMatroskaFilePlaysInALoopToo) {
    const fs::path file = Make("loop.mkv",
                               "-f lavfi -i testsrc=s=160x120:r=25 "
                               "-f lavfi -i sine=frequency=440:sample_rate=44100 -t 1 "
                               "-c:v mpeg4 -c:a aac");
    std::string error;
    const auto media = midsim::MediaSource::Open(file, error);
    ASSERT_TRUE(media) << error;
    ReadSound(*media, 2 * kRate);
    EXPECT_GT(Level(ReadSound(*media, kRate / 2)), -30.0) << "the third pass is silent";
    EXPECT_GT(media->picturesDecoded(), 25u * 2);
}

// Pictures larger than full HD are not decoded: sixteen of them kept ahead
// would take hundreds of megabytes.
TEST(MediaSource, PicturesBeyondFullHdAreNotDecoded) {
    const fs::path file =
        Make("huge.mkv", "-f lavfi -i color=c=blue:s=4000x3000:r=5 -t 1 -c:v mpeg4");
    std::string error;
    const auto media = midsim::MediaSource::Open(file, error);
    if (!media) {
        EXPECT_FALSE(error.empty());  // refused at once: as good
        return;
    }
    std::vector<std::uint16_t> pixels(16 * 16);
    media->SetPlayed(kRate / 2);
    EXPECT_FALSE(media->DrawPicture(pixels.data(), 16, 16, 16));
    EXPECT_EQ(media->picturesDecoded(), 0u);
}

TEST(MediaSource, FilesThatCannotBePlayedAreRefusedWithAReason) {
    const fs::path text = Scratch() / "not-media.ts";
    std::ofstream(text) << "this is no transport stream\n";
    for (const fs::path& path : {text, Scratch() / "missing.mp4", Scratch()}) {
        std::string error;
        EXPECT_EQ(midsim::MediaSource::Open(path, error), nullptr) << path;
        EXPECT_FALSE(error.empty()) << path;
    }
}

TEST(Slides, JpegAndPngPicturesAreReadAndLargeOnesMadeToFit) {
    midsim::SlideImage slide;
    std::string error;
    ASSERT_TRUE(midsim::ReadSlideFile(
        Make("blue.png", "-f lavfi -i color=c=blue:s=64x48 -frames:v 1"), slide, error))
        << error;
    ASSERT_EQ(slide.width, 64);
    ASSERT_EQ(slide.height, 48);
    EXPECT_GE(slide.bgr[0], 250);  // blue, green, red
    EXPECT_LE(slide.bgr[2], 5);

    ASSERT_TRUE(midsim::ReadSlideFile(
        Make("big.jpg", "-f lavfi -i color=c=green:s=1280x960 -frames:v 1"), slide, error))
        << error;
    EXPECT_TRUE(midsim::SlideFits(slide.width, slide.height));
    EXPECT_NEAR(static_cast<double>(slide.width) / slide.height, 4.0 / 3, 0.02);
    EXPECT_GT(slide.width, 300);

    const fs::path broken = Scratch() / "broken.png";
    std::ofstream(broken) << "no picture";
    EXPECT_FALSE(midsim::ReadSlideFile(broken, slide, error));
    EXPECT_NE(error.find("cannot read the picture"), std::string::npos) << error;
}

TEST(ScenarioMedia, AServiceNamesItsFileBesideTheScenario) {
    midsim::Scenario scenario;
    std::string error;
    ASSERT_TRUE(midsim::ParseScenario(
        R"({"ensembles": [{"frequencyKhz": 181280, "services": [
            {"name": "TV", "band": "tv", "id": 1, "media": "clips/news.ts"}]}]})",
        "/scenarios", scenario, error))
        << error;
    EXPECT_EQ(scenario.ensembles[0].services[0].media, fs::path("/scenarios/clips/news.ts"));
    for (const char* media : {R"("")", "7", "null"}) {
        const std::string text = std::string(R"({"ensembles": [{"frequencyKhz": 1, "services": [)"
                                             R"({"name": "TV", "band": "tv", "id": 1, "media": )") +
                                 media + "}]}]}";
        EXPECT_FALSE(midsim::ParseScenario(text, "/s", scenario, error)) << media;
        EXPECT_NE(error.find("\"media\""), std::string::npos) << error;
    }
}

}  // namespace
