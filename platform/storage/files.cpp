/*
 * Implements the platform's file calls over the current FileStore, converting between the
 * platform's handles, flags and split 32-bit numbers and the store's device-path operations.
 * CreateFileW opens a StoredFile and wraps it in a FileHandle registered with AddHandle; the other
 * calls look the handle up with FindHandleAs, check the access recorded at open and forward to the
 * StoredFile, turning its error code into a FALSE or invalid return plus SetLastError.
 * FindFirstFileW asks the store for one entry and returns a SearchHandle that only FindNextFileW
 * and FindClose accept.
 */
#include "platform/storage/files.h"

#include <algorithm>
#include <cstdio>

#include "platform/kernel/last_error.h"
#include "platform/storage/file_store.h"

namespace platform {

namespace {

// Seconds between 1601-01-01 (the platform's file-time epoch) and 1970-01-01,
// in the file time's 100-nanosecond units.
constexpr std::int64_t kFileTimeUnixEpoch = 116444736000000000LL;
constexpr std::int64_t kNanosecondsPerFileTimeUnit = 100;
constexpr int kHighWordShift = 32;

// Owns the open StoredFile; canRead and canWrite are fixed from GENERIC_READ and GENERIC_WRITE at
// open, so a handle opened with neither refuses both ReadFile and WriteFile.
class FileHandle final : public HandleObject {
public:
    FileHandle(std::unique_ptr<StoredFile> file, bool canRead, bool canWrite)
        : file(std::move(file)), canRead(canRead), canWrite(canWrite) {}
    std::unique_ptr<StoredFile> file;
    const bool canRead;
    const bool canWrite;
};

// A search has found its one entry when it is created.
class SearchHandle final : public HandleObject {};

// Converts nanoseconds since 1970 to 100-nanosecond ticks since 1601: 1000 ns adds 10 ticks to
// kFileTimeUnixEpoch. A time before 1601 clamps to 0, and the 64-bit tick count is split into its
// low and high 32-bit halves.
FILETIME ToFileTime(std::int64_t unixNs) {
    const std::int64_t ticks = unixNs / kNanosecondsPerFileTimeUnit + kFileTimeUnixEpoch;
    const auto value = static_cast<std::uint64_t>(std::max<std::int64_t>(ticks, 0));
    return FILETIME{static_cast<DWORD>(value), static_cast<DWORD>(value >> kHighWordShift)};
}

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

}  // namespace

DWORD ReplaceFileContents(std::u16string_view devicePath, std::span<const std::byte> content,
                          ReplaceWait wait) {
    return CurrentFileStore().Replace(devicePath, content, wait);
}

}  // namespace platform

using platform::CurrentFileStore;

// The share mode, attributes and template are accepted and not used (files.h).
HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD /*shareMode*/,
                   LPSECURITY_ATTRIBUTES, DWORD creationDisposition, DWORD /*flagsAndAttributes*/,
                   HANDLE /*templateFile*/) {
    if (fileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    platform::FileOpenRequest request;
    request.read = (desiredAccess & GENERIC_READ) != 0;
    request.write = (desiredAccess & GENERIC_WRITE) != 0;
    request.disposition = creationDisposition;
    // The store checks both the path and the disposition; its error code becomes the last error
    // unchanged.
    platform::FileOpenResult opened = CurrentFileStore().Open(fileName, request);
    if (opened.error != ERROR_SUCCESS) {
        SetLastError(opened.error);
        return INVALID_HANDLE_VALUE;
    }
    const bool reportsExisting =
        creationDisposition == CREATE_ALWAYS || creationDisposition == OPEN_ALWAYS;
    // A successful call always sets the last error: ERROR_ALREADY_EXISTS only for CREATE_ALWAYS or
    // OPEN_ALWAYS on a file that was there, ERROR_SUCCESS otherwise.
    SetLastError(reportsExisting && opened.existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return platform::AddHandle(std::make_shared<platform::FileHandle>(std::move(opened.file),
                                                                      request.read, request.write));
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, DWORD* bytesRead, LPOVERLAPPED) {
    // Zeroed first so a caller sees 0 bytes on every failure path.
    if (bytesRead != nullptr) {
        *bytesRead = 0;
    }
    const auto handle = platform::FindHandleAs<platform::FileHandle>(file);
    if (!handle) {
        return platform::Fail(ERROR_INVALID_HANDLE);
    }
    if (!handle->canRead) {
        return platform::Fail(ERROR_ACCESS_DENIED);
    }
    if (buffer == nullptr && bytesToRead > 0) {
        return platform::Fail(ERROR_INVALID_PARAMETER);
    }
    std::size_t done = 0;
    if (const DWORD error = handle->file->Read(buffer, bytesToRead, done); error != ERROR_SUCCESS) {
        return platform::Fail(error);
    }
    // The count is only reported on success; when Read fails after a partial read, the caller
    // still sees 0.
    if (bytesRead != nullptr) {
        *bytesRead = static_cast<DWORD>(done);
    }
    return TRUE;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, DWORD* bytesWritten, LPOVERLAPPED) {
    if (bytesWritten != nullptr) {
        *bytesWritten = 0;
    }
    const auto handle = platform::FindHandleAs<platform::FileHandle>(file);
    if (!handle) {
        return platform::Fail(ERROR_INVALID_HANDLE);
    }
    if (!handle->canWrite) {
        return platform::Fail(ERROR_ACCESS_DENIED);
    }
    if (buffer == nullptr && bytesToWrite > 0) {
        return platform::Fail(ERROR_INVALID_PARAMETER);
    }
    std::size_t done = 0;
    const DWORD error = handle->file->Write(buffer, bytesToWrite, done);
    // Unlike ReadFile, the count is reported even when Write fails, so a caller sees how much
    // reached the file before the error.
    if (bytesWritten != nullptr) {
        *bytesWritten = static_cast<DWORD>(done);
    }
    return error == ERROR_SUCCESS ? TRUE : platform::Fail(error);
}

DWORD GetFileSize(HANDLE file, DWORD* fileSizeHigh) {
    const auto handle = platform::FindHandleAs<platform::FileHandle>(file);
    std::uint64_t size = 0;
    const DWORD error = handle ? handle->file->Size(size) : ERROR_INVALID_HANDLE;
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return INVALID_FILE_SIZE;
    }
    if (fileSizeHigh != nullptr) {
        *fileSizeHigh = static_cast<DWORD>(size >> platform::kHighWordShift);
    }
    // Needed because a size whose low half is 0xFFFFFFFF returns the same value as
    // INVALID_FILE_SIZE; only the last error tells them apart.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(size);
}

DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD moveMethod) {
    const auto handle = platform::FindHandleAs<platform::FileHandle>(file);
    if (!handle) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_SET_FILE_POINTER;
    }
    // Without a high part the distance is a signed 32-bit number.
    std::int64_t offset = distance;
    // With a high part, both halves are taken as unsigned 32-bit words and the 64-bit result is
    // read as signed: high -1 and low 0xFFFFFFFE give -2.
    if (distanceHigh != nullptr) {
        offset =
            static_cast<std::int64_t>((static_cast<std::uint64_t>(static_cast<DWORD>(*distanceHigh))
                                       << platform::kHighWordShift) |
                                      static_cast<DWORD>(distance));
    }
    // FILE_BEGIN, FILE_CURRENT and FILE_END map to the C origins StoredFile::Seek takes; any other
    // method is refused before the file is touched.
    int origin = SEEK_SET;
    if (moveMethod == FILE_CURRENT) {
        origin = SEEK_CUR;
    } else if (moveMethod == FILE_END) {
        origin = SEEK_END;
    } else if (moveMethod != FILE_BEGIN) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    std::uint64_t position = 0;
    if (const DWORD error = handle->file->Seek(offset, origin, position); error != ERROR_SUCCESS) {
        SetLastError(error);
        return INVALID_SET_FILE_POINTER;
    }
    // The position comes back split like the distance: the low half as the result, the high half
    // written back only when the caller passed a place for it.
    if (distanceHigh != nullptr) {
        *distanceHigh = static_cast<LONG>(position >> platform::kHighWordShift);
    }
    // Set for the same reason as in GetFileSize: a position whose low half is 0xFFFFFFFF equals
    // INVALID_SET_FILE_POINTER.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(position);
}

BOOL FlushFileBuffers(HANDLE file) {
    const auto handle = platform::FindHandleAs<platform::FileHandle>(file);
    if (!handle) {
        return platform::Fail(ERROR_INVALID_HANDLE);
    }
    const DWORD error = handle->file->Flush();
    return error == ERROR_SUCCESS ? TRUE : platform::Fail(error);
}

BOOL DeleteFileW(LPCWSTR fileName) {
    if (fileName == nullptr) {
        return platform::Fail(ERROR_INVALID_PARAMETER);
    }
    const DWORD error = CurrentFileStore().Delete(fileName);
    return error == ERROR_SUCCESS ? TRUE : platform::Fail(error);
}

HANDLE FindFirstFileW(LPCWSTR fileName, WIN32_FIND_DATAW* findData) {
    if (fileName == nullptr || findData == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    platform::FileEntry entry;
    if (const DWORD error = CurrentFileStore().Find(fileName, entry); error != ERROR_SUCCESS) {
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    *findData = WIN32_FIND_DATAW{};
    findData->dwFileAttributes = entry.attributes;
    findData->ftLastWriteTime = platform::ToFileTime(entry.lastWriteUnixNs);
    // The store keeps only a last-write time, so the creation and access times repeat it.
    findData->ftCreationTime = findData->ftLastWriteTime;
    findData->ftLastAccessTime = findData->ftLastWriteTime;
    findData->nFileSizeHigh = static_cast<DWORD>(entry.size >> platform::kHighWordShift);
    findData->nFileSizeLow = static_cast<DWORD>(entry.size);
    // A name longer than the field is cut, always leaving its terminator.
    const std::size_t length = std::min<std::size_t>(entry.name.size(), MAX_PATH - 1);
    std::copy_n(entry.name.begin(), length, findData->cFileName);
    SetLastError(ERROR_SUCCESS);
    // The search handle carries no state: its single entry has already been returned here.
    return platform::AddHandle(std::make_shared<platform::SearchHandle>());
}

BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* /*findData*/) {
    // Checked first so a file handle or a closed search fails with ERROR_INVALID_HANDLE rather
    // than ERROR_NO_MORE_FILES.
    if (!platform::FindHandleAs<platform::SearchHandle>(find)) {
        return platform::Fail(ERROR_INVALID_HANDLE);
    }
    return platform::Fail(ERROR_NO_MORE_FILES);
}

BOOL FindClose(HANDLE find) {
    // Only a search handle is removed here; a file handle passed by mistake stays registered and
    // the call fails.
    if (!platform::FindHandleAs<platform::SearchHandle>(find)) {
        return platform::Fail(ERROR_INVALID_HANDLE);
    }
    platform::RemoveHandle(find);
    return TRUE;
}
