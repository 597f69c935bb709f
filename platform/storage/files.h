// The platform's file calls on device paths (see device_path.h for how a
// device path reaches the host), served by the current file store
// (file_store.h): the host's files under the device root, or an in-memory
// store in unit tests.
//
// As on the platform, failures return FALSE, INVALID_HANDLE_VALUE or
// INVALID_FILE_SIZE and set the last error: ERROR_FILE_NOT_FOUND (no such
// file), ERROR_PATH_NOT_FOUND (no such folder), ERROR_ACCESS_DENIED (a
// folder, a read-only file, a path leading out of the root, a read on a handle
// opened without GENERIC_READ...), ERROR_FILE_EXISTS (CREATE_NEW on an
// existing file), ERROR_INVALID_NAME (not a device path).
//
// Decisions where the host differs from the unit:
// - The share mode is accepted and not enforced: Linux has no mandatory
//   sharing locks, and no program of the unit relies on being refused.
// - File attributes and flags at creation are accepted and ignored; new files
//   get mode 0666 less the umask.
// - FindFirstFileW takes an exact name, no wildcards (ERROR_INVALID_NAME):
//   it serves to test whether a file exists, and finds that one entry.
#pragma once

#include <cstdint>

#include "platform/kernel/handles.h"
#include "platform/kernel/objects.h"  // CloseHandle closes files too
#include "platform/types.h"

constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;

constexpr DWORD FILE_SHARE_READ = 0x00000001;
constexpr DWORD FILE_SHARE_WRITE = 0x00000002;

constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x00000001;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;

constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;

constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFF;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFF;

// Error codes of the file calls beyond those every service uses.
constexpr DWORD ERROR_NO_MORE_FILES = 18;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;

constexpr int MAX_PATH = 260;

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

// The embedded platform's layout (with the object identifier).
struct WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwOID;
    WCHAR cFileName[MAX_PATH];
};

struct OVERLAPPED;
using LPOVERLAPPED = OVERLAPPED*;

HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode,
                   LPSECURITY_ATTRIBUTES securityAttributes, DWORD creationDisposition,
                   DWORD flagsAndAttributes, HANDLE templateFile);
// Reads up to `bytesToRead`; fewer only at the end of the file (0 there).
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, DWORD* bytesRead,
              LPOVERLAPPED overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, DWORD* bytesWritten,
               LPOVERLAPPED overlapped);
DWORD GetFileSize(HANDLE file, DWORD* fileSizeHigh);
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD moveMethod);
BOOL FlushFileBuffers(HANDLE file);
BOOL DeleteFileW(LPCWSTR fileName);

HANDLE FindFirstFileW(LPCWSTR fileName, WIN32_FIND_DATAW* findData);
// There is only ever the one entry: FALSE with ERROR_NO_MORE_FILES.
BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* findData);
BOOL FindClose(HANDLE find);
