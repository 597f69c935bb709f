/*
 * Gives the window layer one overlay plane, backed by a native overlay window that the first
 * Attach creates and that lives as long as the object. Set and Damage do nothing until the plane
 * is attached and its window reports ok. pixels() is null until Attach has made the window.
 */
#include "platform/window/video_overlay.h"

#include "platform/window/win32/native_overlay.h"

namespace platform::window {

struct VideoOverlay::Plane {
    std::unique_ptr<native::OverlayWindow> window;
};

VideoOverlay::VideoOverlay() : plane_(std::make_unique<Plane>()) {}
VideoOverlay::~VideoOverlay() = default;

bool VideoOverlay::Attach() {
    if (!plane_->window) {
        plane_->window = std::make_unique<native::OverlayWindow>();
    }
    return plane_->window->ok();
}

bool VideoOverlay::attached() const {
    return plane_->window && plane_->window->ok();
}

std::uint16_t* VideoOverlay::pixels() const {
    return plane_->window ? plane_->window->pixels() : nullptr;
}

void VideoOverlay::Set(const RECT& rect, bool visible, bool keyed, std::uint32_t keyColour) {
    if (!attached()) {
        return;
    }
    // 0x00BBGGRR to RGB565, as the screen compares it.
    const unsigned r = GetRValue(keyColour);
    const unsigned g = GetGValue(keyColour);
    const unsigned b = GetBValue(keyColour);
    // For example, keyColour 0x00FF8040 has r=0x40, g=0x80 and b=0xFF, giving
    // (8<<11)|(0x20<<5)|0x1F = 0x441F.
    const auto key565 = static_cast<std::uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
    plane_->window->Place(rect.left, rect.top, rect.right, rect.bottom, visible, keyed, key565);
}

void VideoOverlay::Damage(const RECT& surfaceRect) {
    if (attached()) {
        plane_->window->Damage(surfaceRect.left, surfaceRect.top, surfaceRect.right,
                               surfaceRect.bottom);
    }
}

}  // namespace platform::window
