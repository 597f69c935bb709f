#include "platform/kernel/process_identity.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>

namespace platform {

namespace {

// What /proc/<pid>/stat says: its state letter and its start time; nothing
// when the pid is free (or /proc cannot be read).
struct StatLine {
    char state = '?';
    std::uint64_t startTime = 0;
};

bool ReadStat(std::int32_t pid, StatLine& out) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) {
        return false;
    }
    // The command name is in parentheses and may hold spaces and ')': the
    // fields go on after the last ')'. The state is the third field, the
    // start time the twenty-second.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) {
        return false;
    }
    std::istringstream fields(line.substr(close + 1));
    std::string skipped;
    fields >> out.state;
    for (int field = 4; field < 22; ++field) {
        fields >> skipped;
    }
    fields >> out.startTime;
    return static_cast<bool>(fields);
}

std::uint64_t OwnPidNamespace() {
    static const std::uint64_t inode = [] {
        struct stat st {};
        return stat("/proc/self/ns/pid", &st) == 0 ? static_cast<std::uint64_t>(st.st_ino) : 0;
    }();
    return inode;
}

bool ProcMounted() {
    static const bool mounted = access("/proc/self/stat", R_OK) == 0;
    return mounted;
}

}  // namespace

ProcessIdentity CurrentProcessIdentity() {
    // Cached per pid: a forked child looks itself up anew.
    thread_local ProcessIdentity cached;
    const pid_t pid = getpid();
    if (cached.pid != pid) {
        StatLine stat;
        cached.pid = pid;
        cached.startTime = ReadStat(pid, stat) ? stat.startTime : 0;
        cached.pidNamespace = OwnPidNamespace();
    }
    return cached;
}

bool ProcessRuns(const ProcessIdentity& process) {
    if (process.pid <= 0) {
        return false;
    }
    const std::uint64_t ours = OwnPidNamespace();
    if (process.pidNamespace != 0 && ours != 0 && process.pidNamespace != ours) {
        return true;  // not ours to look at
    }
    if (!ProcMounted()) {
        // Only the pid can be asked about.
        return kill(process.pid, 0) == 0 || errno == EPERM;
    }
    StatLine stat;
    if (!ReadStat(process.pid, stat)) {
        return false;  // the pid is free
    }
    if (stat.state == 'Z' || stat.state == 'X') {
        return false;  // ended, not yet reaped: it holds nothing any more
    }
    return process.startTime == 0 || stat.startTime == process.startTime;
}

}  // namespace platform
