/*
 * Gives a client the video overlay surface. Attach passes the surface's descriptor to the server
 * and records whether the server acknowledged it. Set and Damage send one-way notices only once
 * the plane is attached; before that they are silently dropped. A missing reply counts as not
 * attached.
 */
#include "platform/window/video_overlay.h"

#include "platform/window/client.h"

namespace platform::window {

// The surface, shared with the window server.
struct VideoOverlay::Plane {
    Surface surface;
    bool attached = false;
};

VideoOverlay::VideoOverlay() : plane_(std::make_unique<Plane>()) {}
VideoOverlay::~VideoOverlay() = default;

bool VideoOverlay::Attach() {
    if (!plane_->surface.ok()) {
        return false;
    }
    const auto ack = Client::Get().Call(protocol::OverlayAttach{}, plane_->surface.fd());
    plane_->attached = ack && ack->ok;
    return plane_->attached;
}

bool VideoOverlay::attached() const {
    return plane_->attached;
}

std::uint16_t* VideoOverlay::pixels() const {
    return plane_->surface.pixels();
}

void VideoOverlay::Set(const RECT& rect, bool visible, bool keyed, std::uint32_t keyColour) {
    if (plane_->attached) {
        Client::Get().Notify(protocol::OverlaySet{rect, visible, keyed, keyColour});
    }
}

void VideoOverlay::Damage(const RECT& surfaceRect) {
    if (plane_->attached) {
        Client::Get().Notify(protocol::OverlayDamage{surfaceRect});
    }
}

}  // namespace platform::window
