// The graphics device interface the player draws with: memory device
// contexts, bitmaps in the display format (RGB565), block copies, stretched
// and transparent copies, solid fills, FreeType text, rectangle regions and
// image lists. Window device contexts come from the window system through
// surface_dc.h.
//
// Every object is registered in the process's one handle table, so a stale or
// made-up handle makes a call fail instead of touching freed memory. Deleting
// an object that is still selected into a device context takes its handle
// away at once; the context keeps drawing with it until something else is
// selected or the context is deleted (the unit leaves that case undefined; we
// pick the behaviour that can never read freed memory).
//
// Objects are not locked: as on the unit, one thread at a time draws with a
// given context or object. Different threads may use different objects.
#pragma once

#include "platform/graphics/gdi_types.h"

// Device contexts.
HDC CreateCompatibleDC(HDC hdc);
BOOL DeleteDC(HDC hdc);
// Returns the object of the same kind it replaced, or null on failure. A
// bitmap can be selected into one context at a time.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);
HGDIOBJ GetStockObject(int which);
// Copies the object's LOGFONTW or BITMAP record (at most `size` bytes) and
// returns the number of bytes copied; with a null buffer returns the size of
// the record.
int GetObjectW(HGDIOBJ object, int size, void* buffer);
inline int GetObject(HGDIOBJ object, int size, void* buffer) {
    return GetObjectW(object, size, buffer);
}

// Bitmaps. Every bitmap is held in the display format, RGB565.
HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height);
// `bits` holds rows top first, each row padded to a multiple of 16 bits, as
// the platform's device-dependent bitmaps are laid out. 24 bits per pixel are
// blue, green, red; 32 bits blue, green, red, unused; 16 bits RGB565. Null
// bits give a black bitmap.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
// A bitmap resource by id (MAKEINTRESOURCEW), from the resource folder of
// resources.h; the instance handle is not looked at.
HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name);
inline HBITMAP LoadBitmap(HINSTANCE instance, LPCWSTR name) {
    return LoadBitmapW(instance, name);
}
// An icon resource by id, from "<id>.ico" in the same folder; null with
// ERROR_FILE_NOT_FOUND when the file is missing or not a sound icon file.
// Icons are released with DestroyIcon, never DeleteObject.
HICON LoadIconW(HINSTANCE instance, LPCWSTR name);
BOOL DestroyIcon(HICON icon);

// Raster operations. Only SRCCOPY is supported; every copy is clipped to the
// source and to the destination, and pixels whose source lies outside the
// source surface stay as they were.
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
            DWORD rop);
int SetStretchBltMode(HDC hdc, int mode);
// Nearest neighbour, aspect not kept. The first and last destination
// columns and rows take the first and last source columns and rows; the
// others take the nearest source position on that scale.
BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                int sourceWidth, int sourceHeight, DWORD rop);
// Copies leaving out one colour. `source` is a device context or a bitmap not
// selected anywhere. The comparison is made in the display format, so colours
// that differ only in bits RGB565 drops are the same colour.
BOOL TransparentImage(HDC dest, LONG x, LONG y, LONG width, LONG height, HANDLE source,
                      LONG sourceX, LONG sourceY, LONG sourceWidth, LONG sourceHeight,
                      COLORREF transparent);
HBRUSH CreateSolidBrush(COLORREF colour);
// One pixel, in the display format widened back to a colour; CLR_INVALID
// outside the surface.
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;
COLORREF GetPixel(HDC hdc, int x, int y);
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF colour);
int FillRect(HDC hdc, const RECT* rect, HBRUSH brush);

// Text.
HFONT CreateFontIndirectW(const LOGFONTW* logFont);
inline HFONT CreateFontIndirect(const LOGFONTW* logFont) {
    return CreateFontIndirectW(logFont);
}
COLORREF SetTextColor(HDC hdc, COLORREF colour);
int SetBkMode(HDC hdc, int mode);
COLORREF SetBkColor(HDC hdc, COLORREF colour);
// Returns the height of the text drawn (with DT_VCENTER or DT_BOTTOM: the
// offset of its bottom from the rectangle's top), 0 on failure. A count of
// -1 means zero-terminated.
int DrawTextW(HDC hdc, LPCWSTR text, int count, RECT* rect, UINT format);

// Regions.
HRGN CreateRectRgn(int left, int top, int right, int bottom);
int CombineRgn(HRGN dest, HRGN source1, HRGN source2, int mode);
BOOL PtInRegion(HRGN region, int x, int y);
int GetRgnBox(HRGN region, RECT* box);
BOOL PtInRect(const RECT* rect, POINT point);
BOOL SetRect(RECT* rect, int left, int top, int right, int bottom);
BOOL IntersectRect(RECT* result, const RECT* a, const RECT* b);
// The smallest rectangle holding both; an empty one counts as absent, and
// two empty ones give an empty result and FALSE. `result` may be `a` or `b`.
BOOL UnionRect(RECT* result, const RECT* a, const RECT* b);
BOOL IsRectEmpty(const RECT* rect);

// Image lists.
HIMAGELIST ImageList_Create(int cellWidth, int cellHeight, UINT flags, int initial, int grow);
BOOL ImageList_Destroy(HIMAGELIST list);
// Splits the bitmap into cells of the list's width, left to right, and
// returns the index of the first cell added, or -1. With ILC_MASK every pixel
// of the mask colour (compared in the display format) becomes transparent;
// the bitmap itself is not changed.
int ImageList_AddMasked(HIMAGELIST list, HBITMAP bitmap, COLORREF mask);
int ImageList_GetImageCount(HIMAGELIST list);
BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dest, int x, int y, UINT style);
