/*
 * Turns the bytes of an icon file into a list of images, and backs the icon handles built from
 * them. LoadIconW takes only an integer resource id, reads that resource's file whole and refuses
 * one larger than the cap. ParseIconFile then checks the header and copies each image's bytes into
 * the new icon object. Only a parsed icon is registered as a handle, and DestroyIcon drops that
 * handle again.
 */
#include "platform/graphics/icon_file.h"

#include <filesystem>
#include <memory>
#include <vector>

#include "platform/graphics/gdi.h"
#include "platform/graphics/gdi_objects.h"
#include "platform/graphics/resources.h"
#include "platform/kernel/file_bytes.h"
#include "platform/kernel/last_error.h"

namespace platform {

namespace {

// The header holds a reserved word that must be zero, the type (1 for icons) and the image count;
// each entry that follows is 16 bytes long.
constexpr std::size_t kDirectoryHeaderBytes = 6;
constexpr std::size_t kEntryBytes = 16;
constexpr std::uint16_t kIconType = 1;
// A stored width or height of 0 stands for this many pixels.
constexpr int kLargestSide = 256;
// Far beyond any icon; refuses a file that is not one before reading it all.
constexpr std::uintmax_t kMaxIconFileBytes = 4u << 20;

// Little-endian: the bytes 0x34 and 0x12 give 0x1234. Callers keep at + 1 inside the span.
std::uint16_t Word(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

std::uint32_t Dword(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(Word(b, at)) |
           (static_cast<std::uint32_t>(Word(b, at + 2)) << 16);
}

int Side(std::uint8_t stored) {
    return stored == 0 ? kLargestSide : stored;
}

}  // namespace

bool ParseIconFile(std::span<const std::uint8_t> bytes, std::vector<IconImage>& images) {
    images.clear();
    if (bytes.size() < kDirectoryHeaderBytes || Word(bytes, 0) != 0 ||
        Word(bytes, 2) != kIconType) {
        return false;
    }
    const std::size_t count = Word(bytes, 4);
    // The count is at most 65535, so the product cannot overflow. Once this check passes, every
    // entry lies inside the bytes.
    if (count == 0 || bytes.size() < kDirectoryHeaderBytes + count * kEntryBytes) {
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = kDirectoryHeaderBytes + i * kEntryBytes;
        const std::uint32_t size = Dword(bytes, entry + 8);
        const std::uint32_t offset = Dword(bytes, entry + 12);
        // Testing the offset first keeps the subtraction from wrapping. With 100 bytes, offset 90
        // and size 20, the check sees 20 > 10 and refuses the file. Clearing the list means a
        // failure never leaves images behind.
        if (size == 0 || offset > bytes.size() || size > bytes.size() - offset) {
            images.clear();
            return false;
        }
        IconImage image;
        image.width = Side(bytes[entry]);
        image.height = Side(bytes[entry + 1]);
        image.bitsPerPixel = Word(bytes, entry + 6);
        const auto stored = bytes.subspan(offset, size);
        image.data.assign(stored.begin(), stored.end());
        images.push_back(std::move(image));
    }
    return true;
}

}  // namespace platform

HICON LoadIconW(HINSTANCE, LPCWSTR name) {
    // Resource names given as strings are refused; only integer ids map to a file path.
    if (name == nullptr || !IS_INTRESOURCE(name)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const int id = static_cast<int>(reinterpret_cast<std::uintptr_t>(name));
    const auto path = platform::IconResourcePath(id);
    // Read whole: the player reads its icon at every start.
    platform::FileBytes file;
    // A missing file and one over the cap both fail as not found.
    if (!file.Load(path) || file.data().size() > platform::kMaxIconFileBytes) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    auto icon = std::make_shared<platform::gdi::IconObject>();
    // On failure the object is never registered, so it is freed when this function returns.
    if (!platform::ParseIconFile(file.data(), icon->images)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    return static_cast<HICON>(platform::gdi::Register(icon));
}

BOOL DestroyIcon(HICON icon) {
    // Only a handle to an icon object is removed; a handle to any other kind of object fails here.
    if (!platform::gdi::Find<platform::gdi::IconObject>(icon)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    platform::RemoveHandle(icon);
    return TRUE;
}
