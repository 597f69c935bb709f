// The player's side of the programme-associated data: a new label or slide
// announced by the middleware is copied in, and the views are told.
#include <cstring>

#include "app/player_dlg.h"
#include "app/player_globals.h"
#include "middleware/link_protocol.h"
#include "middleware/pad_link.h"
#include "platform/kernel/clock.h"

namespace {

// Larger than the label field: the zeros behind its 200 bytes always end the
// text, so at most 100 characters come through.
constexpr std::size_t kLabelBufferBytes = 520;
constexpr DWORD kSlideSettleMs = 10;

}  // namespace

void CPlayerDlg::OnLabelNotify() {
    BYTE buffer[kLabelBufferBytes] = {};
    ReadDLS(buffer);
    std::u16string label;
    for (std::size_t at = 0; at + 1 < sizeof buffer; at += 2) {
        char16_t unit;
        std::memcpy(&unit, buffer + at, sizeof unit);
        if (unit == 0) {
            break;
        }
        label.push_back(unit);
    }
    if (label != m_strDLS) {
        m_strDLS = label;
        ShowLabel();
    }
}

void CPlayerDlg::OnSlideNotify() {
    // The buffer is cleared and refilled, so the slide scaled from it is
    // stale whether or not the read succeeds.
    ForgetScaledSlide();
    ClearSlideBuffer();
    const BOOL read =
        ReadSLS(&iSlideWidth, &iSlideHeight, abSlideBuffer.data(), abSlideBuffer.size());
    Sleep(kSlideSettleMs);
    if (read) {
        ShowSlide();
    }
}
