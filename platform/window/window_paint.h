// Device contexts of windows: drawing into a window's shared surface, which
// reaches the screen without further calls.
#pragma once

#include "platform/graphics/gdi.h"
#include "platform/window/winuser.h"

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};

// The window's client-area context; release it with ReleaseDC.
HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC dc);
// Validates the update area; WM_ERASEBKGND is sent first when erasing was
// asked for, and fErase tells whether it left the erasing undone.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint);
