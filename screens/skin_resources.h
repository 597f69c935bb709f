// The skin's process-wide objects: the background bitmap, the channel list
// rows and the eight hit regions of the PIP dial. The window's own bitmaps,
// fonts and image lists are members of CPlayerDlg; skin_resources.cpp makes
// both and decides which bitmaps each screen keeps.
#pragma once

#include <array>

#include "platform/graphics/gdi.h"
#include "screens/skin_bitmap.h"

// The background of the television and radio screens (resource 129); also
// the source the volume strip is restored from.
extern SkinBitmap bmpMainSkin;

// Rows of a channel list page; rows 0 to 6 are set when the window is
// initialised, 7 to 9 stay empty.
constexpr int kListRowSlots = 10;
extern std::array<RECT, kListRowSlots> rcListRow;
void SetListRows();

// The PIP dial's sectors, for hit-testing; built once by BuildDialRegions.
extern HRGN rgnPipClose;
extern HRGN rgnPipChUp;
extern HRGN rgnPipChDown;
extern HRGN rgnPipZoom;
extern HRGN rgnPipVolUp;
extern HRGN rgnPipVolDown;
extern HRGN rgnPipDmb;
extern HRGN rgnPipDab;
void BuildDialRegions();

// Skin bitmap resource ids.
enum : int {
    IDB_MAIN_SKIN = 129,
    IDB_PIP_ROUND = 161,
};

// Loads a skin bitmap of the program's resources by id.
HBITMAP LoadSkinBitmap(int id);
