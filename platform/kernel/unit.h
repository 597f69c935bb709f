// Which emulated unit this process belongs to.
//
// All state of a unit lives under its device root. The root comes from, in
// order: SetUnitRoot (a program's --root option), the UNIT_ROOT environment
// variable, or a persistent per-user default
// ($XDG_STATE_HOME/korvelin/unit, else ~/.local/state/korvelin/unit), so a
// remembered channel survives a restart as it does in a car. On Windows the
// root is a Windows path, by default U:\ (the drive the Wine unit maps the
// root to).
#pragma once

#include <filesystem>
#include <string>

namespace platform {

// Sets the root for this process and for the programs it starts.
void SetUnitRoot(const std::filesystem::path& root);
// The absolute device root of this process's unit.
std::filesystem::path UnitRoot();
// The runtime folder of the unit (<root>/run, mode 0700), created on demand.
std::filesystem::path UnitRunDir();
// A short identifier of the root, used to keep the named kernel objects of
// two units on one machine apart.
std::string UnitId();
// The default root when neither SetUnitRoot nor UNIT_ROOT says otherwise.
std::filesystem::path DefaultUnitRoot();

// Takes "--root DIR" or "--root=DIR" out of an argument list (argv[0] kept)
// and applies it with SetUnitRoot. Returns false on a --root without value.
bool ConsumeRootOption(int& argc, char** argv);

}  // namespace platform
