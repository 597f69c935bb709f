// Reading a scenario file (JSON). The file is outside input: every field is
// checked, and a fault is reported as one clear sentence naming the field,
// never as a crash. Unknown fields are ignored, so files can carry notes.
//
// Layout (every field but "ensembles" may be left out):
// {
//   "name": "Seoul band III",
//   "scan": {"emptyFrequencyMs": 600, "ensembleFrequencyMs": 1800},
//   "play": {"videoStartMs": 2400, "radioStartMs": 1600, "signalPeriodMs": 1000},
//   "signal": [{"ms": 30000, "level": 6, "locked": true}, ...],
//   "ensembles": [{
//     "frequencyKhz": 181280, "name": "KBS",
//     "services": [{
//       "name": "KBS1 TV", "band": "tv" | "radio", "id": 4097 | "0x1001",
//       "needsPrepare": false, "receivable": true, "media": "clips/news.ts",
//       "labels": [{"text": "...", "ms": 8000}],
//       "slides": [{"ms": 12000, "file": "slides/a.bmp" | "slides/a.jpg" | "slides/a.png"},
//                  {"ms": 12000, "generate": {"width": 320, "height": 240,
//                   "pattern": "stripes" | "rings" | "checks",
//                   "colours": ["#203060", "#F0C040"]}}]
//     }]
//   }]
// }
// Slide files are 8, 16 or 24-bit bitmaps, JPEG or PNG pictures; media
// files anything FFmpeg plays; both named relative to the scenario.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "unit/midsim/scenario.h"

namespace midsim {

// False with `error` set when the text is not a usable scenario.
bool ParseScenario(std::string_view text, const std::filesystem::path& baseFolder,
                   Scenario& scenario, std::string& error);

bool LoadScenarioFile(const std::filesystem::path& path, Scenario& scenario, std::string& error);

}  // namespace midsim
