// The full-screen backgrounds, panels, message boxes and the PIP dial.
#pragma once

#include "buttons.h"

namespace skingen {

// The main screen before any button is painted on it: what the image-list
// cells are laid over.
Layer MainBase();
// The main screen as the bitmap shows it.
Layer MainScreen(const Layer& base);
Layer ListBase();
Layer ListScreen(const Layer& base);

enum class PanelKind { Scan, Tuning, Radio };
Layer Panel(PanelKind kind);

enum class BoxKind { NoChannel, NoSignal, Warning };
// A message box and its face (the box's outline) for cutting out.
CellFace MessageBox(BoxKind kind);

// The dial seen normally, and the face of the whole dial.
CellFace Dial();
enum class DialPad { ChUp, ChDown, Zoom, Close, VolUp, VolDown, Dmb, Dab };
// One pad lit, `current` for the band highlight, else pressed; cut from the
// dial at the pad's rectangle.
CellFace DialPadImage(DialPad pad, bool current);
RECT DialPadRect(DialPad pad);

}  // namespace skingen
