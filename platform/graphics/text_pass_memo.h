// The outcome of the last multi-pass text drawn, kept so that the same text
// drawn again over the same pixels is copied instead of painted pass by pass.
// Outlined text is eight glyph passes; a screen composed again with its
// label unchanged (the radio screen after a volume, band or PIP change)
// finds it here. Internal to the library.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/graphics/font_engine.h"
#include "platform/graphics/gdi_objects.h"
#include "platform/graphics/text_passes.h"

namespace platform::gdi {

// Everything a drawing's outcome depends on besides the pixels under it.
struct TextPassCall {
    std::shared_ptr<FontFace> face;
    std::u16string text;
    RECT rect{};
    UINT format = 0;
    int backMode = 0;
    COLORREF backColour = 0;
    std::span<const platform::TextPass> passes;
};

class TextPassMemo {
public:
    // Areas larger than this are drawn but not kept: the largest label box
    // with its outline fits.
    static constexpr std::size_t kMaxPixels = 64 * 1024;

    // When the last drawing kept was the same call into the same `area` over
    // the same pixels where it changed them, writes its outcome there, gives
    // the rectangle it changed and returns true. A drawing writes each pixel
    // from that pixel alone, so the pixels it left alone do not matter.
    bool Replay(const TextPassCall& call, const Surface& surface, const RECT& area, RECT& changed);

    // The pixels of `taken` before a drawing; empty when it is too large to
    // keep.
    static std::vector<std::uint16_t> TakeBefore(const Surface& surface, const RECT& taken);
    // Keeps the drawing just made into `area`, which changed `changed` (within
    // `taken`), from the pixels of `taken` before it.
    void Keep(const TextPassCall& call, const Surface& surface, const RECT& area, const RECT& taken,
              std::vector<std::uint16_t>&& before, const RECT& changed);

    std::mutex& Mutex() { return mutex_; }

private:
    bool SameCall(const TextPassCall& call, const RECT& area) const;

    std::mutex mutex_;
    bool kept_ = false;
    std::weak_ptr<FontFace> face_;
    std::u16string text_;
    RECT rect_{};
    RECT area_{};
    RECT changed_{};
    UINT format_ = 0;
    int backMode_ = 0;
    COLORREF backColour_ = 0;
    std::vector<platform::TextPass> passes_;
    // The changed rectangle's pixels before and after the drawing.
    std::vector<std::uint16_t> before_;
    std::vector<std::uint16_t> after_;
};

// The one memo of the process.
TextPassMemo& SharedTextPassMemo();

}  // namespace platform::gdi
