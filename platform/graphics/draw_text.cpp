// DrawTextW: line breaking, alignment, clipping and anti-aliased glyphs.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/graphics/gdi.h"
#include "platform/graphics/gdi_objects.h"
#include "platform/graphics/glyph_blend.h"
#include "platform/graphics/pixel565.h"
#include "platform/graphics/text_pass_memo.h"
#include "platform/graphics/text_pass_painter.h"
#include "platform/graphics/text_passes.h"
#include "platform/kernel/last_error.h"

using namespace platform::gdi;

namespace {

struct Line {
    std::u32string text;
    int width = 0;
};

std::u32string Decode(const WCHAR* text, int count, bool prefixes) {
    std::u32string out;
    for (int i = 0; i < count; ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < count && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        // Without DT_NOPREFIX "&&" shows one ampersand and a single one marks
        // the next character (drawn plainly here; we do not underline).
        if (prefixes && c == U'&') {
            if (i + 1 < count && text[i + 1] == u'&') {
                ++i;
            } else {
                continue;
            }
        }
        out.push_back(c);
    }
    return out;
}

bool IsLineEnd(char32_t c) {
    return c == U'\r' || c == U'\n';
}

int Width(FontFace& face, std::u32string_view text) {
    int width = 0;
    for (char32_t c : text) {
        width += face.GlyphOf(c).advance;
    }
    return width;
}

// Greedy filling: a line ends before the word that would pass the width; a
// word wider than a whole line is broken between characters. Spaces where a
// line breaks are dropped.
void WrapParagraph(FontFace& face, std::u32string_view paragraph, int maxWidth,
                   std::vector<Line>& lines) {
    Line current;
    std::size_t pos = 0;
    auto flush = [&] {
        while (!current.text.empty() && current.text.back() == U' ') {
            current.width -= face.GlyphOf(U' ').advance;
            current.text.pop_back();
        }
        lines.push_back(std::move(current));
        current = Line{};
    };
    if (paragraph.empty()) {
        lines.push_back(current);
        return;
    }
    while (pos < paragraph.size()) {
        std::size_t spaceEnd = pos;
        while (spaceEnd < paragraph.size() && paragraph[spaceEnd] == U' ') {
            ++spaceEnd;
        }
        std::size_t wordEnd = spaceEnd;
        while (wordEnd < paragraph.size() && paragraph[wordEnd] != U' ') {
            ++wordEnd;
        }
        const std::u32string_view spaces = paragraph.substr(pos, spaceEnd - pos);
        const std::u32string_view word = paragraph.substr(spaceEnd, wordEnd - spaceEnd);
        const int spacesWidth = Width(face, spaces);
        const int wordWidth = Width(face, word);
        if (current.text.empty() || current.width + spacesWidth + wordWidth <= maxWidth) {
            // Leading spaces of a paragraph are kept and drawn.
            current.text.append(spaces);
            current.width += spacesWidth;
        } else {
            flush();
        }
        if (current.width + wordWidth <= maxWidth) {
            current.text.append(word);
            current.width += wordWidth;
        } else {
            // Too wide even on a line of its own: break between characters.
            for (char32_t c : word) {
                const int advance = face.GlyphOf(c).advance;
                if (!current.text.empty() && current.width + advance > maxWidth) {
                    flush();
                }
                current.text.push_back(c);
                current.width += advance;
            }
        }
        pos = wordEnd;
    }
    flush();
}

// CR, LF and CR LF end a line unless DT_SINGLELINE is given; DT_WORDBREAK
// also breaks between words where a line would pass the box's width.
std::vector<Line> LayOut(FontFace& face, const std::u32string& text, UINT format, int maxWidth) {
    std::vector<Line> lines;
    if ((format & DT_SINGLELINE) != 0) {
        // One line; line ends are not shown.
        Line line;
        for (char32_t c : text) {
            if (!IsLineEnd(c)) {
                line.text.push_back(c);
            }
        }
        line.width = Width(face, line.text);
        lines.push_back(std::move(line));
        return lines;
    }
    const bool wrap = (format & DT_WORDBREAK) != 0;
    std::size_t start = 0;
    while (true) {
        std::size_t end = start;
        while (end < text.size() && !IsLineEnd(text[end])) {
            ++end;
        }
        const std::u32string_view paragraph = std::u32string_view(text).substr(start, end - start);
        if (wrap) {
            WrapParagraph(face, paragraph, maxWidth, lines);
        } else {
            lines.push_back(Line{std::u32string(paragraph), Width(face, paragraph)});
        }
        if (end >= text.size()) {
            break;
        }
        // CR-LF, LF or a lone CR end a paragraph.
        start =
            end + ((text[end] == U'\r' && end + 1 < text.size() && text[end + 1] == U'\n') ? 2 : 1);
    }
    return lines;
}

// Paints glyphs clipped to a rectangle and gathers the changed area. Only a
// glyph row's inked columns are blended, and they are what changes.
class GlyphPainter {
public:
    GlyphPainter(const Surface& surface, const RECT& clip, COLORREF colour)
        : surface_(surface), clip_(clip), blender_(colour) {}

    void Paint(const Glyph& glyph, int originX, int baseline) {
        const int left = originX + glyph.left;
        const int top = baseline - glyph.top;
        const int y0 = std::max<int>(top, clip_.top);
        const int y1 = std::min<int>(top + glyph.height, clip_.bottom);
        for (int y = y0; y < y1; ++y) {
            const Glyph::Ink& ink = glyph.ink[static_cast<std::size_t>(y - top)];
            const std::uint8_t* coverage =
                glyph.coverage.data() + static_cast<std::size_t>(y - top) * glyph.width;
            int first = std::max<int>(left + ink.first, clip_.left);
            int last = std::min<int>(left + ink.last, clip_.right);
            // A clip edge inside the ink may fall on blank columns.
            while (first < last && coverage[first - left] == 0) {
                ++first;
            }
            while (last > first && coverage[last - 1 - left] == 0) {
                --last;
            }
            if (first >= last) {
                continue;
            }
            blender_.Blend(surface_.Row(y) + first, coverage + (first - left), last - first,
                           surface_.width - first);
            Touch(first, last, y);
        }
    }

    bool Changed() const { return changed_.left < changed_.right; }
    const RECT& ChangedRect() const { return changed_; }

private:
    void Touch(int left, int right, int y) {
        if (changed_.left >= changed_.right) {
            changed_ = {left, y, right, y + 1};
            return;
        }
        changed_.left = std::min<LONG>(changed_.left, left);
        changed_.top = std::min<LONG>(changed_.top, y);
        changed_.right = std::max<LONG>(changed_.right, right);
        changed_.bottom = std::max<LONG>(changed_.bottom, y + 1);
    }

    Surface surface_;
    RECT clip_;
    CoverageBlender blender_;
    RECT changed_{0, 0, 0, 0};
};

// Text decoded and broken into lines for one face and box width, ready to
// be painted once or several times.
struct LaidOutText {
    std::vector<Line> lines;
    int lineHeight = 0;
};

// Where DrawTextW puts laid-out lines in `rect`: the first line's top, and
// each drawn line's left edge (fewer than the lines when the box or the
// clip cuts them off).
struct LinePlaces {
    int top = 0;
    std::vector<int> lefts;
};

LinePlaces PlaceLines(const LaidOutText& text, const RECT& rect, const RECT& clip, UINT format) {
    const int lineHeight = text.lineHeight;
    const int boxWidth = std::max<LONG>(0, rect.right - rect.left);
    LinePlaces places{static_cast<int>(rect.top), {}};
    const bool singleLine = (format & DT_SINGLELINE) != 0;
    // Vertical placement is a single-line matter on this platform.
    if (singleLine && (format & DT_VCENTER) != 0) {
        places.top = rect.top + (rect.bottom - rect.top - lineHeight) / 2;
    } else if (singleLine && (format & DT_BOTTOM) != 0) {
        places.top = rect.bottom - lineHeight;
    }
    for (const Line& line : text.lines) {
        const int lineTop = places.top + static_cast<int>(places.lefts.size()) * lineHeight;
        // DT_EDITCONTROL hides a line that would be cut at the bottom.
        if ((format & DT_EDITCONTROL) != 0 && lineTop + lineHeight > rect.bottom) {
            break;
        }
        if (lineTop >= clip.bottom && (format & DT_NOCLIP) == 0) {
            break;
        }
        int x = rect.left;
        if ((format & DT_CENTER) != 0) {
            x = rect.left + (boxWidth - line.width) / 2;
        } else if ((format & DT_RIGHT) != 0) {
            x = rect.right - line.width;
        }
        places.lefts.push_back(x);
    }
    return places;
}

RECT ClipOf(const Surface& surface, const RECT& rect, UINT format) {
    RECT clip{0, 0, surface.width, surface.height};
    if ((format & DT_NOCLIP) == 0) {
        IntersectRect(&clip, &clip, &rect);
    }
    return clip;
}

// Paints laid-out lines into `rect` as DrawTextW places them, adds what it
// changed to `changed` and returns DrawTextW's result.
int PaintLines(DcObject& dc, FontFace& face, const LaidOutText& text, const RECT& rect, UINT format,
               COLORREF colour, RECT& changed) {
    const int lineHeight = text.lineHeight;
    const Surface surface = dc.View();
    const RECT clip = ClipOf(surface, rect, format);
    const LinePlaces places = PlaceLines(text, rect, clip, format);
    GlyphPainter painter(surface, clip, colour);
    for (std::size_t i = 0; i < places.lefts.size(); ++i) {
        const Line& line = text.lines[i];
        const int lineTop = places.top + static_cast<int>(i) * lineHeight;
        int x = places.lefts[i];
        if (dc.backMode == OPAQUE) {
            RECT back{x, lineTop, x + line.width, lineTop + lineHeight};
            if (IntersectRect(&back, &back, &clip)) {
                const std::uint16_t pixel = platform::ToRgb565(dc.backColour);
                for (int y = back.top; y < back.bottom; ++y) {
                    std::fill(surface.Row(y) + back.left, surface.Row(y) + back.right, pixel);
                }
                dc.Damage(back);
                UnionRect(&changed, &changed, &back);
            }
        }
        const int baseline = lineTop + face.Ascent();
        for (char32_t c : line.text) {
            const Glyph& glyph = face.GlyphOf(c);
            painter.Paint(glyph, x, baseline);
            x += glyph.advance;
        }
    }
    if (painter.Changed()) {
        const RECT painted = painter.ChangedRect();
        dc.Damage(painted);
        UnionRect(&changed, &changed, &painted);
    }
    return (places.top - rect.top) + lineHeight * static_cast<int>(places.lefts.size());
}

RECT Shifted(const RECT& rect, const platform::TextPass& pass) {
    return RECT{rect.left + pass.dx, rect.top + pass.dy, rect.right + pass.dx,
                rect.bottom + pass.dy};
}

// Readies the passes to be painted in one sweep: false when they cannot be
// (a background to fill, passes that draw different lines, glyphs whose ink
// meets), and they are then painted one by one.
bool PrepareOneSweep(DcObject& dc, FontFace& face, const LaidOutText& text, const RECT& rect,
                     UINT format, std::span<const platform::TextPass> passes,
                     std::vector<PaintPass>& placed, TextPassPainter& painter) {
    if (dc.backMode == OPAQUE || passes.empty()) {
        return false;
    }
    const Surface surface = dc.View();
    const LinePlaces places = PlaceLines(text, rect, ClipOf(surface, rect, format), format);
    for (const platform::TextPass& pass : passes) {
        const RECT shifted = Shifted(rect, pass);
        const RECT clip = ClipOf(surface, shifted, format);
        // A shift moves every line alike, unless the surface's edge cuts a
        // line off in one pass only.
        if (PlaceLines(text, shifted, clip, format).lefts.size() != places.lefts.size()) {
            return false;
        }
        placed.push_back({pass.dx, pass.dy, pass.colour, clip});
    }
    std::vector<PlacedGlyph> glyphs;
    for (std::size_t i = 0; i < places.lefts.size(); ++i) {
        const int baseline = places.top + static_cast<int>(i) * text.lineHeight + face.Ascent();
        int x = places.lefts[i];
        for (char32_t c : text.lines[i].text) {
            const Glyph& glyph = face.GlyphOf(c);
            glyphs.push_back({&glyph, x, baseline});
            x += glyph.advance;
        }
    }
    return painter.Prepare(glyphs, placed);
}

}  // namespace

int DrawTextW(HDC hdc, LPCWSTR text, int count, RECT* rect, UINT format) {
    auto dc = Find<DcObject>(hdc);
    if (!dc || rect == nullptr || (text == nullptr && count != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (count < 0) {
        count = static_cast<int>(std::char_traits<char16_t>::length(text));
    }
    auto face = dc->font->Face();
    if (!face) {
        SetLastError(ERROR_GEN_FAILURE);
        return 0;
    }
    std::lock_guard lock(face->Mutex());
    const std::u32string decoded = Decode(text, count, (format & DT_NOPREFIX) == 0);
    const int boxWidth = std::max<LONG>(0, rect->right - rect->left);
    const LaidOutText laidOut{LayOut(*face, decoded, format, boxWidth), face->LineHeight()};

    if ((format & DT_CALCRECT) != 0) {
        int widest = 0;
        for (const Line& line : laidOut.lines) {
            widest = std::max(widest, line.width);
        }
        const int lines = static_cast<int>(laidOut.lines.size());
        rect->right = rect->left + widest;
        rect->bottom = rect->top + laidOut.lineHeight * lines;
        return laidOut.lineHeight * lines;
    }
    RECT changed{0, 0, 0, 0};
    return PaintLines(*dc, *face, laidOut, *rect, format, dc->textColour, changed);
}

BOOL DrawTextPassesW(HDC hdc, LPCWSTR text, int count, const RECT& rect, UINT format,
                     std::span<const platform::TextPass> passes) {
    auto dc = Find<DcObject>(hdc);
    if (!dc || (text == nullptr && count != 0) || (format & DT_CALCRECT) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (count < 0) {
        count = static_cast<int>(std::char_traits<char16_t>::length(text));
    }
    auto face = dc->font->Face();
    if (!face) {
        SetLastError(ERROR_GEN_FAILURE);
        return FALSE;
    }
    std::lock_guard lock(face->Mutex());
    const Surface surface = dc->View();
    // Every pass is clipped to its own box, so together they change nothing
    // outside the boxes' union.
    RECT area{0, 0, 0, 0};
    if ((format & DT_NOCLIP) == 0) {
        for (const platform::TextPass& pass : passes) {
            const RECT box{rect.left + pass.dx, rect.top + pass.dy, rect.right + pass.dx,
                           rect.bottom + pass.dy};
            UnionRect(&area, &area, &box);
        }
        const RECT bounds{0, 0, surface.width, surface.height};
        if (!IntersectRect(&area, &area, &bounds)) {
            area = RECT{0, 0, 0, 0};
        }
    }
    TextPassMemo& memo = SharedTextPassMemo();
    std::lock_guard memoLock(memo.Mutex());
    const TextPassCall call{face,         std::u16string(text, static_cast<std::size_t>(count)),
                            rect,         format,
                            dc->backMode, dc->backColour,
                            passes};
    RECT changed{0, 0, 0, 0};
    if (memo.Replay(call, surface, area, changed)) {
        dc->Damage(changed);
        return TRUE;
    }
    const std::u32string decoded = Decode(text, count, (format & DT_NOPREFIX) == 0);
    // Shifting the box keeps its width, so every pass has the same lines.
    const int boxWidth = std::max<LONG>(0, rect.right - rect.left);
    const LaidOutText laidOut{LayOut(*face, decoded, format, boxWidth), face->LineHeight()};
    std::vector<PaintPass> placed;
    TextPassPainter painter;
    if (PrepareOneSweep(*dc, *face, laidOut, rect, format, passes, placed, painter)) {
        // What the passes change is known before they paint: only that is
        // kept for the memo.
        const RECT kept = painter.ChangedUnion();
        std::vector<std::uint16_t> before = TextPassMemo::TakeBefore(surface, kept);
        painter.Paint(surface);
        for (const RECT& passChange : painter.Changed()) {
            if (passChange.left < passChange.right) {
                dc->Damage(passChange);
            }
        }
        memo.Keep(call, surface, area, kept, std::move(before), kept);
        return TRUE;
    }
    std::vector<std::uint16_t> before = TextPassMemo::TakeBefore(surface, area);
    for (const platform::TextPass& pass : passes) {
        PaintLines(*dc, *face, laidOut, Shifted(rect, pass), format, pass.colour, changed);
    }
    memo.Keep(call, surface, area, area, std::move(before), changed);
    return TRUE;
}
