// The --root option every program of the unit takes, the same everywhere.
#include <cstring>

#include "platform/kernel/unit.h"

namespace platform {

bool ConsumeRootOption(int& argc, char** argv) {
    int out = 1;
    bool ok = true;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--root") == 0) {
            if (i + 1 >= argc) {
                ok = false;
                continue;
            }
            SetUnitRoot(argv[++i]);
        } else if (std::strncmp(arg, "--root=", 7) == 0) {
            SetUnitRoot(arg + 7);
        } else {
            argv[out++] = argv[i];
        }
    }
    argc = out;
    argv[argc] = nullptr;
    return ok;
}

}  // namespace platform
