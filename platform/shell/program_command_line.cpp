// The program's own command line on Linux: rebuilt from argv.
#include "platform/kernel/text.h"
#include "platform/shell/command_line.h"

namespace platform {

std::u16string ProgramCommandLine(int argc, const char* const* argv) {
    std::vector<std::u16string> arguments;
    for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
        arguments.push_back(FromUtf8(argv[i]));
    }
    return JoinCommandLine(arguments);
}

}  // namespace platform
