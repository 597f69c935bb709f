/*
 * Implements the Windows file store. Each operation first turns a device path into a literal
 * system path below the unit root with WindowsPathOf, then calls the wrappers of native_files.h.
 * Open hands out a WindowsFile, which owns the system handle until it is destroyed or
 * ReleaseDescriptor passes the handle to a C run-time descriptor. Replace writes the whole content
 * to a temporary beside the target, flushes it, and renames it over the target, retrying while an
 * open handle blocks the rename. Find converts file times to Unix nanoseconds.
 */
#include "platform/storage/win32/windows_file_store.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/process_identity.h"
#include "platform/kernel/text.h"
#include "platform/kernel/unit.h"
#include "platform/storage/device_path.h"
#include "platform/storage/files.h"
#include "platform/storage/win32/native_files.h"

namespace platform {

namespace {

constexpr char16_t kSeparator = u'\\';
constexpr std::u16string_view kLiteralPrefix = u"\\\\?\\";
constexpr std::u16string_view kTemporaryMark = u".~";
constexpr std::u16string_view kTemporarySuffix = u".tmp";
// Seconds between 1601 and 1970 in the file time's 100-nanosecond units.
constexpr std::int64_t kFileTimeUnixEpoch = 116444736000000000LL;
constexpr std::int64_t kNanosecondsPerFileTimeUnit = 100;
constexpr DWORD kSharingViolation = 32;
constexpr int kReplaceAttempts = 10;
constexpr auto kReplaceRetryPause = std::chrono::milliseconds(20);

// Paths from WindowsPathOf always hold a separator; "\\?\U:\A\x.dat" gives "\\?\U:\A".
std::u16string FolderOf(const std::u16string& path) {
    return path.substr(0, path.rfind(kSeparator));
}

// "\\?\U:\A\x.dat" gives "x.dat"; a path with no separator gives npos + 1, which is 0, so the
// whole path comes back.
std::u16string NameOf(const std::u16string& path) {
    return path.substr(path.rfind(kSeparator) + 1);
}

std::u16string Decimal(unsigned long long value) {
    // 24 characters hold the 20 digits of the largest unsigned long long plus the terminator.
    char text[24];
    std::snprintf(text, sizeof text, "%llu", value);
    return FromUtf8(text);
}

// Temporaries of processes that no longer run were left by a writer that
// died.
void RemoveStaleTemporaries(const std::u16string& folder, const std::u16string& name) {
    // For "x.dat" the prefix is "x.dat.~" and the search pattern is "x.dat.~*.tmp".
    const std::u16string prefix = name + std::u16string(kTemporaryMark);
    for (const std::u16string& entry : native::MatchingNames(folder + kSeparator + prefix + u"*" +
                                                             std::u16string(kTemporarySuffix))) {
        // The system's pattern match is checked again here: an entry must start with the prefix
        // and hold at least one character between prefix and suffix.
        if (entry.size() <= prefix.size() + kTemporarySuffix.size() ||
            entry.rfind(prefix, 0) != 0) {
            continue;
        }
        // strtol stops at the '-' after the pid, so "x.dat.~4242-7.tmp" yields 4242; a part that
        // is not a number gives 0, and the entry is left alone.
        const long pid = std::strtol(ToUtf8(entry.substr(prefix.size())).c_str(), nullptr, 10);
        // Temporaries of processes that still run, this one included, are kept, because their
        // writer may still be working.
        if (pid > 0 && !ProcessRuns(ProcessIdentity{static_cast<std::int32_t>(pid), 0, 0})) {
            native::RemoveFile(folder + kSeparator + entry);
        }
    }
}

// True when the file holds exactly `content`.
bool Holds(const std::u16string& path, std::span<const std::byte> content) {
    bool existed = false;
    std::uint32_t error = ERROR_SUCCESS;
    // Any failure to open, including a missing file, counts as not holding the content.
    const std::uintptr_t file = native::OpenFile(path, true, false, OPEN_EXISTING, existed, error);
    if (file == 0) {
        return false;
    }
    // One byte more than the content shows a longer file.
    std::vector<std::byte> held(content.size() + 1);
    std::size_t got = 0;
    native::ReadFile(file, held.data(), held.size(), got);
    native::CloseFile(file);
    // With 4 bytes of content, 5 are asked for: got 5 means a longer file, got 3 a shorter one,
    // and got 4 with equal bytes a match. Empty content matches only an empty file.
    return got == content.size() && std::equal(content.begin(), content.end(), held.begin());
}

}  // namespace

// The root is trimmed of trailing separators and given the "\\?\" prefix, then the components are
// joined: root "U:\" with {"a", "b.txt"} gives "\\?\U:\a\b.txt".
DWORD WindowsPathOf(std::u16string_view devicePath, bool rootAllowed, std::u16string& path) {
    std::vector<std::u16string> components;
    if (const DWORD error = SplitDevicePath(devicePath, components); error != ERROR_SUCCESS) {
        return error;
    }
    if (components.empty() && !rootAllowed) {
        return ERROR_ACCESS_DENIED;
    }
    path = UnitRoot().u16string();
    while (!path.empty() && path.back() == kSeparator) {
        path.pop_back();
    }
    // A root that already starts with two backslashes is used as it stands.
    if (path.rfind(kLiteralPrefix, 0) != 0 && path.rfind(u"\\\\", 0) != 0) {
        path.insert(0, kLiteralPrefix);
    }
    for (const std::u16string& component : components) {
        path += kSeparator;
        path += component;
    }
    // The root alone keeps a trailing separator, "\\?\U:\"; Find relies on it to report an empty
    // name.
    if (components.empty()) {
        path += kSeparator;
    }
    return ERROR_SUCCESS;
}

WindowsFile::~WindowsFile() {
    // handle_ is 0 after a successful ReleaseDescriptor, so a handle the descriptor now owns is
    // not closed here.
    if (handle_ != 0) {
        native::CloseFile(handle_);
    }
}

DWORD WindowsFile::Read(void* buffer, std::size_t bytes, std::size_t& done) {
    return native::ReadFile(handle_, buffer, bytes, done);
}

DWORD WindowsFile::Write(const void* buffer, std::size_t bytes, std::size_t& done) {
    return native::WriteFile(handle_, buffer, bytes, done);
}

DWORD WindowsFile::Seek(std::int64_t offset, int origin, std::uint64_t& position) {
    // SEEK_SET, SEEK_CUR and SEEK_END are the system's 0, 1 and 2; before the
    // start the system answers ERROR_NEGATIVE_SEEK itself.
    return native::SeekFile(handle_, offset, origin, position);
}

DWORD WindowsFile::Size(std::uint64_t& size) {
    return native::FileSize(handle_, size);
}

DWORD WindowsFile::Flush() {
    return native::FlushFile(handle_);
}

int WindowsFile::ReleaseDescriptor(bool append) {
    const int descriptor = native::DescriptorOf(handle_, readOnly_, append);
    // On failure handle_ is kept and the destructor still closes it; on success the other methods
    // of this object are left with handle 0.
    if (descriptor >= 0) {
        handle_ = 0;
    }
    return descriptor;
}

FileOpenResult WindowsFileStore::Open(std::u16string_view devicePath,
                                      const FileOpenRequest& request) {
    FileOpenResult result;
    std::u16string path;
    if (result.error = WindowsPathOf(devicePath, false, path); result.error != ERROR_SUCCESS) {
        return result;
    }
    // Only the system's dispositions CREATE_NEW through TRUNCATE_EXISTING are taken, and
    // truncating also needs write access.
    if (request.disposition < CREATE_NEW || request.disposition > TRUNCATE_EXISTING ||
        (request.disposition == TRUNCATE_EXISTING && !request.write)) {
        result.error = ERROR_INVALID_PARAMETER;
        return result;
    }
    std::uint32_t error = ERROR_SUCCESS;
    // Neither read nor write asked: opened for reading, as the host store does.
    const bool read = request.read || !request.write;
    const std::uintptr_t file =
        native::OpenFile(path, read, request.write, request.disposition, result.existed, error);
    if (file == 0) {
        result.error = error;
        return result;
    }
    // readOnly is set when writing was not asked, and later makes ReleaseDescriptor add _O_RDONLY.
    result.file = std::make_unique<WindowsFile>(file, !request.write);
    return result;
}

DWORD WindowsFileStore::Delete(std::u16string_view devicePath) {
    std::u16string path;
    if (const DWORD error = WindowsPathOf(devicePath, false, path); error != ERROR_SUCCESS) {
        return error;
    }
    return native::RemoveFile(path);
}

DWORD WindowsFileStore::Find(std::u16string_view devicePath, FileEntry& entry) {
    std::u16string path;
    if (const DWORD error = WindowsPathOf(devicePath, true, path); error != ERROR_SUCCESS) {
        return error;
    }
    native::FileFacts facts;
    if (const DWORD error = native::Facts(path, facts); error != ERROR_SUCCESS) {
        return error;
    }
    entry.attributes = facts.folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    entry.size = facts.size;
    // A file time equal to kFileTimeUnixEpoch gives 0, and one unit later gives 100 ns; times
    // before 1970 come out negative.
    entry.lastWriteUnixNs =
        (facts.lastWriteFileTime - kFileTimeUnixEpoch) * kNanosecondsPerFileTimeUnit;
    // Only the root's path ends with a separator, so the root gets an empty name.
    entry.name = path.back() == kSeparator ? std::u16string() : NameOf(path);
    return ERROR_SUCCESS;
}

DWORD WindowsFileStore::Replace(std::u16string_view devicePath, std::span<const std::byte> content,
                                ReplaceWait wait) {
    std::u16string path;
    if (const DWORD error = WindowsPathOf(devicePath, false, path); error != ERROR_SUCCESS) {
        return error;
    }
    const std::u16string folder = FolderOf(path);
    // Cleanup runs before the early return below, so even a Replace that writes nothing clears
    // temporaries left by dead writers.
    RemoveStaleTemporaries(folder, NameOf(path));
    // If the file already holds the new content, nothing is written or renamed.
    if (wait == ReplaceWait::kOldOrNew && Holds(path, content)) {
        return ERROR_SUCCESS;
    }

    // The counter is shared by all threads, and with the pid it keeps temporary names distinct
    // within and across processes; CREATE_NEW still fails rather than overwrite a name that
    // exists.
    static std::atomic<unsigned> sequence{0};
    const std::u16string temporary =
        path + std::u16string(kTemporaryMark) + Decimal(CurrentProcessIdentity().pid) + u"-" +
        Decimal(sequence.fetch_add(1)) + std::u16string(kTemporarySuffix);
    bool existed = false;
    std::uint32_t error = ERROR_SUCCESS;
    const std::uintptr_t file =
        native::OpenFile(temporary, false, true, CREATE_NEW, existed, error);
    if (file == 0) {
        return error;
    }
    std::size_t done = 0;
    // The content must be written and flushed before the rename. A write or flush error skips the
    // loop below and leads to the temporary's removal.
    error = native::WriteFile(file, content.data(), content.size(), done);
    if (error == ERROR_SUCCESS) {
        error = native::FlushFile(file);
    }
    native::CloseFile(file);
    // The system refuses to replace a file that is open (Linux allows it):
    // a reader holds it for the moment of a read, so the move is tried
    // again for a while before the replacement fails, the old content whole.
    for (int attempt = 0; error == ERROR_SUCCESS; ++attempt) {
        error = native::MoveReplacing(temporary, path, wait == ReplaceWait::kNewKept);
        if ((error != ERROR_ACCESS_DENIED && error != kSharingViolation) ||
            attempt + 1 == kReplaceAttempts) {
            break;
        }
        error = ERROR_SUCCESS;
        std::this_thread::sleep_for(kReplaceRetryPause);
    }
    if (error != ERROR_SUCCESS) {
        // The target keeps its old content, and the temporary is removed so it cannot pile up.
        native::RemoveFile(temporary);
    }
    return error;
}

}  // namespace platform
