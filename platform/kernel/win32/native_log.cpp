#include "platform/kernel/win32/native_log.h"

#include <windows.h>

#include <string>

namespace platform::native {

namespace {

// Wine does not keep an append-only handle's writes whole against another
// process's (records were seen lost and merged): the unit's writers take
// turns under this mutex, and each write goes to the end as it is then.
constexpr wchar_t kTurnName[] = L"KorvelinSystemLogTurn";
// A writer stopped inside its turn gives it up after this.
constexpr DWORD kTurnWaitMs = 2000;

HANDLE Turn() {
    static HANDLE turn = CreateMutexW(nullptr, FALSE, kTurnName);
    return turn;
}

class TurnTaken {
public:
    TurnTaken() {
        const DWORD result =
            Turn() != nullptr ? WaitForSingleObject(Turn(), kTurnWaitMs) : WAIT_FAILED;
        // Abandoned by a writer that ended inside it: ours now all the same.
        taken_ = result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
    }
    ~TurnTaken() {
        if (taken_) {
            ReleaseMutex(Turn());
        }
    }
    TurnTaken(const TurnTaken&) = delete;
    TurnTaken& operator=(const TurnTaken&) = delete;

private:
    bool taken_ = false;
};

}  // namespace

bool AppendToFile(std::u16string_view path, std::string_view bytes) {
    const std::wstring name(path.begin(), path.end());
    const TurnTaken turn;
    HANDLE file = CreateFileW(name.c_str(), FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    LARGE_INTEGER end{};
    DWORD written = 0;
    const bool done = SetFilePointerEx(file, LARGE_INTEGER{}, &end, FILE_END) &&
                      WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                                nullptr) != FALSE &&
                      written == bytes.size();
    CloseHandle(file);
    return done;
}

std::uint32_t CurrentProcessId() {
    return GetCurrentProcessId();
}

}  // namespace platform::native
