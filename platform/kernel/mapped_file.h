// A whole file mapped private and copy-on-write: its pages come from the
// page cache as they are first touched, a dozen at a time, instead of being
// copied into fresh memory that must first be zeroed. Writes through the
// mapping stay in this process. The mapping stays valid after the file is
// replaced by a rename; a file cut short in place while mapped would fault,
// so writers of mapped files replace them (WriteBmp does).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

namespace platform {

class MappedFile {
public:
    // Null when the file cannot be opened or mapped, or is empty.
    static std::shared_ptr<MappedFile> Open(const std::filesystem::path& path);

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
