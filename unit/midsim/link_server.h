// The middleware's end of the link: the named sections, the done event and
// the exec lock (opened or created, whichever side comes first), each
// request answered inside the window procedure, and the simulator's events
// turned into notifications posted to the player's window with their data
// written first.
//
// The request section is another process's memory: a payload length that
// does not suit the request is refused with status 0, and nothing is read
// past the section. The exec lock is never taken here; the player holds it
// across every request.
#pragma once

#include <cstdint>
#include <functional>

#include "middleware/link_protocol.h"
#include "platform/types.h"
#include "unit/midsim/service_store.h"
#include "unit/midsim/simulator.h"

namespace midsim {

// A named section mapped whole; closed with the object.
class MappedSection {
public:
    MappedSection() = default;
    ~MappedSection();
    MappedSection(const MappedSection&) = delete;
    MappedSection& operator=(const MappedSection&) = delete;
    bool Open(const char16_t* name, std::uint32_t size);
    std::uint8_t* view() const { return view_; }
    std::uint32_t size() const { return size_; }

private:
    HANDLE handle_ = nullptr;
    std::uint8_t* view_ = nullptr;
    std::uint32_t size_ = 0;
};

class LinkServer final : public SimulatorObserver {
public:
    explicit LinkServer(ServiceStore& store);
    ~LinkServer() override;
    LinkServer(const LinkServer&) = delete;
    LinkServer& operator=(const LinkServer&) = delete;

    // The simulator whose requests and faults this link serves; set before
    // the first request.
    void SetSimulator(Simulator* simulator) { simulator_ = simulator; }
    // Video changes go here too (the overlay), besides the simulator's state.
    void SetVideoListener(std::function<void(const VideoState&)> listener) {
        videoListener_ = std::move(listener);
    }
    void SetAudioListener(std::function<void(const AudioState&)> listener) {
        audioListener_ = std::move(listener);
    }
    // Opens the sections, the event and the lock. False when one is missing.
    bool Open();

    // Answers a request (1125 to 1224); false for any other message number.
    bool HandleRequest(UINT message);
    HWND player() const { return player_; }

    // SimulatorObserver.
    void FrequencyDone(std::uint32_t frequencyKhz) override;
    void ServiceFound(std::int32_t band, const ServiceEntry& entry) override;
    void SearchDone() override;
    void ListsChanged(const ChannelInfo& table) override;
    void PlayStarted(std::int32_t band) override;
    void SignalReport(const SignalBlock& block) override;
    void LabelChanged(const std::u16string& text) override;
    void SlideChanged(const SlideImage& slide) override;
    void VideoChanged(const VideoState& video) override;
    void AudioChanged(const AudioState& audio) override;

private:
    // The answer of one request: status and any reply data.
    bool Answer(const link_protocol::RequestInfo& request, const std::uint8_t* payload,
                std::uint32_t length);
    void Reply(std::uint8_t status);
    void ReplyData(const void* data, std::uint32_t length);
    void Post(UINT message, WPARAM wParam);

    ServiceStore& store_;
    Simulator* simulator_ = nullptr;
    std::function<void(const VideoState&)> videoListener_;
    std::function<void(const AudioState&)> audioListener_;
    MappedSection request_;
    MappedSection reply_;
    MappedSection label_;
    MappedSection slide_;
    HANDLE doneEvent_ = nullptr;
    HANDLE execLock_ = nullptr;
    HWND player_ = nullptr;
};

}  // namespace midsim
