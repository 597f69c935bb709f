/*
 * Answers the audio subcommands by asking the window server for its mixed output through
 * ReadAudio. A read at frame 0 for 0 frames is used only to learn `mixed`, the number of frames
 * mixed so far. Other reads fetch samples from a given frame index. Level reads the last fifth of
 * a second and prints its RMS. Mark prints `mixed`. Record polls from a start frame until it holds
 * the wanted frames, then writes them as a 16-bit PCM WAV. Failures print one line on stderr and
 * return 1, or 2 for bad arguments, without the usage text.
 */
#include "unit/devctl/audio_command.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/window/audio_stream.h"
#include "platform/window/client.h"

namespace devctl {

namespace {

using platform::audio::kChannels;
using platform::audio::kRate;
namespace protocol = platform::protocol;

constexpr std::uint32_t kLevelWindowFrames = kRate / 5;  // 200 ms
constexpr double kMaxRecordSeconds = 600;
// Well inside the server's few seconds of history.
constexpr auto kRecordPoll = std::chrono::milliseconds(100);

int Fail(const std::string& message) {
    std::fprintf(stderr, "devctl: %s\n", message.c_str());
    return 1;
}

int UsageError(const std::string& message) {
    std::fprintf(stderr, "devctl: %s\n", message.c_str());
    return 2;
}

// Asks for up to maxFrames frames starting at frame index after; nullopt means the window server
// gave no answer. The block's first field tells where the returned samples actually begin.
std::optional<protocol::AudioBlock> Read(std::uint64_t after, std::uint32_t maxFrames) {
    return platform::window::Client::Get().Call(protocol::ReadAudio{after, maxFrames});
}

int Level() {
    const auto now = Read(0, 0);
    if (!now) {
        return Fail("the window server did not answer");
    }
    // With fewer mixed frames than the window, the unsigned subtraction in the next read would
    // wrap below zero.
    if (now->mixed < kLevelWindowFrames) {
        return Fail("the unit has not made 200 ms of sound yet");
    }
    const auto block = Read(now->mixed - kLevelWindowFrames, kLevelWindowFrames);
    if (!block) {
        return Fail("the window server did not answer");
    }
    // The sample count is the number of 16-bit values of all channels together; an infinite level,
    // printed as -inf, is what silence gives.
    const double level =
        platform::audio::RmsDbfs(reinterpret_cast<const std::int16_t*>(block->samples.data()),
                                 block->samples.size() / sizeof(std::int16_t));
    if (std::isinf(level)) {
        std::printf("-inf\n");
    } else {
        std::printf("%.2f\n", level);
    }
    return 0;
}

// Writes a 44-byte RIFF header and then the raw samples, with integer fields in host byte order.
// The RIFF size is 36 plus the data bytes because it counts everything after its own first eight
// bytes. False means the open or some write failed, since the stream keeps its failed state.
bool WriteWav(const std::string& path, const std::string& samples) {
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const auto dataBytes = static_cast<std::uint32_t>(samples.size());
    const std::uint32_t frameBytes = kChannels * sizeof(std::int16_t);
    out.write("RIFF", 4);
    u32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);  // PCM
    u16(static_cast<std::uint16_t>(kChannels));
    u32(kRate);
    u32(kRate * frameBytes);
    u16(static_cast<std::uint16_t>(frameBytes));
    u16(16);
    out.write("data", 4);
    u32(dataBytes);
    out.write(samples.data(), static_cast<std::streamsize>(samples.size()));
    return static_cast<bool>(out);
}

int Mark() {
    const auto now = Read(0, 0);
    if (!now) {
        return Fail("the window server did not answer");
    }
    std::printf("%llu\n", static_cast<unsigned long long>(now->mixed));
    return 0;
}

// record FILE.wav --seconds S [--from MARK]: from MARK (a frame count that
// `audio mark` printed, still within the server's history), else from now.
int Record(const std::vector<std::string>& args) {
    if ((args.size() != 4 && args.size() != 6) || args[2] != "--seconds" ||
        (args.size() == 6 && args[4] != "--from")) {
        return UsageError("audio record needs FILE.wav --seconds S [--from MARK]");
    }
    char* end = nullptr;
    const double seconds = std::strtod(args[3].c_str(), &end);
    // The end check rejects trailing text such as 2s, and !(seconds > 0) also rejects NaN.
    if (*end != '\0' || !(seconds > 0) || seconds > kMaxRecordSeconds) {
        return UsageError("--seconds takes a number above 0, at most 600");
    }
    std::optional<std::uint64_t> from;
    if (args.size() == 6) {
        const unsigned long long mark = std::strtoull(args[5].c_str(), &end, 10);
        if (args[5].empty() || *end != '\0') {
            return UsageError("--from takes a mark that audio mark printed");
        }
        from = mark;
    }
    // Frames, not samples: 2.5 seconds gives 2.5 × kRate frames after rounding. A length that
    // rounds to zero frames skips the loop and writes a WAV with no data.
    const auto wanted = static_cast<std::uint64_t>(std::llround(seconds * kRate));
    const auto now = Read(0, 0);
    if (!now) {
        return Fail("the window server did not answer");
    }
    const std::uint64_t first = from.value_or(now->mixed);
    if (first > now->mixed) {
        return UsageError("--from names a mark the unit has not reached");
    }
    std::string samples;
    std::uint64_t next = first;
    // Each pass asks only for the frames still missing. A block not starting at next means those
    // frames are no longer available, so the recording fails. An empty block starting at next
    // leaves next unchanged, and the loop sleeps and asks again.
    while (next - first < wanted) {
        const auto left = static_cast<std::uint32_t>(wanted - (next - first));
        const auto block = Read(next, left);
        if (!block) {
            return Fail("the window server went away");
        }
        if (block->first != next) {
            return Fail(from ? "the mark is older than the unit's output keeps"
                             : "the recording fell behind the unit's output");
        }
        samples += block->samples;
        next += block->samples.size() / (kChannels * sizeof(std::int16_t));
        if (next - first < wanted) {
            std::this_thread::sleep_for(kRecordPoll);
        }
    }
    if (!WriteWav(args[1], samples)) {
        return Fail("cannot write " + args[1]);
    }
    return 0;
}

}  // namespace

int Audio(const std::vector<std::string>& args) {
    if (args.size() == 1 && args[0] == "level") {
        return Level();
    }
    if (args.size() == 1 && args[0] == "mark") {
        return Mark();
    }
    if (!args.empty() && args[0] == "record") {
        return Record(args);
    }
    return UsageError("audio takes level, mark, or record FILE.wav --seconds S [--from MARK]");
}

}  // namespace devctl
