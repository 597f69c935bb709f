/*
 * Wraps the system's section, mutex and event calls behind numeric handles and UTF-16 names, each
 * reporting its error through an out-parameter. The creators clear the last error first and pass
 * it through ErrorAfterCreate, so a new object reports 0 and an existing named one
 * ERROR_ALREADY_EXISTS. The other calls report 0 on success and GetLastError on failure. Handles
 * are only converted here, never owned; Close is the call that releases one.
 */
#include "platform/kernel/win32/native_objects.h"

#include <windows.h>

namespace platform::native {

namespace {

HANDLE AsHandle(std::uintptr_t value) {
    return reinterpret_cast<HANDLE>(value);
}

std::uintptr_t AsNumber(HANDLE handle) {
    return reinterpret_cast<std::uintptr_t>(handle);
}

// This relies on wchar_t being 16 bits on Windows; a null name stays null and makes an unnamed
// object.
const wchar_t* Wide(const char16_t* text) {
    return reinterpret_cast<const wchar_t*>(text);
}

// The system leaves the last error alone on some successes: a new object
// reports 0.
std::uint32_t ErrorAfterCreate(HANDLE made) {
    const DWORD error = GetLastError();
    // For example, opening an existing named mutex yields a handle with ERROR_ALREADY_EXISTS,
    // which is passed on. A new one yields 0, and a failed create (null) yields whatever error the
    // system set.
    return made != nullptr && error != ERROR_ALREADY_EXISTS ? ERROR_SUCCESS : error;
}

}  // namespace

std::uintptr_t CreateSection(std::uint32_t protect, std::uint64_t bytes, const char16_t* name,
                             std::uint32_t& error) {
    // Cleared first so that a success which leaves the last error alone cannot report a stale one.
    SetLastError(ERROR_SUCCESS);
    // INVALID_HANDLE_VALUE backs the section with the paging file. The size is split in two, so
    // 0x100000010 bytes gives high 1 and low 0x10.
    HANDLE section =
        CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, protect, static_cast<DWORD>(bytes >> 32),
                           static_cast<DWORD>(bytes), Wide(name));
    error = ErrorAfterCreate(section);
    return AsNumber(section);
}

void* MapSection(std::uintptr_t section, std::uint32_t access, std::uint64_t offset,
                 std::size_t bytes, std::uint32_t& error) {
    void* view = MapViewOfFile(AsHandle(section), access, static_cast<DWORD>(offset >> 32),
                               static_cast<DWORD>(offset), bytes);
    error = view != nullptr ? ERROR_SUCCESS : GetLastError();
    return view;
}

bool UnmapSection(const void* view, std::uint32_t& error) {
    const bool done = UnmapViewOfFile(view) != FALSE;
    error = done ? ERROR_SUCCESS : GetLastError();
    return done;
}

std::uintptr_t MakeMutex(bool initialOwner, const char16_t* name, std::uint32_t& error) {
    SetLastError(ERROR_SUCCESS);
    HANDLE mutex = CreateMutexW(nullptr, initialOwner ? TRUE : FALSE, Wide(name));
    error = ErrorAfterCreate(mutex);
    return AsNumber(mutex);
}

bool ReleaseMutex(std::uintptr_t mutex, std::uint32_t& error) {
    const bool done = ::ReleaseMutex(AsHandle(mutex)) != FALSE;
    error = done ? ERROR_SUCCESS : GetLastError();
    return done;
}

std::uintptr_t MakeEvent(bool manualReset, bool initialState, const char16_t* name,
                         std::uint32_t& error) {
    SetLastError(ERROR_SUCCESS);
    HANDLE event =
        CreateEventW(nullptr, manualReset ? TRUE : FALSE, initialState ? TRUE : FALSE, Wide(name));
    error = ErrorAfterCreate(event);
    return AsNumber(event);
}

bool SetEvent(std::uintptr_t event, std::uint32_t& error) {
    const bool done = ::SetEvent(AsHandle(event)) != FALSE;
    error = done ? ERROR_SUCCESS : GetLastError();
    return done;
}

bool ResetEvent(std::uintptr_t event, std::uint32_t& error) {
    const bool done = ::ResetEvent(AsHandle(event)) != FALSE;
    error = done ? ERROR_SUCCESS : GetLastError();
    return done;
}

std::uint32_t Wait(std::uintptr_t object, std::uint32_t milliseconds, std::uint32_t& error) {
    const DWORD result = WaitForSingleObject(AsHandle(object), milliseconds);
    // The raw result (object, abandoned or time-out) is returned as is; only WAIT_FAILED carries
    // an error code.
    error = result == WAIT_FAILED ? GetLastError() : ERROR_SUCCESS;
    return result;
}

// Failure is ignored, since there is nothing left to report it to.
void Close(std::uintptr_t object) {
    CloseHandle(AsHandle(object));
}

}  // namespace platform::native
