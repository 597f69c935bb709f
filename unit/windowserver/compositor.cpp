/*
 * Builds the 800 x 480 RGB565 screen from the clients' shared-memory window surfaces and an
 * optional overlay plane owned by one peer. Each change is first recorded as a damaged rectangle
 * with Damage, and Compose later repaints only those rectangles. For each one, ComposeArea copies
 * the visible windows from bottom to top, and then ApplyOverlay lays the overlay over the result.
 * MappedSurface owns each read-only mapping. The small rectangle helpers treat right and bottom as
 * exclusive edges.
 */
#include "unit/windowserver/compositor.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/window/client.h"

namespace windowserver {

using platform::window::kSurfaceBytes;
using platform::window::kSurfaceWidth;

namespace {

bool Empty(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

// Disjoint rectangles collapse to an all-zero rectangle, so callers only need Empty to test the
// result.
RECT Intersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    return Empty(r) ? RECT{0, 0, 0, 0} : r;
}

bool Covers(const RECT& outer, const RECT& inner) {
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
           outer.bottom >= inner.bottom;
}

RECT Bounds(const RECT& a, const RECT& b) {
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

// Shared edges count as touching: {0,0,10,10} and {10,0,20,10} touch, so Damage merges them into
// {0,0,20,10}.
bool Touch(const RECT& a, const RECT& b) {
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

// Once Damage holds more than this many rectangles, they are replaced by their single bounding
// rectangle.
constexpr std::size_t kMaxDirtyRects = 16;

}  // namespace

// Red is taken from the low byte and lands in the top five bits. For example, 0x00FF8040 gives
// r=0x40, g=0x80, b=0xFF, so the result is 0x4000|0x0400|0x001F = 0x441F.
std::uint16_t To565(std::uint32_t colorref) {
    const std::uint32_t r = colorref & 0xFF;
    const std::uint32_t g = (colorref >> 8) & 0xFF;
    const std::uint32_t b = (colorref >> 16) & 0xFF;
    return static_cast<std::uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// The descriptor is closed on every path, whether the mapping succeeds or is refused.
std::unique_ptr<MappedSurface> MappedSurface::Map(int fd) {
    struct stat st {};
    // Sealed against shrinking, or the client could pull the pages away
    // under the compositor, and the next read would end the server.
    const int seals = fd < 0 ? -1 : fcntl(fd, F_GET_SEALS);
    // Every condition must pass before anything is mapped: the file must hold at least
    // kSurfaceBytes and carry the shrink seal.
    if (fd < 0 || fstat(fd, &st) != 0 || static_cast<std::size_t>(st.st_size) < kSurfaceBytes ||
        seals < 0 || (seals & F_SEAL_SHRINK) == 0) {
        if (fd >= 0) {
            close(fd);
        }
        return nullptr;
    }
    void* map = mmap(nullptr, kSurfaceBytes, PROT_READ, MAP_SHARED, fd, 0);
    // The mapping stays valid after the descriptor is closed, so nothing else has to keep the
    // descriptor.
    close(fd);
    if (map == MAP_FAILED) {
        return nullptr;
    }
    std::unique_ptr<MappedSurface> surface(new MappedSurface());
    surface->pixels_ = static_cast<const std::uint16_t*>(map);
    return surface;
}

MappedSurface::~MappedSurface() {
    if (pixels_ != nullptr) {
        munmap(const_cast<std::uint16_t*>(pixels_), kSurfaceBytes);
    }
}

// The frame starts as desktop colour and is damaged whole, so the first Compose paints the entire
// screen.
Compositor::Compositor() : frame_(static_cast<std::size_t>(kWidth) * kHeight, kDesktop) {
    Damage(RECT{0, 0, kWidth, kHeight});
}

bool Compositor::AttachSurface(std::uint32_t hwnd, int fd) {
    auto surface = MappedSurface::Map(fd);
    if (!surface) {
        return false;
    }
    // A second attach for the same hwnd replaces the earlier surface, and the old mapping is
    // unmapped with it.
    surfaces_[hwnd] = std::move(surface);
    return true;
}

void Compositor::DetachSurface(std::uint32_t hwnd) {
    surfaces_.erase(hwnd);
}

bool Compositor::AttachOverlay(platform::window::PeerId owner, int fd) {
    // Map is never reached here, so the refused descriptor has to be closed in this function.
    if (overlayOwner_ != 0 && overlayOwner_ != owner) {
        close(fd);
        return false;
    }
    auto surface = MappedSurface::Map(fd);
    if (!surface) {
        return false;
    }
    if (overlay_.visible) {
        // The old overlay area is damaged before the state is reset, so its pixels are repainted
        // without it.
        Damage(overlay_.rect);
    }
    overlayOwner_ = owner;
    overlaySurface_ = std::move(surface);
    // The new surface starts with default overlay settings, so SetOverlay must follow before it is
    // placed.
    overlay_ = platform::protocol::OverlaySet{};
    return true;
}

void Compositor::SetOverlay(platform::window::PeerId owner,
                            const platform::protocol::OverlaySet& overlay) {
    if (owner != overlayOwner_ || !overlaySurface_) {
        return;
    }
    // The old rectangle and the new one are both damaged, so whatever it uncovers is repainted as
    // well as what it now covers.
    if (overlay_.visible) {
        Damage(overlay_.rect);
    }
    overlay_ = overlay;
    // The overlay surface is as large as the screen; a rectangle beyond it
    // is cut to it.
    overlay_.rect.right = std::min<LONG>(overlay_.rect.right, overlay_.rect.left + kWidth);
    overlay_.rect.bottom = std::min<LONG>(overlay_.rect.bottom, overlay_.rect.top + kHeight);
    if (overlay_.visible) {
        Damage(overlay_.rect);
    }
}

void Compositor::OverlayDamaged(platform::window::PeerId owner, const RECT& overlayRect) {
    if (owner != overlayOwner_ || !overlay_.visible) {
        return;
    }
    // The overlay-relative rectangle is moved by the overlay origin. At origin (100,50),
    // {0,0,10,10} becomes {100,50,110,60}, which is then cut to the overlay rectangle.
    const RECT screen{overlayRect.left + overlay_.rect.left, overlayRect.top + overlay_.rect.top,
                      overlayRect.right + overlay_.rect.left,
                      overlayRect.bottom + overlay_.rect.top};
    Damage(Intersect(screen, overlay_.rect));
}

void Compositor::DropOverlayOf(platform::window::PeerId owner) {
    if (owner != overlayOwner_) {
        return;
    }
    if (overlay_.visible) {
        Damage(overlay_.rect);
    }
    // An owner of 0 means no one holds the overlay, so any peer may attach again.
    overlayOwner_ = 0;
    overlaySurface_.reset();
    overlay_ = platform::protocol::OverlaySet{};
}

void Compositor::Damage(const RECT& screenRect) {
    // The area is clipped to the screen first, so every stored rectangle can index frame_
    // directly.
    RECT area = Intersect(screenRect, RECT{0, 0, kWidth, kHeight});
    if (Empty(area)) {
        return;
    }
    // Merge with what touches it, so the list stays short.
    for (auto it = dirty_.begin(); it != dirty_.end();) {
        if (Touch(*it, area)) {
            area = Bounds(*it, area);
            it = dirty_.erase(it);
        } else {
            ++it;
        }
    }
    dirty_.push_back(area);
    if (dirty_.size() > kMaxDirtyRects) {
        RECT all = dirty_.front();
        for (const RECT& r : dirty_) {
            all = Bounds(all, r);
        }
        dirty_.assign(1, all);
    }
}

std::vector<RECT> Compositor::Compose(const platform::window::WindowManager& manager) {
    std::vector<RECT> done;
    // The swap leaves dirty_ empty, so damage reported after this call waits for the next Compose.
    done.swap(dirty_);
    if (done.empty()) {
        return done;
    }
    const auto windows = manager.WindowsBottomUp();
    for (const RECT& area : done) {
        ComposeArea(windows, area);
        ApplyOverlay(area);
    }
    // The frame counter only advances when there was damage to compose.
    ++frames_;
    return done;
}

void Compositor::ComposeArea(const std::vector<const platform::window::Window*>& windows,
                             const RECT& area) {
    // Start at the highest window that covers the whole area: nothing below
    // it can show.
    std::size_t first = 0;
    bool covered = false;
    // The search runs from the top window down. Only a window that has a surface can count as
    // covering the area.
    for (std::size_t i = windows.size(); i-- > 0;) {
        const auto* window = windows[i];
        if (window->visible && surfaces_.count(window->hwnd) != 0 && Covers(window->rect, area)) {
            first = i;
            covered = true;
            break;
        }
    }
    const int width = area.right - area.left;
    // With no covering window, the desktop colour is painted and the copy starts at the bottom
    // window, which is index 0.
    if (!covered) {
        for (LONG y = area.top; y < area.bottom; ++y) {
            std::fill_n(&frame_[static_cast<std::size_t>(y) * kWidth + area.left], width, kDesktop);
        }
    }
    for (std::size_t i = first; i < windows.size(); ++i) {
        const auto* window = windows[i];
        if (!window->visible) {
            continue;
        }
        const auto surface = surfaces_.find(window->hwnd);
        if (surface == surfaces_.end()) {
            continue;
        }
        // The surface holds at most a screen's worth of the window.
        RECT visible = window->rect;
        // This clipping keeps the surface offsets below within kSurfaceWidth columns and kHeight
        // rows.
        visible.right = std::min<LONG>(visible.right, visible.left + kSurfaceWidth);
        visible.bottom = std::min<LONG>(visible.bottom, visible.top + kHeight);
        const RECT part = Intersect(visible, area);
        if (Empty(part)) {
            continue;
        }
        const std::size_t count = static_cast<std::size_t>(part.right - part.left);
        // The offset is the part's position relative to the window origin: its row times the
        // surface stride, plus its column.
        const std::uint16_t* first =
            surface->second->pixels() +
            static_cast<std::size_t>(part.top - window->rect.top) * kSurfaceWidth +
            (part.left - window->rect.left);
        // The part spans the whole screen width and the strides match, so its rows are contiguous
        // in both buffers.
        if (count == static_cast<std::size_t>(kWidth) && kWidth == kSurfaceWidth) {
            // Whole rows line up in both: one block.
            std::memcpy(
                &frame_[static_cast<std::size_t>(part.top) * kWidth], first,
                count * static_cast<std::size_t>(part.bottom - part.top) * sizeof(std::uint16_t));
            continue;
        }
        for (LONG y = part.top; y < part.bottom; ++y) {
            const std::uint16_t* source =
                surface->second->pixels() +
                static_cast<std::size_t>(y - window->rect.top) * kSurfaceWidth +
                (part.left - window->rect.left);
            std::memcpy(&frame_[static_cast<std::size_t>(y) * kWidth + part.left], source,
                        count * sizeof(std::uint16_t));
        }
    }
}

void Compositor::ApplyOverlay(const RECT& area) {
    if (!overlaySurface_ || !overlay_.visible) {
        return;
    }
    const RECT part = Intersect(area, overlay_.rect);
    if (Empty(part)) {
        return;
    }
    // The key is compared in RGB565, the format the frame holds, so colours that differ only in
    // dropped low bits match the same key.
    const std::uint16_t key = To565(overlay_.keyColor);
    const std::uint16_t* source = overlaySurface_->pixels();
    for (LONG y = part.top; y < part.bottom; ++y) {
        std::uint16_t* out = &frame_[static_cast<std::size_t>(y) * kWidth];
        const std::uint16_t* in = source +
                                  static_cast<std::size_t>(y - overlay_.rect.top) * kSurfaceWidth +
                                  (part.left - overlay_.rect.left);
        std::uint16_t* target = out + part.left;
        const LONG count = part.right - part.left;
        // In keyed mode, only composed pixels that equal the key show the overlay. Otherwise the
        // overlay overwrites the whole part.
        if (overlay_.keyed) {
            for (LONG x = 0; x < count; ++x) {
                if (target[x] == key) {
                    target[x] = in[x];
                }
            }
        } else {
            std::memcpy(target, in, static_cast<std::size_t>(count) * sizeof(std::uint16_t));
        }
    }
}

}  // namespace windowserver
