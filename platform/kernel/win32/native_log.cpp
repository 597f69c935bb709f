#include "platform/kernel/win32/native_log.h"

#include <windows.h>

#include <string>

namespace platform::native {

bool AppendToFile(std::u16string_view path, std::string_view bytes) {
    const std::wstring name(path.begin(), path.end());
    // Opened for appending only: the system then puts each write at the
    // file's end as one piece, whatever other writers do meanwhile.
    HANDLE file = CreateFileW(name.c_str(), FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    const bool done = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                                nullptr) != FALSE &&
                      written == bytes.size();
    CloseHandle(file);
    return done;
}

std::uint32_t CurrentProcessId() {
    return GetCurrentProcessId();
}

}  // namespace platform::native
