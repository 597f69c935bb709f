/*
 * Locates the player program, korvelin, in this program's own folder.
 */
#include "unit/shellsim/player_launcher.h"

#include "platform/kernel/program_path.h"

std::filesystem::path PlayerBesideThisProgram() {
    return platform::ExecutableIn(platform::ProgramFolder(), "korvelin");
}
