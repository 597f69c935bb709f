// The unit's files as host files below the device root.
//
// Opens follow no link at all (the mapping has resolved every link already,
// so one found at open time was planted since: refused), deletes and
// replaces work through the folder opened that way, and every descriptor is
// close-on-exec so launched programs inherit none. The root folder itself is
// never opened, deleted or replaced as a file (ERROR_ACCESS_DENIED).
//
// Replace writes "<name>.~<pid>-<n>.tmp" in the same folder, flushes it to
// the medium, renames it over the old file and flushes the folder; told
// that an earlier content may come back after a power cut, it leaves a file
// already holding the content alone and does not flush the folder. A writer
// killed half-way leaves only its temporary behind; the next Replace of the
// same file removes temporaries whose process is gone.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/storage/file_store.h"

namespace platform {

// What a Replace asks of the medium, in the order asked: the calls whose
// order decides what a power cut can leave behind.
enum class MediumCall { kWrite, kFlushFile, kRename, kFlushFolder };
struct MediumCallRecord {
    MediumCall call;
    std::string name;    // the file written, flushed or renamed; the folder flushed
    std::string target;  // a rename's new name
    bool operator==(const MediumCallRecord&) const = default;
};

class HostFileStore final : public FileStore {
public:
    HostFileStore() = default;
    // Every Replace also appends its medium calls to `record` (a test's).
    explicit HostFileStore(std::vector<MediumCallRecord>* record) : record_(record) {}

    FileOpenResult Open(std::u16string_view devicePath, const FileOpenRequest& request) override;
    DWORD Delete(std::u16string_view devicePath) override;
    DWORD Find(std::u16string_view devicePath, FileEntry& entry) override;
    DWORD Replace(std::u16string_view devicePath, std::span<const std::byte> content,
                  ReplaceWait wait) override;

private:
    void Note(MediumCall call, const std::string& name, const std::string& target = {});

    std::vector<MediumCallRecord>* record_ = nullptr;
};

// Opens a host path that MapDevicePath resolved, refusing (ELOOP) any link
// met on the way: the mapping followed every link already, so one found now
// was planted since. On kernels without openat2 only the last component is
// checked.
int OpenWithoutLinks(const std::filesystem::path& path, int flags, mode_t mode);

// The platform error for a failed host call on `hostPath` with `errnoValue`:
// ENOENT is ERROR_FILE_NOT_FOUND when the folder exists, else
// ERROR_PATH_NOT_FOUND.
DWORD HostErrorToPlatform(int errnoValue, const char* hostPath);

}  // namespace platform
