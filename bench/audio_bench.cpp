// The sound path's and media decoding's cost, as a share of one core for
// one second of programme (core_share: the processor time the benchmark's
// thread used for it, so a loaded machine's waits do not count), beside a
// reference copy of the same bytes (the ratio, in wall time).
//
// MixOneSecond: a service's generated tune written into a stream and the
// mixer's 100 periods of 10 ms over it, a second stream and a click, at
// 48 kHz stereo (the target: below 2 % of a core). DecodeH264Service: one
// second of a 320 x 240 H.264 + AAC service (made by the ffmpeg program
// when the benchmark starts), its sound read and its 25 pictures scaled
// into the television's video rectangle (the target: below 10 %).
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "bench/ratio.h"
#include "platform/window/audio_stream.h"
#include "unit/midsim/media_source.h"
#include "unit/midsim/programme_tone.h"
#include "unit/windowserver/mixer.h"

namespace {

using platform::audio::kChannels;
using platform::audio::kRate;
using windowserver::Mixer;

constexpr std::size_t kSecondBytes = std::size_t{kRate} * kChannels * sizeof(std::int16_t);

// Processor time this thread has used, in seconds.
double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

void MixOneSecond(benchmark::State& state) {
    Mixer mixer(windowserver::OpenClockSink());
    platform::window::AudioStream programme;
    platform::window::AudioStream other;
    mixer.AttachStream(1, 100, dup(programme.fd()));
    mixer.AttachStream(2, 200, dup(other.fd()));
    mixer.SetMasterVolume(0x80008000);
    programme.SetVolume(0x75B375B3);
    midsim::ProgrammeTone tone(0x1101);
    std::vector<std::int16_t> period(std::size_t{Mixer::kPeriodFrames} * kChannels);
    std::vector<std::int16_t> out(period.size());
    std::vector<char> from(kSecondBytes, 1);
    std::vector<char> to(kSecondBytes);
    bench::Ratio ratio;
    double processor = 0;
    for (auto _ : state) {
        ratio.Measure(
            [&] {
                const double t0 = ThreadSeconds();
                mixer.Play(std::vector<std::int16_t>(1920 * kChannels, 1000));
                for (std::uint32_t i = 0; i < kRate / Mixer::kPeriodFrames; ++i) {
                    tone.Read(period.data(), Mixer::kPeriodFrames);
                    programme.Write(period.data(), Mixer::kPeriodFrames);
                    other.Write(period.data(), Mixer::kPeriodFrames);
                    mixer.MixPeriod(out.data(), Mixer::kPeriodFrames);
                }
                benchmark::DoNotOptimize(out.data());
                processor += ThreadSeconds() - t0;
            },
            [&] {
                std::memcpy(to.data(), from.data(), to.size());
                benchmark::DoNotOptimize(to.data());
            });
    }
    ratio.Report(state);
    state.counters["core_share"] = processor / static_cast<double>(state.iterations());
}
BENCHMARK(MixOneSecond)->Unit(benchmark::kMillisecond);

std::filesystem::path ServiceFile() {
    static const std::filesystem::path path = [] {
        const auto file = std::filesystem::temp_directory_path() / "korvelin-bench-service.ts";
        const std::string command =
            "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=25 "
            "-f lavfi -i sine=frequency=440:sample_rate=48000 -t 4 -c:v libx264 "
            "-pix_fmt yuv420p -c:a aac '" +
            file.string() + "'";
        return std::system(command.c_str()) == 0 ? file : std::filesystem::path();
    }();
    return path;
}

void DecodeH264Service(benchmark::State& state) {
    std::string error;
    auto media = midsim::MediaSource::Open(ServiceFile(), error);
    if (!media) {
        state.SkipWithError(("no service file: " + error).c_str());
        return;
    }
    constexpr int kWidth = 484;  // the television screen's video rectangle
    constexpr int kHeight = 260;
    std::vector<std::uint16_t> picture(std::size_t{kWidth} * kHeight);
    std::vector<std::uint16_t> copy(picture.size());
    std::vector<std::int16_t> sound(std::size_t{kRate / 25} * kChannels);
    std::uint64_t played = 0;
    bench::Ratio ratio;
    double processor = 0;
    for (auto _ : state) {
        ratio.Measure(
            [&] {
                const double t0 = ThreadSeconds();
                for (int i = 0; i < 25; ++i) {
                    media->ReadAudio(sound.data(), kRate / 25);
                    played += kRate / 25;
                    media->SetPlayed(played);
                    media->DrawPicture(picture.data(), kWidth, kWidth, kHeight);
                }
                benchmark::DoNotOptimize(picture.data());
                processor += ThreadSeconds() - t0;
            },
            [&] {
                for (int i = 0; i < 25; ++i) {
                    std::memcpy(copy.data(), picture.data(), picture.size() * 2);
                    benchmark::DoNotOptimize(copy.data());
                }
            });
    }
    ratio.Report(state);
    state.counters["core_share"] = processor / static_cast<double>(state.iterations());
    state.counters["pictures"] = static_cast<double>(media->picturesDecoded());
}
BENCHMARK(DecodeH264Service)->Unit(benchmark::kMillisecond);

}  // namespace
