/*
 * Loads a file either into an uninitialised buffer of its exact size or as a mapping, and exposes
 * both through one span.
 */
#include "platform/kernel/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool FileBytes::Load(const std::filesystem::path& path) {
    // The descriptor is needed only here: a mapping keeps its file.
    struct Descriptor {
        int fd;
        ~Descriptor() {
            if (fd >= 0) {
                close(fd);
            }
        }
    } file{open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    struct stat status {};
    // Directories, devices and pipes are refused here.
    if (file.fd < 0 || fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    const auto size = static_cast<std::size_t>(status.st_size);
    if (size <= kReadBelow) {
        read_ = std::make_unique_for_overwrite<std::uint8_t[]>(size);
        const ssize_t read = pread(file.fd, read_.get(), size, 0);
        // A short or failed read leaves the span empty, so Load returns false; an empty file does
        // the same.
        data_ = {read_.get(), read == static_cast<ssize_t>(size) ? size : 0};
    } else if ((mapped_ = MappedFile::Map(file.fd, size))) {
        data_ = {mapped_->data(), mapped_->size()};
    }
    return !data_.empty();
}

}  // namespace platform
