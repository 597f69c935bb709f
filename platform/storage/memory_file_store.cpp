/*
 * Keeps files in memory under keys built by KeyOf, which joins the device path's components with a
 * backslash. files_ maps each file key to a shared content vector, and folders_ holds the folder
 * keys, where "" is the root. Open hands out MemoryFile objects that share the store's mutex and
 * the file's content, so reads and writes through an open file lock the same mutex as store calls.
 * A Delete or Replace drops only the store's reference to the content, and Replace installs a
 * fresh content object rather than editing the old one.
 */
#include "platform/storage/memory_file_store.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/storage/device_path.h"
#include "platform/storage/files.h"

namespace platform {

namespace {

constexpr char16_t kSeparator = u'\\';

// For example "a\b\c" gives "a\b"; a key with no separator has the parent "", which is the root
// folder.
std::u16string ParentOf(const std::u16string& key) {
    const std::size_t last = key.rfind(kSeparator);
    return last == std::u16string::npos ? std::u16string() : key.substr(0, last);
}

// For example "a\b" gives "b"; a key with no separator is its own name, and "" gives "".
std::u16string NameOf(const std::u16string& key) {
    const std::size_t last = key.rfind(kSeparator);
    return last == std::u16string::npos ? key : key.substr(last + 1);
}

// One open of a file: its own position over content shared with the store and with any other open
// of the same file.
class MemoryFile final : public StoredFile {
public:
    MemoryFile(std::shared_ptr<std::mutex> mutex, std::shared_ptr<MemoryFileStore::Content> content)
        : mutex_(std::move(mutex)), content_(std::move(content)) {}

    // Reading at or past the end succeeds with done 0. For example, with size 10, position 8 and 5
    // bytes asked, available is 2, done is 2 and the position becomes 10.
    DWORD Read(void* buffer, std::size_t bytes, std::size_t& done) override {
        std::lock_guard lock(*mutex_);
        const std::size_t available =
            position_ < content_->size() ? content_->size() - position_ : 0;
        done = std::min(bytes, available);
        if (done > 0) {
            std::memcpy(buffer, content_->data() + position_, done);
        }
        position_ += done;
        return ERROR_SUCCESS;
    }

    // Writing past the end first grows the content, and the gap is filled with zero bytes. For
    // example, with size 4, position 6 and 2 bytes, the content is resized to 8 and bytes 4 and 5
    // are zero.
    DWORD Write(const void* buffer, std::size_t bytes, std::size_t& done) override {
        std::lock_guard lock(*mutex_);
        if (content_->size() < position_ + bytes) {
            content_->resize(position_ + bytes);
        }
        if (bytes > 0) {
            std::memcpy(content_->data() + position_, buffer, bytes);
        }
        position_ += bytes;
        done = bytes;
        return ERROR_SUCCESS;
    }

    // SEEK_SET uses base 0. A position past the end is allowed. A negative result is refused and
    // leaves the position unchanged.
    DWORD Seek(std::int64_t offset, int origin, std::uint64_t& position) override {
        std::lock_guard lock(*mutex_);
        std::int64_t base = 0;
        if (origin == SEEK_CUR) {
            base = static_cast<std::int64_t>(position_);
        } else if (origin == SEEK_END) {
            base = static_cast<std::int64_t>(content_->size());
        } else if (origin != SEEK_SET) {
            return ERROR_INVALID_PARAMETER;
        }
        if (base + offset < 0) {
            return ERROR_NEGATIVE_SEEK;
        }
        position_ = static_cast<std::size_t>(base + offset);
        position = position_;
        return ERROR_SUCCESS;
    }

    DWORD Size(std::uint64_t& size) override {
        std::lock_guard lock(*mutex_);
        size = content_->size();
        return ERROR_SUCCESS;
    }

    // Nothing to flush: written bytes are already in the shared content.
    DWORD Flush() override { return ERROR_SUCCESS; }

private:
    std::shared_ptr<std::mutex> mutex_;
    std::shared_ptr<MemoryFileStore::Content> content_;
    std::size_t position_ = 0;
};

}  // namespace

// For example, components {"a", "b"} give the key "a\b", and no components give "", the root.
DWORD MemoryFileStore::KeyOf(std::u16string_view devicePath, std::u16string& key) const {
    std::vector<std::u16string> components;
    if (const DWORD error = SplitDevicePath(devicePath, components); error != ERROR_SUCCESS) {
        return error;
    }
    key.clear();
    for (const auto& component : components) {
        if (!key.empty()) {
            key += kSeparator;
        }
        key += component;
    }
    return ERROR_SUCCESS;
}

// Used by Open, Delete and Replace. The root and any folder key are refused as files, and any
// other key needs its parent to be a folder.
DWORD MemoryFileStore::CheckFolderOf(const std::u16string& key) const {
    if (key.empty() || folders_.count(key) != 0) {
        return ERROR_ACCESS_DENIED;  // a folder is not a file
    }
    return folders_.count(ParentOf(key)) != 0 ? ERROR_SUCCESS : ERROR_PATH_NOT_FOUND;
}

FileOpenResult MemoryFileStore::Open(std::u16string_view devicePath,
                                     const FileOpenRequest& request) {
    FileOpenResult result;
    std::u16string key;
    if (result.error = KeyOf(devicePath, key); result.error != ERROR_SUCCESS) {
        return result;
    }
    // The disposition must lie between CREATE_NEW and TRUNCATE_EXISTING, and truncating needs
    // write access. This is checked before the lock because it uses no store state.
    if (request.disposition < CREATE_NEW || request.disposition > TRUNCATE_EXISTING ||
        (request.disposition == TRUNCATE_EXISTING && !request.write)) {
        result.error = ERROR_INVALID_PARAMETER;
        return result;
    }
    std::lock_guard lock(*mutex_);
    if (result.error = CheckFolderOf(key); result.error != ERROR_SUCCESS) {
        return result;
    }
    auto it = files_.find(key);
    result.existed = it != files_.end();
    const bool create = request.disposition == CREATE_NEW || request.disposition == CREATE_ALWAYS ||
                        request.disposition == OPEN_ALWAYS;
    const bool truncate =
        request.disposition == CREATE_ALWAYS || request.disposition == TRUNCATE_EXISTING;
    // OPEN_EXISTING and TRUNCATE_EXISTING never create, so a missing file fails for them here.
    if (request.disposition == CREATE_NEW && result.existed) {
        result.error = ERROR_FILE_EXISTS;
        return result;
    }
    if (!result.existed && !create) {
        result.error = ERROR_FILE_NOT_FOUND;
        return result;
    }
    if (!result.existed) {
        it = files_.emplace(key, std::make_shared<Content>()).first;
    } else if (truncate) {
        // Clears the shared content in place, so other opens of this file see it emptied, though
        // their positions stay where they were.
        it->second->clear();
    }
    result.file = std::make_unique<MemoryFile>(mutex_, it->second);
    return result;
}

DWORD MemoryFileStore::Delete(std::u16string_view devicePath) {
    std::u16string key;
    if (const DWORD error = KeyOf(devicePath, key); error != ERROR_SUCCESS) {
        return error;
    }
    std::lock_guard lock(*mutex_);
    if (const DWORD error = CheckFolderOf(key); error != ERROR_SUCCESS) {
        return error;
    }
    // Erasing drops only the store's reference: open MemoryFile objects keep the content alive.
    return files_.erase(key) != 0 ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

DWORD MemoryFileStore::Find(std::u16string_view devicePath, FileEntry& entry) {
    std::u16string key;
    if (const DWORD error = KeyOf(devicePath, key); error != ERROR_SUCCESS) {
        return error;
    }
    std::lock_guard lock(*mutex_);
    // The entry is reset first, so a folder, including the root with its empty name, is reported
    // with no size.
    entry = FileEntry{};
    entry.name = NameOf(key);
    if (folders_.count(key) != 0) {
        entry.attributes = FILE_ATTRIBUTE_DIRECTORY;
        return ERROR_SUCCESS;
    }
    const auto it = files_.find(key);
    if (it == files_.end()) {
        // Like the host store: "not found" for the file when its folder exists, otherwise for the
        // path.
        return folders_.count(ParentOf(key)) != 0 ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    }
    entry.attributes = FILE_ATTRIBUTE_NORMAL;
    entry.size = it->second->size();
    return ERROR_SUCCESS;
}

// The wait is ignored because there is no medium. A missing file is created, since files_[key]
// inserts one.
DWORD MemoryFileStore::Replace(std::u16string_view devicePath, std::span<const std::byte> content,
                               ReplaceWait /*wait*/) {
    std::u16string key;
    if (const DWORD error = KeyOf(devicePath, key); error != ERROR_SUCCESS) {
        return error;
    }
    std::lock_guard lock(*mutex_);
    if (const DWORD error = CheckFolderOf(key); error != ERROR_SUCCESS) {
        return error;
    }
    // A new content object, as a rename gives a new file: readers that have
    // the old one open keep seeing it whole.
    files_[key] = std::make_shared<Content>(content.begin(), content.end());
    return ERROR_SUCCESS;
}

// Paths that do not split are ignored silently. The key and each folder above it are inserted, and
// the loop stops at "", which the store always holds.
void MemoryFileStore::AddFolder(std::u16string_view devicePath) {
    std::u16string key;
    if (KeyOf(devicePath, key) != ERROR_SUCCESS) {
        return;
    }
    std::lock_guard lock(*mutex_);
    for (std::u16string folder = key; !folder.empty(); folder = ParentOf(folder)) {
        folders_.insert(folder);
    }
}

// Paths that do not split, and the root itself, are ignored. The parent folders are created, but
// the key itself is not added as a folder.
void MemoryFileStore::Put(std::u16string_view devicePath, std::vector<std::byte> content) {
    std::u16string key;
    if (KeyOf(devicePath, key) != ERROR_SUCCESS || key.empty()) {
        return;
    }
    std::lock_guard lock(*mutex_);
    for (std::u16string folder = ParentOf(key); !folder.empty(); folder = ParentOf(folder)) {
        folders_.insert(folder);
    }
    files_[key] = std::make_shared<Content>(std::move(content));
}

// Returns a copy of the current content. A folder, or a path that does not split, gives nothing.
std::optional<std::vector<std::byte>> MemoryFileStore::Get(std::u16string_view devicePath) {
    std::u16string key;
    if (KeyOf(devicePath, key) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    std::lock_guard lock(*mutex_);
    const auto it = files_.find(key);
    if (it == files_.end()) {
        return std::nullopt;
    }
    return *it->second;
}

}  // namespace platform
