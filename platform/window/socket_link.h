// The link to the unit's window server over its Unix socket.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/window/link.h"
#include "platform/window/transport.h"

namespace platform::window {

class SocketLink final : public Link {
public:
    // Connects and introduces this process; null when no server answers.
    static std::unique_ptr<SocketLink> Connect(const std::string& processName);
    ~SocketLink() override;

    void SetSink(EventSink* sink) override { sink_ = sink; }
    std::optional<protocol::RawFrame> Call(const std::vector<std::uint8_t>& frame,
                                           std::uint32_t seq, int passFd, int timeoutMs) override;
    std::vector<std::optional<protocol::RawFrame>> CallAll(
        const std::vector<Request>& requests) override;
    void Notify(const std::vector<std::uint8_t>& frame, int passFd) override;
    bool Pump(int timeoutMs) override;
    void Wake() override;
    bool Connected() const override { return connected_; }

private:
    explicit SocketLink(int fd);
    // Waits for the reply to `seq`, handling what comes meanwhile.
    std::optional<protocol::RawFrame> Await(std::uint32_t seq, int timeoutMs);
    // Reads what is there and handles it; false when the server is gone.
    bool ReadAndHandle();
    // Handles buffered frames; a reply with `waiting` is kept aside.
    // Returns whether any event was handled.
    bool HandleBuffered();
    void Handle(protocol::RawFrame frame);

    transport::Channel channel_;
    int wakeFd_ = -1;
    EventSink* sink_ = nullptr;
    bool connected_ = true;
    std::map<std::uint32_t, protocol::RawFrame> replies_;
    std::set<std::uint32_t> abandoned_;
};

}  // namespace platform::window
