// Image lists: strips cut into cells, drawn through their mask.
#include <algorithm>

#include "platform/graphics/gdi.h"
#include "platform/graphics/gdi_objects.h"
#include "platform/graphics/pixel565.h"
#include "platform/kernel/last_error.h"

using namespace platform::gdi;

namespace {

// One row of a cell through its mask colour, without branches so that it
// vectorises: a pixel of another colour replaces the one under it. The
// colour is compared in the display format, as the strip is held in it.
void DrawMaskedRow(std::uint16_t* __restrict out, const std::uint16_t* __restrict pixels,
                   std::uint16_t key, int count) {
    for (int i = 0; i < count; ++i) {
        const auto keep = static_cast<std::uint16_t>(-static_cast<int>(pixels[i] == key));
        out[i] = static_cast<std::uint16_t>((pixels[i] & ~keep) | (out[i] & keep));
    }
}

}  // namespace

HIMAGELIST ImageList_Create(int cellWidth, int cellHeight, UINT flags, int initial, int grow) {
    // The list grows as cells are added, whatever the initial size and growth.
    if (cellWidth <= 0 || cellHeight <= 0 || cellWidth > 4096 || cellHeight > 4096) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto list = std::make_shared<ImageListObject>();
    list->cellWidth = cellWidth;
    list->cellHeight = cellHeight;
    list->masked = (flags & ILC_MASK) != 0;
    return static_cast<HIMAGELIST>(Register(list));
}

BOOL ImageList_Destroy(HIMAGELIST list) {
    if (!Find<ImageListObject>(list)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    platform::RemoveHandle(list);
    return TRUE;
}

int ImageList_AddMasked(HIMAGELIST listHandle, HBITMAP bitmapHandle, COLORREF mask) {
    auto list = Find<ImageListObject>(listHandle);
    auto bitmap = Find<BitmapObject>(bitmapHandle);
    if (!list || !bitmap) {
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    const int cells = bitmap->width / list->cellWidth;
    if (cells == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    // The cells share the strip's pixels instead of copying them (a loaded
    // strip's are not even made before a cell is drawn): the list keeps them
    // alive, and a drawing into the strip copies them away first
    // (BitmapObject::WriteView), so the list behaves as a copy.
    const int first = static_cast<int>(list->cells.size());
    const int rows = std::min(list->cellHeight, bitmap->height);
    const std::uint16_t key = platform::ToRgb565(mask);
    for (int cell = 0; cell < cells; ++cell) {
        list->cells.push_back({bitmap->Pixels(), cell * list->cellWidth, key, rows});
    }
    return first;
}

int ImageList_GetImageCount(HIMAGELIST listHandle) {
    auto list = Find<ImageListObject>(listHandle);
    return list ? static_cast<int>(list->cells.size()) : 0;
}

BOOL ImageList_Draw(HIMAGELIST listHandle, int index, HDC dest, int x, int y, UINT style) {
    auto list = Find<ImageListObject>(listHandle);
    auto dc = Find<DcObject>(dest);
    if (!list || !dc || index < 0 || index >= static_cast<int>(list->cells.size())) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A list without a mask is always drawn opaque. With one, ILD_NORMAL
    // draws through it too: our lists have no background colour of their own.
    (void)style;
    const Surface to = dc->View();
    const ImageListObject::Cell& cell = list->cells[static_cast<std::size_t>(index)];
    const int x0 = std::max(x, 0);
    const int y0 = std::max(y, 0);
    const int x1 = std::min(x + list->cellWidth, to.width);
    const int y1 = std::min(y + list->cellHeight, to.height);
    if (x0 >= x1 || y0 >= y1) {
        return TRUE;
    }
    // The strip's pixels are made when its first cell is drawn.
    const std::uint16_t* strip = cell.strip->Rows() + cell.left;
    const int stride = cell.strip->Stride();
    for (int row = y0; row < std::min(y1, y + cell.rows); ++row) {
        const std::uint16_t* in = strip + static_cast<std::ptrdiff_t>(row - y) * stride + (x0 - x);
        if (list->masked) {
            DrawMaskedRow(to.Row(row) + x0, in, cell.key, x1 - x0);
        } else {
            std::copy_n(in, x1 - x0, to.Row(row) + x0);
        }
    }
    dc->Damage({x0, y0, x1, y1});
    return TRUE;
}
