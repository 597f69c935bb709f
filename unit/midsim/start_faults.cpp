/*
 * Reads one start's fault words from a file and arms the ones that act on requests.
 * TakeStartFaults first rewrites the file without its first line, or removes the file when one
 * line or none is left, and only then parses that first line. Each start therefore uses up one
 * line even when its words are unknown. ArmStartFaults copies only the init faults into the
 * simulator's Faults, so the window faults stay in StartFaults for the caller.
 */
#include "unit/midsim/start_faults.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "middleware/link_protocol.h"
#include "platform/kernel/debug_log.h"

namespace midsim {

namespace {

// Succeeds only when the rest of the word after `from` is non-empty, consists only of digits and
// fits a uint32. "12x", an empty rest and an overflowing value all fail.
bool ReadMs(const std::string& word, std::size_t from, std::uint32_t& ms) {
    const char* first = word.data() + from;
    const char* last = word.data() + word.size();
    const auto [end, error] = std::from_chars(first, last, ms);
    return error == std::errc() && end == last && first != last;
}

// The value of "name=MS" in `ms`; false when the word is another.
bool Timed(const std::string& word, const std::string& name, std::uint32_t& ms) {
    const std::string prefix = name + "=";
    // rfind with position 0 tests only whether the word starts with the prefix.
    return word.rfind(prefix, 0) == 0 && ReadMs(word, prefix.size(), ms);
}

}  // namespace

StartFaults TakeStartFaults(const std::filesystem::path& file) {
    StartFaults faults;
    std::vector<std::string> lines;
    {
        std::ifstream in(file);
        // A missing file gives the default faults, which is a clean start.
        if (!in) {
            return faults;
        }
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
    }
    std::error_code ignored;
    if (lines.size() <= 1) {
        // Errors from removing the file are ignored, so the start goes on either way.
        std::filesystem::remove(file, ignored);
    } else {
        std::ofstream out(file, std::ios::trunc);
        for (std::size_t i = 1; i < lines.size(); ++i) {
            out << lines[i] << '\n';
        }
    }
    if (lines.empty()) {
        return faults;
    }
    std::istringstream words(lines.front());
    for (std::string word; words >> word;) {
        if (word == "exit") {
            faults.exitBeforeWindow = true;
        } else if (word == "refuse-init") {
            faults.refuseInit = true;
        } else if (word == "die-in-init") {
            faults.dieInInit = true;
        } else if (!Timed(word, "window-after", faults.windowDelayMs) &&
                   !Timed(word, "busy", faults.busyMs) &&
                   !Timed(word, "slow-init", faults.slowInitMs)) {
            NKDbgPrintfW(u"[MIDSIM] start fault %s unknown: passed over\r\n", word);
            continue;
        }
        NKDbgPrintfW(u"[MIDSIM] start fault: %s\r\n", word);
    }
    return faults;
}

void ArmStartFaults(const StartFaults& start, Faults& faults) {
    if (start.refuseInit) {
        // Only one init is refused.
        faults.refusedInits = 1;
    }
    faults.dieInInit = start.dieInInit;
    // slow-init=0 arms no hang.
    if (start.slowInitMs > 0) {
        faults.hangArmed = true;
        faults.hangRequest = link_protocol::TDMB_INIT;
        faults.hangMs = start.slowInitMs;
    }
}

}  // namespace midsim
