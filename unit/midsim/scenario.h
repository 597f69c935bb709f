// The broadcast world the simulator plays: ensembles on plan frequencies,
// their services with labels and slides, and how the signal behaves over
// time. Read from a scenario file (scenario_parser.h); nothing here knows
// about the link or the window system.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace midsim {

// A slide as the slide section carries it: blue, green, red per pixel, rows
// top first, no padding.
struct SlideImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bgr;
};

struct TimedLabel {
    std::u16string text;
    std::uint32_t durationMs = 0;
};

struct TimedSlide {
    SlideImage image;
    std::uint32_t durationMs = 0;
};

// How a service answers TDMB_CheckService. Automatic: 0 when its ensemble is
// the one tuned, 1 when tuning has to move to another ensemble.
// NeedsPrepare: always 2, and it plays only after TDMB_PrepareService.
enum class CheckRule : std::uint8_t { kAutomatic, kNeedsPrepare };

struct ServiceSpec {
    std::u16string name;
    std::int32_t band = 0;  // link_protocol::kBandDmb or kBandDab
    std::uint16_t serviceId = 0;
    CheckRule check = CheckRule::kAutomatic;
    bool receivable = true;  // false: found by a scan, but it never starts
    std::vector<TimedLabel> labels;
    std::vector<TimedSlide> slides;
    // A media file that plays as the service's programme (empty: the
    // generated one). Read when the service starts: a file that cannot be
    // played is logged, and the generated programme plays instead.
    std::filesystem::path media;
};

struct EnsembleSpec {
    std::uint32_t frequencyKhz = 0;
    std::u16string name;
    std::vector<ServiceSpec> services;
};

// One stretch of the signal profile. The profile repeats from the start of
// playback: the segments one after another, then again from the first.
struct SignalSegment {
    std::uint32_t durationMs = 0;
    std::uint8_t level = 0;  // 0 to 6: the player shows 0 and 1 as no bars, 6 as five
    bool locked = true;
};

struct ScanTiming {
    std::uint32_t emptyFrequencyMs = 600;      // a frequency without an ensemble
    std::uint32_t ensembleFrequencyMs = 1800;  // a frequency carrying one
};

struct PlayTiming {
    std::uint32_t videoStartMs = 2400;  // from TDMB_PlayService to video running
    std::uint32_t radioStartMs = 1600;  // to audio running
    std::uint32_t signalPeriodMs = 1000;
};

struct Scenario {
    std::u16string name;
    ScanTiming scan;
    PlayTiming play;
    std::vector<EnsembleSpec> ensembles;
    std::vector<SignalSegment> signal;  // empty: always locked at level 6

    const EnsembleSpec* FindEnsemble(std::uint32_t frequencyKhz) const {
        for (const EnsembleSpec& e : ensembles) {
            if (e.frequencyKhz == frequencyKhz) {
                return &e;
            }
        }
        return nullptr;
    }
};

}  // namespace midsim
