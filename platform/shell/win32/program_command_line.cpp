// The program's own command line on Windows: from the system's UTF-16
// command line, not from argv, which the C run-time library makes in the
// system's ANSI code page (a Korean parameter would not survive it). The
// program's path is skipped by the run-time library's rule for it, and the
// rest comes back split and joined as on Linux, so both give the same text.
#include <windows.h>

#include <string>

#include "platform/shell/command_line.h"

namespace platform {

namespace {

// The text after the program's path: a quoted path ends at the next quote,
// any other at the first blank.
std::u16string_view AfterProgram(std::u16string_view line) {
    std::size_t at = 0;
    if (!line.empty() && line.front() == u'"') {
        const std::size_t close = line.find(u'"', 1);
        at = close == std::u16string_view::npos ? line.size() : close + 1;
    } else {
        while (at < line.size() && line[at] != u' ' && line[at] != u'\t') {
            ++at;
        }
    }
    return line.substr(at);
}

// Takes "--root DIR" and "--root=DIR" out, as ConsumeRootOption takes them
// out of argv.
std::vector<std::u16string> WithoutRootOption(std::vector<std::u16string> arguments) {
    std::vector<std::u16string> kept;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == u"--root") {
            ++i;
        } else if (arguments[i].rfind(u"--root=", 0) != 0) {
            kept.push_back(std::move(arguments[i]));
        }
    }
    return kept;
}

}  // namespace

std::u16string ProgramCommandLine(int argc, const char* const* argv) {
    const auto* line = reinterpret_cast<const char16_t*>(GetCommandLineW());
    std::vector<std::u16string> arguments = SplitCommandLine(AfterProgram(line));
    // argv may have lost the root option already; the system's line has not.
    const auto count = static_cast<std::size_t>(argc > 0 ? argc - 1 : 0);
    if (arguments.size() != count && argv != nullptr) {
        arguments = WithoutRootOption(std::move(arguments));
    }
    return JoinCommandLine(arguments);
}

}  // namespace platform
