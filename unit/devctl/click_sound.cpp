/*
 * Synthesizes the click and writes it as a mono 16-bit PCM WAV behind a 44-byte header. It holds
 * 882 samples at 22050 Hz, each a 2 kHz sine scaled by the square of a linear fade.
 */
#include "unit/devctl/click_sound.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <numbers>
#include <vector>

namespace devctl {

// A short click: a 2 kHz tone fading out over 40 ms, 16-bit mono.
bool WriteClick(const std::filesystem::path& path) {
    constexpr int kRate = 22050;
    constexpr int kSamples = kRate * 40 / 1000;
    std::vector<std::int16_t> samples(kSamples);
    for (int i = 0; i < kSamples; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double fade = 1.0 - static_cast<double>(i) / kSamples;
        // Squaring the fade makes the sound die away faster early on; the peak of 12000 stays
        // inside the int16 range.
        samples[i] = static_cast<std::int16_t>(12000.0 * fade * fade *
                                               std::sin(2 * std::numbers::pi * 2000 * t));
    }
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    // 882 two-byte samples give 1764 data bytes, so the RIFF size written is 1800.
    const std::uint32_t dataBytes = kSamples * 2;
    out.write("RIFF", 4);
    u32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(kRate);
    u32(kRate * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(dataBytes);
    out.write(reinterpret_cast<const char*>(samples.data()), dataBytes);
    return static_cast<bool>(out);
}

}  // namespace devctl
