// Shows a playing television service in the window server's overlay plane:
// a render thread draws the service's media pictures, or the test card when
// it has none, at kFramesPerSecond into the overlay surface while the video
// is visible and decoding, and keeps the overlay's rectangle, visibility
// and key in step with the simulator's video state.
//
// Frames are paced in real time (a picture rate is a matter of the display,
// not of the unit's scaled clock); the card's clock shows unit time.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/window/video_overlay.h"
#include "unit/midsim/programme_media.h"
#include "unit/midsim/simulator.h"

namespace midsim {

inline constexpr int kFramesPerSecond = 25;

class VideoOutput {
public:
    VideoOutput() = default;
    ~VideoOutput();
    VideoOutput(const VideoOutput&) = delete;
    VideoOutput& operator=(const VideoOutput&) = delete;

    // On the message-loop thread: attaches the overlay and starts rendering.
    bool Start();
    // Where the playing service's media comes from (set before Start).
    void SetMedia(std::function<std::shared_ptr<ProgrammeMedia>()> media) {
        media_ = std::move(media);
    }
    // From the message-loop thread whenever the video state changes.
    void Update(const VideoState& state);
    // Frames drawn so far (for logs and tests).
    std::uint64_t frames() const { return frames_; }

private:
    void Run();
    void RenderFrame(const VideoState& state);

    std::function<std::shared_ptr<ProgrammeMedia>()> media_;
    platform::window::VideoOverlay overlay_;
    // Frames are drawn here and copied whole, so the window server never
    // composes a half-drawn one.
    std::vector<std::uint16_t> back_ =
        std::vector<std::uint16_t>(static_cast<std::size_t>(platform::window::kSurfaceWidth) *
                                   platform::window::kSurfaceHeight);
    std::mutex mutex_;
    std::condition_variable wake_;
    VideoState state_;
    bool stop_ = false;
    std::atomic<std::uint64_t> frames_{0};
    std::thread thread_;
};

}  // namespace midsim
