// Process identities on Windows: the pid with the process's creation time,
// which the system keeps for as long as anything can ask about the pid.
#include "platform/kernel/process_identity.h"

#include <windows.h>

namespace platform {

namespace {

// The creation time in 100-nanosecond units; 0 when not known.
std::uint64_t CreationTime(HANDLE process) {
    FILETIME created{};
    FILETIME exited{};
    FILETIME kernel{};
    FILETIME user{};
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) {
        return 0;
    }
    return (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

}  // namespace

ProcessIdentity CurrentProcessIdentity() {
    static const ProcessIdentity self{static_cast<std::int32_t>(GetCurrentProcessId()),
                                      CreationTime(GetCurrentProcess()), 0};
    return self;
}

bool ProcessRuns(const ProcessIdentity& process) {
    if (process.pid <= 0) {
        return false;
    }
    HANDLE handle = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                                static_cast<DWORD>(process.pid));
    if (handle == nullptr) {
        // Refused: it runs, another user's. Otherwise the pid is free.
        return GetLastError() == ERROR_ACCESS_DENIED;
    }
    const bool ended = WaitForSingleObject(handle, 0) == WAIT_OBJECT_0;
    const std::uint64_t created = CreationTime(handle);
    CloseHandle(handle);
    if (ended) {
        return false;
    }
    return process.startTime == 0 || created == 0 || created == process.startTime;
}

}  // namespace platform
