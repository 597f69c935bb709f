// Bringing an emulated unit up and down: preparing its device root and
// starting its programs in order, each once it exists in the build.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace devctl {

struct UpOptions {
    bool headless = false;
    bool foreground = false;  // stay until the unit ends; Ctrl-C brings it down
};

// The folder holding the unit's programs (where devctl itself lies).
std::filesystem::path ProgramFolder();

// Folders, the click sound and the launchers of the programs that live at
// device paths. Returns false with a message when the root is unusable.
bool PrepareDeviceRoot(const std::filesystem::path& programs);

int Up(const UpOptions& options);
int Down();

}  // namespace devctl
