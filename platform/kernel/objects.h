// Named kernel objects shared between the processes of one unit: page-file
// backed file mappings (sections), mutexes and events.
//
// As on the platform, each object type has its own name space, names are
// case-sensitive and may not contain a backslash, and creating an object whose
// name exists opens the existing one and sets ERROR_ALREADY_EXISTS (the
// creation arguments are then ignored). Names are scoped to the unit's device
// root, so two emulated units never share an object.
//
// Objects are POSIX shared memory (mode 0600) named after the unit and the
// object, with a small header that counts the handles open on them in all
// processes and names the processes holding them (pid and start time); the
// last close removes the object. Objects left behind by processes that
// crashed are removed when a unit starts: its own by ReclaimUnitObjects, and
// those of every unit, whatever its root, by ReclaimOrphanedObjects once no
// process holding them runs (docs/robustness.md).
//
// On Windows they are the system's own objects (win32/objects.cpp), in the
// one name space the system gives sections, mutexes and events, and the
// system removes each with its last handle: nothing is left to reclaim.
#pragma once

#include <cstddef>

#include "platform/types.h"

constexpr DWORD PAGE_READONLY = 0x02;
constexpr DWORD PAGE_READWRITE = 0x04;

constexpr DWORD FILE_MAP_WRITE = 0x0002;
constexpr DWORD FILE_MAP_READ = 0x0004;
constexpr DWORD FILE_MAP_ALL_ACCESS = 0x000F001F;

constexpr DWORD WAIT_OBJECT_0 = 0x00000000;
constexpr DWORD WAIT_ABANDONED = 0x00000080;
constexpr DWORD WAIT_TIMEOUT = 0x00000102;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;

struct SECURITY_ATTRIBUTES;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

// Only page-file backed sections exist: hFile must be INVALID_HANDLE_VALUE
// and a name and a non-zero size are required.
HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES attributes, DWORD protect,
                          DWORD maximumSizeHigh, DWORD maximumSizeLow, LPCWSTR name);
// Maps the section from the given offset; 0 bytes maps to its end.
LPVOID MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD offsetHigh, DWORD offsetLow,
                     std::size_t bytes);
BOOL UnmapViewOfFile(LPCVOID view);

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCWSTR name);
BOOL ReleaseMutex(HANDLE mutex);

// Unnamed events are local to the process; named ones are shared.
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState,
                    LPCWSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// Time-out in unit milliseconds (INFINITE waits for ever). Returns
// WAIT_OBJECT_0, WAIT_ABANDONED (a mutex whose owner ended without releasing
// it; the caller now owns it), WAIT_TIMEOUT or WAIT_FAILED.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
BOOL CloseHandle(HANDLE handle);

namespace platform {

// Removes every named object of the current unit from the host: for the
// unit's start, when no process of it runs. Returns how many were removed.
int ReclaimUnitObjects();
// Removes every named object, of any unit of this user, that no running
// process holds, or whose creator died before it was ready; an object one
// running process holds stays. Returns how many were removed.
int ReclaimOrphanedObjects();

}  // namespace platform
