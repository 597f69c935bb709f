// The options of `devctl log`, the same for both kinds of unit.
#pragma once

#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace devctl {

struct LogOptions {
    bool follow = false;
    bool onlyNew = false;
    bool mark = false;
    long long after = 0;
    std::optional<std::regex> wait;
    double timeout = 10;
};

// Fills `options`; on a usage error prints it and gives the exit status.
std::optional<int> ParseLogOptions(const std::vector<std::string>& args, LogOptions& options);

}  // namespace devctl
