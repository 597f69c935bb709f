// The video overlay plane as a client sees it: an 800 x 480 RGB565 surface
// shown inside a screen rectangle wherever the composed windows hold the
// key colour (or everywhere when keying is off). On the emulated unit the
// window server composes it; on Win32 it is a topmost window of its own
// that lets touches through, clipped to the key-coloured pixels below it.
//
// Attach belongs to the thread that runs the message loop; Set and Damage
// may come from any thread (a render thread). Pixel (0, 0) of the surface
// lies at the rectangle's top-left; rows are kSurfaceWidth pixels apart.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/types.h"
#include "platform/window/surface_size.h"

namespace platform::window {

class VideoOverlay {
public:
    VideoOverlay();
    ~VideoOverlay();
    VideoOverlay(const VideoOverlay&) = delete;
    VideoOverlay& operator=(const VideoOverlay&) = delete;

    // Makes the plane ready to be shown; it starts hidden.
    bool Attach();
    bool attached() const;
    std::uint16_t* pixels() const;
    // rect in screen pixels; keyColour is 0x00BBGGRR.
    void Set(const RECT& rect, bool visible, bool keyed, std::uint32_t keyColour);
    // A part of the surface changed (surface coordinates).
    void Damage(const RECT& surfaceRect);

private:
    struct Plane;
    std::unique_ptr<Plane> plane_;
};

}  // namespace platform::window
