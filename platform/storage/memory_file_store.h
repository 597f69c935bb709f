// Test double of the unit's files: everything in memory, nothing on the host.
//
// Paths are split and refused exactly as for the host store and compare
// exactly (as the host file system does). A new store holds only the root
// folder; tests add folders and files with AddFolder and Put and look at
// what the code under test left with Get. An open file keeps its content
// alive after a Delete, as on the host.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "platform/storage/file_store.h"

namespace platform {

class MemoryFileStore final : public FileStore {
public:
    FileOpenResult Open(std::u16string_view devicePath, const FileOpenRequest& request) override;
    DWORD Delete(std::u16string_view devicePath) override;
    DWORD Find(std::u16string_view devicePath, FileEntry& entry) override;
    DWORD Replace(std::u16string_view devicePath, std::span<const std::byte> content,
                  ReplaceWait wait) override;

    // Creates a folder and the folders above it.
    void AddFolder(std::u16string_view devicePath);
    // Creates or replaces a file, and the folders above it.
    void Put(std::u16string_view devicePath, std::vector<std::byte> content);
    // The content of a file, or nothing when there is no such file.
    std::optional<std::vector<std::byte>> Get(std::u16string_view devicePath);

    using Content = std::vector<std::byte>;

private:
    // The key of a device path (its components joined by '\'), or the error.
    DWORD KeyOf(std::u16string_view devicePath, std::u16string& key) const;
    DWORD CheckFolderOf(const std::u16string& key) const;

    std::shared_ptr<std::mutex> mutex_ = std::make_shared<std::mutex>();
    std::map<std::u16string, std::shared_ptr<Content>> files_;
    std::set<std::u16string> folders_{u""};
};

}  // namespace platform
