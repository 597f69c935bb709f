// The simulator's command line and environment.
//
//   midsim [--root DIR] [--scenario FILE] [--empty] [--no-video]
//
// --scenario (or MIDSIM_SCENARIO) names the world; without it the default
// world installed beside the program (midsim_default.json) is used.
// --empty (or MIDSIM_EMPTY_STORE=1) starts from an empty store: stored
// service lists are removed, so the player takes its no-channel path.
// Without it a data folder holding no lists is seeded with the default
// world's full scan, as a unit leaves the factory.
#pragma once

#include <filesystem>
#include <string>

namespace midsim {

inline constexpr char kDefaultScenarioName[] = "midsim_default.json";

struct Options {
    std::filesystem::path scenario;
    bool emptyStore = false;
    bool video = true;
    bool help = false;
};

// False with `error` set on an unknown or incomplete option.
bool ParseOptions(int argc, char** argv, Options& options, std::string& error);

}  // namespace midsim
