// The bridge's window surfaces (native_window.h), in standard types only.
#pragma once

#include <cstdint>

#include "platform/window/surface_size.h"
#include "platform/window/win32/native_window.h"

namespace platform::native {

using platform::window::kSurfaceHeight;
using platform::window::kSurfaceWidth;

// The window's surface: a 5-6-5 section of kSurfaceWidth x kSurfaceHeight
// pixels, rows top down, made on first use and freed with the window.
std::uint16_t* SurfacePixels(Window hwnd);
// Copies that part of the surface onto the window.
void ShowSurface(Window hwnd, const Rect& area);
// BeginPaint of the system: the update area, and whether erasing was asked
// for (the system's WM_ERASEBKGND is answered here and remembered).
bool StartPaint(Window hwnd, Rect* update, bool* erase);
// Shows the update area from the surface and ends the painting.
void FinishPaint(Window hwnd);
// Both at once: a WM_PAINT nobody drew for.
void PaintFromSurface(Window hwnd);

// For the window procedure: the system asked for erasing (StartPaint tells
// it), and the window is gone.
void NoteEraseAsked(Window hwnd);
void ForgetSurface(Window hwnd);

}  // namespace platform::native
