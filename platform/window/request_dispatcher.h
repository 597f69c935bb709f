// Turns protocol frames from a peer into window-manager calls and replies.
// The window server runs every client's frames through it; the in-process
// test double runs its own process's frames through the same code.
#pragma once

#include <unistd.h>

#include <functional>
#include <vector>

#include "platform/window/protocol.h"
#include "platform/window/window_manager.h"

namespace platform::window {

// What a unit offers beyond window management: surfaces, the display and
// overlay, the system log, sound, control. The in-process double keeps
// simple records; the window server does the real thing.
class UnitServices {
public:
    virtual ~UnitServices() = default;
    // Takes the descriptor of a window's surface; false when it is unusable.
    virtual bool AttachSurface(PeerId peer, std::uint32_t hwnd, int fd) = 0;
    virtual void SurfaceDamaged(PeerId peer, std::uint32_t hwnd, const RECT& rect) = 0;
    virtual bool AttachOverlay(PeerId peer, int fd) = 0;
    virtual void SetOverlay(PeerId peer, const protocol::OverlaySet& overlay) = 0;
    virtual void OverlayDamaged(PeerId peer, const RECT& rect) = 0;
    virtual void Log(PeerId peer, const std::u16string& text) = 0;
    virtual protocol::Ack PlaySound(PeerId peer, const protocol::PlaySound& request) = 0;
    virtual protocol::Frame Screenshot() = 0;
    virtual protocol::LogBatch ReadLog(PeerId peer, const protocol::ReadLog& request) = 0;
    virtual protocol::Ack Shutdown() = 0;
    virtual protocol::StatusReply Status() = 0;
    // Runs `done` once a frame later than `request.after` has been composed,
    // now or later. A unit that composes nothing answers at once, with
    // frame 0 and no pixels.
    virtual void WaitFrame(PeerId peer, const protocol::WaitFrame& request,
                           std::function<void(const protocol::ComposedArea&)> done) {
        (void)peer;
        (void)request;
        done(protocol::ComposedArea{});
    }
    // The sound device. A unit without one refuses streams (0), keeps no
    // master volume and has no output to read.
    virtual std::uint32_t AttachAudio(PeerId peer, int fd) {
        (void)peer;
        close(fd);
        return 0;
    }
    virtual void DetachAudio(PeerId peer, std::uint32_t stream) {
        (void)peer;
        (void)stream;
    }
    virtual protocol::Ack SetWaveVolume(std::uint32_t volume) {
        (void)volume;
        return protocol::Ack{false, 50 /* ERROR_NOT_SUPPORTED */};
    }
    virtual std::uint32_t WaveVolume() { return 0; }
    virtual protocol::AudioBlock ReadAudio(const protocol::ReadAudio& request) {
        (void)request;
        return {};
    }
    // The message trace: a unit that keeps none answers empty batches and
    // forgets names and notes.
    virtual void ReadTrace(PeerId peer, const protocol::ReadTrace& request,
                           std::function<void(const protocol::TraceBatch&)> done) {
        (void)peer;
        (void)request;
        done(protocol::TraceBatch{});
    }
    virtual protocol::Ack RecordTrace(const protocol::RecordTrace& request) {
        (void)request;
        return protocol::Ack{false, 50 /* ERROR_NOT_SUPPORTED */};
    }
    virtual void NameMessages(PeerId peer, const protocol::TraceNames& names) {
        (void)peer;
        (void)names;
    }
    virtual void NoteSend(PeerId peer, const protocol::TraceNote& note) {
        (void)peer;
        (void)note;
    }
};

class RequestDispatcher {
public:
    using Reply = std::function<void(std::vector<std::uint8_t>)>;

    RequestDispatcher(WindowManager& manager, UnitServices& services)
        : manager_(manager), services_(services) {}

    // Handles a frame (taking its descriptor). `reply` runs once, now or
    // later, for requests with a sequence number. False when the frame is
    // not a valid request of this protocol: the peer misbehaves.
    bool Handle(PeerId peer, protocol::RawFrame& frame, const Reply& reply);

private:
    WindowManager& manager_;
    UnitServices& services_;
};

}  // namespace platform::window
