// How this process's window client reaches a window manager: over the
// unit's socket (SocketLink) or, in tests, straight into an in-process
// manager (LocalWindowSystem).
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "platform/window/protocol.h"

namespace platform::window {

// What arrives unasked from the window manager.
class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void OnPosted(const protocol::PostedEvent& event) = 0;
    // Dispatch at once and answer with a SendDone notice.
    virtual void OnSent(const protocol::SendEvent& event) = 0;
    virtual void OnExposed(const protocol::ExposeEvent& event) = 0;
    virtual void OnLog(const protocol::LogEvent& event) { (void)event; }
};

class Link {
public:
    virtual ~Link() = default;
    virtual void SetSink(EventSink* sink) = 0;
    // Sends a request and waits for its reply, handing events that arrive
    // meanwhile to the sink (sent messages are dispatched during the wait).
    // `timeoutMs` is real time, -1 for ever; nothing on time-out or when
    // the window manager is gone.
    virtual std::optional<protocol::RawFrame> Call(const std::vector<std::uint8_t>& frame,
                                                   std::uint32_t seq, int passFd,
                                                   int timeoutMs) = 0;
    // Requests (frame and sequence) that pass no descriptor, sent together
    // and their replies awaited together, in order; a missing reply is
    // nothing. One wait for the window manager instead of one each.
    using Request = std::pair<std::vector<std::uint8_t>, std::uint32_t>;
    virtual std::vector<std::optional<protocol::RawFrame>> CallAll(
        const std::vector<Request>& requests) {
        std::vector<std::optional<protocol::RawFrame>> replies;
        for (const auto& [frame, seq] : requests) {
            replies.push_back(Call(frame, seq, -1, -1));
        }
        return replies;
    }
    // A frame that gets no reply (notices; requests with sequence 0).
    virtual void Notify(const std::vector<std::uint8_t>& frame, int passFd = -1) = 0;
    // Hands waiting events to the sink; waits up to `timeoutMs` unit
    // milliseconds (-1 for ever, 0 not at all) for the first one.
    // Returns false when nothing came.
    virtual bool Pump(int timeoutMs) = 0;
    // Makes a Pump in progress on the client's thread return (from any thread).
    virtual void Wake() = 0;
    virtual bool Connected() const = 0;
};

}  // namespace platform::window
