#include <windows.h>

#include <string>

#include "unit/shellsim/player_launcher.h"

// The player with its launch mode as its command line; the handles go at
// once, so nothing of it lingers here.
bool SpawnPlayerLauncher::Launch(int launchMode) {
    std::wstring commandLine = L"\"" + program_.wstring() + L"\" " + std::to_wstring(launchMode);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program_.wstring().c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                        nullptr, nullptr, &startup, &process)) {
        return false;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}
