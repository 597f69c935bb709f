// windowserver: the display, input and window manager of one emulated unit.
//
//   windowserver [--root DIR] [--headless | --display sdl|headless] [--audio sdl|none]
//                [--ready-fd N]
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/kernel/objects.h"
#include "platform/kernel/unit.h"
#include "unit/windowserver/server.h"

namespace {

void Usage() {
    std::fputs(
        "usage: windowserver [--root DIR] [--headless | --display sdl|headless]\n"
        "                    [--audio sdl|none] [--ready-fd N]\n"
        "  Runs the window server of the emulated unit whose device root is DIR\n"
        "  (default: $UNIT_ROOT, else the per-user default root). With --display sdl\n"
        "  (the default where a display exists) the screen is a window of 800 x 480;\n"
        "  headless shows nothing and is driven with devctl. The sound goes to the\n"
        "  SDL audio device with --audio sdl (the default with the SDL window) and\n"
        "  nowhere with --audio none (the default headless), mixed in real time\n"
        "  either way.\n",
        stderr);
}

}  // namespace

int main(int argc, char** argv) {
    if (!platform::ConsumeRootOption(argc, argv)) {
        Usage();
        return 2;
    }
    std::string display = "auto";
    std::string audio = "auto";
    int readyFd = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--headless") {
            display = "headless";
        } else if (arg == "--display" && i + 1 < argc) {
            display = argv[++i];
        } else if (arg == "--audio" && i + 1 < argc) {
            audio = argv[++i];
        } else if (arg == "--ready-fd" && i + 1 < argc) {
            readyFd = std::atoi(argv[++i]);
        } else if (arg == "-h" || arg == "--help") {
            Usage();
            return 0;
        } else {
            Usage();
            return 2;
        }
    }
    std::unique_ptr<windowserver::Display> output;
    const bool haveDisplay =
        std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
    if (display == "sdl" || (display == "auto" && haveDisplay)) {
        output = windowserver::OpenSdlDisplay();
        if (!output && display == "sdl") {
            std::fputs("windowserver: cannot open an SDL window\n", stderr);
            return 1;
        }
        if (!output) {
            std::fputs("windowserver: no SDL window could be opened: headless\n", stderr);
        }
    } else if (display == "auto") {
        std::fputs("windowserver: no display (DISPLAY and WAYLAND_DISPLAY are unset): headless\n",
                   stderr);
    } else if (display != "headless") {
        Usage();
        return 2;
    }
    if (!output) {
        output = std::make_unique<windowserver::HeadlessDisplay>();
    }
    if (audio != "auto" && audio != "sdl" && audio != "none") {
        Usage();
        return 2;
    }
    // Headless units (the tests among them) stay silent unless asked: they
    // run beside people working at the same desk.
    std::unique_ptr<windowserver::AudioSink> sink;
    if (audio == "sdl" || (audio == "auto" && std::strcmp(output->name(), "sdl") == 0)) {
        sink = windowserver::OpenSdlSink();
    }
    if (!sink) {
        sink = windowserver::OpenClockSink();
    }
    // A root made here is this user's alone, as devctl makes it.
    std::error_code error;
    if (std::filesystem::create_directories(platform::UnitRoot(), error)) {
        ::chmod(platform::UnitRoot().c_str(), 0700);
    }
    windowserver::Server server(std::move(output), std::move(sink));
    if (!server.Listen()) {
        return 1;
    }
    // No process of this unit runs now: what named objects remain are a
    // crashed run's leftovers. Those of other units (other roots, perhaps
    // deleted since) go once no process holding them runs.
    const int own = platform::ReclaimUnitObjects();
    const int orphaned = platform::ReclaimOrphanedObjects();
    if (own + orphaned > 0) {
        std::fprintf(stderr,
                     "windowserver: removed %d named objects of this unit's last run and %d "
                     "of ended processes of other units\n",
                     own, orphaned);
    }
    return server.Run(readyFd);
}
