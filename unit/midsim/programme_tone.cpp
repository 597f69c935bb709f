#include "unit/midsim/programme_tone.h"

#include <cmath>
#include <numbers>

#include "platform/window/audio_stream.h"

namespace midsim {

namespace {

using platform::audio::kRate;

// Two octaves of a pentatonic scale from 330 Hz: pleasant enough to listen
// to, and far from the click's 2 kHz.
constexpr std::array<double, 10> kScale = {330.0, 370.4, 415.8, 494.4, 555.0,
                                           660.0, 740.8, 831.6, 988.8, 1110.0};
constexpr std::uint32_t kNoteFrames = kRate / 1000 * ProgrammeTone::kNoteMs;

}  // namespace

ProgrammeTone::Phrase ProgrammeTone::PhraseOf(std::uint16_t serviceId) {
    // Knuth's multiplicative hash spreads neighbouring identifiers apart.
    std::uint32_t hash = serviceId * 2654435761u;
    Phrase phrase{};
    for (double& note : phrase) {
        note = kScale[(hash >> 24) % kScale.size()];
        hash = hash * 2654435761u + 0x9E3779B9u;
    }
    return phrase;
}

ProgrammeTone::ProgrammeTone(std::uint16_t serviceId) : phrase_(PhraseOf(serviceId)) {}

void ProgrammeTone::Read(std::int16_t* out, std::uint32_t frames) {
    for (std::uint32_t i = 0; i < frames; ++i, ++frame_) {
        const double hz = phrase_[(frame_ / kNoteFrames) % phrase_.size()];
        const auto sample = static_cast<std::int16_t>(
            std::lround(kAmplitude * 32767.0 * std::sin(2 * std::numbers::pi * phase_)));
        out[2 * i] = sample;
        out[2 * i + 1] = sample;
        phase_ += hz / kRate;
        phase_ -= std::floor(phase_);
    }
}

}  // namespace midsim
