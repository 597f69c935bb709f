/*
 * Loads a file's bytes into FileBytes: a regular file of at most kReadBelow bytes is read into the
 * owned buffer read_, while a larger one is mapped copy-on-write through MappedFile. data_ then
 * spans whichever of the two holds the bytes. Load returns false for a file that cannot be opened,
 * is not regular, is empty or is read short.
 */
#include "platform/kernel/file_bytes.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

namespace platform {

bool FileBytes::Load(const std::filesystem::path& path) {
    // The descriptor is needed only here: a mapping keeps its file.
    struct Descriptor {
        int fd;
        // Runs on every return path, so the descriptor is closed whether Load succeeds or fails.
        ~Descriptor() {
            if (fd >= 0) {
                _close(fd);
            }
        }
    } file{_wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT)};
    struct _stat64 status {};
    // Masking with _S_IFREG rejects directories and devices before any read.
    if (file.fd < 0 || _fstat64(file.fd, &status) != 0 || (status.st_mode & _S_IFREG) == 0) {
        return false;
    }
    const auto size = static_cast<std::size_t>(status.st_size);
    if (size <= kReadBelow) {
        read_ = std::make_unique_for_overwrite<std::uint8_t[]>(size);
        std::size_t done = 0;
        while (done < size) {
            const int got = _read(file.fd, read_.get() + done, static_cast<unsigned>(size - done));
            if (got <= 0) {
                break;
            }
            done += static_cast<std::size_t>(got);
        }
        // A short read leaves data_ at size zero, so Load reports false rather than partial bytes.
        data_ = {read_.get(), done == size ? size : 0};
    } else if ((mapped_ = MappedFile::Map(file.fd, size))) {
        data_ = {mapped_->data(), mapped_->size()};
    }
    return !data_.empty();
}

}  // namespace platform
