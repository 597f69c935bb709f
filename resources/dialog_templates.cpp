// The dialog templates of the player, registered by id at static
// initialisation, as the unit's resource compiler would have stored them.
#include "platform/window/framework.h"

namespace {

// The main window: a visible pop-up at 0,0 of 194 x 155 dialog units in the
// 8-point "System" font, without controls. Its real place and size are set
// when the window is initialised, so this size never shows.
constexpr UINT kPlayerDialogId = 102;

const bool registered = [] {
    platform::window::DialogTemplate dialog;
    dialog.style = WS_POPUP | WS_VISIBLE;
    dialog.x = 0;
    dialog.y = 0;
    dialog.cx = 194;
    dialog.cy = 155;
    dialog.fontName = u"System";
    dialog.fontPoints = 8;
    platform::window::RegisterDialogTemplate(kPlayerDialogId, dialog);
    return true;
}();

}  // namespace
