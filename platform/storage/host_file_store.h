// The unit's files as host files below the device root.
//
// Opens never follow a link in the last component (the mapping has resolved
// every link already, so one found there was planted since: refused), and
// every descriptor is close-on-exec so launched programs inherit none.
//
// Replace writes "<name>.~<pid>-<n>.tmp" in the same folder, flushes it to
// the medium, renames it over the old file and flushes the folder. A writer
// killed half-way leaves only its temporary behind; the next Replace of the
// same file removes temporaries whose process is gone.
#pragma once

#include "platform/storage/file_store.h"

namespace platform {

class HostFileStore final : public FileStore {
public:
    FileOpenResult Open(std::u16string_view devicePath, const FileOpenRequest& request) override;
    DWORD Delete(std::u16string_view devicePath) override;
    DWORD Find(std::u16string_view devicePath, FileEntry& entry) override;
    DWORD Replace(std::u16string_view devicePath, std::span<const std::byte> content) override;
};

// The platform error for a failed host call on `hostPath` with `errnoValue`:
// ENOENT is ERROR_FILE_NOT_FOUND when the folder exists, else
// ERROR_PATH_NOT_FOUND.
DWORD HostErrorToPlatform(int errnoValue, const char* hostPath);

}  // namespace platform
