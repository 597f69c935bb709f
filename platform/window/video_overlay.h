// The video overlay plane as a client sees it: an 800 x 480 RGB565 surface
// shared with the window server, which shows it inside a screen rectangle
// wherever the composed windows hold the key colour (or everywhere when
// keying is off).
//
// Attach is a request and so belongs to the thread that runs the message
// loop; Set and Damage are notices and may come from any thread (a render
// thread). Pixel (0, 0) of the surface lies at the rectangle's top-left;
// rows are kSurfaceWidth pixels apart.
#pragma once

#include <cstdint>

#include "platform/window/client.h"

namespace platform::window {

class VideoOverlay {
public:
    // Hands the surface to the window server; the overlay starts hidden.
    bool Attach();
    bool attached() const { return attached_; }
    std::uint16_t* pixels() const { return surface_.pixels(); }

    // rect in screen pixels; keyColour is 0x00BBGGRR.
    void Set(const RECT& rect, bool visible, bool keyed, std::uint32_t keyColour);
    // A part of the surface changed (surface coordinates).
    void Damage(const RECT& surfaceRect);

private:
    Surface surface_;
    bool attached_ = false;
};

}  // namespace platform::window
