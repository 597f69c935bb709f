// Types and constants of the unit's graphics device interface, as the
// player's code spells them. Everything here is our own declaration; the two
// records that are copied out as bytes (LOGFONTW and BITMAP) keep the sizes
// they have on the 32-bit unit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/types.h"

// Graphics handles are distinct pointer types, so that a font cannot be passed
// where a bitmap is wanted; any of them converts to HGDIOBJ, as on the unit.
struct HDC__;
struct HBITMAP__;
struct HFONT__;
struct HBRUSH__;
struct HRGN__;
struct HINSTANCE__;
struct HICON__;
struct _IMAGELIST;
using HDC = HDC__*;
using HBITMAP = HBITMAP__*;
using HFONT = HFONT__*;
using HBRUSH = HBRUSH__*;
using HRGN = HRGN__*;
using HGDIOBJ = void*;
using HINSTANCE = HINSTANCE__*;
using HICON = HICON__*;
using HIMAGELIST = _IMAGELIST*;

// POINT, RECT, COLORREF and RGB() are in platform/types.h, shared with the
// window system.

constexpr int LF_FACESIZE = 32;

struct LOGFONTW {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    WCHAR lfFaceName[LF_FACESIZE];
};
static_assert(sizeof(LOGFONTW) == 92, "LOGFONTW is 92 bytes on the unit");
static_assert(offsetof(LOGFONTW, lfFaceName) == 28, "face name after five LONGs and eight BYTEs");
using LOGFONT = LOGFONTW;

// On the 32-bit unit bmBits is a 4-byte pointer and the record is 24 bytes.
// On this 64-bit host the field is kept as a 32-bit value so that the record
// copied out by GetObjectW keeps the unit's size and layout. Our bitmaps never
// expose their pixel memory through it: it is always 0, as it is on the unit
// for device-dependent bitmaps.
struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    std::uint32_t bmBits;
};
static_assert(sizeof(BITMAP) == 24, "BITMAP is 24 bytes on the unit");
static_assert(offsetof(BITMAP, bmBits) == 20, "bmBits last, after the two WORDs");

// Raster operations.
constexpr DWORD SRCCOPY = 0x00CC0020;

// Stretch modes. Every mode scales by nearest neighbour here; COLORONCOLOR is
// the one the platform documents that way.
constexpr int BLACKONWHITE = 1;
constexpr int WHITEONBLACK = 2;
constexpr int COLORONCOLOR = 3;
constexpr int HALFTONE = 4;

// Background modes.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// Stock objects.
constexpr int SYSTEM_FONT = 13;

// Font weights and character sets.
constexpr LONG FW_NORMAL = 400;
constexpr LONG FW_BOLD = 700;
constexpr BYTE HANGEUL_CHARSET = 129;

// DrawTextW flags.
constexpr UINT DT_TOP = 0x0000;
constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_CENTER = 0x0001;
constexpr UINT DT_RIGHT = 0x0002;
constexpr UINT DT_VCENTER = 0x0004;
constexpr UINT DT_BOTTOM = 0x0008;
constexpr UINT DT_WORDBREAK = 0x0010;
constexpr UINT DT_SINGLELINE = 0x0020;
constexpr UINT DT_NOCLIP = 0x0100;
constexpr UINT DT_CALCRECT = 0x0400;
constexpr UINT DT_NOPREFIX = 0x0800;
constexpr UINT DT_EDITCONTROL = 0x2000;

// Region combination modes and results.
constexpr int RGN_AND = 1;
constexpr int RGN_OR = 2;
constexpr int RGN_XOR = 3;
constexpr int RGN_DIFF = 4;
constexpr int RGN_COPY = 5;
constexpr int RGN_ERROR = 0;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;

// Image lists.
constexpr UINT ILC_MASK = 0x0001;
constexpr UINT ILC_COLOR32 = 0x0020;
constexpr UINT ILD_NORMAL = 0x0000;
constexpr UINT ILD_TRANSPARENT = 0x0001;

// Resource names: a small number stands for a numeric resource id.
inline LPCWSTR MAKEINTRESOURCEW(WORD id) {
    return reinterpret_cast<LPCWSTR>(static_cast<std::uintptr_t>(id));
}
inline bool IS_INTRESOURCE(LPCWSTR name) {
    return (reinterpret_cast<std::uintptr_t>(name) >> 16) == 0;
}
