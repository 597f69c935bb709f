// A whole file mapped private and copy-on-write: its pages come from the
// page cache as they are first touched, a dozen at a time, instead of being
// copied into fresh memory that must first be zeroed. Writes through the
// mapping stay in this process. The mapping stays valid after the file is
// replaced by a rename; a file cut short in place while mapped would fault,
// so writers of mapped files replace them (WriteBmp does).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

class MappedFile {
public:
    // The first `size` bytes of the open file `fd` (which may be closed
    // afterwards); null when they cannot be mapped or `size` is 0.
    static std::shared_ptr<MappedFile> Map(int fd, std::size_t size);

    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    MappedFile(std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t* data_;
    std::size_t size_;
};

}  // namespace platform
