// Running a program of the unit by its device path, with a parameter text.
//
// The program is a host executable of ours (an ELF program or a script with
// "#!"; on Windows an .exe) stored at the device path below the root. The
// parameter text is split into an argument vector by the platform's rules
// (command_line.h) and the program runs through posix_spawn (on Windows
// CreateProcessW, with the text as given, which the program splits by the
// same rules): no shell ever interprets it. The program
// gets the same device root (UNIT_ROOT) and time scale (UNIT_TIME_SCALE) as
// the caller, default signal handling and no inherited descriptors besides
// the standard three; it starts in lpDirectory when one is given, else in the
// device root. The caller does not wait for it; a reaper thread collects its
// exit status so it never lingers as a zombie. The program is started by its
// mapped host path; unlike the file calls, a link planted after the mapping
// is not caught here (exec takes a path), which only the unit's own programs
// could do.
//
// ShellExecuteExW returns FALSE and sets the last error on failure:
// ERROR_FILE_NOT_FOUND (no such program, or its "#!" interpreter is missing),
// ERROR_PATH_NOT_FOUND (no such folder), ERROR_ACCESS_DENIED (a folder, not
// executable, or a path leading out of the root), ERROR_BAD_FORMAT (neither
// an ELF program nor a script), ERROR_INVALID_PARAMETER (bad structure).
// hInstApp is set as the platform does: above 32 on success, else the
// SE_ERR_ code of the failure. hProcess is always null: the caller never gets
// a handle on the child (SEE_MASK_NOCLOSEPROCESS is not supported).
//
// cbSize: the player fills 60, the size of the structure on the unit's 32-bit
// platform, while this 64-bit build's structure is larger. Both 60 and
// sizeof(SHELLEXECUTEINFOW) are accepted, since the player's code reads only
// fields the two layouts share; any other size is ERROR_INVALID_PARAMETER.
// lpVerb may be null, empty or "open"; other verbs fail with
// ERROR_NO_ASSOCIATION. hwnd, nShow and SEE_MASK_FLAG_NO_UI are accepted and
// make no difference (no dialog is ever shown; the program decides how its
// window appears). The show commands themselves (SW_SHOWNORMAL...) are the
// window system's.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/storage/registry.h"
#include "platform/types.h"

struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;

constexpr ULONG SEE_MASK_NOCLOSEPROCESS = 0x00000040;
constexpr ULONG SEE_MASK_FLAG_NO_UI = 0x00000400;

// hInstApp values of a failed launch.
constexpr std::uintptr_t SE_ERR_FNF = 2;
constexpr std::uintptr_t SE_ERR_PNF = 3;
constexpr std::uintptr_t SE_ERR_ACCESSDENIED = 5;
constexpr std::uintptr_t SE_ERR_OOM = 8;
constexpr std::uintptr_t SE_ERR_NOASSOC = 31;

constexpr DWORD ERROR_NO_ASSOCIATION = 1155;

// The structure's size on the unit's 32-bit platform (15 fields of 4 bytes).
constexpr DWORD kUnitShellExecuteInfoSize = 60;

struct SHELLEXECUTEINFOW {
    DWORD cbSize;
    ULONG fMask;
    HWND hwnd;
    LPCWSTR lpVerb;
    LPCWSTR lpFile;
    LPCWSTR lpParameters;
    LPCWSTR lpDirectory;
    int nShow;
    HINSTANCE hInstApp;
    LPVOID lpIDList;
    LPCWSTR lpClass;
    HKEY hkeyClass;
    DWORD dwHotKey;
    HANDLE hIcon;
    HANDLE hProcess;
};

BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info);

namespace platform {

struct LaunchRequest {
    std::u16string file;        // device path of the program
    std::u16string parameters;  // the parameter text, unsplit
    std::u16string directory;   // device path of the start folder, or empty
};

// What ShellExecuteExW launches with: posix_spawn, or a recording double in
// the player's unit tests. Returns ERROR_SUCCESS or the platform error.
class ProgramLauncher {
public:
    virtual ~ProgramLauncher() = default;
    virtual DWORD Launch(const LaunchRequest& request) = 0;
};

class SpawnLauncher final : public ProgramLauncher {
public:
    DWORD Launch(const LaunchRequest& request) override;
};

// Test double: remembers every request and fails those whose program path is
// listed in `failures` with the listed error.
class RecordingLauncher final : public ProgramLauncher {
public:
    DWORD Launch(const LaunchRequest& request) override;
    void FailFor(std::u16string file, DWORD error);
    std::vector<LaunchRequest> Launches();

private:
    std::mutex mutex_;
    std::vector<LaunchRequest> launches_;
    std::map<std::u16string, DWORD> failures_;
};

// SpawnLauncher unless a test installed another; nullptr restores it.
ProgramLauncher& CurrentLauncher();
void InstallLauncher(ProgramLauncher* launcher);

}  // namespace platform
