#include "platform/kernel/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::shared_ptr<MappedFile> MappedFile::Open(const std::filesystem::path& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    struct stat status {};
    void* map = MAP_FAILED;
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
        map = mmap(nullptr, static_cast<std::size_t>(status.st_size), PROT_READ | PROT_WRITE,
                   MAP_PRIVATE, fd, 0);
    }
    // The mapping keeps the file; the descriptor is not needed any more.
    close(fd);
    if (map == MAP_FAILED) {
        return nullptr;
    }
    return std::shared_ptr<MappedFile>(
        new MappedFile(static_cast<std::uint8_t*>(map), static_cast<std::size_t>(status.st_size)));
}

MappedFile::~MappedFile() {
    munmap(data_, size_);
}

}  // namespace platform
