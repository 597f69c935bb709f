// A 5-6-5 DIB section of the unit's pixel format, rows top down: every
// window surface, the video overlay and devctl's screen reads are one.
// Included only by the bridges that include <windows.h> themselves.
#pragma once

#include <windows.h>

namespace platform::native {

// `section` null for memory of its own; `bits` gets the pixels. Null on
// failure.
inline HBITMAP CreateDib565(int width, int height, void** bits, HANDLE section = nullptr) {
    struct {
        BITMAPINFOHEADER header;
        DWORD masks[3];
    } info{};
    info.header.biSize = sizeof info.header;
    info.header.biWidth = width;
    info.header.biHeight = -height;  // top-down rows
    info.header.biPlanes = 1;
    info.header.biBitCount = 16;
    info.header.biCompression = BI_BITFIELDS;
    info.masks[0] = 0xF800;
    info.masks[1] = 0x07E0;
    info.masks[2] = 0x001F;
    return CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, bits,
                            section, 0);
}

}  // namespace platform::native
