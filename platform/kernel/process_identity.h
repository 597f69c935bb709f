// Which process holds a named kernel object, recorded so that another
// process can tell later whether it still runs. A pid alone cannot: once
// the holder has ended, the pid may be given to an unrelated process. The
// pid with the process's start time (clock ticks since boot, as the kernel
// reports it in /proc/<pid>/stat) names one process for the life of the
// machine's boot, and the shared-memory objects do not outlive the boot.
#pragma once

#include <cstdint>

namespace platform {

struct ProcessIdentity {
    std::int32_t pid = 0;
    std::uint64_t startTime = 0;  // 0: not known
    std::uint64_t pidNamespace =
        0;  // the pid's namespace (inode of /proc/self/ns/pid), 0: not known
};

// The calling process (looked up again after a fork).
ProcessIdentity CurrentProcessIdentity();

// False when the process has ended: its pid is free, is a zombie, or now
// names a process started at another time. A process of another pid
// namespace cannot be looked up and counts as running, as does one whose
// start time is not known while its pid is taken, and one whose /proc entry
// cannot be read now for another reason than its absence (out of
// descriptors or memory).
bool ProcessRuns(const ProcessIdentity& process);

}  // namespace platform
