/*
 * Drives the simulated middleware from timestamps. StartSearch turns the plan into a queue of
 * timed scan steps, and PlayService records a Tuned state with its start, signal, label and slide
 * times. Poll, called on a timer, reads the clock once and runs whatever of either is due.
 * Everything observable leaves through the observer, either from Poll or from the video and audio
 * setters, which store the new state before reporting it. A scan's results build up in found_ and
 * move into lists_ only when its last step runs; CheckService and PlayService index lists_, and
 * NextDue gives the earliest waiting time so the caller can sleep until then.
 */
#include "unit/midsim/simulator.h"

#include <algorithm>
#include <cstring>

#include "platform/kernel/clock.h"
#include "platform/kernel/debug_log.h"
#include "platform/kernel/text.h"

namespace midsim {

namespace {

// Signal block bytes the player does not read; ours carry the lock state
// and the seconds since tuning, for people reading a dump.
constexpr std::size_t kBlockLockedByte = 0;
constexpr std::size_t kBlockSecondsByte = 1;
constexpr std::uint8_t kFullLevel = 6;

// Compares through the signed distance, so it stays right when the tick count wraps: with now = 5
// and at = 0xFFFFFFF0 the difference is 21, so the time is due.
bool Due(std::uint32_t now, std::uint32_t at) {
    return static_cast<std::int32_t>(now - at) >= 0;
}

int Capacity(std::int32_t band) {
    return band == link_protocol::kBandDmb ? link_protocol::kMaxDmbServices
                                           : link_protocol::kMaxDabServices;
}

// Adds an entry to a table; false when its band's list is full.
bool Append(ChannelInfo& table, std::int32_t band, const ServiceEntry& entry) {
    // Picks the count and array of the entry's band; any band other than kBandDmb goes to the
    // radio list and its capacity.
    std::int32_t& count = band == link_protocol::kBandDmb ? table.dmbCount : table.dabCount;
    ServiceEntry* list = band == link_protocol::kBandDmb ? table.dmb : table.dab;
    if (count >= Capacity(band)) {
        return false;
    }
    list[count++] = entry;
    // dataNo is kept equal to the sum of both counts after every successful append.
    table.dataNo = table.dmbCount + table.dabCount;
    return true;
}

}  // namespace

// Builds the link record from a scenario service; a zero-initialised entry keeps the name field
// terminated and its unused bytes zero.
ServiceEntry MakeServiceEntry(const ServiceSpec& service, std::uint32_t frequencyKhz) {
    ServiceEntry entry{};
    const std::string name = platform::WideToAnsi(service.name);
    // A name too long for the field is cut after its last whole character:
    // a lead byte (0x81 to 0xFE) and the byte after it go together.
    std::size_t length = 0;
    while (length < name.size()) {
        const auto lead = static_cast<unsigned char>(name[length]);
        const std::size_t bytes = lead >= 0x81 && lead <= 0xFE ? 2 : 1;
        // One byte is kept for the terminator. With a 6-byte field, a name of 'a', 'b' and then
        // two double-byte characters reaches lengths 1, 2 and 4; the next character would make 6 >
        // 5, so it stops at 4.
        if (length + bytes > sizeof(entry.name) - 1) {
            break;
        }
        length += bytes;
    }
    // The minimum matters when a name ends in a lone lead byte: length then counts one byte past
    // the end of the string.
    std::memcpy(entry.name, name.data(), std::min(length, name.size()));
    entry.frequencyKhz = frequencyKhz;
    entry.serviceId = service.serviceId;
    return entry;
}

Simulator::Simulator(const Scenario& world, SimulatorObserver& observer)
    : world_(world), observer_(observer) {}

// Builds the table in one pass with no timing: the entries a completed scan of the plan ends with,
// in the same order, with services beyond a full list dropped.
ChannelInfo Simulator::FactoryLists(const std::vector<std::uint32_t>& plan) const {
    ChannelInfo table{};
    for (std::uint32_t khz : plan) {
        if (const EnsembleSpec* ensemble = world_.FindEnsemble(khz)) {
            for (const ServiceSpec& service : ensemble->services) {
                Append(table, service.band, MakeServiceEntry(service, khz));
            }
        }
    }
    return table;
}

void Simulator::SetPlan(std::vector<std::uint32_t> frequenciesKhz) {
    plan_ = std::move(frequenciesKhz);
}

bool Simulator::StartSearch() {
    // Each injected refusal is used up by one request, so a count of 2 refuses the next two
    // searches and lets the third go ahead.
    if (faults_.refusedSearches > 0) {
        --faults_.refusedSearches;
        NKDbgPrintfW(u"[MIDSIM] search refused (fault)\r\n");
        return false;
    }
    if (plan_.empty()) {
        NKDbgPrintfW(u"[MIDSIM] search refused: no frequency table\r\n");
        return false;
    }
    if (scanning_) {
        // The player asks again when a search stays silent: the running
        // search is dropped without an end notice (the player has already
        // left it) and the new one starts over the whole plan.
        NKDbgPrintfW(u"[MIDSIM] search restarted\r\n");
        scanning_ = false;
        scanSteps_.clear();
    }
    // A search takes the tuner: whatever played stops.
    StopService();
    scanning_ = true;
    // found_ starts empty on every search, restarts included, while lists_ keeps its contents
    // until the kSearchDone step runs.
    found_ = ChannelInfo{};
    scanSteps_.clear();
    std::uint32_t at = GetTickCount();
    for (std::uint32_t khz : plan_) {
        const EnsembleSpec* ensemble = world_.FindEnsemble(khz);
        // A frequency without an ensemble still takes the scenario's empty-frequency time before
        // its done step.
        const std::uint32_t span =
            ensemble ? world_.scan.ensembleFrequencyMs : world_.scan.emptyFrequencyMs;
        if (ensemble != nullptr) {
            // The services appear one by one while the ensemble is decoded.
            const std::size_t n = ensemble->services.size();
            for (std::size_t i = 0; i < n; ++i) {
                // Spreads the services evenly inside the span: with a span of 1800 ms and 3
                // services they appear at 450, 900 and 1350 ms, and the frequency is done at 1800
                // ms. The 64-bit product cannot overflow.
                const std::uint32_t offset = static_cast<std::uint32_t>(
                    static_cast<std::uint64_t>(span) * (i + 1) / (n + 1));
                const ServiceSpec& service = ensemble->services[i];
                scanSteps_.push_back({at + offset, ScanStep::Kind::kServiceFound, service.band,
                                      MakeServiceEntry(service, khz)});
            }
        }
        at += span;
        // Each done step comes after its frequency's services and at the end of its span, so the
        // queue stays in time order and is only ever taken from the front.
        scanSteps_.push_back({at, ScanStep::Kind::kFrequencyDone, 0, ServiceEntry{}});
        scanSteps_.back().entry.frequencyKhz = khz;
    }
    // The end step shares the last done step's time; queued after it, it still runs after it in
    // the same poll.
    scanSteps_.push_back({at, ScanStep::Kind::kSearchDone, 0, ServiceEntry{}});
    NKDbgPrintfW(u"[MIDSIM] search started over %d frequencies\r\n",
                 static_cast<int>(plan_.size()));
    return true;
}

bool Simulator::CancelSearch() {
    if (!scanning_) {
        return false;
    }
    // A cancelled search leaves the lists it would have replaced: a user who
    // gives up a rescan keeps the channels of the last whole one.
    NKDbgPrintfW(u"[MIDSIM] search cancelled, %d services found, lists kept\r\n",
                 found_.dmbCount + found_.dabCount);
    // Passing false leaves lists_ untouched but still sends SearchDone.
    FinishSearch(false);
    return true;
}

void Simulator::FinishSearch(bool complete) {
    scanning_ = false;
    scanSteps_.clear();
    if (complete) {
        // Only here does a scan's result become the stored lists, and ListsChanged is sent before
        // SearchDone as the observer expects.
        lists_ = found_;
        observer_.ListsChanged(lists_);
    }
    observer_.SearchDone();
}

void Simulator::PollScan(std::uint32_t now) {
    // Runs every step due by now in order, so a late poll catches up on all of them; the scanning_
    // check stops the loop once FinishSearch has run.
    while (scanning_ && !scanSteps_.empty() && Due(now, scanSteps_.front().atMs)) {
        // Copied because the step is popped next and FinishSearch clears the whole queue.
        const ScanStep step = scanSteps_.front();
        scanSteps_.pop_front();
        switch (step.kind) {
            case ScanStep::Kind::kServiceFound:
                // A list already full has no room: such a service is not announced.
                if (Append(found_, step.band, step.entry)) {
                    observer_.ServiceFound(step.band, step.entry);
                }
                break;
            case ScanStep::Kind::kFrequencyDone:
                // When the notice is withheld, the frequency's time still passes; only the
                // observer call is skipped.
                if (!faults_.noFrequencyDone) {
                    observer_.FrequencyDone(step.entry.frequencyKhz);
                }
                break;
            case ScanStep::Kind::kSearchDone:
                NKDbgPrintfW(u"[MIDSIM] search done: %d television, %d radio\r\n", found_.dmbCount,
                             found_.dabCount);
                FinishSearch(true);
                break;
        }
    }
}

const ServiceEntry* Simulator::Entry(int index, int band) const {
    // Gives a record only when ServiceEntryFor returns one and the index is below the band's
    // stored count; otherwise null.
    return ServiceEntryFor(lists_, band, index) != nullptr && index < ServiceCount(lists_, band)
               ? ServiceEntryFor(lists_, band, index)
               : nullptr;
}

bool Simulator::Resolve(const ServiceEntry& entry, const EnsembleSpec*& ensemble,
                        const ServiceSpec*& service) const {
    ensemble = world_.FindEnsemble(entry.frequencyKhz);
    service = nullptr;
    if (ensemble == nullptr) {
        return false;
    }
    for (const ServiceSpec& s : ensemble->services) {
        if (s.serviceId == entry.serviceId) {
            service = &s;
            return true;
        }
    }
    return false;
}

std::optional<std::int32_t> Simulator::CheckService(int index, int band) {
    if (faults_.refusedChecks > 0) {
        --faults_.refusedChecks;
        NKDbgPrintfW(u"[MIDSIM] check of %d/%d refused (fault)\r\n", band, index);
        return std::nullopt;
    }
    const ServiceEntry* entry = Entry(index, band);
    if (entry == nullptr) {
        return std::nullopt;
    }
    // Any check withdraws an earlier PrepareService, so a prepare counts only when it comes after
    // its check and before PlayService.
    prepared_ = false;
    const EnsembleSpec* ensemble = nullptr;
    const ServiceSpec* service = nullptr;
    if (Resolve(*entry, ensemble, service) && service->check == CheckRule::kNeedsPrepare) {
        return link_protocol::kCheckServiceNeedsPrepare;
    }
    // 0 when the entry lies on the frequency tuned last, 1 otherwise; StopService does not clear
    // tunedFrequencyKhz_, so a stopped tuning still counts.
    return entry->frequencyKhz == tunedFrequencyKhz_ ? 0 : 1;
}

bool Simulator::PrepareService() {
    prepared_ = true;
    return true;
}

bool Simulator::PlayService(int index, int band) {
    const ServiceEntry* entry = Entry(index, band);
    if (entry == nullptr || scanning_) {
        return false;
    }
    StopService();
    Tuned tuned;
    // The result is not checked. An entry the scenario does not know leaves service null: the
    // tuning succeeds, but no play start is scheduled and the signal reports show level 0,
    // unlocked.
    Resolve(*entry, tuned.ensemble, tuned.service);
    const std::uint32_t now = GetTickCount();
    tuned.tunedAtMs = now;
    tuned.nextSignalAtMs = now + world_.play.signalPeriodMs;
    tunedFrequencyKhz_ = entry->frequencyKhz;
    // A service that needs preparing and was not prepared tunes but never starts playing.
    const bool prepareMissing =
        tuned.service != nullptr && tuned.service->check == CheckRule::kNeedsPrepare && !prepared_;
    if (tuned.service != nullptr && tuned.service->receivable && !prepareMissing) {
        tuned.playStartAtMs = now + (band == link_protocol::kBandDmb ? world_.play.videoStartMs
                                                                     : world_.play.radioStartMs);
    }
    NKDbgPrintfW(
        u"[MIDSIM] tuning %d kHz for %s%s\r\n", entry->frequencyKhz,
        tuned.service != nullptr ? tuned.service->name : std::u16string(u"?"),
        !tuned.playStartAtMs ? std::u16string(u", which will not start") : std::u16string());
    // A prepare serves one tuning only.
    prepared_ = false;
    tuned_ = tuned;
    return true;
}

bool Simulator::StopService() {
    tuned_.reset();
    // Sound and picture are reported off only when they were on; the video keeps its window, key
    // and decoding settings for the next start.
    if (audio_.playing) {
        SetAudio(AudioState{false, nullptr, audio_.level});
    }
    if (video_.playing) {
        VideoState video = video_;
        video.playing = false;
        SetVideo(video);
    }
    return true;
}

void Simulator::SetVideo(const VideoState& video) {
    video_ = video;
    observer_.VideoChanged(video_);
}

void Simulator::SetAudio(const AudioState& audio) {
    audio_ = audio;
    observer_.AudioChanged(audio_);
}

void Simulator::SetAudioLevel(std::uint32_t level) {
    AudioState audio = audio_;
    // The level is clamped to 16 bits, so 70000 becomes 65535.
    audio.level = static_cast<std::uint16_t>(std::min<std::uint32_t>(level, 0xFFFF));
    SetAudio(audio);
}

void Simulator::SetVideoWindow(const RECT& rect) {
    VideoState video = video_;
    video.rect = rect;
    SetVideo(video);
}

void Simulator::ShowVideo(bool show) {
    VideoState video = video_;
    video.shown = show;
    SetVideo(video);
}

void Simulator::SetDecoding(bool on) {
    VideoState video = video_;
    video.decoding = on;
    SetVideo(video);
}

void Simulator::SetColourKey(std::uint32_t colour) {
    VideoState video = video_;
    video.keyColour = colour;
    SetVideo(video);
}

void Simulator::SetColourKeyMode(bool on) {
    VideoState video = video_;
    video.keyed = on;
    SetVideo(video);
}

SignalBlock Simulator::SignalAt(std::uint32_t sinceTuneMs, bool receivable) {
    std::uint8_t level = kFullLevel;
    bool locked = true;
    if (!receivable) {
        level = 0;
        locked = false;
    } else if (!world_.signal.empty()) {
        // The profile repeats. With segments of 30000 ms at level 6 and 10000 ms at level 2, the
        // total is 40000 ms, and 45000 ms after tuning gives t = 5000, which falls in the first
        // segment.
        std::uint64_t total = 0;
        for (const SignalSegment& s : world_.signal) {
            total += s.durationMs;
        }
        std::uint64_t t = sinceTuneMs % total;
        for (const SignalSegment& s : world_.signal) {
            if (t < s.durationMs) {
                level = s.level;
                locked = s.locked;
                break;
            }
            t -= s.durationMs;
        }
    }
    // Faults override the profile and the receivable case alike. A counted bad report is used up
    // on each call, even while badSignalForever already applies.
    if (faults_.badSignalForever || faults_.badSignalReports > 0) {
        if (faults_.badSignalReports > 0) {
            --faults_.badSignalReports;
        }
        level = faults_.badSignalLevel;
        locked = false;
    }
    SignalBlock block{};
    block[kBlockLockedByte] = locked ? 1 : 0;
    // Whole seconds since tuning, held at 255: 300000 ms gives 255.
    block[kBlockSecondsByte] =
        static_cast<std::uint8_t>(std::min<std::uint32_t>(sinceTuneMs / 1000, 255));
    block[link_protocol::kSignalLevelByte] = level;
    block[link_protocol::kSignalUnlockedByte] = locked ? 0 : 1;
    return block;
}

void Simulator::PollPlayback(std::uint32_t now) {
    if (!tuned_) {
        return;
    }
    Tuned& t = *tuned_;
    const bool receivable = t.service != nullptr && t.service->receivable;
    // playStartAtMs is set only when the service is known, so t.service is non-null inside this
    // block.
    if (t.playStartAtMs && Due(now, *t.playStartAtMs)) {
        t.playStartAtMs.reset();
        if (faults_.noPlayStart) {
            NKDbgPrintfW(u"[MIDSIM] play start withheld (fault)\r\n");
        } else {
            t.started = true;
            // The first label and slide are due at once, at the play start.
            t.nextLabelAtMs = now;
            t.nextSlideAtMs = now;
            if (t.service->band == link_protocol::kBandDmb) {
                VideoState video = video_;
                video.playing = true;
                video.serviceName = t.service->name;
                video.startedAtMs = now;
                SetVideo(video);
            }
            // Sound starts for both bands; only television also switches the video on.
            SetAudio(AudioState{true, t.service, audio_.level});
            observer_.PlayStarted(t.service->band);
        }
    }
    if (Due(now, t.nextSignalAtMs)) {
        // Reports follow the profile at their own times; a late poll sends
        // only the latest one instead of a burst.
        while (Due(now, t.nextSignalAtMs)) {
            // Skips every missed period and sends a single report: with a 1000 ms period, a report
            // due at 1000 ms and a poll at 3500 ms, the next one moves to 4000 ms.
            t.nextSignalAtMs += world_.play.signalPeriodMs;
        }
        observer_.SignalReport(SignalAt(now - t.tunedAtMs, receivable));
        // The observer may have called StopService, which resets tuned_ and leaves t dangling, so
        // nothing may touch t after this.
        if (!tuned_) {
            return;  // the observer stopped the service
        }
    }
    // Labels and slides are only for radio services, and only after their play start.
    if (!t.started || t.service->band != link_protocol::kBandDab) {
        return;
    }
    const auto& labels = t.service->labels;
    if (!labels.empty() && Due(now, t.nextLabelAtMs)) {
        // Entries cycle through the list, and each one stays for its own duration before the next
        // is due.
        const TimedLabel& label = labels[t.labelIndex % labels.size()];
        t.labelIndex++;
        t.nextLabelAtMs = now + label.durationMs;
        observer_.LabelChanged(label.text);
    }
    const auto& slides = t.service->slides;
    if (!slides.empty() && Due(now, t.nextSlideAtMs)) {
        const TimedSlide& slide = slides[t.slideIndex % slides.size()];
        t.slideIndex++;
        t.nextSlideAtMs = now + slide.durationMs;
        observer_.SlideChanged(slide.image);
    }
}

std::optional<std::uint32_t> Simulator::NextDue() const {
    std::optional<std::uint32_t> next;
    // Times wrap with the tick count: compare them by their distance.
    auto consider = [&](std::uint32_t at) {
        // Keeps the earlier of two times by their wrapped distance, matching Due, rather than by
        // plain numeric order.
        if (!next || static_cast<std::int32_t>(at - *next) < 0) {
            next = at;
        }
    };
    if (scanning_ && !scanSteps_.empty()) {
        consider(scanSteps_.front().atMs);
    }
    if (tuned_) {
        const Tuned& t = *tuned_;
        if (t.playStartAtMs) {
            consider(*t.playStartAtMs);
        }
        consider(t.nextSignalAtMs);
        if (t.started && t.service != nullptr && t.service->band == link_protocol::kBandDab) {
            if (!t.service->labels.empty()) {
                consider(t.nextLabelAtMs);
            }
            if (!t.service->slides.empty()) {
                consider(t.nextSlideAtMs);
            }
        }
    }
    return next;
}

void Simulator::Poll() {
    // The clock is read once, so the scan and playback steps of one poll agree on the time.
    const std::uint32_t now = GetTickCount();
    PollScan(now);
    PollPlayback(now);
}

}  // namespace midsim
