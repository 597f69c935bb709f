/*
 * Thin wrappers that turn the system's file calls into the neutral interface of native_files.h.
 * Each one takes numeric handles and UTF-16 paths, reinterprets them as HANDLE and wchar_t*, and
 * returns the system's error code, 0 for success. Reads and writes are split into calls of at most
 * kMaxChunk bytes, so any size_t count fits the DWORD the system takes. A handle from OpenFile is
 * released either by CloseFile or, once DescriptorOf succeeds, by the C run-time descriptor that
 * then owns it.
 */
#include "platform/storage/win32/native_files.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>

namespace platform::native {

namespace {

HANDLE AsHandle(std::uintptr_t value) {
    return reinterpret_cast<HANDLE>(value);
}

// char16_t and wchar_t are both UTF-16 code units on Windows, so the buffer is passed without
// conversion; the pointer is only valid while `text` lives.
const wchar_t* Wide(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

// Must run right after the system call it checks, before any other call can overwrite the thread's
// last error.
std::uint32_t Outcome(BOOL done) {
    return done ? ERROR_SUCCESS : GetLastError();
}

// The system moves at most this much in one read or write call.
constexpr std::size_t kMaxChunk = 1u << 30;

}  // namespace

std::uintptr_t OpenFile(const std::u16string& path, bool read, bool write,
                        std::uint32_t disposition, bool& existed, std::uint32_t& error) {
    const DWORD access = (read ? GENERIC_READ : 0) | (write ? GENERIC_WRITE : 0);
    // Cleared first so that a code left over from an earlier call cannot read as
    // ERROR_ALREADY_EXISTS below and make `existed` true.
    SetLastError(ERROR_SUCCESS);
    HANDLE file =
        CreateFileW(Wide(path), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        existed = false;
        // Failure is reported as 0, the neutral "no handle", never as INVALID_HANDLE_VALUE.
        return 0;
    }
    existed = GetLastError() == ERROR_ALREADY_EXISTS;
    error = ERROR_SUCCESS;
    return reinterpret_cast<std::uintptr_t>(file);
}

std::uint32_t ReadFile(std::uintptr_t file, void* buffer, std::size_t bytes, std::size_t& done) {
    done = 0;
    auto* out = static_cast<char*>(buffer);
    // A 3 GiB request takes three calls of 1 GiB each. A read of zero bytes means the end of the
    // file and stops early, so `done` below `bytes` means the file ended; after a failure `done`
    // still counts the bytes read before it.
    while (done < bytes) {
        DWORD got = 0;
        const auto chunk = static_cast<DWORD>(std::min(bytes - done, kMaxChunk));
        if (!::ReadFile(AsHandle(file), out + done, chunk, &got, nullptr)) {
            return GetLastError();
        }
        if (got == 0) {
            break;
        }
        done += got;
    }
    return ERROR_SUCCESS;
}

std::uint32_t WriteFile(std::uintptr_t file, const void* buffer, std::size_t bytes,
                        std::size_t& done) {
    done = 0;
    const auto* in = static_cast<const char*>(buffer);
    // Chunked as in ReadFile; after a failure `done` counts the bytes already written.
    while (done < bytes) {
        DWORD put = 0;
        const auto chunk = static_cast<DWORD>(std::min(bytes - done, kMaxChunk));
        if (!::WriteFile(AsHandle(file), in + done, chunk, &put, nullptr)) {
            return GetLastError();
        }
        done += put;
    }
    return ERROR_SUCCESS;
}

std::uint32_t SeekFile(std::uintptr_t file, std::int64_t offset, int origin,
                       std::uint64_t& position) {
    LARGE_INTEGER distance{};
    distance.QuadPart = offset;
    LARGE_INTEGER moved{};
    // `origin` is passed as it stands, because 0, 1 and 2 are FILE_BEGIN, FILE_CURRENT and
    // FILE_END; `offset` may be negative.
    if (!SetFilePointerEx(AsHandle(file), distance, &moved, static_cast<DWORD>(origin))) {
        return GetLastError();
    }
    position = static_cast<std::uint64_t>(moved.QuadPart);
    return ERROR_SUCCESS;
}

std::uint32_t FileSize(std::uintptr_t file, std::uint64_t& size) {
    LARGE_INTEGER bytes{};
    if (!GetFileSizeEx(AsHandle(file), &bytes)) {
        return GetLastError();
    }
    size = static_cast<std::uint64_t>(bytes.QuadPart);
    return ERROR_SUCCESS;
}

std::uint32_t FlushFile(std::uintptr_t file) {
    return Outcome(FlushFileBuffers(AsHandle(file)));
}

void CloseFile(std::uintptr_t file) {
    CloseHandle(AsHandle(file));
}

int DescriptorOf(std::uintptr_t file, bool readOnly, bool append) {
    // Binary: the unit's streams never translate line ends.
    int flags = _O_BINARY;
    // Without _O_RDONLY the descriptor allows both reading and writing; _O_APPEND sends every
    // write to the end. On -1 the handle stays the caller's to close.
    if (readOnly) {
        flags |= _O_RDONLY;
    }
    if (append) {
        flags |= _O_APPEND;
    }
    return _open_osfhandle(static_cast<intptr_t>(file), flags);
}

std::uint32_t RemoveFile(const std::u16string& path) {
    return Outcome(DeleteFileW(Wide(path)));
}

std::uint32_t Facts(const std::u16string& path, FileFacts& facts) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(Wide(path), GetFileExInfoStandard, &data)) {
        return GetLastError();
    }
    facts.folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // A folder reports size 0; otherwise the two 32-bit halves are joined, e.g. high 1 and low 5
    // give 4294967301.
    facts.size = facts.folder
                     ? 0
                     : (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    facts.lastWriteFileTime = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
        data.ftLastWriteTime.dwLowDateTime);
    return ERROR_SUCCESS;
}

std::uint32_t MoveReplacing(const std::u16string& from, const std::u16string& to,
                            bool writeThrough) {
    DWORD flags = MOVEFILE_REPLACE_EXISTING;
    if (writeThrough) {
        flags |= MOVEFILE_WRITE_THROUGH;
    }
    return Outcome(MoveFileExW(Wide(from), Wide(to), flags));
}

// A pattern that matches nothing and a folder that cannot be searched both give an empty list.
// Only bare names are returned, without the folder.
std::vector<std::u16string> MatchingNames(const std::u16string& pattern) {
    std::vector<std::u16string> names;
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(Wide(pattern), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        const auto* name = reinterpret_cast<const char16_t*>(found.cFileName);
        names.emplace_back(name);
    } while (FindNextFileW(search, &found));
    // Reached once FindNextFileW fails, which includes running out of entries.
    FindClose(search);
    return names;
}

}  // namespace platform::native
