#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/kernel/last_error.h"
#include "platform/kernel/objects.h"
#include "platform/kernel/unit.h"
#include "tests/support/temp_unit.h"

namespace {

int CountUnitObjects() {
    const std::string prefix = "kv-" + platform::UnitId() + "-";
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm")) {
        if (entry.path().filename().string().rfind(prefix, 0) == 0) {
            ++count;
        }
    }
    return count;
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

}  // namespace
