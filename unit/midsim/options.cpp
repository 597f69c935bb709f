/*
 * Fills Options from the environment first and the command line after, so --scenario overrides
 * MIDSIM_SCENARIO and a repeated option keeps its last value. Parsing stops at the first unknown
 * or incomplete option with a message.
 */
#include "unit/midsim/options.h"

#include <cstdlib>
#include <string_view>

namespace midsim {

bool ParseOptions(int argc, char** argv, Options& options, std::string& error) {
    if (const char* scenario = std::getenv("MIDSIM_SCENARIO"); scenario && *scenario) {
        options.scenario = scenario;
    }
    // Only the exact text "1" sets emptyStore; any other value leaves it as it was.
    if (const char* empty = std::getenv("MIDSIM_EMPTY_STORE");
        empty && std::string_view(empty) == "1") {
        options.emptyStore = true;
    }
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--scenario") {
            if (i + 1 >= argc) {
                error = "--scenario needs a file";
                return false;
            }
            options.scenario = argv[++i];
        } else if (arg.starts_with("--scenario=")) {
            // Skips the 11 characters of "--scenario=", so "--scenario=w.json" gives "w.json".
            options.scenario = std::string(arg.substr(11));
        } else if (arg == "--empty") {
            options.emptyStore = true;
        } else if (arg == "--no-video") {
            options.video = false;
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else {
            error = "unknown option " + std::string(arg);
            return false;
        }
    }
    return true;
}

}  // namespace midsim
