/*
 * Serves the file store from host files below the device root. Each operation maps the device path
 * through device_path.h, opens files and folders with OpenWithoutLinks so no symbolic link on the
 * way is followed, and turns host errno values into platform codes with HostErrorToPlatform. Open
 * wraps the descriptor in a HostFile, whose reads and writes loop over short transfers and EINTR.
 * Replace writes a uniquely named temporary beside the target, syncs it, renames it over the
 * target and, for kNewKept, syncs the folder, reporting each medium step through Note to record_
 * when one is set.
 */
#include "platform/storage/host_file_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/kernel/text.h"
#include "platform/storage/device_path.h"
#include "platform/storage/files.h"

namespace platform {

namespace {

constexpr mode_t kNewFileMode = 0666;
constexpr std::int64_t kNanosecondsPerSecond = 1000000000;
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// A host descriptor closed when it goes out of scope.
class UniqueFd {
public:
    // A negative descriptor is held without effect, so a failed open can be wrapped directly and
    // tested through get().
    explicit UniqueFd(int descriptor) : descriptor_(descriptor) {}
    ~UniqueFd() {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    int get() const { return descriptor_; }

private:
    int descriptor_;
};

// The host path of a device path that must name a file or a place for one:
// the root folder itself never does.
DWORD MapFilePath(std::u16string_view devicePath, std::filesystem::path& hostPath) {
    std::vector<std::u16string> components;
    if (const DWORD error = SplitDevicePath(devicePath, components); error != ERROR_SUCCESS) {
        return error;
    }
    if (components.empty()) {
        return ERROR_ACCESS_DENIED;
    }
    return MapDevicePath(devicePath, hostPath);
}

class HostFile final : public StoredFile {
public:
    explicit HostFile(int descriptor) : descriptor_(descriptor) {}
    ~HostFile() override {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
    }
    HostFile(const HostFile&) = delete;
    HostFile& operator=(const HostFile&) = delete;

    // Loops until `bytes` are read or read returns 0 at the end, so a short count means the end,
    // as StoredFile promises. EINTR is retried; on an error `done` still holds what was read
    // before it.
    DWORD Read(void* buffer, std::size_t bytes, std::size_t& done) override {
        done = 0;
        auto* out = static_cast<char*>(buffer);
        while (done < bytes) {
            const ssize_t n = ::read(descriptor_, out + done, bytes - done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                return HostErrorToPlatform(errno, nullptr);
            }
            if (n == 0) {
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        return ERROR_SUCCESS;
    }

    // Loops until every byte is written, retrying EINTR; on an error `done` counts the bytes
    // already written, which WriteFile reports.
    DWORD Write(const void* buffer, std::size_t bytes, std::size_t& done) override {
        done = 0;
        const auto* in = static_cast<const char*>(buffer);
        while (done < bytes) {
            const ssize_t n = ::write(descriptor_, in + done, bytes - done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                return HostErrorToPlatform(errno, nullptr);
            }
            done += static_cast<std::size_t>(n);
        }
        return ERROR_SUCCESS;
    }

    DWORD Seek(std::int64_t offset, int origin, std::uint64_t& position) override {
        const off_t result = ::lseek(descriptor_, offset, origin);
        if (result < 0) {
            // lseek reports a position before the start as EINVAL; every EINVAL is mapped to
            // ERROR_NEGATIVE_SEEK, including one for a bad origin.
            return errno == EINVAL ? ERROR_NEGATIVE_SEEK : HostErrorToPlatform(errno, nullptr);
        }
        position = static_cast<std::uint64_t>(result);
        return ERROR_SUCCESS;
    }

    DWORD Size(std::uint64_t& size) override {
        struct stat info {};
        if (::fstat(descriptor_, &info) != 0) {
            return HostErrorToPlatform(errno, nullptr);
        }
        size = static_cast<std::uint64_t>(info.st_size);
        return ERROR_SUCCESS;
    }

    DWORD Flush() override {
        return ::fsync(descriptor_) == 0 ? ERROR_SUCCESS : HostErrorToPlatform(errno, nullptr);
    }

    // Clearing the field keeps the destructor from closing the descriptor the caller now owns.
    int ReleaseDescriptor() override {
        const int descriptor = descriptor_;
        descriptor_ = -1;
        return descriptor;
    }

private:
    int descriptor_;
};

// Follows links, unlike the opens in this file; it only chooses between the two not-found codes.
bool FolderExists(const std::filesystem::path& folder) {
    struct stat info {};
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

DWORD WriteAll(int descriptor, std::span<const std::byte> content) {
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(descriptor, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return HostErrorToPlatform(errno, nullptr);
        }
        done += static_cast<std::size_t>(n);
    }
    return ERROR_SUCCESS;
}

// Temporaries of `name` are "<name>.~<pid>-<n>.tmp"; those of processes that
// no longer run were left by a writer that died and are removed.
void RemoveStaleTemporaries(int folder, const std::string& name) {
    const std::string prefix = name + ".~";
    const std::string suffix = ".tmp";
    // fdopendir takes over its descriptor and closedir closes it, so the listing uses a duplicate
    // and the caller's folder descriptor stays open.
    const int listing = ::dup(folder);
    DIR* dir = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (dir == nullptr) {
        if (listing >= 0) {
            ::close(listing);
        }
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string entryName = entry->d_name;
        if (entryName.size() <= prefix.size() + suffix.size() || entryName.rfind(prefix, 0) != 0 ||
            entryName.compare(entryName.size() - suffix.size(), suffix.size(), suffix) != 0) {
            continue;
        }
        // strtol reads the digits after the prefix and stops at '-': "a.dat.~4242-0.tmp" gives
        // 4242. A name without digits gives 0 and is kept.
        const long pid = std::strtol(entryName.c_str() + prefix.size(), nullptr, 10);
        // Only ESRCH removes the file; EPERM means the process exists under another user, and this
        // process's own temporaries always pass kill, so they stay.
        if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
            ::unlinkat(folder, entry->d_name, 0);
        }
    }
    ::closedir(dir);
}

// True when the file holds exactly `content`.
bool Holds(int folder, const std::string& name, std::span<const std::byte> content) {
    // O_NOFOLLOW refuses a link in the target's place, so the comparison is never made against a
    // file elsewhere.
    const UniqueFd file(::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (file.get() < 0) {
        return false;
    }
    // One byte more than the content shows a longer file.
    std::vector<std::byte> held(content.size() + 1);
    std::size_t got = 0;
    while (got < held.size()) {
        const ssize_t n = ::read(file.get(), held.data() + got, held.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    // Any other length or differing bytes give false: with 4 content bytes a 5-byte file reads 5
    // and fails the length test.
    return got == content.size() && std::equal(content.begin(), content.end(), held.begin());
}

}  // namespace

DWORD HostErrorToPlatform(int errnoValue, const char* hostPath) {
    switch (errnoValue) {
        case ENOENT:
            // ENOENT becomes ERROR_PATH_NOT_FOUND when the parent folder is missing and
            // ERROR_FILE_NOT_FOUND otherwise; without a host path it is always the latter.
            if (hostPath != nullptr &&
                !FolderExists(std::filesystem::path(hostPath).parent_path())) {
                return ERROR_PATH_NOT_FOUND;
            }
            return ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        // ELOOP is what O_NOFOLLOW and RESOLVE_NO_SYMLINKS give on a link, so a refused link reads
        // as access denied.
        case ELOOP:
        case ETXTBSY:
            return ERROR_ACCESS_DENIED;
        case EEXIST:
            return ERROR_FILE_EXISTS;
        case ENOSPC:
        case EDQUOT:
            return ERROR_DISK_FULL;
        case ENAMETOOLONG:
            return ERROR_FILENAME_EXCED_RANGE;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        case EINVAL:
            return ERROR_INVALID_PARAMETER;
        default:
            return ERROR_GEN_FAILURE;
    }
}

int OpenWithoutLinks(const std::filesystem::path& path, int flags, mode_t mode) {
    // Set once openat2 is known absent (ENOSYS), so later calls go straight to the fallback; EPERM
    // falls back for that call only.
    static std::atomic<bool> unsupported{false};
    if (!unsupported.load()) {
        open_how how{};
        how.flags = static_cast<std::uint64_t>(flags);
        // openat2 rejects a nonzero mode without O_CREAT, so the mode is passed only when
        // creating.
        how.mode = (flags & O_CREAT) != 0 ? mode : 0;
        // Any link in any component fails the call with ELOOP. The mapped path normally has none,
        // since MapDevicePath replaced links by their canonical targets.
        how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        const long descriptor = ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
        if (descriptor >= 0) {
            return static_cast<int>(descriptor);
        }
        // Kernels before 5.6, and sandboxes that filter the call, lack it.
        if (errno != ENOSYS && errno != EPERM) {
            return -1;
        }
        if (errno == ENOSYS) {
            unsupported.store(true);
        }
    }
    // Without it only the last component is kept from being a link.
    return ::open(path.c_str(), flags | O_NOFOLLOW, mode);
}

FileOpenResult HostFileStore::Open(std::u16string_view devicePath, const FileOpenRequest& request) {
    FileOpenResult result;
    std::filesystem::path hostPath;
    if (result.error = MapFilePath(devicePath, hostPath); result.error != ERROR_SUCCESS) {
        return result;
    }
    int flags = O_CLOEXEC | O_NOFOLLOW;
    if (request.read && request.write) {
        flags |= O_RDWR;
    } else if (request.write) {
        flags |= O_WRONLY;
    } else {
        flags |= O_RDONLY;
    }
    switch (request.disposition) {
        case CREATE_NEW:
            flags |= O_CREAT | O_EXCL;
            break;
        case CREATE_ALWAYS:
            flags |= O_CREAT | O_TRUNC;
            break;
        case OPEN_EXISTING:
            break;
        case OPEN_ALWAYS:
            flags |= O_CREAT;
            break;
        case TRUNCATE_EXISTING:
            if (!request.write) {
                result.error = ERROR_INVALID_PARAMETER;
                return result;
            }
            flags |= O_TRUNC;
            break;
        default:
            result.error = ERROR_INVALID_PARAMETER;
            return result;
    }
    // Only reported, so a race with another creator at worst misreports it.
    struct stat before {};
    // lstat does not follow a final link, so a link there counts as existing and is then refused
    // by the open's O_NOFOLLOW.
    result.existed = ::lstat(hostPath.c_str(), &before) == 0;
    if (result.existed && S_ISDIR(before.st_mode)) {
        result.error = ERROR_ACCESS_DENIED;
        return result;
    }
    const int descriptor = OpenWithoutLinks(hostPath, flags, kNewFileMode);
    if (descriptor < 0) {
        result.error = HostErrorToPlatform(errno, hostPath.c_str());
        return result;
    }
    struct stat info {};
    // A folder that appeared after the lstat check could still open read-only, so anything that is
    // not a regular file is closed and refused here.
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(descriptor);
        result.error = ERROR_ACCESS_DENIED;
        return result;
    }
    result.file = std::make_unique<HostFile>(descriptor);
    return result;
}

DWORD HostFileStore::Delete(std::u16string_view devicePath) {
    std::filesystem::path hostPath;
    if (const DWORD error = MapFilePath(devicePath, hostPath); error != ERROR_SUCCESS) {
        return error;
    }
    // The name is removed relative to the folder opened without links, so a link planted in the
    // path cannot move the delete elsewhere.
    const UniqueFd folder(OpenWithoutLinks(hostPath.parent_path(), kFolderFlags, 0));
    if (folder.get() < 0) {
        return HostErrorToPlatform(errno, hostPath.c_str());
    }
    // Flags 0 make unlinkat refuse a folder (EISDIR, mapped to ERROR_ACCESS_DENIED).
    if (::unlinkat(folder.get(), hostPath.filename().c_str(), 0) != 0) {
        return HostErrorToPlatform(errno, hostPath.c_str());
    }
    return ERROR_SUCCESS;
}

DWORD HostFileStore::Find(std::u16string_view devicePath, FileEntry& entry) {
    std::filesystem::path hostPath;
    // MapDevicePath rather than MapFilePath, so the root itself can be found and is reported as a
    // folder.
    if (const DWORD error = MapDevicePath(devicePath, hostPath); error != ERROR_SUCCESS) {
        return error;
    }
    struct stat info {};
    if (::lstat(hostPath.c_str(), &info) != 0) {
        return HostErrorToPlatform(errno, hostPath.c_str());
    }
    entry.attributes = S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    // Folders report size 0; the time joins seconds and nanoseconds, so 2 s and 5 ns give
    // 2000000005.
    entry.size = S_ISDIR(info.st_mode) ? 0 : static_cast<std::uint64_t>(info.st_size);
    entry.lastWriteUnixNs = static_cast<std::int64_t>(info.st_mtim.tv_sec) * kNanosecondsPerSecond +
                            info.st_mtim.tv_nsec;
    entry.name = FromUtf8(hostPath.filename().string());
    return ERROR_SUCCESS;
}

DWORD HostFileStore::Replace(std::u16string_view devicePath, std::span<const std::byte> content,
                             ReplaceWait wait) {
    std::filesystem::path hostPath;
    if (const DWORD error = MapFilePath(devicePath, hostPath); error != ERROR_SUCCESS) {
        return error;
    }
    // Everything happens relative to the folder as opened now, so a link
    // planted on the way later cannot redirect the writes.
    const UniqueFd folder(OpenWithoutLinks(hostPath.parent_path(), kFolderFlags, 0));
    if (folder.get() < 0) {
        return HostErrorToPlatform(errno, hostPath.c_str());
    }
    const std::string name = hostPath.filename().string();
    // Run before each replace so temporaries of writers that died do not pile up beside the file.
    RemoveStaleTemporaries(folder.get(), name);
    if (wait == ReplaceWait::kOldOrNew && Holds(folder.get(), name, content)) {
        return ERROR_SUCCESS;
    }

    // The process id and a counter shared by all calls keep temporary names apart across processes
    // and threads; O_EXCL below still refuses a name that exists.
    static std::atomic<unsigned> sequence{0};
    const std::string temporary = name + ".~" + std::to_string(::getpid()) + "-" +
                                  std::to_string(sequence.fetch_add(1)) + ".tmp";
    const int descriptor =
        ::openat(folder.get(), temporary.c_str(),
                 O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kNewFileMode);
    if (descriptor < 0) {
        return HostErrorToPlatform(errno, nullptr);
    }
    // Each medium step is noted before it is taken, for a caller that set record_.
    Note(MediumCall::kWrite, temporary);
    DWORD error = WriteAll(descriptor, content);
    if (error == ERROR_SUCCESS) {
        Note(MediumCall::kFlushFile, temporary);
        if (::fsync(descriptor) != 0) {
            error = HostErrorToPlatform(errno, nullptr);
        }
    }
    // close is checked too, since it can report a write error; an earlier error is kept.
    if (::close(descriptor) != 0 && error == ERROR_SUCCESS) {
        error = HostErrorToPlatform(errno, nullptr);
    }
    if (error == ERROR_SUCCESS) {
        Note(MediumCall::kRename, temporary, name);
        if (::renameat(folder.get(), temporary.c_str(), folder.get(), name.c_str()) != 0) {
            error = HostErrorToPlatform(errno, nullptr);
        }
    }
    if (error != ERROR_SUCCESS) {
        ::unlinkat(folder.get(), temporary.c_str(), 0);
        return error;
    }
    // The rename is atomic and comes after the new content is on the medium:
    // the file is whole either way, and only a folder on the medium keeps
    // the rename itself.
    if (wait == ReplaceWait::kOldOrNew) {
        return ERROR_SUCCESS;
    }
    Note(MediumCall::kFlushFolder, hostPath.parent_path().filename().string());
    return ::fsync(folder.get()) == 0 ? ERROR_SUCCESS : HostErrorToPlatform(errno, nullptr);
}

void HostFileStore::Note(MediumCall call, const std::string& name, const std::string& target) {
    if (record_ != nullptr) {
        record_->push_back({call, name, target});
    }
}

}  // namespace platform
