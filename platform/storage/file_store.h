// Where the unit's files live: behind this small interface, the host's files
// below the device root (HostFileStore; on Windows WindowsFileStore,
// win32/windows_file_store.h) or an in-memory store for unit tests
// (MemoryFileStore). The platform's file calls, the C streams and the atomic
// replace all go through the current store.
//
// Every operation takes a device path and answers with a platform error code
// (ERROR_SUCCESS when it worked); both stores refuse the same paths
// (device_path.h) and report the same codes for the same situations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/types.h"

namespace platform {

// One open file with its own position.
class StoredFile {
public:
    virtual ~StoredFile() = default;
    // Reads up to `bytes`; `done` < `bytes` only at the end of the file.
    virtual DWORD Read(void* buffer, std::size_t bytes, std::size_t& done) = 0;
    virtual DWORD Write(const void* buffer, std::size_t bytes, std::size_t& done) = 0;
    // `origin` is SEEK_SET, SEEK_CUR or SEEK_END; a position before the start
    // fails with ERROR_NEGATIVE_SEEK.
    virtual DWORD Seek(std::int64_t offset, int origin, std::uint64_t& position) = 0;
    virtual DWORD Size(std::uint64_t& size) = 0;
    // Pushes written data to the medium.
    virtual DWORD Flush() = 0;
    // Hands a host descriptor over to the caller (who then owns it), so a C
    // stream can be a plain host stream; -1 when the file has none.
    virtual int ReleaseDescriptor() { return -1; }
};

struct FileOpenRequest {
    bool read = false;
    bool write = false;
    // CREATE_NEW, CREATE_ALWAYS, OPEN_EXISTING, OPEN_ALWAYS or TRUNCATE_EXISTING.
    DWORD disposition = 0;
};

struct FileOpenResult {
    std::unique_ptr<StoredFile> file;
    DWORD error = ERROR_SUCCESS;
    // The file was there before (CREATE_ALWAYS and OPEN_ALWAYS report it).
    bool existed = false;
};

struct FileEntry {
    DWORD attributes = 0;  // FILE_ATTRIBUTE_NORMAL or FILE_ATTRIBUTE_DIRECTORY
    std::uint64_t size = 0;
    std::int64_t lastWriteUnixNs = 0;
    std::u16string name;  // the last component
};

// What a replacement waits for once the new content is whole on the medium.
enum class ReplaceWait {
    // The replacement itself on the medium too: after a power cut the file
    // holds the new content.
    kNewKept,
    // A power cut may bring an earlier content back (never a mixture): the
    // folder is not waited for, and a file already holding the content is
    // not written again.
    kOldOrNew,
};

class FileStore {
public:
    virtual ~FileStore() = default;
    virtual FileOpenResult Open(std::u16string_view devicePath, const FileOpenRequest& request) = 0;
    virtual DWORD Delete(std::u16string_view devicePath) = 0;
    // The entry of an existing file or folder.
    virtual DWORD Find(std::u16string_view devicePath, FileEntry& entry) = 0;
    // Replaces the whole content so that a reader, or the medium after a
    // crash or power cut, sees either the old or the new content and never a
    // mixture, an empty or a shortened file.
    virtual DWORD Replace(std::u16string_view devicePath, std::span<const std::byte> content,
                          ReplaceWait wait) = 0;
};

// The store of this process: the host's files unless a test installed
// another. Installing nullptr restores the host store.
FileStore& CurrentFileStore();
void InstallFileStore(FileStore* store);

// Writes a small file atomically through the current store (see Replace):
// the player's selection and volume files are saved this way. Returns
// ERROR_SUCCESS or the reason it failed; the old content is then untouched.
DWORD ReplaceFileContents(std::u16string_view devicePath, std::span<const std::byte> content,
                          ReplaceWait wait = ReplaceWait::kNewKept);

}  // namespace platform

constexpr DWORD ERROR_NEGATIVE_SEEK = 131;
