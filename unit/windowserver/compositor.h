// Composes the screen: visible windows back to front (the topmost band
// above the rest), then the middleware's video overlay plane, which shows
// through wherever the composed picture holds the key colour inside the
// overlay rectangle. Only damaged areas are composed again.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/window/protocol.h"
#include "platform/window/window_manager.h"

namespace windowserver {

// A read-only mapping of a client's surface (a shared memory file).
class MappedSurface {
public:
    static std::unique_ptr<MappedSurface> Map(int fd);  // takes the descriptor
    ~MappedSurface();
    const std::uint16_t* pixels() const { return pixels_; }

private:
    MappedSurface() = default;
    const std::uint16_t* pixels_ = nullptr;
};

class Compositor {
public:
    static constexpr int kWidth = 800;
    static constexpr int kHeight = 480;
    // What shows where no window is.
    static constexpr std::uint16_t kDesktop = 0x18E3;

    Compositor();

    bool AttachSurface(std::uint32_t hwnd, int fd);
    void DetachSurface(std::uint32_t hwnd);
    // The overlay stays with the process that has it until that process
    // goes (DropOverlayOf) or gives it up with another surface of its own:
    // another's attach is refused.
    bool AttachOverlay(platform::window::PeerId owner, int fd);
    platform::window::PeerId overlayOwner() const { return overlayOwner_; }
    void SetOverlay(platform::window::PeerId owner, const platform::protocol::OverlaySet& overlay);
    void OverlayDamaged(platform::window::PeerId owner, const RECT& overlayRect);
    // The overlay of a process that went away disappears with it.
    void DropOverlayOf(platform::window::PeerId owner);

    void Damage(const RECT& screenRect);
    bool HasDamage() const { return !dirty_.empty(); }
    // Composes every damaged area; returns them (screen coordinates).
    std::vector<RECT> Compose(const platform::window::WindowManager& manager);

    const std::uint16_t* frame() const { return frame_.data(); }
    std::uint64_t framesComposed() const { return frames_; }

private:
    void ComposeArea(const std::vector<const platform::window::Window*>& windows, const RECT& area);
    void ApplyOverlay(const RECT& area);

    std::vector<std::uint16_t> frame_;
    std::vector<RECT> dirty_;
    std::unordered_map<std::uint32_t, std::unique_ptr<MappedSurface>> surfaces_;
    platform::window::PeerId overlayOwner_ = 0;
    std::unique_ptr<MappedSurface> overlaySurface_;
    platform::protocol::OverlaySet overlay_;
    std::uint64_t frames_ = 0;
};

// RGB565 of a 0x00BBGGRR colour.
std::uint16_t To565(std::uint32_t colorref);

}  // namespace windowserver
