/*
 * Keeps one multi-pass text drawing's pixels before and after it, so the same drawing can be
 * copied in again. A caller takes the pixels with TakeBefore, draws, then calls Keep with what
 * changed. Keep trims those pixels to the changed rectangle and reads the result back from the
 * surface. Replay later copies that result in, but only when every input of the call matches and
 * the pixels under the changed rectangle still equal the kept ones. Nothing here locks the mutex;
 * Mutex gives it to callers of the shared memo.
 */
#include "platform/graphics/text_pass_memo.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/graphics/gdi.h"

namespace platform::gdi {

namespace {

std::size_t Width(const RECT& area) {
    return static_cast<std::size_t>(area.right - area.left);
}

std::size_t PixelsOf(const RECT& area) {
    return Width(area) * static_cast<std::size_t>(area.bottom - area.top);
}

// Rows of area are packed one after another, width pixels apart; area must lie within the surface.
void CopyOut(const Surface& surface, const RECT& area, std::uint16_t* to) {
    const std::size_t width = Width(area);
    for (LONG y = area.top; y < area.bottom; ++y, to += width) {
        std::memcpy(to, surface.Row(y) + area.left, width * sizeof(std::uint16_t));
    }
}

void CopyIn(const std::uint16_t* from, const Surface& surface, const RECT& area) {
    const std::size_t width = Width(area);
    for (LONG y = area.top; y < area.bottom; ++y, from += width) {
        std::memcpy(surface.Row(y) + area.left, from, width * sizeof(std::uint16_t));
    }
}

bool SameAsSurface(const Surface& surface, const RECT& area, const std::uint16_t* pixels) {
    const std::size_t width = Width(area);
    for (LONG y = area.top; y < area.bottom; ++y, pixels += width) {
        if (std::memcmp(pixels, surface.Row(y) + area.left, width * sizeof(std::uint16_t)) != 0) {
            return false;
        }
    }
    return true;
}

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The four-iterator std::equal also needs both sides to have the same number of passes. Each pair
// is compared on shift and colour only.
bool SamePasses(std::span<const platform::TextPass> a, const std::vector<platform::TextPass>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const platform::TextPass& x, const platform::TextPass& y) {
                          return x.dx == y.dx && x.dy == y.dy && x.colour == y.colour;
                      });
}

}  // namespace

// The face is held weakly. Once it is freed, lock gives null, which no longer equals a live face.
bool TextPassMemo::SameCall(const TextPassCall& call, const RECT& area) const {
    return kept_ && face_.lock() == call.face && SameRect(rect_, call.rect) &&
           SameRect(area_, area) && format_ == call.format && backMode_ == call.backMode &&
           backColour_ == call.backColour && text_ == call.text && SamePasses(call.passes, passes_);
}

bool TextPassMemo::Replay(const TextPassCall& call, const Surface& surface, const RECT& area,
                          RECT& changed) {
    // The call is compared first. The pixel check then covers only changed_, since pixels outside
    // it do not matter.
    if (!SameCall(call, area) || !SameAsSurface(surface, changed_, before_.data())) {
        return false;
    }
    CopyIn(after_.data(), surface, changed_);
    changed = changed_;
    return true;
}

std::vector<std::uint16_t> TextPassMemo::TakeBefore(const Surface& surface, const RECT& taken) {
    std::vector<std::uint16_t> before;
    const std::size_t pixels = PixelsOf(taken);
    // Only area of 1 to 65536 pixels is copied: 256x256 fits, 300x300 gives an empty result, and
    // Keep then drops the memo.
    if (pixels > 0 && pixels <= kMaxPixels) {
        before.resize(pixels);
        CopyOut(surface, taken, before.data());
    }
    return before;
}

void TextPassMemo::Keep(const TextPassCall& call, const Surface& surface, const RECT& area,
                        const RECT& taken, std::vector<std::uint16_t>&& before,
                        const RECT& changed) {
    RECT kept{};
    // With nothing taken or no overlap, kept_ is cleared, so Replay fails until the next Keep.
    if (before.empty() || IntersectRect(&kept, &changed, &taken) == FALSE) {
        kept_ = false;
        return;
    }
    // What was drawn lies inside what was taken; only its rectangle is kept,
    // taken over whole when it is all of it.
    if (SameRect(kept, taken)) {
        before_ = std::move(before);
    } else {
        before_.resize(PixelsOf(kept));
        const std::size_t takenWidth = Width(taken);
        const std::size_t keptWidth = Width(kept);
        for (LONG y = kept.top; y < kept.bottom; ++y) {
            // For taken {10,20,110,40} (width 100) and kept {30,25,50,30}, row 25 starts at
            // (25-20)*100 + (30-10) = 520.
            const std::size_t from =
                static_cast<std::size_t>(y - taken.top) * takenWidth + (kept.left - taken.left);
            std::memcpy(before_.data() + static_cast<std::size_t>(y - kept.top) * keptWidth,
                        before.data() + from, keptWidth * sizeof(std::uint16_t));
        }
    }
    after_.resize(before_.size());
    CopyOut(surface, kept, after_.data());
    face_ = call.face;
    text_ = call.text;
    rect_ = call.rect;
    area_ = area;
    changed_ = kept;
    format_ = call.format;
    backMode_ = call.backMode;
    backColour_ = call.backColour;
    passes_.assign(call.passes.begin(), call.passes.end());
    kept_ = true;
}

TextPassMemo& SharedTextPassMemo() {
    // A function-local static, made once on first use.
    static TextPassMemo memo;
    return memo;
}

}  // namespace platform::gdi
