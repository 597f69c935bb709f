#include "platform/graphics/resources.h"

#include <cstdlib>
#include <string>
#include <utility>

#include "platform/graphics/bmp_file.h"
#include "platform/graphics/gdi.h"
#include "platform/graphics/gdi_objects.h"
#include "platform/kernel/last_error.h"
#include "platform/kernel/program_file.h"

namespace platform {

std::filesystem::path ResourceFolder() {
    if (const char* override = std::getenv(kResourceFolderVariable);
        override != nullptr && *override != '\0') {
        return override;
    }
    // The program does not move: asked once, not for each of the skin's
    // bitmaps at start.
    static const std::filesystem::path besideProgram = [] {
        const std::filesystem::path program = ProgramFile();
        return program.empty() ? std::filesystem::path("resources")
                               : program.parent_path() / "resources";
    }();
    return besideProgram;
}

std::filesystem::path BitmapResourcePath(int id) {
    return ResourceFolder() / (std::to_string(id) + ".bmp");
}

std::filesystem::path IconResourcePath(int id) {
    return ResourceFolder() / (std::to_string(id) + ".ico");
}

}  // namespace platform

HBITMAP LoadBitmapW(HINSTANCE, LPCWSTR name) {
    // Only numeric ids: the skin names no bitmap by string.
    if (name == nullptr || !IS_INTRESOURCE(name)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const int id = static_cast<int>(reinterpret_cast<std::uintptr_t>(name));
    platform::LazyBmp565 image;
    if (!platform::ReadBmp565Lazily(platform::BitmapResourcePath(id), image)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    // Whatever the stored depth, the bitmap is held in the display format,
    // made when first drawn or drawn from.
    auto bitmap = std::make_shared<platform::gdi::BitmapObject>(
        image.width, image.height, 16,
        std::make_shared<platform::gdi::SharedPixels>(std::move(image.make)));
    return static_cast<HBITMAP>(platform::gdi::Register(bitmap));
}
