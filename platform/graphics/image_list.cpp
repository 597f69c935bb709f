// Image lists: strips cut into cells, drawn through their mask.
#include <algorithm>

#include "platform/graphics/gdi.h"
#include "platform/graphics/gdi_objects.h"
#include "platform/graphics/pixel565.h"
#include "platform/kernel/last_error.h"

using namespace platform::gdi;

namespace {

// One row of a cell through its mask, without branches so that it
// vectorises: an opaque pixel replaces the one under it.
void DrawMaskedRow(std::uint16_t* __restrict out, const std::uint16_t* __restrict pixels,
                   const std::uint8_t* __restrict opaque, int count) {
    for (int i = 0; i < count; ++i) {
        const auto keep = static_cast<std::uint16_t>(opaque[i] - 1);  // 0 where opaque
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
    const std::uint16_t key = platform::ToRgb565(mask);
    const int first = list->count;
    const std::size_t cellPixels = static_cast<std::size_t>(list->cellWidth) * list->cellHeight;
    list->pixels.resize(list->pixels.size() + cellPixels * cells, 0);
    list->opaque.resize(list->opaque.size() + cellPixels * cells, 0);
    const int rows = std::min(list->cellHeight, bitmap->height);
    const Surface strip = bitmap->View();
    for (int cell = 0; cell < cells; ++cell) {
        const std::size_t base = cellPixels * static_cast<std::size_t>(first + cell);
        for (int y = 0; y < rows; ++y) {
            const std::uint16_t* in =
                strip.Row(y) + static_cast<std::size_t>(cell) * list->cellWidth;
            for (int x = 0; x < list->cellWidth; ++x) {
                const std::size_t at = base + static_cast<std::size_t>(y) * list->cellWidth + x;
                list->pixels[at] = in[x];
                list->opaque[at] = !list->masked || in[x] != key ? 1 : 0;
            }
        }
        // Rows below a strip lower than the cells stay transparent.
    }
    list->count += cells;
    return first;
}

int ImageList_GetImageCount(HIMAGELIST listHandle) {
    auto list = Find<ImageListObject>(listHandle);
    return list ? list->count : 0;
}

BOOL ImageList_Draw(HIMAGELIST listHandle, int index, HDC dest, int x, int y, UINT style) {
    auto list = Find<ImageListObject>(listHandle);
    auto dc = Find<DcObject>(dest);
    if (!list || !dc || index < 0 || index >= list->count) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A list without a mask is always drawn opaque. With one, ILD_NORMAL
    // draws through it too: our lists have no background colour of their own.
    (void)style;
    const Surface to = dc->View();
    const std::size_t cellPixels = static_cast<std::size_t>(list->cellWidth) * list->cellHeight;
    const std::uint16_t* pixels = list->pixels.data() + cellPixels * index;
    const std::uint8_t* opaque = list->opaque.data() + cellPixels * index;
    const int x0 = std::max(x, 0);
    const int y0 = std::max(y, 0);
    const int x1 = std::min(x + list->cellWidth, to.width);
    const int y1 = std::min(y + list->cellHeight, to.height);
    if (x0 >= x1 || y0 >= y1) {
        return TRUE;
    }
    for (int row = y0; row < y1; ++row) {
        const std::size_t at = static_cast<std::size_t>(row - y) * list->cellWidth - x;
        DrawMaskedRow(to.Row(row) + x0, pixels + at + x0, opaque + at + x0, x1 - x0);
    }
    dc->Damage({x0, y0, x1, y1});
    return TRUE;
}
