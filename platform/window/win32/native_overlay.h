// The video overlay plane on Win32, in neutral types: a topmost window of
// its own that touches pass through, over the video rectangle, showing the
// plane's pixels only where the window below it holds the key colour. Its
// window lives on a thread of its own, so the calls never wait for the
// program's message loop.
#pragma once

#include <cstdint>

namespace platform::native {

class OverlayWindow {
public:
    OverlayWindow();
    ~OverlayWindow();
    OverlayWindow(const OverlayWindow&) = delete;
    OverlayWindow& operator=(const OverlayWindow&) = delete;

    bool ok() const { return window_ != 0; }
    // The plane: rows of `width` pixels (surface_size.h), RGB565.
    std::uint16_t* pixels() const { return pixels_; }
    // From any thread.
    void Place(int left, int top, int right, int bottom, bool visible, bool keyed,
               std::uint16_t key565);
    void Damage(int left, int top, int right, int bottom);

    // What the caller's threads and the window's thread share.
    struct Shared;

private:
    Shared* shared_ = nullptr;
    std::uintptr_t window_ = 0;
    std::uint16_t* pixels_ = nullptr;
};

// The name of the file mapping that holds a window's pixels (RGB565 rows of
// the surface's width), under which the overlay finds the pixels below it.
void SurfaceMappingName(std::uintptr_t window, wchar_t (&name)[64]);

}  // namespace platform::native
