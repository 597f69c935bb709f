// Graphics library against references, measured side by side in one run:
//   BitBltFullScreen    800 x 480 BitBlt / memcpy of the same bytes (goal <= 1.2)
//   StretchSlide        StretchBlt 320 x 240 to 484 x 260 / pixman nearest (goal <= 1.0)
//   OutlinedText        eight DrawTextW passes of a 100-character text / one
//                       pass; with glyphs rendered once and cached this stays
//                       near 8
//   OutlinedTextPasses  the same eight passes through DrawTextPassesW, the
//                       text laid out once / one DrawTextW pass (below 8);
//                       two texts in turn, so that no drawing is copied
//                       from the one before
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <array>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "bench/ratio.h"
#include "platform/graphics/gdi.h"
#include "platform/graphics/text_passes.h"

namespace {

using bench::Ratio;

// A memory drawing surface: a memory DC with a compatible bitmap selected into it, and the DC's
// original object kept in old so the destructor can put it back.
struct MemorySurface {
    MemorySurface(int w, int h) {
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateCompatibleBitmap(dc, w, h);
        old = SelectObject(dc, bitmap);
        // A sparse pattern, one pixel in every 5 columns and every 7 rows, so the surface holds
        // varied content rather than one fill; pixel (10, 14), for example, gets RGB(10, 14, 24).
        for (int y = 0; y < h; y += 7) {
            for (int x = 0; x < w; x += 5) {
                SetPixel(dc, x, y, RGB(x & 0xFF, y & 0xFF, (x + y) & 0xFF));
            }
        }
    }
    // The original object goes back in first, so the bitmap is no longer selected into the DC when
    // it is deleted.
    ~MemorySurface() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
};

void BitBltFullScreen(benchmark::State& state) {
    constexpr int kWidth = 800;
    constexpr int kHeight = 480;
    MemorySurface source(kWidth, kHeight);
    MemorySurface dest(kWidth, kHeight);
    // The reference moves as many bytes as a two-byte-per-pixel 800 x 480 picture: 384000 pixels,
    // 768000 bytes.
    std::vector<std::uint16_t> from(kWidth * kHeight, 0x1234);
    std::vector<std::uint16_t> to(kWidth * kHeight);
    Ratio ratio;
    for (auto _ : state) {
        ratio.Measure([&] { BitBlt(dest.dc, 0, 0, kWidth, kHeight, source.dc, 0, 0, SRCCOPY); },
                      [&] { std::memcpy(to.data(), from.data(), to.size() * sizeof(to[0])); });
        // Keeps the compiler from treating either copy's writes as unused.
        benchmark::ClobberMemory();
    }
    ratio.Report(state);
}
BENCHMARK(BitBltFullScreen);

void StretchSlide(benchmark::State& state) {
    constexpr int kSourceW = 320, kSourceH = 240, kDestW = 484, kDestH = 260;
    MemorySurface source(kSourceW, kSourceH);
    MemorySurface dest(kDestW, kDestH);
    // COLORONCOLOR drops rows and columns instead of blending them, the GDI counterpart of the
    // nearest filter set on the pixman source below.
    SetStretchBltMode(dest.dc, COLORONCOLOR);

    std::vector<std::uint16_t> pixSource(kSourceW * kSourceH, 0x5678);
    std::vector<std::uint16_t> pixDest(kDestW * kDestH);
    // Both pixman images wrap the vectors' memory directly, with strides in bytes: 320 x 2 = 640
    // for the source and 484 x 2 = 968 for the destination.
    pixman_image_t* src =
        pixman_image_create_bits(PIXMAN_r5g6b5, kSourceW, kSourceH,
                                 reinterpret_cast<uint32_t*>(pixSource.data()), kSourceW * 2);
    pixman_image_t* dst = pixman_image_create_bits(
        PIXMAN_r5g6b5, kDestW, kDestH, reinterpret_cast<uint32_t*>(pixDest.data()), kDestW * 2);
    pixman_transform_t transform;
    // pixman's transform maps destination coordinates back to source ones, so the scale is source
    // over destination: 320 / 484 ≈ 0.661 across and 240 / 260 ≈ 0.923 down, which enlarges the
    // slide.
    pixman_transform_init_scale(&transform, pixman_double_to_fixed(double(kSourceW) / kDestW),
                                pixman_double_to_fixed(double(kSourceH) / kDestH));
    pixman_image_set_transform(src, &transform);
    pixman_image_set_filter(src, PIXMAN_FILTER_NEAREST, nullptr, 0);

    Ratio ratio;
    for (auto _ : state) {
        ratio.Measure(
            [&] {
                StretchBlt(dest.dc, 0, 0, kDestW, kDestH, source.dc, 0, 0, kSourceW, kSourceH,
                           SRCCOPY);
            },
            [&] {
                pixman_image_composite(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kDestW,
                                       kDestH);
            });
        benchmark::ClobberMemory();
    }
    ratio.Report(state);
    // Released after the loop; the vectors they wrap outlive them.
    pixman_image_unref(src);
    pixman_image_unref(dst);
}
BENCHMARK(StretchSlide);

// A bold 23-pixel font over an 800 x 480 surface and a 100-character text
// that wraps, as the radio screen's label.
struct LabelSetup {
    // The system font's description with only height and weight changed, so the face drawn is
    // whatever the system font names.
    LabelSetup() : surface(800, 480) {
        LOGFONTW logFont{};
        GetObjectW(GetStockObject(SYSTEM_FONT), sizeof(logFont), &logFont);
        logFont.lfHeight = 23;
        logFont.lfWeight = FW_BOLD;
        font = CreateFontIndirectW(&logFont);
        SelectObject(surface.dc, font);
        SetBkMode(surface.dc, TRANSPARENT);
        const std::u16string words = u"라디오 Radio 방송 \u25B6 ";
        // The phrase is repeated until the text has at least 100 code units, then cut to exactly
        // 100, which may split a word.
        while (text.size() < 100) {
            text += words;
        }
        text.resize(100);
    }
    ~LabelSetup() {
        SelectObject(surface.dc, GetStockObject(SYSTEM_FONT));
        DeleteObject(font);
    }
    // Draws the whole text once in the label box shifted by (dx, dy); (-1, 0), for example, moves
    // it to 159..645 across.
    void Pass(int dx, int dy, COLORREF colour) {
        RECT r{box.left + dx, box.top + dy, box.right + dx, box.bottom + dy};
        SetTextColor(surface.dc, colour);
        DrawTextW(surface.dc, text.c_str(), static_cast<int>(text.size()), &r, kFlags);
    }
    static constexpr UINT kFlags = DT_EDITCONTROL | DT_WORDBREAK;
    static constexpr RECT box{160, 274, 646, 384};
    MemorySurface surface;
    HFONT font = nullptr;
    std::u16string text;
};

// Seven dark passes at one-pixel offsets, then the white text at (0, 0) last, so that it lies on
// top of its outline.
constexpr std::array<platform::TextPass, 8> kOutline{{{-1, 0, 0x050505},
                                                      {-1, -1, 0x050505},
                                                      {0, -1, 0x050505},
                                                      {1, -1, 0x050505},
                                                      {-1, 1, 0x050505},
                                                      {0, 1, 0x050505},
                                                      {1, 1, 0x050505},
                                                      {0, 0, 0xFFFFFF}}};

void OutlinedText(benchmark::State& state) {
    LabelSetup label;
    Ratio ratio;
    for (auto _ : state) {
        ratio.Measure(
            [&] {
                for (const platform::TextPass& pass : kOutline) {
                    label.Pass(pass.dx, pass.dy, pass.colour);
                }
            },
            [&] { label.Pass(0, 0, 0xFFFFFF); });
    }
    ratio.Report(state);
}
BENCHMARK(OutlinedText);

void OutlinedTextPasses(benchmark::State& state) {
    LabelSetup label;
    const std::array<std::u16string, 2> texts{label.text, label.text + u"!"};
    Ratio ratio;
    std::size_t round = 0;
    for (auto _ : state) {
        // round is incremented before use, so the first round draws texts[1], the next texts[0],
        // and so on in turn.
        const std::u16string& text = texts[++round % texts.size()];
        ratio.Measure(
            [&] {
                DrawTextPassesW(label.surface.dc, text.c_str(), static_cast<int>(text.size()),
                                LabelSetup::box, LabelSetup::kFlags, kOutline);
            },
            [&] { label.Pass(0, 0, 0xFFFFFF); });
    }
    ratio.Report(state);
}
BENCHMARK(OutlinedTextPasses);

}  // namespace
