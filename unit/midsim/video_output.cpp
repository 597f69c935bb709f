/*
 * Runs a render thread that wakes once per frame period and copies the latest VideoState under the
 * mutex. It draws a frame while the video is visible and decoding, and tells the overlay whenever
 * its rectangle, visibility or key changes. Update is the only way new state reaches the thread.
 * The destructor sets stop_ under the same mutex, then wakes and joins the thread. RenderFrame
 * draws into back_ first and only then copies the drawn rows into the overlay surface and marks
 * them damaged.
 */
#include "unit/midsim/video_output.h"

#include <algorithm>
#include <chrono>

#include "platform/graphics/gdi.h"
#include "platform/graphics/surface_dc.h"
#include "platform/kernel/clock.h"
#include "unit/midsim/test_card.h"

namespace midsim {

namespace {

// Compares only the fields passed to overlay_.Set, so a new service name or a change in decoding
// alone does not re-send the overlay.
bool SameOverlay(const VideoState& a, const VideoState& b) {
    return a.Visible() == b.Visible() && a.keyed == b.keyed && a.keyColour == b.keyColour &&
           a.rect.left == b.rect.left && a.rect.top == b.rect.top && a.rect.right == b.rect.right &&
           a.rect.bottom == b.rect.bottom;
}

}  // namespace

VideoOutput::~VideoOutput() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

// The thread starts only after the overlay attaches. When Start fails, thread_ is not joinable and
// the destructor skips the join.
bool VideoOutput::Start() {
    if (!overlay_.Attach()) {
        return false;
    }
    thread_ = std::thread([this] { Run(); });
    return true;
}

void VideoOutput::Update(const VideoState& state) {
    {
        std::lock_guard lock(mutex_);
        state_ = state;
    }
    wake_.notify_all();
}

void VideoOutput::RenderFrame(const VideoState& state) {
    const int width = state.rect.right - state.rect.left;
    const int height = state.rect.bottom - state.rect.top;
    platform::SurfaceTarget target;
    target.pixels = back_.data();
    target.width = width;
    target.height = height;
    // Rows lie kSurfaceWidth pixels apart in both back_ and the overlay surface, whatever the
    // drawn width.
    target.stridePixels = platform::window::kSurfaceWidth;
    // Damage is reported once for the whole frame after the copy, so the DC's own damage reports
    // are dropped.
    target.onDamage = [](const RECT&) {};
    // The media is fetched again for every frame, so a change of service is picked up at the next
    // frame.
    const std::shared_ptr<ProgrammeMedia> media = media_ ? media_() : nullptr;
    if (media && media->hasVideo()) {
        if (!media->DrawPicture(back_.data(), platform::window::kSurfaceWidth, width, height)) {
            // No picture due yet: black, never the last service's picture.
            for (int y = 0; y < height; ++y) {
                std::fill_n(
                    back_.data() + static_cast<std::size_t>(y) * platform::window::kSurfaceWidth,
                    width, std::uint16_t{0});
            }
        }
    } else {
        HDC dc = platform::CreateSurfaceDC(target);
        if (dc == nullptr) {
            return;
        }
        DrawTestCard(dc, width, height, state.serviceName, GetTickCount() - state.startedAtMs);
        DeleteDC(dc);
    }
    // Only the drawn width x height corner is copied, row by row, at the same offsets in both
    // buffers.
    for (int y = 0; y < height; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * platform::window::kSurfaceWidth;
        std::copy_n(back_.data() + row, width, overlay_.pixels() + row);
    }
    overlay_.Damage(RECT{0, 0, width, height});
    ++frames_;
}

void VideoOutput::Run() {
    using Clock = std::chrono::steady_clock;
    // 1000000 / 25 gives a period of 40000 µs.
    const auto period = std::chrono::microseconds(1000000 / kFramesPerSecond);
    VideoState shown;  // what the window server was last told
    bool told = false;
    auto next = Clock::now();
    for (;;) {
        VideoState state;
        {
            std::unique_lock lock(mutex_);
            // Asleep while nothing moves: no video, or decoding paused.
            wake_.wait_until(lock, next, [&] { return stop_; });
            if (stop_) {
                return;
            }
            state = state_;
        }
        // The deadline moves one period on but never falls behind now, so a slow frame does not
        // cause a burst of catch-up frames.
        next = std::max(next + period, Clock::now());
        // A fresh picture goes in before the overlay is shown, so the old
        // service's last frame never flashes up.
        if (state.Visible() && state.decoding) {
            RenderFrame(state);
        }
        // The first pass always tells the overlay, even when the state equals the default.
        if (!told || !SameOverlay(state, shown)) {
            overlay_.Set(state.rect, state.Visible(), state.keyed, state.keyColour);
            shown = state;
            told = true;
        }
    }
}

}  // namespace midsim
