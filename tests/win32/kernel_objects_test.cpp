// Kernel objects on the system's own: named objects open the existing one
// with ERROR_ALREADY_EXISTS, a mutex whose owner ended is abandoned, waits
// time out on the unit's clock, and the debug log appends whole records to
// the unit's system log.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/clock.h"
#include "platform/kernel/debug_log.h"
#include "platform/kernel/last_error.h"
#include "platform/kernel/objects.h"
#include "platform/kernel/process_identity.h"
#include "platform/storage/files.h"
#include "platform/storage/streams.h"
#include "tests/win32/check.h"

namespace {

void NamedSectionIsShared() {
    const DWORD bytes = 65536;
    HANDLE first = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, bytes,
                                      u"KvTestSection");
    CHECK(first != nullptr);
    CHECK_EQ(GetLastError(), ERROR_SUCCESS);
    HANDLE second = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, bytes,
                                       u"KvTestSection");
    CHECK(second != nullptr);
    CHECK_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    auto* written = static_cast<char*>(MapViewOfFile(first, FILE_MAP_WRITE, 0, 0, 0));
    auto* read = static_cast<char*>(MapViewOfFile(second, FILE_MAP_READ, 0, 0, 0));
    CHECK(written != nullptr && read != nullptr);
    if (written != nullptr && read != nullptr) {
        std::strcpy(written, "through the section");
        CHECK(std::strcmp(read, "through the section") == 0);
    }
    // A view outlives its handle.
    CHECK(CloseHandle(first));
    CHECK(CloseHandle(second));
    if (read != nullptr) {
        CHECK(std::strcmp(read, "through the section") == 0);
    }
    CHECK(UnmapViewOfFile(written));
    CHECK(UnmapViewOfFile(read));
    CHECK(!UnmapViewOfFile(read));
}

void NamesFollowTheUnitsRules() {
    CHECK(CreateMutexW(nullptr, FALSE, u"Local\\KvTest") == nullptr);
    CHECK_EQ(GetLastError(), ERROR_INVALID_NAME);
    CHECK(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, u"KvZero") ==
          nullptr);
    CHECK_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // Sections, mutexes and events share one name space on the system: a
    // name taken by another kind is refused.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, u"KvTestKinds");
    CHECK(event != nullptr);
    HANDLE mutex = CreateMutexW(nullptr, FALSE, u"KvTestKinds");
    CHECK(mutex == nullptr);
    CHECK_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    CloseHandle(event);
}

void AbandonedMutexIsReported() {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, u"KvTestAbandoned");
    CHECK(mutex != nullptr);
    std::thread owner([] {
        HANDLE own = CreateMutexW(nullptr, TRUE, u"KvTestAbandoned");
        CHECK_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
        // The thread ends owning it, never releasing.
        CHECK_EQ(WaitForSingleObject(own, 0), WAIT_OBJECT_0);
        CloseHandle(own);
    });
    owner.join();
    CHECK_EQ(WaitForSingleObject(mutex, 1000), WAIT_ABANDONED);
    // The caller owns it now; once released it is an ordinary mutex again.
    CHECK(ReleaseMutex(mutex));
    CHECK(!ReleaseMutex(mutex));
    CHECK_EQ(GetLastError(), ERROR_NOT_OWNER);
    CHECK_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    CHECK(ReleaseMutex(mutex));
    CHECK(CloseHandle(mutex));
    CHECK(!CloseHandle(mutex));
    CHECK_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    CHECK_EQ(WaitForSingleObject(mutex, 0), WAIT_FAILED);
}

void EventsSignalAcrossOpens() {
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, u"KvTestEvent");
    HANDLE same = CreateEventW(nullptr, FALSE, FALSE, u"KvTestEvent");
    CHECK_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    CHECK_EQ(WaitForSingleObject(event, 20), WAIT_TIMEOUT);
    std::thread signaller([same] { SetEvent(same); });
    CHECK_EQ(WaitForSingleObject(event, 5000), WAIT_OBJECT_0);
    signaller.join();
    // Auto-reset: taken by the one wait.
    CHECK_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    CloseHandle(event);
    CloseHandle(same);
}

void TimeOutsFollowTheUnitClock() {
    // UNIT_TIME_SCALE=10 (set by the test script): 5000 unit ms wait 500
    // real ones, far from the 5 s an unscaled wait would take.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const auto start = std::chrono::steady_clock::now();
    const DWORD ticksBefore = GetTickCount();
    CHECK_EQ(WaitForSingleObject(event, 5000), WAIT_TIMEOUT);
    const auto real = std::chrono::steady_clock::now() - start;
    CHECK(real < std::chrono::milliseconds(4000));
    CHECK(GetTickCount() - ticksBefore >= 4990);
    CloseHandle(event);
}

void DebugTextGoesToTheSystemLog() {
    NKDbgPrintfW(u"kernel test line %d\r\n", 42);
    NKDbgPrintfW(u"kernel test without line end");
    FILE* log = _wfopen(u"\\system.log", u"rb");
    CHECK(log != nullptr);
    if (log == nullptr) {
        return;
    }
    std::string text;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, log)) > 0;) {
        text.append(buffer, got);
    }
    std::fclose(log);
    // "%10u name[pid] text": the tick right-aligned in ten places.
    char pid[24];
    std::snprintf(pid, sizeof pid, "[%d] ",
                  static_cast<int>(platform::CurrentProcessIdentity().pid));
    const std::size_t first =
        text.find(std::string(" kernel_objects_test") + pid + "kernel test line 42\r\n");
    CHECK(first != std::string::npos && first >= 10);
    const std::size_t second =
        text.find(std::string(" kernel_objects_test") + pid + "kernel test without line end\n");
    CHECK(second != std::string::npos && second > first);
}

}  // namespace

// "log N": N records, as one of several processes writing the log at once;
// the test script checks that each arrives whole.
int WriteRecords(int count) {
    for (int i = 0; i < count; ++i) {
        NKDbgPrintfW(u"concurrent record %d of a line long enough to be written in pieces\n", i);
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "log") {
        return WriteRecords(std::atoi(argv[2]));
    }
    NamedSectionIsShared();
    NamesFollowTheUnitsRules();
    AbandonedMutexIsReported();
    EventsSignalAcrossOpens();
    TimeOutsFollowTheUnitClock();
    DebugTextGoesToTheSystemLog();
    return wintest::Finish("kernel_objects_test");
}
