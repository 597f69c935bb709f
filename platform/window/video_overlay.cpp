#include "platform/window/video_overlay.h"

namespace platform::window {

bool VideoOverlay::Attach() {
    if (!surface_.ok()) {
        return false;
    }
    const auto ack = Client::Get().Call(protocol::OverlayAttach{}, surface_.fd());
    attached_ = ack && ack->ok;
    return attached_;
}

void VideoOverlay::Set(const RECT& rect, bool visible, bool keyed, std::uint32_t keyColour) {
    if (attached_) {
        Client::Get().Notify(protocol::OverlaySet{rect, visible, keyed, keyColour});
    }
}

void VideoOverlay::Damage(const RECT& surfaceRect) {
    if (attached_) {
        Client::Get().Notify(protocol::OverlayDamage{surfaceRect});
    }
}

}  // namespace platform::window
