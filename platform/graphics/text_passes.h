// One text drawn several times over itself, each time shifted and in its own
// colour: the way outlined text is made. Not part of the unit's graphics
// interface; an addition of ours so that the text is laid out once.
#pragma once

#include <span>

#include "platform/graphics/gdi.h"

namespace platform {

struct TextPass {
    int dx = 0;
    int dy = 0;
    COLORREF colour = 0;
};

}  // namespace platform

// The same pixels as one DrawTextW per pass, in the order given, each into
// `rect` moved by the pass's offset with the text colour set to the pass's
// colour (the context's own text colour is left as it is; font, background
// mode and colour are the context's). DT_CALCRECT is refused.
BOOL DrawTextPassesW(HDC hdc, LPCWSTR text, int count, const RECT& rect, UINT format,
                     std::span<const platform::TextPass> passes);
