/*
 * Maps a file's first bytes private and copy-on-write into an object shared by its owners, whose
 * last release unmaps them.
 */
#include "platform/kernel/mapped_file.h"

#include <sys/mman.h>

namespace platform {

std::shared_ptr<MappedFile> MappedFile::Map(int fd, std::size_t size) {
    if (size == 0) {
        return nullptr;
    }
    void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
    if (map == MAP_FAILED) {
        return nullptr;
    }
    // The constructor is private, so make_shared cannot reach it and the object is built with new.
    return std::shared_ptr<MappedFile>(new MappedFile(static_cast<std::uint8_t*>(map), size));
}

MappedFile::~MappedFile() {
    munmap(data_, size_);
}

}  // namespace platform
