// Copy-on-write file views on Windows. Unlike Linux, the system refuses to
// replace a file while a view of it exists: a mapped file is replaced only
// once its views are gone.
#include "platform/kernel/mapped_file.h"

#include <io.h>
#include <windows.h>

namespace platform {

std::shared_ptr<MappedFile> MappedFile::Map(int fd, std::size_t size) {
    if (size == 0) {
        return nullptr;
    }
    const auto file = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (file == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_WRITECOPY, 0, 0, nullptr);
    if (mapping == nullptr) {
        return nullptr;
    }
    // The view keeps the mapping object alive by itself.
    void* view = MapViewOfFile(mapping, FILE_MAP_COPY, 0, 0, size);
    CloseHandle(mapping);
    if (view == nullptr) {
        return nullptr;
    }
    return std::shared_ptr<MappedFile>(new MappedFile(static_cast<std::uint8_t*>(view), size));
}

MappedFile::~MappedFile() {
    UnmapViewOfFile(data_);
}

}  // namespace platform
