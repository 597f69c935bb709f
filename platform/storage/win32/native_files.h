// The system's file calls, for the file store on Windows. Neutral types
// only: paths are Windows paths in UTF-16, handles numbers (0 for none),
// results the system's error codes (0 for success).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::native {

struct FileFacts {
    bool folder = false;
    std::uint64_t size = 0;
    std::int64_t lastWriteFileTime = 0;  // 100 ns units since 1601
};

// `disposition` is the system's (CREATE_NEW ... TRUNCATE_EXISTING). Other
// processes may read, write and delete the file while it is open, as on a
// host without sharing locks. `existed` as the system reports it for
// CREATE_ALWAYS and OPEN_ALWAYS.
std::uintptr_t OpenFile(const std::u16string& path, bool read, bool write,
                        std::uint32_t disposition, bool& existed, std::uint32_t& error);
std::uint32_t ReadFile(std::uintptr_t file, void* buffer, std::size_t bytes, std::size_t& done);
std::uint32_t WriteFile(std::uintptr_t file, const void* buffer, std::size_t bytes,
                        std::size_t& done);
// `origin` 0, 1 or 2: from the start, the position, the end.
std::uint32_t SeekFile(std::uintptr_t file, std::int64_t offset, int origin,
                       std::uint64_t& position);
std::uint32_t FileSize(std::uintptr_t file, std::uint64_t& size);
std::uint32_t FlushFile(std::uintptr_t file);
void CloseFile(std::uintptr_t file);
// A C run-time descriptor over the file, which then owns it; -1 on failure.
int DescriptorOf(std::uintptr_t file, bool readOnly, bool append);

std::uint32_t RemoveFile(const std::u16string& path);
std::uint32_t Facts(const std::u16string& path, FileFacts& facts);
// Renames `from` over `to`; with `writeThrough` only once the rename is on
// the medium.
std::uint32_t MoveReplacing(const std::u16string& from, const std::u16string& to,
                            bool writeThrough);
// The names of a folder's entries matching a pattern with '*'.
std::vector<std::u16string> MatchingNames(const std::u16string& pattern);

}  // namespace platform::native
