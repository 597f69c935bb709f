#include "platform/kernel/process_identity.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

namespace {

// What /proc/<pid>/stat says: its state letter and its start time.
struct StatLine {
    char state = '?';
    std::uint64_t startTime = 0;
};

// kNoProcess only when the kernel says the pid is free; a file that cannot
// be read for want of descriptors or memory says nothing about the process.
enum class StatRead { kRead, kNoProcess, kUnreadable };

StatRead ReadStat(std::int32_t pid, StatLine& out) {
    // Read with stdio: every start asks this (the single-instance mutex),
    // and a C++ stream would set up the locale for it alone.
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "re"),
                                                               &std::fclose);
    const auto failed = [] {
        return errno == ENOENT || errno == ESRCH ? StatRead::kNoProcess : StatRead::kUnreadable;
    };
    if (!file) {
        return failed();
    }
    // The line is a few hundred bytes; the fields needed come well before
    // this length even with the longest command name.
    std::array<char, 1024> text{};
    errno = 0;
    if (std::fgets(text.data(), static_cast<int>(text.size()), file.get()) == nullptr) {
        return failed();
    }
    // The command name is in parentheses and may hold spaces and ')': the
    // fields go on after the last ')'. The state is the third field, the
    // start time the twenty-second.
    std::string_view line(text.data());
    const std::size_t close = line.rfind(')');
    if (close == std::string_view::npos) {
        return StatRead::kUnreadable;
    }
    line.remove_prefix(close + 1);
    auto nextField = [&line] {
        const std::size_t start = line.find_first_not_of(' ');
        if (start == std::string_view::npos) {
            line = {};
            return std::string_view{};
        }
        const std::size_t end = std::min(line.find_first_of(" \n", start), line.size());
        const std::string_view field = line.substr(start, end - start);
        line.remove_prefix(end);
        return field;
    };
    const std::string_view state = nextField();
    for (int field = 4; field < 22; ++field) {
        nextField();
    }
    const std::string_view start = nextField();
    if (state.size() != 1 || start.empty()) {
        return StatRead::kUnreadable;
    }
    out.state = state.front();
    const auto [end, error] =
        std::from_chars(start.data(), start.data() + start.size(), out.startTime);
    return error == std::errc{} && end == start.data() + start.size() ? StatRead::kRead
                                                                      : StatRead::kUnreadable;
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
        cached.startTime = ReadStat(pid, stat) == StatRead::kRead ? stat.startTime : 0;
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
    switch (ReadStat(process.pid, stat)) {
        case StatRead::kRead:
            break;
        case StatRead::kNoProcess:
            return false;  // the pid is free
        case StatRead::kUnreadable:
            return true;  // cannot tell now: what it may hold is kept
    }
    if (stat.state == 'Z' || stat.state == 'X') {
        return false;  // ended, not yet reaped: it holds nothing any more
    }
    return process.startTime == 0 || stat.startTime == process.startTime;
}

}  // namespace platform
