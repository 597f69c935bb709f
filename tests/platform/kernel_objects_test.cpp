#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/kernel/last_error.h"
#include "platform/kernel/objects.h"
#include "platform/kernel/process_identity.h"
#include "platform/kernel/unit.h"
#include "tests/support/temp_unit.h"

namespace {

int CountObjectsOf(const std::string& unitId) {
    const std::string prefix = "kv-" + unitId + "-";
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm")) {
        if (entry.path().filename().string().rfind(prefix, 0) == 0) {
            ++count;
        }
    }
    return count;
}

int CountUnitObjects() {
    return CountObjectsOf(platform::UnitId());
}

// Runs `body` in a child process and returns its exit status.
template <typename Body>
int RunChild(Body body) {
    const pid_t pid = fork();
    if (pid == 0) {
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class KernelObjects : public ::testing::Test {
protected:
    testsupport::TempUnit unit;
};

TEST_F(KernelObjects, SectionIsSharedBetweenProcessesAndVanishesAfterLastClose) {
    HANDLE section =
        CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 5000, u"TDMB_MSG_MEM");
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    auto* view = static_cast<unsigned char*>(MapViewOfFile(section, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view[0], 0);  // pages start zeroed
    EXPECT_EQ(view[4999], 0);

    const int child = RunChild([] {
        // Opening an existing name returns it with its size, whatever size is asked.
        HANDLE other = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 16,
                                          u"TDMB_MSG_MEM");
        if (other == nullptr || GetLastError() != ERROR_ALREADY_EXISTS) {
            return 1;
        }
        auto* v = static_cast<unsigned char*>(MapViewOfFile(other, FILE_MAP_ALL_ACCESS, 0, 0, 0));
        if (v == nullptr) {
            return 2;
        }
        v[4999] = 0xA5;
        UnmapViewOfFile(v);
        CloseHandle(other);
        return 0;
    });
    EXPECT_EQ(child, 0);
    EXPECT_EQ(view[4999], 0xA5);
    EXPECT_EQ(CountUnitObjects(), 1);

    // The view keeps the object alive after its handle is closed.
    EXPECT_TRUE(CloseHandle(section));
    EXPECT_EQ(view[4999], 0xA5);
    EXPECT_EQ(CountUnitObjects(), 1);
    EXPECT_TRUE(UnmapViewOfFile(view));
    EXPECT_EQ(CountUnitObjects(), 0);
}

TEST_F(KernelObjects, BadArgumentsFailCleanly) {
    EXPECT_EQ(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, u"x"),
              nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(CreateMutexW(nullptr, FALSE, u"a\\b"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    HANDLE bogus = reinterpret_cast<HANDLE>(0x1234);
    EXPECT_FALSE(CloseHandle(bogus));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(WaitForSingleObject(bogus, 0), WAIT_FAILED);
    EXPECT_EQ(MapViewOfFile(bogus, FILE_MAP_ALL_ACCESS, 0, 0, 0), nullptr);
    EXPECT_FALSE(UnmapViewOfFile(&bogus));
}

TEST_F(KernelObjects, NameSpacesAreSeparatePerTypeAndPerUnit) {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, u"Korvelin");
    ASSERT_NE(mutex, nullptr);
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, u"Korvelin");
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    {
        testsupport::TempUnit otherUnit;  // another device root: another name space
        HANDLE again = CreateMutexW(nullptr, FALSE, u"Korvelin");
        EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
        CloseHandle(again);
    }
    platform::SetUnitRoot(unit.root());
    HANDLE again = CreateMutexW(nullptr, TRUE, u"Korvelin");
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // The initial-owner flag of an existing mutex is ignored: another process
    // can still take it at once.
    EXPECT_EQ(RunChild([] {
                  HANDLE m = CreateMutexW(nullptr, FALSE, u"Korvelin");
                  return WaitForSingleObject(m, 0) == WAIT_OBJECT_0 ? 0 : 1;
              }),
              0);
    CloseHandle(again);
    CloseHandle(event);
    CloseHandle(mutex);
}

TEST_F(KernelObjects, MutexIsRecursiveForItsOwnerAndExclusiveForOthers) {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, u"TDMB_MSG_EXEC");
    ASSERT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_OBJECT_0);
    ASSERT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_OBJECT_0);  // no self-deadlock
    auto childTries = [] {
        HANDLE m = CreateMutexW(nullptr, FALSE, u"TDMB_MSG_EXEC");
        return static_cast<int>(WaitForSingleObject(m, 50) == WAIT_TIMEOUT ? 0 : 1);
    };
    EXPECT_EQ(RunChild(childTries), 0);
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(RunChild(childTries), 0);  // still held once
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(RunChild([] {
                  HANDLE m = CreateMutexW(nullptr, FALSE, u"TDMB_MSG_EXEC");
                  return WaitForSingleObject(m, 50) == WAIT_OBJECT_0 ? 0 : 1;
              }),
              0);
    EXPECT_FALSE(ReleaseMutex(mutex));  // not the owner any more
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
    CloseHandle(mutex);
}

TEST_F(KernelObjects, MutexOfAKilledOwnerIsAbandonedToTheNextWaiter) {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, u"TDMB_MSG_EXEC");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        HANDLE m = CreateMutexW(nullptr, FALSE, u"TDMB_MSG_EXEC");
        WaitForSingleObject(m, INFINITE);
        const char byte = 1;
        (void)!write(ready[1], &byte, 1);
        pause();
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    EXPECT_EQ(WaitForSingleObject(mutex, 20), WAIT_TIMEOUT);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    EXPECT_EQ(WaitForSingleObject(mutex, 1000), WAIT_ABANDONED);
    EXPECT_TRUE(ReleaseMutex(mutex));  // the waiter owns it now
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    ReleaseMutex(mutex);
    close(ready[0]);
    close(ready[1]);
    CloseHandle(mutex);
}

TEST_F(KernelObjects, AutoResetEventReleasesOneWaitAcrossProcesses) {
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, u"TDMB_MSG_DONE");
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);  // created non-signalled
    EXPECT_EQ(RunChild([] {
                  HANDLE e = CreateEventW(nullptr, TRUE, TRUE, u"TDMB_MSG_DONE");
                  // Existing: the creation flags were ignored (still auto-reset, unsignalled).
                  return GetLastError() == ERROR_ALREADY_EXISTS && SetEvent(e) ? 0 : 1;
              }),
              0);
    EXPECT_EQ(WaitForSingleObject(event, 1000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);  // reset by the one wait
    CloseHandle(event);
}

TEST_F(KernelObjects, ReclaimRemovesLeftoversOfACrashedProcess) {
    EXPECT_EQ(RunChild([] {
                  CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 1024,
                                     u"TWPAD_DLS");
                  CreateMutexW(nullptr, FALSE, u"Korvelin");
                  return 0;  // ends without closing anything
              }),
              0);
    EXPECT_EQ(CountUnitObjects(), 2);
    EXPECT_EQ(platform::ReclaimUnitObjects(), 2);
    EXPECT_EQ(CountUnitObjects(), 0);
}

TEST_F(KernelObjects, AProcessThatEndsNormallyGivesUpWhatItHeld) {
    // The single-instance guard of a program that ran and ended: its handle
    // was never closed, yet the next start must find no copy running.
    const pid_t pid = fork();
    if (pid == 0) {
        CreateMutexW(nullptr, FALSE, u"Korvelin");
        CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 1024, u"TWPAD_DLS");
        std::exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(CountUnitObjects(), 0);
    HANDLE mutex = CreateMutexW(nullptr, FALSE, u"Korvelin");
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    CloseHandle(mutex);
}

TEST_F(KernelObjects, TheHoldsOfAKilledProcessGoWhenTheNameIsOpenedAgain) {
    // A player killed while it ran: its single-instance guard stays behind
    // until someone asks for the name, and then counts for nothing.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        CreateMutexW(nullptr, FALSE, u"Korvelin");
        const char byte = 1;
        (void)!write(ready[1], &byte, 1);
        pause();
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    HANDLE live = CreateMutexW(nullptr, FALSE, u"Korvelin");
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);  // its holder still runs
    CloseHandle(live);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    EXPECT_EQ(CountUnitObjects(), 1);
    HANDLE mutex = CreateMutexW(nullptr, FALSE, u"Korvelin");
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    CloseHandle(mutex);
    EXPECT_EQ(CountUnitObjects(), 0);
    close(ready[0]);
    close(ready[1]);
}

TEST_F(KernelObjects, AForkedChildThatEndsLeavesItsParentsObjects) {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, u"Korvelin");
    const pid_t pid = fork();
    if (pid == 0) {
        std::exit(0);
    }
    waitpid(pid, nullptr, 0);
    HANDLE again = CreateMutexW(nullptr, FALSE, u"Korvelin");
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    CloseHandle(again);
    CloseHandle(mutex);
    EXPECT_EQ(CountUnitObjects(), 0);
}

// A child process that runs `body` and then waits until it is killed,
// with what `body` reported. Ends the test if the child could not start.
struct Waiting {
    pid_t pid;
    std::string report;
};
template <typename Body>
Waiting StartWaitingChild(Body body) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        ADD_FAILURE() << "pipe";
        return {-1, ""};
    }
    const pid_t pid = fork();
    if (pid == 0) {
        const std::string report = body() + "\n";
        (void)!write(pipeFds[1], report.data(), report.size());
        for (;;) {
            pause();
        }
    }
    close(pipeFds[1]);
    std::string report;
    char c = 0;
    while (read(pipeFds[0], &c, 1) == 1 && c != '\n') {
        report.push_back(c);
    }
    close(pipeFds[0]);
    return {pid, report};
}

void Kill(pid_t pid) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

TEST(ProcessIdentity, AProcessIsItsPidAndItsStartTime) {
    const platform::ProcessIdentity self = platform::CurrentProcessIdentity();
    EXPECT_EQ(self.pid, getpid());
    EXPECT_NE(self.startTime, 0u);
    EXPECT_TRUE(platform::ProcessRuns(self));
    // The pid given to a later process: not the holder any more.
    platform::ProcessIdentity reused = self;
    reused.startTime += 1;
    EXPECT_FALSE(platform::ProcessRuns(reused));
    // A process of another pid namespace cannot be looked at: it counts as running.
    platform::ProcessIdentity elsewhere = reused;
    elsewhere.pidNamespace += 1;
    EXPECT_TRUE(platform::ProcessRuns(elsewhere));

    const Waiting child = StartWaitingChild([] {
        // A command name with spaces and ')' in it: the fields come after the last.
        prctl(PR_SET_NAME, "a) 1 2 ) b");
        const platform::ProcessIdentity id = platform::CurrentProcessIdentity();
        return std::to_string(id.startTime);
    });
    const platform::ProcessIdentity childId{child.pid, std::stoull(child.report),
                                            self.pidNamespace};
    EXPECT_NE(childId.startTime, 0u);
    EXPECT_TRUE(platform::ProcessRuns(childId));
    kill(child.pid, SIGKILL);
    siginfo_t info{};
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOWAIT), 0);
    EXPECT_FALSE(platform::ProcessRuns(childId));  // a zombie holds nothing
    waitpid(child.pid, nullptr, 0);
    EXPECT_FALSE(platform::ProcessRuns(childId));
}

// Out of descriptors, /proc cannot be read: that says nothing about the
// process, whose objects must not be swept as an ended one's.
TEST(ProcessIdentity, AProcessWhoseEntryCannotBeReadNowStillRuns) {
    const platform::ProcessIdentity self = platform::CurrentProcessIdentity();
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    const int lowestFree = dup(0);
    ASSERT_GE(lowestFree, 0);
    close(lowestFree);
    rlimit none = saved;
    none.rlim_cur = static_cast<rlim_t>(lowestFree);  // no descriptor left to open
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
    const bool runs = platform::ProcessRuns(self);
    const int tried = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int error = errno;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    ASSERT_EQ(tried, -1);
    ASSERT_EQ(error, EMFILE) << "the limit did not take";
    EXPECT_TRUE(runs);
}

TEST_F(KernelObjects, AUnitStartRemovesTheObjectsOfEndedUnitsAndNoOthers) {
    // Two other units on the machine, each with a root of its own: one
    // whose process runs, one whose process was killed and whose root was
    // deleted since.
    const std::filesystem::path liveRoot = unit.root() / "live-unit";
    const std::filesystem::path deadRoot = unit.root() / "dead-unit";
    auto makeObjects = [](const std::filesystem::path& root) {
        platform::SetUnitRoot(root);
        CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 5000, u"TDMB_MSG_MEM");
        CreateMutexW(nullptr, FALSE, u"Korvelin");
        return platform::UnitId();
    };
    const Waiting live = StartWaitingChild([&] { return makeObjects(liveRoot); });
    // A process of the live unit that was killed while it held the live
    // unit's section too: its hold goes, the live process's stays.
    const Waiting partner = StartWaitingChild([&] { return makeObjects(liveRoot); });
    const Waiting dead = StartWaitingChild([&] { return makeObjects(deadRoot); });
    Kill(partner.pid);
    Kill(dead.pid);
    std::filesystem::remove_all(deadRoot);
    ASSERT_EQ(CountObjectsOf(live.report), 2);
    ASSERT_EQ(CountObjectsOf(dead.report), 2);
    // A name the sweep must read as half-made: its maker may still be at it.
    const std::string halfMade = "/kv-" + dead.report + "-m-HalfMade";
    const int fd = shm_open(halfMade.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    close(fd);

    EXPECT_GE(platform::ReclaimOrphanedObjects(), 2);
    EXPECT_EQ(CountObjectsOf(live.report), 2);
    EXPECT_EQ(CountObjectsOf(dead.report), 1);  // the fresh half-made one
    EXPECT_EQ(shm_unlink(halfMade.c_str()), 0);

    Kill(live.pid);
    EXPECT_GE(platform::ReclaimOrphanedObjects(), 2);
    EXPECT_EQ(CountObjectsOf(live.report), 0);
}

}  // namespace
