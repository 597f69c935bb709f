// The middleware's behaviour over time, apart from the link and the window
// system: scans over the plan, the stored service lists, tuning and play
// start, signal reports along the scenario's profile, labels and slides of
// radio services and the state of the video overlay.
//
// Time comes from the unit clock (GetTickCount): the program calls Poll on
// a short timer, a test installs a VirtualClock and calls Poll after moving
// it. Everything the simulator has to tell goes to an observer, which the
// program turns into notifications and overlay changes.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "channels/channel_info.h"
#include "middleware/link_protocol.h"
#include "platform/types.h"
#include "unit/midsim/faults.h"
#include "unit/midsim/scenario.h"

namespace midsim {

using SignalBlock = std::array<std::uint8_t, link_protocol::kSignalStatusSize>;

struct VideoState {
    bool playing = false;  // a television service runs
    std::u16string serviceName;
    std::uint32_t startedAtMs = 0;  // unit time of the play start
    RECT rect{0, 0, 0, 0};          // screen rectangle of TDMB_SetVideoWindow
    bool shown = false;             // TDMB_ShowVideo
    bool decoding = true;           // TDMB_SetDecoding
    std::uint32_t keyColour = 0;    // TDMB_SetColorKey, 0x00BBGGRR
    bool keyed = false;             // TDMB_SetColorKeyMode non-zero
    // Shown on the screen: running, shown and with a non-empty rectangle.
    bool Visible() const {
        return playing && shown && rect.right > rect.left && rect.bottom > rect.top;
    }
};

// The programme's sound: on from a service's play start until it stops
// (tuning, another service, a scan, TDMB_Close). Switching decoding off
// freezes the picture and leaves the sound alone.
struct AudioState {
    bool playing = false;
    const ServiceSpec* service = nullptr;
    // TDMB_SetAudioLevel as received: the player's logarithmic mapping of
    // its level, 0 to 65535; played as a volume word (platform/window/wave_out.h).
    std::uint16_t level = 0xFFFF;
};

class SimulatorObserver {
public:
    virtual ~SimulatorObserver() = default;
    virtual void FrequencyDone(std::uint32_t frequencyKhz) {}
    virtual void ServiceFound(std::int32_t band, const ServiceEntry& entry) {}
    virtual void SearchDone() {}
    // The lists changed (end of a complete scan); called before SearchDone.
    virtual void ListsChanged(const ChannelInfo& table) {}
    virtual void PlayStarted(std::int32_t band) {}
    virtual void SignalReport(const SignalBlock& block) {}
    virtual void LabelChanged(const std::u16string& text) {}
    virtual void SlideChanged(const SlideImage& slide) {}
    virtual void VideoChanged(const VideoState& video) {}
    virtual void AudioChanged(const AudioState& audio) {}
};

class Simulator {
public:
    Simulator(const Scenario& world, SimulatorObserver& observer);

    // The stored lists, as read at start-up or from a new data folder.
    void SetLists(const ChannelInfo& table) { lists_ = table; }
    const ChannelInfo& Lists() const { return lists_; }
    // What a full scan of `plan` finds: the lists of a unit fresh from the
    // factory.
    ChannelInfo FactoryLists(const std::vector<std::uint32_t>& plan) const;

    // Requests. A false or empty result answers status 0.
    void SetPlan(std::vector<std::uint32_t> frequenciesKhz);
    bool StartSearch();
    bool CancelSearch();
    bool Scanning() const { return scanning_; }
    std::optional<std::int32_t> CheckService(int index, int band);
    bool PrepareService();
    bool PlayService(int index, int band);
    bool StopService();
    void SetVideoWindow(const RECT& rect);
    void ShowVideo(bool show);
    void SetDecoding(bool on);
    void SetColourKey(std::uint32_t colour);
    void SetColourKeyMode(bool on);
    const VideoState& Video() const { return video_; }
    void SetAudioLevel(std::uint32_t level);
    const AudioState& Audio() const { return audio_; }

    // Runs everything that is due by now.
    void Poll();
    // The unit time of the next thing Poll has to do, if anything waits:
    // the program sleeps until then, so an idle middleware wakes nobody.
    std::optional<std::uint32_t> NextDue() const;

    Faults& faults() { return faults_; }

private:
    struct ScanStep {
        std::uint32_t atMs;
        enum class Kind : std::uint8_t { kServiceFound, kFrequencyDone, kSearchDone } kind;
        std::int32_t band;
        ServiceEntry entry;
    };
    struct Tuned {
        const EnsembleSpec* ensemble = nullptr;
        const ServiceSpec* service = nullptr;
        std::uint32_t tunedAtMs = 0;
        std::optional<std::uint32_t> playStartAtMs;  // until the start is posted
        bool started = false;
        std::uint32_t nextSignalAtMs = 0;
        std::size_t labelIndex = 0;
        std::uint32_t nextLabelAtMs = 0;
        std::size_t slideIndex = 0;
        std::uint32_t nextSlideAtMs = 0;
    };

    const ServiceEntry* Entry(int index, int band) const;
    // The world's service behind a stored entry, with its ensemble.
    bool Resolve(const ServiceEntry& entry, const EnsembleSpec*& ensemble,
                 const ServiceSpec*& service) const;
    // Ends the search with its end notice; only a complete one replaces
    // the stored lists.
    void FinishSearch(bool complete);
    void PollScan(std::uint32_t now);
    void PollPlayback(std::uint32_t now);
    SignalBlock SignalAt(std::uint32_t sinceTuneMs, bool receivable);
    void SetVideo(const VideoState& video);
    void SetAudio(const AudioState& audio);

    const Scenario& world_;
    SimulatorObserver& observer_;
    Faults faults_;
    ChannelInfo lists_{};
    std::vector<std::uint32_t> plan_;

    bool scanning_ = false;
    std::deque<ScanStep> scanSteps_;
    ChannelInfo found_{};

    std::optional<Tuned> tuned_;
    std::uint32_t tunedFrequencyKhz_ = 0;
    bool prepared_ = false;
    VideoState video_;
    AudioState audio_;
};

// A service record as the link carries it.
ServiceEntry MakeServiceEntry(const ServiceSpec& service, std::uint32_t frequencyKhz);

}  // namespace midsim
