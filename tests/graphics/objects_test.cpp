/*
 * Tests of the graphics layer: object records and selection rules, bitmaps made from raw rows or
 * loaded from numbered BMP files, the BMP reader, image lists, surface contexts, write stamps,
 * change logs and PNG saving. Pixels are compared in the 5-6-5 display format, since every value
 * is narrowed to it when stored, or else colours are chosen so that narrowing keeps them. Tests
 * that load resources point the resource-folder variable at a TempFolder and unset it at the end.
 * The image-list tests hold one rule throughout: a list keeps its cells as they were when added,
 * whatever later draws into or deletes the strip.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "canvas.h"
#include "platform/graphics/bmp_file.h"
#include "platform/graphics/png_file.h"
#include "platform/graphics/resources.h"
#include "platform/graphics/surface_changes.h"
#include "platform/graphics/text_passes.h"

using gfxtest::Canvas;
using gfxtest::MemoryBitmap;

namespace {

// A fresh folder under the system temporary directory, named by process id and a per-process count
// so that folders made in one process get different names; it is removed with everything in it
// when destroyed.
class TempFolder {
public:
    TempFolder() {
        path_ = std::filesystem::temp_directory_path() /
                ("gfx-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& path() const { return path_; }

private:
    static inline int counter_ = 0;
    std::filesystem::path path_;
};

TEST(Objects, RecordsKeepTheUnitsSizes) {
    LOGFONTW logFont{};
    HGDIOBJ system = GetStockObject(SYSTEM_FONT);
    // With a null buffer GetObjectW gives the size of the record; the same count comes back when a
    // full record is filled, 92 for a font and 24 for a bitmap below.
    EXPECT_EQ(GetObjectW(system, 0, nullptr), 92);
    EXPECT_EQ(GetObjectW(system, sizeof(logFont), &logFont), 92);
    EXPECT_GT(logFont.lfHeight, 0);
    EXPECT_NE(logFont.lfFaceName[0], 0);
    EXPECT_TRUE(DeleteObject(system));  // stock objects survive deletion
    // The stock handle still answers after the reported deletion.
    EXPECT_EQ(GetObjectW(system, sizeof(logFont), &logFont), 92);

    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 800, 480);
    BITMAP record{};
    EXPECT_EQ(GetObjectW(bitmap, sizeof(record), &record), 24);
    EXPECT_EQ(record.bmWidth, 800);
    EXPECT_EQ(record.bmHeight, 480);
    EXPECT_EQ(record.bmBitsPixel, 16);
    // 800 pixels of 2 bytes each: a row of 1600 bytes, with no padding needed.
    EXPECT_EQ(record.bmWidthBytes, 1600);
    EXPECT_EQ(record.bmPlanes, 1);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

TEST(Objects, SelectReturnsWhatItReplacedAndABitmapLivesInOneContext) {
    HDC first = CreateCompatibleDC(nullptr);
    // A context modelled on a memory context; it has a default bitmap of its own, as the later
    // successful select into it shows.
    HDC second = CreateCompatibleDC(first);
    HBITMAP bitmap = CreateCompatibleBitmap(first, 4, 4);
    HGDIOBJ original = SelectObject(first, bitmap);
    ASSERT_NE(original, nullptr);
    // While first holds the bitmap, second may not select it and gets null.
    EXPECT_EQ(SelectObject(second, bitmap), nullptr);
    EXPECT_EQ(SelectObject(first, original), bitmap);
    // Once first has put its original back, which returns the bitmap it replaced, second can take
    // the bitmap.
    EXPECT_NE(SelectObject(second, bitmap), nullptr);

    // The LOGFONTW is static, so the pointer the lambda returns stays valid after the lambda has
    // returned.
    HFONT font = CreateFontIndirectW([] {
        static LOGFONTW lf{};
        lf.lfHeight = 20;
        lf.lfWeight = FW_BOLD;
        return &lf;
    }());
    // A context starts with the stock system font, so selecting a new font hands that back.
    EXPECT_EQ(SelectObject(first, font), GetStockObject(SYSTEM_FONT));
    EXPECT_EQ(SelectObject(first, GetStockObject(SYSTEM_FONT)), font);
    DeleteObject(font);
    DeleteDC(first);
    DeleteDC(second);
    DeleteObject(bitmap);
}

TEST(Objects, StaleAndWrongHandlesFail) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    EXPECT_TRUE(DeleteObject(brush));
    // A deleted handle is refused by a second DeleteObject and by FillRect, which returns 0.
    EXPECT_FALSE(DeleteObject(brush));
    const RECT r{0, 0, 1, 1};
    EXPECT_EQ(FillRect(dc, &r, brush), 0);
    EXPECT_FALSE(DeleteObject(dc));  // a context is not an object
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_FALSE(DeleteDC(dc));
    // A deleted context cannot serve as the model for a new one.
    EXPECT_EQ(CreateCompatibleDC(dc), nullptr);
}

TEST(Objects, DeletingASelectedBitmapKeepsTheContextDrawing) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 4, 4);
    HGDIOBJ old = SelectObject(dc, bitmap);
    // DeleteObject reports success although the bitmap is still selected; the context must go on
    // drawing into it.
    EXPECT_TRUE(DeleteObject(bitmap));
    // White survives narrowing to 5-6-5 exactly, so the colour SetPixel returns and the one
    // GetPixel reads compare equal to the RGB value.
    EXPECT_EQ(SetPixel(dc, 1, 1, RGB(255, 255, 255)), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 1, 1), RGB(255, 255, 255));
    SelectObject(dc, old);
    DeleteDC(dc);
}

TEST(CreateBitmap, ReadsTwentyFourBitRowsPaddedToSixteenBits) {
    // 3 pixels of 3 bytes: 9 bytes a row, padded to 10.
    const std::uint8_t bits[] = {
        0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0xEE,  // red, green, blue
        0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xEE,  // white, black, yellow
    };
    // Rows are read top first, three bytes a pixel in blue, green, red order, so 00 00 FF is red;
    // the tenth byte of each row, 0xEE, is padding and never shows.
    HBITMAP bitmap = CreateBitmap(3, 2, 1, 24, bits);
    ASSERT_NE(bitmap, nullptr);
    BITMAP record{};
    GetObjectW(bitmap, sizeof(record), &record);
    EXPECT_EQ(record.bmBitsPixel, 24);
    // 9 bytes of pixels rounded up to an even count give 10.
    EXPECT_EQ(record.bmWidthBytes, 10);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    // Only full and empty channels are used, so every colour comes back unchanged through the
    // display format.
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 255, 0));
    EXPECT_EQ(GetPixel(dc, 2, 0), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dc, 0, 1), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 2, 1), RGB(255, 255, 0));
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
    // A depth of 8 and a width of 0 are both refused with null.
    EXPECT_EQ(CreateBitmap(3, 2, 1, 8, bits), nullptr);
    EXPECT_EQ(CreateBitmap(0, 2, 1, 24, bits), nullptr);
}

TEST(LoadBitmap, ReadsEachStoredDepthIntoTheDisplayFormat) {
    TempFolder folder;
    // LoadBitmapW looks up id.bmp in the folder this variable names.
    setenv(platform::kResourceFolderVariable, folder.path().c_str(), 1);
    // RGB(254, 0, 210) and RGB(200, 60, 10) lose low bits in the display format, which is why
    // pixels are compared after ToRgb565 on both sides.
    const std::vector<COLORREF> colours = {RGB(255, 0, 255), RGB(254, 0, 210), RGB(0, 0, 0),
                                           RGB(200, 60, 10)};
    ASSERT_TRUE(platform::WriteBmp24(folder.path() / "200.bmp", 2, 2, colours));
    std::vector<std::uint16_t> wide;
    for (COLORREF c : colours) {
        wide.push_back(platform::ToRgb565(c));
    }
    // The 16-bit file is given the colours already narrowed.
    ASSERT_TRUE(platform::WriteBmp16(folder.path() / "201.bmp", 2, 2, wide));
    // The 8-bit file stores indices 3, 2, 1, 0 into the same colours as its palette, so pixel i
    // shows colours[3 - i].
    ASSERT_TRUE(platform::WriteBmp8(folder.path() / "202.bmp", 2, 2, {3, 2, 1, 0}, colours));
    for (int id : {200, 201, 202}) {
        HBITMAP bitmap = LoadBitmapW(nullptr, MAKEINTRESOURCEW(static_cast<WORD>(id)));
        ASSERT_NE(bitmap, nullptr) << id;
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, bitmap);
        for (int i = 0; i < 4; ++i) {
            const COLORREF want = colours[id == 202 ? 3 - i : i];
            // i runs over the 2 x 2 image row by row: x = i % 2, y = i / 2.
            EXPECT_EQ(platform::ToRgb565(GetPixel(dc, i % 2, i / 2)), platform::ToRgb565(want))
                << id << " pixel " << i;
        }
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    // An id with no file gives null.
    EXPECT_EQ(LoadBitmapW(nullptr, MAKEINTRESOURCEW(999)), nullptr);
    unsetenv(platform::kResourceFolderVariable);
}

// A top-first 5-6-5 file is drawn from the file's own mapped pages: what is
// drawn into the loaded bitmap stays in it, and a file written anew while a
// bitmap of it is loaded leaves that bitmap as it was.
TEST(LoadBitmap, AFileUsedWhereItLiesIsTheBitmapsOwn) {
    TempFolder folder;
    setenv(platform::kResourceFolderVariable, folder.path().c_str(), 1);
    // Six distinct small values, none of them 0xFFFF, so both the drawn pixel and the rewritten
    // file can be told apart from them.
    const std::vector<std::uint16_t> first = {0x0001, 0x0002, 0x0003, 0x0004, 0x0005, 0x0006};
    const std::vector<std::uint16_t> second(6, 0xFFFF);
    const auto path = folder.path() / "210.bmp";
    // Three pixels wide: the rows lie four pixels apart in the file.
    ASSERT_TRUE(platform::WriteBmp16(path, 3, 2, first, platform::RowOrder::kTopFirst));
    // Reads the six pixels row by row, x = i % 3 and y = i / 3, as 5-6-5 values.
    auto pixelsOf = [](HBITMAP bitmap) {
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, bitmap);
        std::vector<std::uint16_t> pixels;
        for (int i = 0; i < 6; ++i) {
            pixels.push_back(platform::ToRgb565(GetPixel(dc, i % 3, i / 3)));
        }
        SelectObject(dc, old);
        DeleteDC(dc);
        return pixels;
    };
    HBITMAP drawn = LoadBitmapW(nullptr, MAKEINTRESOURCEW(210));
    // Two loads of the same file; what is drawn into one must not appear in the other.
    HBITMAP kept = LoadBitmapW(nullptr, MAKEINTRESOURCEW(210));
    ASSERT_NE(drawn, nullptr);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(pixelsOf(drawn), first);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, drawn);
    // (2, 1) is the sixth pixel in reading order, which is why back() is checked below.
    SetPixel(dc, 2, 1, RGB(255, 255, 255));
    SelectObject(dc, old);
    DeleteDC(dc);
    EXPECT_EQ(pixelsOf(drawn).back(), 0xFFFF);
    // The second load still shows the file's values, so the two bitmaps do not share writable
    // pixels.
    EXPECT_EQ(pixelsOf(kept), first);

    ASSERT_TRUE(platform::WriteBmp16(path, 3, 2, second, platform::RowOrder::kTopFirst));
    // Rewriting the file leaves an already loaded bitmap unchanged, while a new load sees the new
    // contents.
    EXPECT_EQ(pixelsOf(kept), first);
    HBITMAP fresh = LoadBitmapW(nullptr, MAKEINTRESOURCEW(210));
    EXPECT_EQ(pixelsOf(fresh), second);
    for (HBITMAP bitmap : {drawn, kept, fresh}) {
        DeleteObject(bitmap);
    }
    unsetenv(platform::kResourceFolderVariable);
}

TEST(BmpFile, TruncatedAndBogusFilesAreRefused) {
    TempFolder folder;
    const auto path = folder.path() / "a.bmp";
    // Sixteen pixels of one colour, so the last pixel can be checked after a good read.
    ASSERT_TRUE(platform::WriteBmp24(path, 4, 4, std::vector<COLORREF>(16, RGB(1, 2, 3))));
    platform::BmpImage image;
    ASSERT_TRUE(platform::ReadBmp(path, image));
    EXPECT_EQ(image.pixels[15], RGB(1, 2, 3));
    {
        // A width that would need far more data than the file holds.
        std::fstream patch(path, std::ios::binary | std::ios::in | std::ios::out);
        // Offset 18 is the width field: the 14-byte file header, then the 4-byte size of the info
        // header.
        patch.seekp(18);
        // Read little-endian this is 0x7FFFFFFF, the largest positive width.
        const char huge[4] = {'\xFF', '\xFF', '\xFF', '\x7F'};
        patch.write(huge, 4);
    }
    EXPECT_FALSE(platform::ReadBmp(path, image));
    ASSERT_TRUE(platform::WriteBmp24(path, 4, 4, std::vector<COLORREF>(16, RGB(1, 2, 3))));
    const auto size = std::filesystem::file_size(path);
    // Five bytes short, so the pixel data ends before the header says it should.
    std::filesystem::resize_file(path, size - 5);
    EXPECT_FALSE(platform::ReadBmp(path, image));
    {
        std::ofstream bogus(path, std::ios::binary | std::ios::trunc);
        // Starts with the BM signature, but text lies where the headers should be.
        bogus << "BM not really a bitmap at all, just text that is long enough to parse";
    }
    EXPECT_FALSE(platform::ReadBmp(path, image));
}

// Read straight into the display format, every kind of file gives the
// pixels of the colour reading narrowed: 5-6-5 files copied as stored,
// 5-5-5 ones (a plain 16-bit file) widened and narrowed again.
TEST(BmpFile, DisplayFormatReadingGivesTheColourReadingNarrowed) {
    TempFolder folder;
    std::vector<COLORREF> colours;
    std::vector<std::uint16_t> wide;
    std::vector<std::uint8_t> indices;
    // Fifteen pixels for a 5 x 3 image.
    for (int i = 0; i < 15; ++i) {
        colours.push_back(RGB(17 * i, 255 - 9 * i, (i * 71) % 256));
        // 0x1F3B is odd, so its multiples modulo 65536 differ: fifteen distinct 16-bit values,
        // wrapping past 0xFFFF from i = 9 on.
        wide.push_back(static_cast<std::uint16_t>(0x1F3B * i));
        // 7 and 15 share no factor, so (i * 7) % 15 uses each palette index from 0 to 14 exactly
        // once.
        indices.push_back(static_cast<std::uint8_t>((i * 7) % 15));
    }
    ASSERT_TRUE(platform::WriteBmp24(folder.path() / "24.bmp", 5, 3, colours));
    ASSERT_TRUE(platform::WriteBmp16(folder.path() / "565.bmp", 5, 3, wide));
    ASSERT_TRUE(platform::WriteBmp16(folder.path() / "top565.bmp", 5, 3, wide,
                                     platform::RowOrder::kTopFirst));
    ASSERT_TRUE(platform::WriteBmp8(folder.path() / "8.bmp", 5, 3, indices, colours));
    // Written as 5-6-5 and patched below, so its bits are read with the 5-5-5 fields and its
    // colours differ from wide.
    ASSERT_TRUE(platform::WriteBmp16(folder.path() / "555.bmp", 5, 3, wide));
    {
        std::fstream patch(folder.path() / "555.bmp",
                           std::ios::binary | std::ios::in | std::ios::out);
        patch.seekp(30);  // the compression: plain, so the default 5-5-5 fields
        const char plain[4] = {0, 0, 0, 0};
        patch.write(plain, 4);
    }
    // Five files: 24-bit, 5-6-5 bottom first and top first, 8-bit, and the patched 5-5-5 one.
    for (const char* name : {"24.bmp", "565.bmp", "top565.bmp", "8.bmp", "555.bmp"}) {
        platform::BmpImage image;
        platform::Bmp565 display;
        // ReadBmp gives COLORREFs and ReadBmp565 display-format pixels; each pixel of the second
        // must equal the first narrowed.
        ASSERT_TRUE(platform::ReadBmp(folder.path() / name, image)) << name;
        ASSERT_TRUE(platform::ReadBmp565(folder.path() / name, display)) << name;
        ASSERT_EQ(display.width, 5);
        ASSERT_EQ(display.height, 3);
        // Rows may lie further apart than the width, so pixels are reached through Row(y).
        ASSERT_GE(display.stride, display.width);
        for (std::size_t i = 0; i < image.pixels.size(); ++i) {
            const int x = static_cast<int>(i % 5);
            const int y = static_cast<int>(i / 5);
            EXPECT_EQ(display.Row(y)[x], platform::ToRgb565(image.pixels[i])) << name << " " << i;
            // Only 565.bmp and top565.bmp must also match the written values pixel for pixel;
            // 555.bmp does not end with that text and is skipped.
            if (std::string(name).ends_with("565.bmp")) {
                EXPECT_EQ(display.Row(y)[x], wide[i]) << name << " " << i;
            }
        }
    }
}

TEST(BmpFile, BitFieldMasksReachingTheTopBitAreRead) {
    // The masks of a 16-bit file come from the file itself; one that runs up
    // to bit 31 once made the reader shift a 32-bit word by 32.
    TempFolder folder;
    const auto path = folder.path() / "top.bmp";
    // One white pixel, 0xFFFF, stored with the 5-6-5 masks.
    ASSERT_TRUE(platform::WriteBmp16(path, 1, 1, std::vector<std::uint16_t>{0xFFFF}));
    {
        std::fstream patch(path, std::ios::binary | std::ios::in | std::ios::out);
        patch.seekp(54);  // the red mask, after the file and info headers
        // Read little-endian, the red mask becomes 0xFFFF0000, bits 16 to 31.
        const char top[4] = {0, 0, '\xFF', '\xFF'};
        patch.write(top, 4);
    }
    platform::BmpImage image;
    ASSERT_TRUE(platform::ReadBmp(path, image));
    ASSERT_EQ(image.pixels.size(), 1u);
    EXPECT_EQ(GetRValue(image.pixels[0]), 0);  // no bit of a 16-bit pixel is under it
    // Green and blue keep their masks, so the all-ones pixel gives 255 in each.
    EXPECT_EQ(GetGValue(image.pixels[0]), 255);
    EXPECT_EQ(GetBValue(image.pixels[0]), 255);
}

TEST(ImageList, CellsComeFromTheStripAndTheMaskColourIsLeftOut) {
    // A 3-cell strip of 4 x 2 cells; cell c is filled with colour c, and
    // its top-left pixel is the mask colour.
    const COLORREF cells[3] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)};
    const COLORREF mask = RGB(255, 0, 255);
    HDC dc = CreateCompatibleDC(nullptr);
    // 13 columns of 4-wide cells: columns 0 to 11 make three cells, and column 12 is painted but
    // belongs to no cell.
    HBITMAP strip = CreateCompatibleBitmap(dc, 13, 2);  // 13 / 4: three whole cells
    HGDIOBJ old = SelectObject(dc, strip);
    for (int x = 0; x < 13; ++x) {
        for (int y = 0; y < 2; ++y) {
            // Column 0 of each cell gets the mask colour on row 0; std::min keeps column 12 within
            // the three colours.
            SetPixel(dc, x, y, x % 4 == 0 && y == 0 ? mask : cells[std::min(x / 4, 2)]);
        }
    }
    SelectObject(dc, old);
    DeleteDC(dc);

    HIMAGELIST masked = ImageList_Create(4, 2, ILC_MASK | ILC_COLOR32, 0, 0);
    HIMAGELIST opaque = ImageList_Create(4, 2, ILC_COLOR32, 0, 0);
    // AddMasked returns the index of the first cell it added. RGB(254, 0, 255) differs from the
    // painted mask yet still hides it, because both narrow to the same 5-6-5 value.
    EXPECT_EQ(ImageList_AddMasked(masked, strip, RGB(254, 0, 255)), 0);
    // Without ILC_MASK the mask colour is ignored when drawing.
    EXPECT_EQ(ImageList_AddMasked(opaque, strip, mask), 0);
    EXPECT_EQ(ImageList_GetImageCount(masked), 3);
    for (int c = 0; c < 3; ++c) {
        Canvas canvas(8, 4, 0x0001);
        const auto before = canvas.Pixels();
        // The cell is drawn at (2, 1), where its masked corner lands and must leave the background
        // 0x0001.
        ASSERT_TRUE(ImageList_Draw(masked, c, canvas.dc(), 2, 1, ILD_TRANSPARENT));
        EXPECT_EQ(canvas.At(2, 1), 0x0001);  // the masked pixel
        EXPECT_EQ(canvas.At(3, 1), platform::ToRgb565(cells[c]));
        EXPECT_EQ(canvas.At(5, 2), platform::ToRgb565(cells[c]));
        // The change spans the full 4 x 2 cell, x 2 to 6 and y 1 to 3, because (3, 1) and (2, 2)
        // changed even though the corner did not.
        EXPECT_TRUE(canvas.ChangedSince(before) == (RECT{2, 1, 6, 3}));
        ASSERT_TRUE(ImageList_Draw(opaque, c, canvas.dc(), 2, 1, ILD_TRANSPARENT));
        EXPECT_EQ(canvas.At(2, 1), platform::ToRgb565(mask));  // no mask: drawn opaque
    }
    Canvas canvas(8, 4);
    // Index 3 lies past the three cells, so drawing fails.
    EXPECT_FALSE(ImageList_Draw(masked, 3, canvas.dc(), 0, 0, ILD_TRANSPARENT));
    ImageList_Destroy(masked);
    ImageList_Destroy(opaque);
    DeleteObject(strip);
}

TEST(ImageList, CellsOutliveTheirStripAndKeepTheirOwnMaskColour) {
    // Two one-row strips of one 2 x 2 cell each, added with different mask
    // colours and deleted at once: the player lets its strips go once cut.
    HDC dc = CreateCompatibleDC(nullptr);
    // A 2 x 1 bitmap with the given left and right pixels, painted through the shared context dc.
    auto strip = [&](COLORREF left, COLORREF right) {
        HBITMAP bitmap = CreateCompatibleBitmap(dc, 2, 1);
        HGDIOBJ old = SelectObject(dc, bitmap);
        SetPixel(dc, 0, 0, left);
        SetPixel(dc, 1, 0, right);
        SelectObject(dc, old);
        return bitmap;
    };
    const COLORREF red = RGB(255, 0, 0);
    const COLORREF blue = RGB(0, 0, 255);
    HBITMAP first = strip(red, blue);
    HBITMAP second = strip(red, blue);
    // One pass with a masked list and one with a plain list.
    for (const UINT flags : {UINT{ILC_MASK | ILC_COLOR32}, UINT{ILC_COLOR32}}) {
        HIMAGELIST list = ImageList_Create(2, 2, flags, 0, 0);
        // The first strip is added with red as its mask colour and the second with blue, so cell 0
        // hides its left pixel and cell 1 its right one.
        EXPECT_EQ(ImageList_AddMasked(list, first, red), 0);
        EXPECT_EQ(ImageList_AddMasked(list, second, blue), 1);
        // Both strips are deleted straight after being added; their cells must still draw.
        DeleteObject(first);
        DeleteObject(second);
        const bool masked = (flags & ILC_MASK) != 0;
        for (int cell = 0; cell < 2; ++cell) {
            Canvas canvas(4, 4, 0x0001);
            const auto before = canvas.Pixels();
            ASSERT_TRUE(ImageList_Draw(list, cell, canvas.dc(), 1, 1, ILD_TRANSPARENT));
            // In a masked list red shows only in cell 1 and blue only in cell 0; in a plain list
            // both always show.
            const bool redShows = !masked || cell == 1;
            const bool blueShows = !masked || cell == 0;
            EXPECT_EQ(canvas.At(1, 1), redShows ? platform::ToRgb565(red) : 0x0001);
            EXPECT_EQ(canvas.At(2, 1), blueShows ? platform::ToRgb565(blue) : 0x0001);
            // The cell's second row was not in its strip: transparent.
            EXPECT_EQ(canvas.At(1, 2), 0x0001);
            EXPECT_EQ(canvas.At(2, 2), 0x0001);
            const RECT changed = canvas.ChangedSince(before);
            // Only rows above 2 may change: the cell's first row sits at canvas row 1.
            EXPECT_LE(changed.bottom, 2);
        }
        ImageList_Destroy(list);
        // Fresh strips replace the deleted ones, for the next pass and for the final cleanup.
        first = strip(red, blue);
        second = strip(red, blue);
    }
    DeleteObject(first);
    DeleteObject(second);
    DeleteDC(dc);
}

// Every cell of `list` drawn side by side over a background of 0x0001.
std::vector<std::uint16_t> CellsOf(HIMAGELIST list, int cellWidth, int cellHeight) {
    const int count = ImageList_GetImageCount(list);
    // The canvas is count cells wide and one cell high; cell c lands at x = c * cellWidth, and the
    // pixels are returned as a copy.
    Canvas canvas(cellWidth * count, cellHeight, 0x0001);
    for (int cell = 0; cell < count; ++cell) {
        ImageList_Draw(list, cell, canvas.dc(), cell * cellWidth, 0, ILD_TRANSPARENT);
    }
    return canvas.Pixels();
}

// A list shares its strip's pixels, yet behaves as a copy: whatever draws
// into the strip afterwards (the list's own cells included) leaves the
// cells as they were added, while the strip itself changes.
TEST(ImageList, DrawingIntoTheStripAfterwardsLeavesTheCellsAsAdded) {
    MemoryBitmap other(30, 10);
    HIMAGELIST otherList = ImageList_Create(10, 10, ILC_COLOR32, 0, 0);
    // A second list from another bitmap, whose cell 1 is one of the things drawn into the strip
    // below.
    ImageList_AddMasked(otherList, other.bitmap(), RGB(255, 0, 255));
    HBRUSH brush = CreateSolidBrush(RGB(200, 10, 10));
    const platform::TextPass passes[] = {{1, 0, RGB(0, 0, 0)}, {0, 0, RGB(255, 255, 255)}};
    const struct {
        const char* name;
        std::function<void(HDC strip, HIMAGELIST list)> draw;
    } calls[] = {
        {"BitBlt",
         [&](HDC dc, HIMAGELIST) { BitBlt(dc, 0, 0, 29, 10, other.dc(), 1, 0, SRCCOPY); }},
        {"BitBlt within the strip",
         [&](HDC dc, HIMAGELIST) { BitBlt(dc, 3, 2, 20, 5, dc, 0, 0, SRCCOPY); }},
        {"StretchBlt",
         [&](HDC dc, HIMAGELIST) {
             StretchBlt(dc, 0, 0, 30, 10, other.dc(), 0, 0, 15, 5, SRCCOPY);
         }},
        {"TransparentImage",
         [&](HDC dc, HIMAGELIST) {
             TransparentImage(dc, 0, 0, 29, 10, other.dc(), 1, 0, 29, 10, RGB(255, 0, 255));
         }},
        {"FillRect",
         [&](HDC dc, HIMAGELIST) {
             const RECT r{5, 2, 25, 8};
             FillRect(dc, &r, brush);
         }},
        {"SetPixel", [&](HDC dc, HIMAGELIST) { SetPixel(dc, 15, 5, RGB(255, 255, 255)); }},
        {"DrawTextW",
         [&](HDC dc, HIMAGELIST) {
             SetTextColor(dc, RGB(255, 255, 255));
             SetBkMode(dc, OPAQUE);
             RECT r{0, 0, 30, 10};
             DrawTextW(dc, u"채널 8", -1, &r, 0);
         }},
        {"DrawTextPassesW",
         [&](HDC dc, HIMAGELIST) {
             SetBkMode(dc, TRANSPARENT);
             DrawTextPassesW(dc, u"채널 8", -1, RECT{0, -4, 30, 10}, 0, passes);
         }},
        {"ImageList_Draw", [&](HDC dc, HIMAGELIST) { ImageList_Draw(otherList, 1, dc, 0, 0, 0); }},
        {"ImageList_Draw of its own cell",
         [&](HDC dc, HIMAGELIST list) { ImageList_Draw(list, 2, dc, 0, 0, 0); }},
    };
    for (const auto& call : calls) {
        // Two lists share the strip, which stays selected in its context.
        MemoryBitmap source(30, 10);
        HIMAGELIST before = ImageList_Create(10, 10, ILC_COLOR32, 0, 0);
        ImageList_AddMasked(before, source.bitmap(), RGB(255, 0, 255));
        // What the list draws before anything touches the strip; both lists are checked against it
        // afterwards.
        const auto cells = CellsOf(before, 10, 10);
        HIMAGELIST second = ImageList_Create(10, 10, ILC_COLOR32, 0, 0);
        ImageList_AddMasked(second, source.bitmap(), RGB(255, 0, 255));
        std::vector<COLORREF> stripBefore;
        // 300 is the strip's 30 x 10 pixels, read row by row.
        for (int i = 0; i < 300; ++i) {
            stripBefore.push_back(GetPixel(source.dc(), i % 30, i / 30));
        }
        // The call also receives the first list, so the last case draws that list's own cell 2
        // into the strip it was cut from.
        call.draw(source.dc(), before);
        int changed = 0;
        for (int i = 0; i < 300; ++i) {
            changed += GetPixel(source.dc(), i % 30, i / 30) != stripBefore[static_cast<size_t>(i)];
        }
        // A call that changed nothing would make the checks below prove nothing.
        EXPECT_GT(changed, 0) << call.name;
        EXPECT_EQ(CellsOf(before, 10, 10), cells) << call.name;
        EXPECT_EQ(CellsOf(second, 10, 10), cells) << call.name;
        // Added once drawn into, a list has the strip as it is now.
        HIMAGELIST after = ImageList_Create(10, 10, ILC_COLOR32, 0, 0);
        ImageList_AddMasked(after, source.bitmap(), RGB(255, 0, 255));
        // A list added now sees the changed strip, so its cells differ from the reference.
        EXPECT_NE(CellsOf(after, 10, 10), cells) << call.name;
        for (HIMAGELIST list : {before, second, after}) {
            ImageList_Destroy(list);
        }
    }
    DeleteObject(brush);
    ImageList_Destroy(otherList);
}

// Cells read where the loaded strip holds them (a 5-6-5 file's own mapped
// rows, which lie a pixel further apart than the strip is wide, or the
// pixels converted from other depths) are drawn as a copy of the strip's
// cells would be.
TEST(ImageList, CellsOfALoadedStripAreItsPixels) {
    TempFolder folder;
    setenv(platform::kResourceFolderVariable, folder.path().c_str(), 1);
    // Large enough to be mapped, not read; cells of 3 with 2 columns left over.
    constexpr int kWidth = 1025;
    constexpr int kHeight = 9;
    constexpr int kCell = 3;
    // 1025 / 3 gives 341 cells, covering columns 0 to 1022.
    constexpr int kCells = kWidth / kCell;
    const COLORREF key = RGB(255, 0, 255);
    const std::vector<COLORREF> palette = {key, RGB(255, 0, 0), RGB(0, 200, 0), RGB(16, 32, 248),
                                           RGB(90, 90, 90)};
    std::vector<std::uint8_t> indices;
    std::vector<COLORREF> colours;
    std::vector<std::uint16_t> pixels;
    for (int i = 0; i < kWidth * kHeight; ++i) {
        // Pixel i takes palette entry i % 5, so the key colour recurs through every row and cell.
        indices.push_back(static_cast<std::uint8_t>(i % palette.size()));
        colours.push_back(palette[indices.back()]);
        pixels.push_back(platform::ToRgb565(colours.back()));
    }
    ASSERT_TRUE(platform::WriteBmp16(folder.path() / "220.bmp", kWidth, kHeight, pixels,
                                     platform::RowOrder::kTopFirst));
    // 1025 pixels of 2 bytes pad to 2052 bytes a row; nine rows make 18468 bytes before the
    // headers, above 16 KiB.
    ASSERT_GT(std::filesystem::file_size(folder.path() / "220.bmp"), 16u * 1024);
    // 221 holds the same pixels bottom first, 222 at 24 bits and 223 as palette indices.
    ASSERT_TRUE(platform::WriteBmp16(folder.path() / "221.bmp", kWidth, kHeight, pixels));
    ASSERT_TRUE(platform::WriteBmp24(folder.path() / "222.bmp", kWidth, kHeight, colours));
    ASSERT_TRUE(platform::WriteBmp8(folder.path() / "223.bmp", kWidth, kHeight, indices, palette));
    // What a copy of the strip's cells draws over a background of 0x0001.
    std::vector<std::uint16_t> want;
    for (int y = 0; y < kHeight; ++y) {
        // Only the first 1023 columns belong to cells; the two left over are never drawn.
        for (int x = 0; x < kCells * kCell; ++x) {
            const std::uint16_t pixel = pixels[static_cast<std::size_t>(y * kWidth + x)];
            // Key pixels let the background 0x0001 show through.
            want.push_back(pixel == platform::ToRgb565(key) ? 0x0001 : pixel);
        }
    }
    for (int id : {220, 221, 222, 223}) {
        HBITMAP strip = LoadBitmapW(nullptr, MAKEINTRESOURCEW(static_cast<WORD>(id)));
        ASSERT_NE(strip, nullptr) << id;
        HIMAGELIST list = ImageList_Create(kCell, kHeight, ILC_MASK | ILC_COLOR32, 0, 0);
        EXPECT_EQ(ImageList_AddMasked(list, strip, key), 0) << id;
        // The strip is deleted before its cells are drawn.
        DeleteObject(strip);
        EXPECT_EQ(CellsOf(list, kCell, kHeight), want) << id;
        ImageList_Destroy(list);
    }
    unsetenv(platform::kResourceFolderVariable);
}

TEST(SurfaceDc, RetargetsAndRefusesUnusableSurfaces) {
    std::vector<std::uint16_t> a(16, 0), b(64, 0);
    std::vector<RECT> damage;
    // A target is given pixels, width, height, row stride in pixels and a damage callback, here
    // none.
    HDC dc = platform::CreateSurfaceDC({a.data(), 4, 4, 4, nullptr});
    ASSERT_NE(dc, nullptr);
    // The context moves to the 8 x 8 buffer and from now on reports damage.
    ASSERT_TRUE(platform::RetargetSurfaceDC(
        dc, {b.data(), 8, 8, 8, [&](const RECT& r) { damage.push_back(r); }}));
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    // The fill runs past the buffer and is clipped to (6, 6)-(8, 8); b[63] is pixel (7, 7), and
    // the damage is reported once as that clipped rectangle.
    const RECT r{6, 6, 20, 20};
    FillRect(dc, &r, white);
    DeleteObject(white);
    EXPECT_EQ(b[63], 0xFFFF);
    // The old buffer is left untouched.
    EXPECT_EQ(a[15], 0);
    ASSERT_EQ(damage.size(), 1u);
    EXPECT_TRUE(damage[0] == (RECT{6, 6, 8, 8}));
    // Null pixels, and a stride of 2 below a width of 4, are refused.
    EXPECT_EQ(platform::CreateSurfaceDC({nullptr, 4, 4, 4, nullptr}), nullptr);
    EXPECT_EQ(platform::CreateSurfaceDC({a.data(), 4, 4, 2, nullptr}), nullptr);
    HDC memory = CreateCompatibleDC(dc);
    // A memory context is not over a surface and cannot be retargeted.
    EXPECT_FALSE(platform::RetargetSurfaceDC(memory, {a.data(), 4, 4, 4, nullptr}));
    DeleteDC(memory);
    DeleteDC(dc);
}

// Every drawing call that writes moves the stamp of what it wrote into, and
// only that: reading, copying from, or selecting without drawing leave it.
TEST(SurfaceChanges, EveryDrawingCallStampsWhatItWroteAndNothingElse) {
    MemoryBitmap target(40, 30);
    MemoryBitmap source(40, 30);
    HIMAGELIST list = ImageList_Create(8, 8, ILC_COLOR32, 1, 0);
    ASSERT_NE(list, nullptr);
    // The strip stays selected in source's context while it is cut into the list.
    ASSERT_EQ(ImageList_AddMasked(list, source.bitmap(), RGB(1, 2, 3)), 0);
    HBRUSH brush = CreateSolidBrush(RGB(10, 200, 30));
    const RECT box{2, 2, 20, 12};
    const platform::TextPass passes[] = {{-1, 0, RGB(5, 5, 5)}, {0, 0, RGB(255, 255, 255)}};
    SetBkMode(target.dc(), TRANSPARENT);
    struct Case {
        const char* name;
        std::function<void()> draw;
    };
    const Case writes[] = {
        {"BitBlt", [&] { BitBlt(target.dc(), 1, 1, 5, 5, source.dc(), 0, 0, SRCCOPY); }},
        {"StretchBlt",
         [&] { StretchBlt(target.dc(), 0, 0, 9, 9, source.dc(), 0, 0, 4, 4, SRCCOPY); }},
        {"TransparentImage",
         [&] { TransparentImage(target.dc(), 0, 0, 6, 6, source.dc(), 0, 0, 6, 6, RGB(1, 2, 3)); }},
        {"FillRect", [&] { FillRect(target.dc(), &box, brush); }},
        {"SetPixel", [&] { SetPixel(target.dc(), 3, 3, RGB(255, 0, 0)); }},
        {"DrawTextW",
         [&] {
             RECT r = box;
             DrawTextW(target.dc(), u"Ab", 2, &r, 0);
         }},
        {"DrawTextPassesW", [&] { DrawTextPassesW(target.dc(), u"Ab", 2, box, 0, passes); }},
        {"ImageList_Draw", [&] { ImageList_Draw(list, 0, target.dc(), 4, 4, ILD_NORMAL); }},
    };
    for (const Case& c : writes) {
        SCOPED_TRACE(c.name);
        // Each write must move target's stamp and leave source's, which it only reads.
        const std::uint64_t before = platform::SurfaceWriteStamp(target.dc());
        const std::uint64_t sourceBefore = platform::SurfaceWriteStamp(source.dc());
        c.draw();
        EXPECT_NE(platform::SurfaceWriteStamp(target.dc()), before);
        EXPECT_EQ(platform::SurfaceWriteStamp(source.dc()), sourceBefore);
    }

    const std::uint64_t settled = platform::SurfaceWriteStamp(target.dc());
    // Reading a pixel and copying out of target must leave its stamp as it was.
    GetPixel(target.dc(), 1, 1);
    BitBlt(source.dc(), 0, 0, 10, 10, target.dc(), 0, 0, SRCCOPY);
    EXPECT_EQ(platform::SurfaceWriteStamp(target.dc()), settled);
    // Another bitmap selected in between has a stamp of its own; the first
    // one back, undrawn, has its old one.
    HBITMAP other = CreateCompatibleBitmap(target.dc(), 4, 4);
    // The stamp follows the selected bitmap: the 4 x 4 one has its own.
    HGDIOBJ first = SelectObject(target.dc(), other);
    EXPECT_NE(platform::SurfaceWriteStamp(target.dc()), settled);
    SelectObject(target.dc(), first);
    EXPECT_EQ(platform::SurfaceWriteStamp(target.dc()), settled);
    // Drawn on through another context, the bitmap's stamp moves for both.
    HDC second = CreateCompatibleDC(nullptr);
    // target's context lets go of its bitmap so that second can select it, since a bitmap lives in
    // one context at a time.
    SelectObject(target.dc(), other);
    SelectObject(second, target.bitmap());
    SetPixel(second, 0, 0, RGB(0, 0, 255));
    SelectObject(second, other);
    SelectObject(target.dc(), first);
    // The write went through second, yet target's stamp has moved because it belongs to the
    // bitmap.
    EXPECT_NE(platform::SurfaceWriteStamp(target.dc()), settled);
    DeleteDC(second);
    DeleteObject(other);
    DeleteObject(brush);
    ImageList_Destroy(list);
    // A null context gives 0.
    EXPECT_EQ(platform::SurfaceWriteStamp(nullptr), 0u);
}

TEST(SurfaceChanges, ContextsOverOneSurfaceShareItsStampWhenTheOwnerKeepsOne) {
    std::vector<std::uint16_t> pixels(16 * 16, 0);
    // The owner's stamp, shared by every context made with a pointer to it.
    std::atomic<std::uint64_t> stamp{0};
    HDC a = platform::CreateSurfaceDC({pixels.data(), 16, 16, 16, nullptr, &stamp});
    HDC b = platform::CreateSurfaceDC({pixels.data(), 16, 16, 16, nullptr, &stamp});
    // Given no stamp, loose keeps one of its own over the same pixels.
    HDC loose = platform::CreateSurfaceDC({pixels.data(), 16, 16, 16, nullptr});
    // Making a context with the pointer sets it non-zero.
    ASSERT_NE(stamp.load(), 0u);
    const std::uint64_t start = platform::SurfaceWriteStamp(a);
    EXPECT_EQ(platform::SurfaceWriteStamp(b), start);
    const std::uint64_t looseStart = platform::SurfaceWriteStamp(loose);
    EXPECT_NE(looseStart, start);
    // A write through b moves the stamp seen through a; loose's stays even though b wrote its
    // pixels.
    SetPixel(b, 1, 1, RGB(255, 255, 255));
    EXPECT_NE(platform::SurfaceWriteStamp(a), start);
    EXPECT_EQ(platform::SurfaceWriteStamp(a), platform::SurfaceWriteStamp(b));
    EXPECT_EQ(platform::SurfaceWriteStamp(loose), looseStart);
    DeleteDC(loose);
    DeleteDC(b);
    DeleteDC(a);
}

TEST(SurfaceChanges, ALogGetsEachChangedRectangleClippedUntilStopped) {
    MemoryBitmap target(20, 10);
    HBRUSH brush = CreateSolidBrush(RGB(200, 0, 0));
    std::vector<RECT> log;
    // From here each changed rectangle is appended to log.
    ASSERT_TRUE(platform::LogSurfaceChanges(target.dc(), &log));
    const RECT inside{2, 3, 6, 5};
    const RECT over{15, 8, 30, 30};
    // over runs past the 20 x 10 bitmap; outside lies wholly beyond it.
    const RECT outside{40, 40, 50, 50};
    FillRect(target.dc(), &inside, brush);
    FillRect(target.dc(), &over, brush);
    FillRect(target.dc(), &outside, brush);
    // A null log stops logging, so the next fill is not recorded.
    ASSERT_TRUE(platform::LogSurfaceChanges(target.dc(), nullptr));
    FillRect(target.dc(), &inside, brush);
    DeleteObject(brush);
    // Two entries: inside as drawn and over clipped to (15, 8)-(20, 10); outside changed nothing
    // and adds nothing.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(log[0] == inside);
    EXPECT_TRUE(log[1] == (RECT{15, 8, 20, 10}));
    // A null context is refused.
    EXPECT_FALSE(platform::LogSurfaceChanges(nullptr, &log));
}

TEST(PngFile, SavesAFrameThatReadsBackPixelForPixel) {
    TempFolder folder;
    MemoryBitmap image(17, 9);
    std::vector<std::uint16_t> frame(17 * 9);
    // The pattern is copied into a 17 x 9 frame of 5-6-5 pixels with a stride of 17.
    HDC surface = platform::CreateSurfaceDC({frame.data(), 17, 9, 17, nullptr});
    BitBlt(surface, 0, 0, 17, 9, image.dc(), 0, 0, SRCCOPY);
    DeleteDC(surface);
    const auto path = folder.path() / "frame.png";
    ASSERT_TRUE(platform::SavePngRgb565(path, frame.data(), 17, 9, 17));

    png_image read{};
    read.version = PNG_IMAGE_VERSION;
    // In libpng's simplified reading the output format is set after begin_read; here 8-bit RGB.
    ASSERT_TRUE(png_image_begin_read_from_file(&read, path.c_str()));
    read.format = PNG_FORMAT_RGB;
    // PNG_IMAGE_SIZE for RGB is 3 bytes x 17 x 9 = 459.
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(read));
    ASSERT_TRUE(png_image_finish_read(&read, nullptr, rgb.data(), 0, nullptr));
    ASSERT_EQ(read.width, 17u);
    for (int i = 0; i < 17 * 9; ++i) {
        // Pattern has already passed through 5-6-5 and back, so the frame loses nothing and an
        // exact match is required.
        const COLORREF c = MemoryBitmap::Pattern(i % 17, i / 17);
        ASSERT_EQ(RGB(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]), c) << i;
    }
    // A folder that does not exist makes the save fail.
    EXPECT_FALSE(
        platform::SavePngRgb565(folder.path() / "no" / "such.png", frame.data(), 17, 9, 17));
}

}  // namespace

namespace {

// Every changed pixel lies in some reported rectangle.
bool Covers(Canvas& canvas, const std::vector<std::uint16_t>& before) {
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            if (canvas.At(x, y) == before[static_cast<std::size_t>(y) * canvas.width() + x]) {
                continue;
            }
            bool reported = false;
            for (const RECT& r : canvas.Damage()) {
                // PtInRect leaves out the right and bottom edges, matching the half-open
                // rectangles reported.
                reported = reported || PtInRect(&r, {x, y});
            }
            // A single changed pixel that no rectangle holds fails the check.
            if (!reported) {
                return false;
            }
        }
    }
    return true;
}

// Whatever a drawing call changes on a window surface is reported, and
// nothing outside the surface is.
TEST(SurfaceDc, EveryDrawingCallReportsWhatItChanged) {
    MemoryBitmap source(30, 20);
    HIMAGELIST list = ImageList_Create(10, 10, ILC_MASK | ILC_COLOR32, 0, 0);
    ImageList_AddMasked(list, source.bitmap(), RGB(255, 0, 255));
    HBRUSH brush = CreateSolidBrush(RGB(200, 10, 10));
    const struct {
        const char* name;
        std::function<void(HDC)> draw;
    } calls[] = {
        {"BitBlt", [&](HDC dc) { BitBlt(dc, 30, 25, 30, 20, source.dc(), 0, 0, SRCCOPY); }},
        {"StretchBlt",
         [&](HDC dc) { StretchBlt(dc, -5, 30, 70, 40, source.dc(), 0, 0, 30, 20, SRCCOPY); }},
        {"TransparentImage",
         [&](HDC dc) {
             TransparentImage(dc, 10, 10, 30, 20, source.dc(), 0, 0, 30, 20, RGB(255, 0, 255));
         }},
        {"FillRect",
         [&](HDC dc) {
             // The fill starts left of and ends below the 80 x 60 canvas, so its damage must be
             // clipped.
             const RECT r{-10, 40, 20, 90};
             FillRect(dc, &r, brush);
         }},
        {"DrawTextW",
         [&](HDC dc) {
             SetTextColor(dc, RGB(255, 255, 255));
             SetBkMode(dc, TRANSPARENT);
             RECT r{5, 5, 70, 60};
             DrawTextW(dc, u"채널 list \u25B6", -1, &r, DT_WORDBREAK);
         }},
        {"DrawTextW opaque",
         [&](HDC dc) {
             SetTextColor(dc, RGB(255, 255, 255));
             SetBkMode(dc, OPAQUE);
             RECT r{40, 40, 90, 70};
             DrawTextW(dc, u"Video: 7", -1, &r, 0);
         }},
        {"ImageList_Draw", [&](HDC dc) { ImageList_Draw(list, 2, dc, 75, 55, ILD_TRANSPARENT); }},
    };
    for (const auto& call : calls) {
        // A fresh canvas of 0x0001 for each call, so changes are measured from the same start.
        Canvas canvas(80, 60, 0x0001);
        const auto before = canvas.Pixels();
        call.draw(canvas.dc());
        const RECT changed = canvas.ChangedSince(before);
        // Each call must change something, or coverage would hold trivially.
        EXPECT_FALSE(IsRectEmpty(&changed)) << call.name;
        EXPECT_TRUE(Covers(canvas, before)) << call.name;
        for (const RECT& r : canvas.Damage()) {
            EXPECT_FALSE(IsRectEmpty(&r)) << call.name;
            // Every reported rectangle lies within the canvas, even for calls that reach past it.
            EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= 80 && r.bottom <= 60) << call.name;
        }
    }
    DeleteObject(brush);
    ImageList_Destroy(list);
}

}  // namespace

// Each depth read the way its rows are laid out: 16-bit pixels as they are,
// 24 and 32-bit ones (blue, green, red first) narrowed to the display format.
TEST(CreateBitmap, EveryDepthGivesItsPixelsInTheDisplayFormat) {
    constexpr int kWidth = 5;
    constexpr int kHeight = 3;
    auto colourAt = [](int x, int y) {
        return RGB(static_cast<BYTE>(x * 53 + y * 7), static_cast<BYTE>(200 - x * 31),
                   static_cast<BYTE>(y * 90 + x));
    };
    for (UINT depth : {16u, 24u, 32u}) {
        // Rows rounded up to whole 16-bit words: 5 pixels take 10 bytes at 16 bits, 16 at 24 (15
        // plus one) and 20 at 32.
        const std::size_t rowBytes = ((kWidth * depth + 15) / 16) * 2;
        // Filled with 0xEE, so the padding and the fourth byte of each 32-bit pixel hold a value
        // that must never show.
        std::vector<std::uint8_t> bits(rowBytes * kHeight, 0xEE);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const COLORREF c = colourAt(x, y);
                // Each pixel starts depth / 8 bytes after the one before.
                std::uint8_t* p = bits.data() + rowBytes * y + x * (depth / 8);
                if (depth == 16) {
                    const std::uint16_t pixel = platform::ToRgb565(c);
                    // The 16-bit pixel is stored low byte first.
                    p[0] = static_cast<std::uint8_t>(pixel & 0xFF);
                    p[1] = static_cast<std::uint8_t>(pixel >> 8);
                } else {
                    p[0] = GetBValue(c);
                    p[1] = GetGValue(c);
                    p[2] = GetRValue(c);
                }
            }
        }
        HBITMAP bitmap = CreateBitmap(kWidth, kHeight, 1, depth, bits.data());
        ASSERT_NE(bitmap, nullptr) << depth;
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, bitmap);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                // The expected value is narrowed and widened again, since the bitmap holds
                // display-format pixels.
                EXPECT_EQ(GetPixel(dc, x, y),
                          platform::FromRgb565(platform::ToRgb565(colourAt(x, y))))
                    << "depth " << depth << " at " << x << "," << y;
            }
        }
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
}
