/*
 * Implements ShellExecuteExW on top of an exchangeable launcher. The call checks the structure's
 * size and verb, copies file, parameters and folder into a LaunchRequest and hands it to
 * CurrentLauncher. The launcher's platform error becomes the last error, the return value and an
 * hInstApp code. Tests can use InstallLauncher to put a RecordingLauncher in place of the default
 * SpawnLauncher.
 */
#include "platform/shell/shell_execute.h"

#include <atomic>

#include "platform/kernel/last_error.h"

namespace platform {

namespace {

constexpr std::uintptr_t kLaunchSucceeded = 33;  // any value above 32 means success

// Not owned: an installed launcher must outlive its use. The atomic lets one thread install a
// launcher while another launches.
std::atomic<ProgramLauncher*> installedLauncher{nullptr};

std::uintptr_t ShellErrorFor(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
            return SE_ERR_FNF;
        case ERROR_PATH_NOT_FOUND:
            return SE_ERR_PNF;
        case ERROR_ACCESS_DENIED:
            return SE_ERR_ACCESSDENIED;
        case ERROR_NOT_ENOUGH_MEMORY:
            return SE_ERR_OOM;
        case ERROR_NO_ASSOCIATION:
            return SE_ERR_NOASSOC;
        default:
            // Errors that have no SE_ERR_ code pass through as their own number.
            return error;
    }
}

bool IsDefaultVerb(LPCWSTR verb) {
    if (verb == nullptr || *verb == u'\0') {
        return true;
    }
    // Only ASCII letters are lowered, so "OPEN" and "Open" match the default verb while every
    // other verb fails.
    std::u16string lower(verb);
    for (char16_t& c : lower) {
        if (c >= u'A' && c <= u'Z') {
            c = static_cast<char16_t>(c - u'A' + u'a');
        }
    }
    return lower == u"open";
}

}  // namespace

DWORD RecordingLauncher::Launch(const LaunchRequest& request) {
    std::lock_guard lock(mutex_);
    launches_.push_back(request);
    const auto it = failures_.find(request.file);
    return it == failures_.end() ? ERROR_SUCCESS : it->second;
}

void RecordingLauncher::FailFor(std::u16string file, DWORD error) {
    std::lock_guard lock(mutex_);
    failures_[std::move(file)] = error;
}

std::vector<LaunchRequest> RecordingLauncher::Launches() {
    std::lock_guard lock(mutex_);
    return launches_;
}

ProgramLauncher& CurrentLauncher() {
    // Created on first use and kept for the life of the process, so the fallback stays valid after
    // a test installs nullptr again.
    static SpawnLauncher spawnLauncher;
    ProgramLauncher* launcher = installedLauncher.load();
    return launcher != nullptr ? *launcher : spawnLauncher;
}

void InstallLauncher(ProgramLauncher* launcher) {
    installedLauncher.store(launcher);
}

}  // namespace platform

BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info) {
    if (info == nullptr ||
        (info->cbSize != sizeof(SHELLEXECUTEINFOW) && info->cbSize != kUnitShellExecuteInfoSize)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Cleared before anything else, so it is null on every path past the size check, failing ones
    // included.
    info->hProcess = nullptr;
    DWORD error = ERROR_SUCCESS;
    if (!platform::IsDefaultVerb(info->lpVerb)) {
        error = ERROR_NO_ASSOCIATION;
    } else if (info->lpFile == nullptr || *info->lpFile == u'\0') {
        error = ERROR_FILE_NOT_FOUND;
    } else {
        platform::LaunchRequest request;
        request.file = info->lpFile;
        request.parameters = info->lpParameters != nullptr ? info->lpParameters : u"";
        request.directory = info->lpDirectory != nullptr ? info->lpDirectory : u"";
        error = platform::CurrentLauncher().Launch(request);
    }
    const std::uintptr_t instance =
        error == ERROR_SUCCESS ? platform::kLaunchSucceeded : platform::ShellErrorFor(error);
    // The platform reports the outcome as a number in this handle-typed field.
    info->hInstApp = reinterpret_cast<HINSTANCE>(instance);  // NOLINT(performance-no-int-to-ptr)
    SetLastError(error);
    return error == ERROR_SUCCESS ? TRUE : FALSE;
}
