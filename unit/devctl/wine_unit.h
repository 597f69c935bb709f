// A unit on Wine (tools/wine-unit.sh): the Win32 build's programs in a Wine
// prefix of the root's own, found by <root>/run/wine-unit.env. devctl keeps
// one command line for both kinds of unit: what needs the unit's window
// system runs as devctl.exe inside the prefix; the log is read here from
// the root's system.log, and screenshots are made here from devctl.exe's
// dump of the screen.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "unit/devctl/unit_access.h"

namespace devctl {

bool WineUnitRuns();
// `up --wine`, and every command while a Wine unit runs at the root that is
// not answered by the shared code here (screenshot, pixel). Nothing for
// the rest.
std::optional<int> RunWineUnitCommand(const std::string& command,
                                      const std::vector<std::string>& args);
std::optional<Screen> GrabWineScreen();

}  // namespace devctl
