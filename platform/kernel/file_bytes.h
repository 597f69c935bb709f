// A whole file's bytes, for reading. The skin's bitmaps are read at every
// start, where the unit's virtual machine makes every page of fresh memory
// and every mapping dear: a larger file is mapped (no fresh pages to read it
// into), a smaller one read into a buffer of its size, not cleared first (a
// mapping and its removal cost a dozen times the read).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "platform/kernel/mapped_file.h"

namespace platform {

class FileBytes {
public:
    // Files up to this size are read, larger ones mapped.
    static constexpr std::size_t kReadBelow = std::size_t{16} * 1024;

    // False, and no bytes, when the path is no regular file, cannot be read
    // or is empty.
    bool Load(const std::filesystem::path& path);
    std::span<const std::uint8_t> data() const { return data_; }
    // The mapping, or null for a file read into the buffer.
    const std::shared_ptr<MappedFile>& mapped() const { return mapped_; }

private:
    std::unique_ptr<std::uint8_t[]> read_;
    std::shared_ptr<MappedFile> mapped_;
    std::span<const std::uint8_t> data_;
};

}  // namespace platform
