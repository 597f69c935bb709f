/*
 * Turns the arguments of devctl log into a LogOptions and returns an exit status only when they
 * are wrong; nullopt means carry on.
 */
#include "unit/devctl/log_options.h"

#include <cstdlib>

#include "unit/devctl/cli.h"

namespace devctl {

std::optional<int> ParseLogOptions(const std::vector<std::string>& args, LogOptions& options) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--follow") {
            options.follow = true;
        } else if (args[i] == "--new") {
            options.onlyNew = true;
        } else if (args[i] == "--mark") {
            options.mark = true;
        } else if (args[i] == "--after" && i + 1 < args.size()) {
            if (!ParseNumber(args[++i], options.after) || options.after < 0) {
                return UsageError("--after takes a mark that log --mark printed");
            }
        } else if (args[i] == "--wait" && i + 1 < args.size()) {
            try {
                // A repeated --wait replaces the earlier regular expression.
                options.wait.emplace(args[++i]);
            } catch (const std::regex_error&) {
                return UsageError("bad regular expression " + args[i]);
            }
        } else if (args[i] == "--timeout" && i + 1 < args.size()) {
            // atof gives 0 for text that is not a number.
            options.timeout = std::atof(args[++i].c_str());
        } else {
            return UsageError(
                "log takes --follow, --wait REGEX, --timeout S, --new, --after MARK and --mark");
        }
    }
    if (options.onlyNew && !options.follow && !options.wait) {
        return UsageError("log --new goes with --follow or --wait");
    }
    // after != 0 stands for --after having been given, so --after 0 passes this check.
    if (options.mark && (options.follow || options.wait || options.onlyNew || options.after != 0)) {
        return UsageError("log --mark goes alone");
    }
    return std::nullopt;
}

}  // namespace devctl
