// The unit's sound device: the volume curves, the mixer's arithmetic and
// its distrust of streams, and the path from a client's stream through a
// real window server to the output that devctl reads.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "platform/window/audio_stream.h"
#include "platform/window/client.h"
#include "platform/window/wave_out.h"
#include "tests/support/unit_server.h"
#include "unit/shellsim/device_volume.h"
#include "unit/windowserver/mixer.h"

namespace {

using platform::audio::kChannels;
using platform::audio::kStreamFrames;
using windowserver::Mixer;

double Db(double gain) {
    return 20 * std::log10(gain);
}

// Reads only the low 16 bits, one channel of a volume word.
double WordDb(std::uint32_t volume) {
    return Db(platform::audio::VolumeWordGain(static_cast<std::uint16_t>(volume & 0xFFFF)));
}

// A stream whose every sample is `value`, attached to the mixer.
std::uint32_t AttachConstant(Mixer& mixer, platform::window::AudioStream& stream,
                             std::int16_t value, std::uint32_t frames) {
    // Owned by pid 1. The mixer gets a duplicate descriptor, so the stream keeps its own.
    const std::uint32_t id = mixer.AttachStream(1, 100, dup(stream.fd()));
    const std::vector<std::int16_t> samples(std::size_t{frames} * kChannels, value);
    stream.Write(samples.data(), frames);
    return id;
}

std::vector<std::int16_t> Mix(Mixer& mixer, std::uint32_t frames = Mixer::kPeriodFrames) {
    std::vector<std::int16_t> out(std::size_t{frames} * kChannels);
    mixer.MixPeriod(out.data(), frames);
    return out;
}

TEST(AudioCurves, TheVolumeWordIsEqualStepsInDbOverAFactorOf256) {
    EXPECT_EQ(platform::audio::VolumeWordGain(0), 0.0);
    EXPECT_DOUBLE_EQ(platform::audio::VolumeWordGain(0xFFFF), 1.0);
    // Word 1 gives a gain of 1/256, and 20·log10(1/256) ≈ -48.16 dB; the curve runs from there to
    // 1.0 at 0xFFFF, while 0 is exact silence.
    EXPECT_NEAR(Db(platform::audio::VolumeWordGain(1)), -48.16, 0.01);
    // The player sends its levels through ln(L / 256) / ln 256: the inverse.
    EXPECT_NEAR(WordDb(30131), Db(3277.0 / 65536), 0.01);  // ringing and scan: -26.02 dB
    EXPECT_NEAR(WordDb(65534), 0.0, 0.01);                 // full
}

TEST(AudioCurves, TheShellStepsAre4Point82DbApartAndMuteIsSilence) {
    for (int step = 1; step <= 10; ++step) {
        const DWORD volume = DeviceVolumeFor(step, false);
        EXPECT_EQ(volume >> 16, volume & 0xFFFF) << "both channels alike";
        // Step 10 is 0 dB, and each step down is 4.8165 dB less; steps 5 and 2 are three steps
        // apart, 3 × 4.8165 ≈ 14.45 dB.
        EXPECT_NEAR(WordDb(volume), (step - 10) * 4.8165, 0.01) << "step " << step;
    }
    EXPECT_NEAR(WordDb(DeviceVolumeFor(5, false)) - WordDb(DeviceVolumeFor(2, false)), 14.45, 0.01);
    EXPECT_EQ(DeviceVolumeFor(0, false), 0u);
    EXPECT_EQ(DeviceVolumeFor(7, true), 0u);
    // Steps above 10 give the same word as 10; step 0 and mute give 0.
    EXPECT_EQ(DeviceVolumeFor(12, false), DeviceVolumeFor(10, false));
}

TEST(Mixer, StreamAndMasterVolumesMultiplyPerChannel) {
    Mixer mixer(windowserver::OpenClockSink());
    platform::window::AudioStream stream;
    ASSERT_NE(AttachConstant(mixer, stream, 16000, 2 * Mixer::kPeriodFrames), 0u);
    // The low word is the left channel, the high word the right.
    stream.SetVolume(0x0000FFFF);  // left full, right silent
    mixer.SetMasterVolume(DeviceVolumeFor(5, false));
    auto out = Mix(mixer);
    // The test takes the master gain of step 5 to be the gain of word 32768.
    const double master = platform::audio::VolumeWordGain(32768);
    EXPECT_NEAR(out[0], 16000 * master, 1);
    EXPECT_EQ(out[1], 0);
    mixer.SetMasterVolume(0);
    out = Mix(mixer);
    EXPECT_EQ(out[0], 0);
    // Both periods were taken from the stream, including the one mixed at master volume 0.
    EXPECT_EQ(stream.consumed(), 2u * Mixer::kPeriodFrames);
}

TEST(Mixer, ClipsAddToStreamsAndTheSumIsClamped) {
    Mixer mixer(windowserver::OpenClockSink());
    platform::window::AudioStream stream;
    AttachConstant(mixer, stream, 30000, Mixer::kPeriodFrames);
    mixer.Play(std::vector<std::int16_t>(100 * kChannels, 10000));
    const auto out = Mix(mixer);
    // 30000 from the stream plus 10000 from the clip is 40000, clamped to the int16 maximum.
    EXPECT_EQ(out[0], 32767);                // 40000 clamped
    EXPECT_EQ(out[100 * kChannels], 30000);  // the clip has ended
    EXPECT_EQ(Mix(mixer)[0], 0);             // the stream ran dry: silence
}

TEST(Mixer, RefusesFilesItCannotTrustAndSurvivesLyingCounters) {
    Mixer mixer(windowserver::OpenClockSink());
    // A memfd without seals: AttachStream refuses it by returning 0.
    const int unsealed = memfd_create("test", MFD_CLOEXEC);
    ASSERT_EQ(ftruncate(unsealed, static_cast<off_t>(platform::audio::kStreamBytes)), 0);
    EXPECT_EQ(mixer.AttachStream(1, 100, unsealed), 0u)
        << "not sealed: could shrink under the mixer";

    platform::window::AudioStream stream;
    const std::uint32_t id = AttachConstant(mixer, stream, 1000, 10);
    ASSERT_NE(id, 0u);
    auto* header = static_cast<platform::audio::StreamHeader*>(
        mmap(nullptr, platform::audio::kStreamBytes, PROT_READ | PROT_WRITE, MAP_SHARED,
             stream.fd(), 0));
    ASSERT_NE(header, MAP_FAILED);
    // The mixer must neither read past the ring when written is far too large nor fail when it
    // runs backwards; it gives silence and keeps the stream.
    header->written = 1ull << 60;  // far past the ring
    Mix(mixer);
    header->written = 5;  // back before what was taken
    EXPECT_EQ(Mix(mixer)[0], 0);
    munmap(header, platform::audio::kStreamBytes);
    EXPECT_EQ(mixer.streams(), 1u);
    // Owner 2 cannot detach a stream of owner 1; DropStreamsOf(1) removes it.
    mixer.DetachStream(2, id);
    EXPECT_EQ(mixer.streams(), 1u) << "only the owner detaches";
    mixer.DropStreamsOf(1);
    EXPECT_EQ(mixer.streams(), 0u);
}

// Every PlaySound adds a clip; a client asking for sound after sound must
// not make the mixer keep them all.
TEST(Mixer, PlaysOnlyTheNewestClipsAtOnce) {
    Mixer mixer(windowserver::OpenClockSink());
    for (std::size_t i = 0; i < Mixer::kMaxClips + 3; ++i) {
        mixer.Play(std::vector<std::int16_t>(Mixer::kPeriodFrames * kChannels, 1000));
    }
    // kMaxClips + 3 clips were played, but only kMaxClips of them add to the sum.
    EXPECT_EQ(Mix(mixer)[0], 1000 * static_cast<int>(Mixer::kMaxClips));
}

TEST(Mixer, KeepsTheLastSecondsOfOutputForReading) {
    Mixer mixer(windowserver::OpenClockSink());
    mixer.Play(std::vector<std::int16_t>(Mixer::kPeriodFrames * kChannels, 7));
    Mix(mixer);
    Mix(mixer);
    auto block = mixer.Read(0, 1000000);
    EXPECT_EQ(block.mixed, 2u * Mixer::kPeriodFrames);
    EXPECT_EQ(block.first, 0u);
    // Two periods of frames × channels × 2 bytes per sample.
    ASSERT_EQ(block.samples.size(), 2u * Mixer::kPeriodFrames * kChannels * 2);
    // Read(first, count): one frame from the last frame of the first period.
    block = mixer.Read(Mixer::kPeriodFrames - 1, 1);
    EXPECT_EQ(block.first, Mixer::kPeriodFrames - 1);
    EXPECT_EQ(reinterpret_cast<const std::int16_t*>(block.samples.data())[0], 7);
    // Mixing a further kHistoryFrames pushes frame 0 out of the history.
    for (std::uint32_t i = 0; i < Mixer::kHistoryFrames / Mixer::kPeriodFrames; ++i) {
        Mix(mixer);
    }
    EXPECT_GT(mixer.Read(0, 1).first, 0u) << "the oldest is gone";
}

// A stream from this process through a real window server, mixed in real
// time under the master volume, read back as devctl reads it.
TEST(SoundDevice, AStreamIsHeardAtTheMasterVolume) {
    testsupport::UnitServer server;
    ASSERT_TRUE(server.running());
    DWORD volume = 0;
    // nullptr is the device itself; a non-null handle is refused with MMSYSERR_INVALHANDLE.
    ASSERT_EQ(waveOutSetVolume(nullptr, DeviceVolumeFor(5, false)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutGetVolume(nullptr, &volume), MMSYSERR_NOERROR);
    EXPECT_EQ(volume, DeviceVolumeFor(5, false));
    int other = 0;
    EXPECT_EQ(waveOutSetVolume(&other, 0), MMSYSERR_INVALHANDLE);

    platform::window::AudioStream stream;
    ASSERT_TRUE(stream.Attach());
    const std::vector<std::int16_t> constant(std::size_t{kStreamFrames} * kChannels, 8000);
    // A constant 8000 is 8000/32768 of full scale, about -12.25 dBFS, scaled by the master gain of
    // step 5.
    const double expected = Db(8000 / 32768.0 * platform::audio::VolumeWordGain(32768));
    double level = -200;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Refill the stream, give the server 20 ms, and measure, until the level is within 0.05 dB or
    // 20 s pass.
    while (std::chrono::steady_clock::now() < deadline && std::abs(level - expected) > 0.05) {
        stream.Write(constant.data(), stream.Space());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const auto now = platform::window::Client::Get().Call(platform::protocol::ReadAudio{0, 0});
        ASSERT_TRUE(now);
        // mixed counts the frames mixed so far; measuring needs at least the last 960.
        if (now->mixed < 960) {
            continue;
        }
        const auto block = platform::window::Client::Get().Call(
            platform::protocol::ReadAudio{now->mixed - 960, 960});
        level =
            platform::audio::RmsDbfs(reinterpret_cast<const std::int16_t*>(block->samples.data()),
                                     block->samples.size() / 2);
    }
    EXPECT_NEAR(level, expected, 0.05);
    const auto status = platform::window::Client::Get().Call(platform::protocol::Status{});
    ASSERT_TRUE(status);
    // The one stream attached by this test, and the master volume set above.
    EXPECT_EQ(status->audioStreams, 1u);
    EXPECT_EQ(status->waveVolume, DeviceVolumeFor(5, false));
}

}  // namespace
