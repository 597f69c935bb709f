// The generated programme a service plays when the scenario gives it no
// media: a phrase of four notes of kNoteMs each, repeated, chosen from the
// service identifier, so every service sounds its own tune and a test can
// tell which one plays by the notes' frequencies. The level is constant
// (a sine at half of full scale, -9.03 dBFS RMS) and the phase runs on
// across notes, so the loudness of any 200 ms is the same: what the output
// measures is the volume chain alone.
#pragma once

#include <array>
#include <cstdint>

namespace midsim {

class ProgrammeTone {
public:
    static constexpr std::uint32_t kNoteMs = 250;
    static constexpr double kAmplitude = 0.5;  // of full scale
    using Phrase = std::array<double, 4>;      // Hz

    explicit ProgrammeTone(std::uint16_t serviceId);
    static Phrase PhraseOf(std::uint16_t serviceId);

    // The next `frames` stereo frames at the device's rate.
    void Read(std::int16_t* out, std::uint32_t frames);

private:
    Phrase phrase_;
    std::uint64_t frame_ = 0;
    double phase_ = 0;  // in cycles
};

}  // namespace midsim
