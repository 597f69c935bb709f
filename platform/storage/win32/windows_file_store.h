// The unit's files on Windows: the system's files below the device root
// (UNIT_ROOT, a Wine drive such as U:\).
//
// A device path is split by the unit's rules (device_path.h: "..", drive
// letters, network names and the characters the platform forbids are
// refused) and its components are joined below the root as a "\\?\" path,
// so the system takes every name literally: "CON" or "x." name files in the
// root like any other, never a device or another file. Links inside the
// root are the system's business (Wine follows the host's links).
//
// Replace writes "<name>.~<pid>-<n>.tmp" in the same folder, flushes it,
// and moves it over the old file (MOVEFILE_REPLACE_EXISTING, with
// MOVEFILE_WRITE_THROUGH when the new content must survive a power cut); a
// writer killed half-way leaves only its temporary, removed by the next
// Replace of the same file once its process is gone.
#pragma once

#include <cstdint>
#include <string>

#include "platform/storage/file_store.h"

namespace platform {

// One open file: the system's handle.
class WindowsFile final : public StoredFile {
public:
    WindowsFile(std::uintptr_t handle, bool readOnly) : handle_(handle), readOnly_(readOnly) {}
    ~WindowsFile() override;
    WindowsFile(const WindowsFile&) = delete;
    WindowsFile& operator=(const WindowsFile&) = delete;

    DWORD Read(void* buffer, std::size_t bytes, std::size_t& done) override;
    DWORD Write(const void* buffer, std::size_t bytes, std::size_t& done) override;
    DWORD Seek(std::int64_t offset, int origin, std::uint64_t& position) override;
    DWORD Size(std::uint64_t& size) override;
    DWORD Flush() override;
    int ReleaseDescriptor() override { return ReleaseDescriptor(false); }
    // A C run-time descriptor, writing at the end when `append`.
    int ReleaseDescriptor(bool append);

private:
    std::uintptr_t handle_;
    bool readOnly_;
};

class WindowsFileStore final : public FileStore {
public:
    FileOpenResult Open(std::u16string_view devicePath, const FileOpenRequest& request) override;
    DWORD Delete(std::u16string_view devicePath) override;
    DWORD Find(std::u16string_view devicePath, FileEntry& entry) override;
    DWORD Replace(std::u16string_view devicePath, std::span<const std::byte> content,
                  ReplaceWait wait) override;
};

// The system path of a device path below the unit's root: "\\?\U:\NAND
// FLASH\x.dat". ERROR_SUCCESS or the refusal; the root itself is refused
// (ERROR_ACCESS_DENIED) unless `rootAllowed`.
DWORD WindowsPathOf(std::u16string_view devicePath, bool rootAllowed, std::u16string& path);

}  // namespace platform
