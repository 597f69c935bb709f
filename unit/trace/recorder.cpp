/*
 * Records routed messages and window changes as trace records in a fixed-size ring addressed by
 * sequence number, and passes finished records on to an append-only file and to readers that wait
 * for new ones. The observer callbacks build a record with Begin and Name and hand it to Append. A
 * send stays in pending_ under its send id until it ends. Publish moves published_ forward through
 * the ring, buffers file lines, answers waiting readers and flushes through WriteFile. It holds
 * back at a send still waiting for its note, so the caller must keep calling it after the delay it
 * returns.
 */
#include "unit/trace/recorder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/kernel/clock.h"
#include "platform/kernel/text.h"
#include "platform/window/winuser.h"
#include "unit/trace/message_names.h"
#include "unit/trace/trace_text.h"

namespace unittrace {

namespace protocol = platform::protocol;
using protocol::TraceKind;
using protocol::TraceOutcome;
using protocol::TraceRecord;

namespace {

// The process name used for records whose peer is 0, and the name in the file's header line.
const char kServerName[] = "windowserver";
// A send to a window whose protocol is noted waits this long for its note
// before it goes to the file and to followers without one.
constexpr std::uint64_t kNoteWaitUs = 50'000;
// The file is written in chunks of this size, or this long after a line
// came, whichever is first: a write per message would cost the round trip.
constexpr std::size_t kFileChunk = std::size_t{32} * 1024;
constexpr std::uint64_t kFileDelayUs = 200'000;
// Bounds on what clients can make the recorder keep.
constexpr std::size_t kMaxPending = 1024;  // sends not answered yet
constexpr std::size_t kMaxNamedWindows = 64;
constexpr std::size_t kMaxNamesPerWindow = 256;
constexpr std::size_t kMaxNameBytes = 64;
constexpr std::size_t kMaxDetailBytes = 160;
constexpr std::uint32_t kMaxBatch = 2000;
constexpr std::size_t kMaxWaitingReported = 256;
constexpr std::size_t kMaxReadersPerClient = 4;

// The default clock when Options has none. It is steady_clock, so NowUs() minus an earlier start
// never goes backwards.
std::uint64_t MonotonicUs() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

// Client text goes into one-line records: control characters become
// spaces, and the length is cut at a character boundary.
std::string Clean(std::string text, std::size_t max) {
    // Cutting backs off over UTF-8 continuation bytes. For example, "abcé" is the bytes a b c C3
    // A9, and with max 4 the cut starts at A9, steps back to C3 and leaves "abc", so no half
    // character is kept.
    if (text.size() > max) {
        std::size_t cut = max;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        text.resize(cut);
    }
    for (char& c : text) {
        // The cast makes bytes of 0x80 and above compare as large even where char is signed, so
        // UTF-8 text survives and only C0 controls and DEL become spaces.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = ' ';
        }
    }
    return text;
}

// Formats a rect as origin and size. Left 10, top 20, right 110 and bottom 70 give "10,20 100x50".
std::string PlaceText(const RECT& r) {
    char text[64];
    (void)std::snprintf(text, sizeof text, "%d,%d %dx%d", r.left, r.top, r.right - r.left,
                        r.bottom - r.top);
    return text;
}

// Joins parts with "; " only after existing text, as in "broadcast; code 7, 12 bytes".
void AddDetail(std::string& detail, const std::string& more) {
    if (!detail.empty()) {
        detail += "; ";
    }
    detail += more;
}

}  // namespace

// The capacity is at least 1, so the modulo by capacity_ used to index the ring never divides by
// zero.
Recorder::Recorder(const platform::window::WindowManager& manager, std::filesystem::path file,
                   std::uint32_t serverPid, Options options)
    : manager_(manager),
      serverPid_(serverPid),
      capacity_(std::max<std::size_t>(options.capacity, 1)),
      fileLimit_(options.fileLimit),
      clock_(options.clock ? std::move(options.clock) : Clock(&MonotonicUs)),
      file_(std::move(file)) {
    ring_.reserve(capacity_);
    if (!file_.empty()) {
        // O_APPEND keeps each write at the end of the file, and O_NOFOLLOW refuses a symlink as
        // the last path part. If the open fails, fd_ stays negative, and Publish and WriteFile
        // then skip the file.
        fd_ = open(file_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
        struct stat info {};
        // The size starts from what is already in the file, so the rotation limit in WriteFile
        // counts lines from earlier runs too.
        if (fd_ >= 0 && fstat(fd_, &info) == 0) {
            fileBytes_ = static_cast<std::uint64_t>(info.st_size);
        }
        // Each run's lines start under this header. Setting the time now lets Publish flush it
        // within kFileDelayUs even before any record comes.
        unwritten_ = "---- " + std::string(kServerName) + "[" + std::to_string(serverPid_) +
                     "] from tick " + std::to_string(GetTickCount()) + "\n";
        unwrittenSinceUs_ = NowUs();
    }
}

Recorder::~Recorder() {
    // Clears every note wait so the final Publish passes over sends still waiting for a note.
    // WriteFile then flushes what is left, whatever its size or age.
    for (Slot& slot : ring_) {
        slot.awaitingNote = false;
    }
    Publish();
    WriteFile();
    if (fd_ >= 0) {
        close(fd_);
    }
}

Recorder::Options Recorder::OptionsFromEnvironment() {
    Options options;
    if (const char* records = std::getenv("UNIT_TRACE_RECORDS"); records != nullptr) {
        // atoll gives 0 for text that is not a number, which is outside the range, so the default
        // capacity stays.
        const long long value = std::atoll(records);
        if (value >= 100 && value <= 1'000'000) {
            options.capacity = static_cast<std::size_t>(value);
        }
    }
    return options;
}

std::uint32_t Recorder::Elapsed(std::uint64_t fromUs) const {
    // Clamped to UINT32_MAX microseconds, about 71.6 minutes.
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(NowUs() - fromUs, UINT32_MAX));
}

const Recorder::Process& Recorder::ProcessOf(PeerId peer) {
    auto it = processes_.find(peer);
    if (it == processes_.end()) {
        // The pid and name are taken once, on first sight of the peer. The returned reference
        // stays valid until PeerGone erases the entry.
        it = processes_.emplace(peer, Process{manager_.PeerPid(peer), manager_.PeerName(peer)})
                 .first;
    }
    return it->second;
}

TraceRecord Recorder::Begin(TraceKind kind, PeerId from, std::uint32_t toHwnd) {
    TraceRecord record;
    record.kind = static_cast<std::uint8_t>(kind);
    record.tick = GetTickCount();
    record.start = NowUs();
    // Peer 0 stands for the server itself.
    if (from == 0) {
        record.fromPid = serverPid_;
        record.fromProcess = kServerName;
    } else {
        const Process& sender = ProcessOf(from);
        record.fromPid = sender.pid;
        record.fromProcess = sender.name;
    }
    record.toHwnd = toHwnd;
    // For a window the manager no longer knows, toPid and toProcess keep their default values.
    if (const platform::window::Window* window = manager_.Find(toHwnd)) {
        const Process& owner = ProcessOf(window->owner);
        record.toPid = owner.pid;
        record.toProcess = owner.name;
    }
    return record;
}

void Recorder::Name(TraceRecord& record) const {
    // The order of choice: names a client gave for this window first, then registered message
    // names, then system names. With no match, the record has no name.
    if (const auto window = names_.find(record.toHwnd); window != names_.end()) {
        if (const auto name = window->second.names.find(record.message);
            name != window->second.names.end()) {
            record.name = name->second;
            return;
        }
    }
    if (const std::u16string_view registered = manager_.RegisteredName(record.message);
        !registered.empty()) {
        record.name = Clean(platform::ToUtf8(registered), kMaxNameBytes);
    } else if (const char* system = SystemMessageName(record.message)) {
        record.name = system;
    }
}

void Recorder::Posted(PeerId from, TraceKind kind, const protocol::PostedEvent& post,
                      TraceOutcome outcome, bool broadcast) {
    if (!recording_) {
        return;
    }
    TraceRecord record = Begin(kind, from, post.hwnd);
    record.outcome = static_cast<std::uint8_t>(outcome);
    record.message = post.message;
    record.wParam = post.wParam;
    record.lParam = post.lParam;
    Name(record);
    if (broadcast) {
        record.detail = "broadcast";
    }
    if (kind == TraceKind::kInput &&
        (post.message == WM_LBUTTONDOWN || post.message == WM_LBUTTONUP)) {
        // The screen point: the window's origin and the client point.
        const platform::window::Window* window = manager_.Find(post.hwnd);
        // x is the low word and y the high word, both signed 16-bit, so negative points survive.
        // lParam 0xFFF60005 gives x 5 and y -10; with the window at 100,200 the detail is "at
        // 105,190".
        const int x = static_cast<std::int16_t>(post.lParam & 0xFFFF);
        const int y = static_cast<std::int16_t>((post.lParam >> 16) & 0xFFFF);
        const int left = window != nullptr ? window->rect.left : 0;
        const int top = window != nullptr ? window->rect.top : 0;
        record.detail = "at " + std::to_string(left + x) + "," + std::to_string(top + y);
    } else if (kind == TraceKind::kInput) {
        record.detail = KeyName(post.wParam);
    } else if (kind == TraceKind::kHotKey) {
        // For a hot key, wParam is the id and the key is in the high word of lParam.
        record.detail =
            "id " + std::to_string(post.wParam) + ", " + KeyName((post.lParam >> 16) & 0xFFFF);
    }
    Append(std::move(record), from, false);
}

void Recorder::SendStarted(PeerId from, const protocol::SendEvent& send, bool broadcast) {
    if (!recording_) {
        return;
    }
    // When the map is full, the pending send with the earliest start is dropped. Its SendEnded
    // will later find no entry and record nothing.
    if (pending_.size() >= kMaxPending) {
        // Sends to hung windows pile up here; the oldest gives way, so that
        // one never answered cannot stop the trace of the others.
        pending_.erase(
            std::min_element(pending_.begin(), pending_.end(), [](const auto& a, const auto& b) {
                return a.second.record.start < b.second.record.start;
            }));
    }
    TraceRecord record = Begin(TraceKind::kSend, from, send.hwnd);
    record.fromHwnd = send.sender;
    record.message = send.message;
    record.wParam = send.wParam;
    record.lParam = send.lParam;
    Name(record);
    if (broadcast) {
        record.detail = "broadcast";
    }
    if (send.copyData) {
        AddDetail(record.detail, "code " + std::to_string(send.dwData) + ", " +
                                     std::to_string(send.data.size()) + " bytes");
    }
    // A send id seen again replaces the earlier pending send with that id.
    pending_[send.sendId] = Pending{from, std::move(record)};
}

void Recorder::SendEnded(std::uint32_t sendId, TraceOutcome outcome, std::int64_t result) {
    const auto it = pending_.find(sendId);
    // An unknown id means the send was dropped at the limit, or began while recording was off.
    if (it == pending_.end()) {
        return;
    }
    if (!recording_) {
        pending_.erase(it);  // nothing is added while recording is off
        return;
    }
    const PeerId from = it->second.from;
    TraceRecord record = std::move(it->second.record);
    pending_.erase(it);
    record.duration = Elapsed(record.start);
    record.outcome = static_cast<std::uint8_t>(outcome);
    record.result = result;
    const auto names = names_.find(record.toHwnd);
    // Only a completed send from the process set as annotator for the target window waits for a
    // note. Publish then holds it for up to kNoteWaitUs.
    const bool noted = outcome == TraceOutcome::kDone && from != 0 && names != names_.end() &&
                       names->second.annotator == from;
    Append(std::move(record), from, noted);
}

void Recorder::SendNotDelivered(PeerId from, const protocol::Send& request) {
    if (!recording_) {
        return;
    }
    // An undelivered send is recorded at once, with duration 0 and the outcome kNoWindow.
    TraceRecord record = Begin(TraceKind::kSend, from, request.target);
    record.outcome = static_cast<std::uint8_t>(TraceOutcome::kNoWindow);
    record.fromHwnd = request.sender;
    record.message = request.message;
    record.wParam = request.wParam;
    record.lParam = request.lParam;
    Name(record);
    Append(std::move(record), from, false);
}

void Recorder::WindowChanged(TraceKind kind, const platform::window::Window& window,
                             std::uint32_t other) {
    if (kind == TraceKind::kDestroy) {
        // A window's names are dropped on destroy even while recording is off, so names_ keeps no
        // entry for a destroyed window.
        names_.erase(window.hwnd);
    }
    if (!recording_) {
        return;
    }
    const platform::window::Window* previous = manager_.Find(other);
    // An activation is attributed to the owner of the window named by `other`. With no such
    // window, peer 0 (the server) is used.
    const PeerId from =
        kind == TraceKind::kActivate ? (previous != nullptr ? previous->owner : 0) : window.owner;
    TraceRecord record = Begin(kind, from, window.hwnd);
    if (kind == TraceKind::kActivate && previous != nullptr) {
        record.fromHwnd = other;
    }
    const std::string label = "\"" + Clean(platform::ToUtf8(window.className), kMaxNameBytes) +
                              "\" \"" + Clean(platform::ToUtf8(window.title), kMaxNameBytes) + "\"";
    switch (kind) {
        case TraceKind::kCreate:
            record.detail = label + " " + PlaceText(window.rect);
            break;
        case TraceKind::kDestroy:
            record.detail = label;
            break;
        case TraceKind::kZOrder:
            record.detail = window.topmost ? "topmost" : "not topmost";
            break;
        case TraceKind::kActivate:
            break;
        // Kinds not listed above get the window's rect as their detail.
        default:
            record.detail = PlaceText(window.rect);
            break;
    }
    Append(std::move(record), from, false);
}

void Recorder::Append(TraceRecord record, PeerId from, bool awaitingNote) {
    // Sequence numbers start at 1. lastSend_ keeps each peer's latest send so that NoteSend can
    // find it.
    record.seq = nextSeq_++;
    if (record.kind == static_cast<std::uint8_t>(TraceKind::kSend) && from != 0) {
        lastSend_[from] = record.seq;
    }
    const std::uint64_t ended = record.start + record.duration;
    Slot slot{std::move(record), ended, awaitingNote};
    if (ring_.size() < capacity_) {
        ring_.push_back(std::move(slot));
    } else {
        // Once the ring is full, seq s overwrites slot (s - 1) % capacity_. With capacity 3, seq 4
        // replaces seq 1 in slot 0.
        ring_[(slot.record.seq - 1) % capacity_] = std::move(slot);
    }
}

std::uint64_t Recorder::OldestSeq() const {
    // The ring holds the newest size() records. With nextSeq_ 11 and three slots, the oldest is
    // seq 8; an empty ring gives 1.
    return nextSeq_ - ring_.size();
}

Recorder::Slot* Recorder::SlotOf(std::uint64_t seq) {
    // Returns null for a seq already overwritten or not yet given out.
    if (seq < OldestSeq() || seq >= nextSeq_) {
        return nullptr;
    }
    return &ring_[(seq - 1) % capacity_];
}

void Recorder::NameMessages(PeerId peer, const protocol::TraceNames& names) {
    // Windows the manager doesn't know are ignored. New windows stop at kMaxNamedWindows, but a
    // window already named can still be updated.
    if (manager_.Find(names.hwnd) == nullptr ||
        (names_.size() >= kMaxNamedWindows && names_.count(names.hwnd) == 0)) {
        return;
    }
    WindowNames& window = names_[names.hwnd];
    if (names.notes) {
        // The peer sending with `notes` replaces any earlier annotator for the window.
        window.annotator = peer;
    }
    for (const protocol::TraceName& name : names.names) {
        // At the limit, names already known can still be replaced. The first new name ends the
        // loop, and later names are dropped.
        if (window.names.size() >= kMaxNamesPerWindow && window.names.count(name.message) == 0) {
            break;
        }
        window.names[name.message] = Clean(name.name, kMaxNameBytes);
    }
}

void Recorder::NoteSend(PeerId peer, const protocol::TraceNote& note) {
    const auto last = lastSend_.find(peer);
    Slot* slot = last != lastSend_.end() ? SlotOf(last->second) : nullptr;
    // Only the peer's latest ended send can take a note, and only if its window and message match.
    if (slot == nullptr || slot->record.toHwnd != note.hwnd ||
        slot->record.message != note.message) {
        return;  // not the send it speaks of: that one is gone from the ring
    }
    // The note replaces any detail set earlier, such as "broadcast".
    slot->record.detail = Clean(note.detail, kMaxDetailBytes);
    slot->awaitingNote = false;
    lastSend_.erase(last);  // one note a send
}

protocol::TraceBatch Recorder::Collect(std::uint64_t after, std::uint32_t max, std::uint64_t upTo,
                                       bool withWaiting) const {
    protocol::TraceBatch batch;
    batch.next = after;
    // The start is clamped to the oldest kept record. batch.next is the last seq returned, or
    // `after` when none is returned. With after 5, oldest 8, upTo 20 and max 4, the batch holds
    // seqs 8 to 11 and next is 11.
    for (std::uint64_t seq = std::max(after + 1, OldestSeq());
         seq <= upTo && batch.records.size() < max; ++seq) {
        batch.records.push_back(ring_[(seq - 1) % capacity_].record);
        batch.next = seq;
    }
    for (const auto& [id, pending] : pending_) {
        if (!withWaiting || batch.waiting.size() >= kMaxWaitingReported) {
            break;
        }
        TraceRecord record = pending.record;
        // Waiting sends are copies: each has the kWaiting outcome and the time elapsed so far as
        // its duration. pending_ itself is unchanged.
        record.outcome = static_cast<std::uint8_t>(TraceOutcome::kWaiting);
        record.duration = Elapsed(record.start);
        batch.waiting.push_back(std::move(record));
    }
    std::sort(batch.waiting.begin(), batch.waiting.end(),
              [](const TraceRecord& a, const TraceRecord& b) { return a.start < b.start; });
    return batch;
}

void Recorder::Read(PeerId peer, const protocol::ReadTrace& request, BatchDone done) {
    // A max of 0, or one above kMaxBatch, becomes kMaxBatch.
    const std::uint32_t max = request.max == 0 ? kMaxBatch : std::min(request.max, kMaxBatch);
    if (!request.wait) {
        // A reader that doesn't wait also gets records not yet published, plus the sends still
        // waiting.
        done(Collect(request.after, max, nextSeq_ - 1, true));
        return;
    }
    const auto readers = std::count_if(waiters_.begin(), waiters_.end(),
                                       [peer](const Waiter& w) { return w.peer == peer; });
    // Answers at once if something newer than `after` is published, or if this peer already has
    // kMaxReadersPerClient readers waiting. In the second case the batch can be empty.
    if (published_ > request.after || static_cast<std::size_t>(readers) >= kMaxReadersPerClient) {
        done(Collect(request.after, max, published_, false));
        return;
    }
    protocol::ReadTrace kept = request;
    kept.max = max;
    waiters_.push_back(Waiter{peer, kept, std::move(done)});
}

void Recorder::PeerGone(PeerId peer) {
    std::erase_if(waiters_, [peer](const Waiter& w) { return w.peer == peer; });
    lastSend_.erase(peer);
    processes_.erase(peer);
}

int Recorder::Publish() {
    const std::uint64_t now = NowUs();
    int dueMs = -1;
    auto dueIn = [&](std::uint64_t us) {
        // Rounds up to whole milliseconds plus one: 49,999 µs gives 50 ms and 50,000 µs gives 51.
        // The smallest value asked for wins.
        const int ms = static_cast<int>(us / 1000) + 1;
        dueMs = dueMs < 0 ? ms : std::min(dueMs, ms);
    };
    // Records overwritten before they were published are skipped and never reach the file or
    // followers.
    published_ = std::max(published_, OldestSeq() - 1);
    while (published_ + 1 < nextSeq_) {
        Slot& slot = *SlotOf(published_ + 1);
        if (slot.awaitingNote) {
            // A slot still waiting for its note holds back every later record, so the file keeps
            // seq order. If the send ended 30 ms ago, Publish asks to run again in 21 ms.
            if (now - slot.endedUs < kNoteWaitUs) {
                dueIn(kNoteWaitUs - (now - slot.endedUs));
                break;
            }
            slot.awaitingNote = false;
        }
        if (fd_ >= 0) {
            if (unwritten_.empty()) {
                // Marks when the buffer became non-empty; the flush delay counts from then.
                unwrittenSinceUs_ = now;
            }
            unwritten_ += FormatLine(slot.record);
            unwritten_ += '\n';
        }
        ++published_;
    }
    if (!waiters_.empty()) {
        std::vector<Waiter> due;
        // Waiters with something newer than `after` are moved out first and answered afterwards.
        // This way no callback runs while waiters_ is being changed.
        std::erase_if(waiters_, [&](Waiter& waiter) {
            if (waiter.request.after >= published_) {
                return false;
            }
            due.push_back(std::move(waiter));
            return true;
        });
        for (Waiter& waiter : due) {
            waiter.done(Collect(waiter.request.after, waiter.request.max, published_, false));
        }
    }
    if (!unwritten_.empty()) {
        // Flushes at kFileChunk bytes, or kFileDelayUs after the first buffered line, whichever
        // comes first. Otherwise it asks to run again when the delay is up.
        if (unwritten_.size() >= kFileChunk || now - unwrittenSinceUs_ >= kFileDelayUs) {
            WriteFile();
        } else {
            dueIn(kFileDelayUs - (now - unwrittenSinceUs_));
        }
    }
    return dueMs;
}

void Recorder::WriteFile() {
    if (fd_ < 0 || unwritten_.empty()) {
        return;
    }
    // Rotation: the current file becomes file.1, replacing any earlier one, and a truncated file
    // is opened in its place. A rename error is ignored.
    if (fileBytes_ + unwritten_.size() > fileLimit_) {
        std::filesystem::path old = file_;
        old += ".1";
        close(fd_);
        std::error_code error;
        std::filesystem::rename(file_, old, error);
        fd_ = open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC | O_NOFOLLOW,
                   0600);
        fileBytes_ = 0;
    }
    std::size_t done = 0;
    while (fd_ >= 0 && done < unwritten_.size()) {
        const ssize_t n = write(fd_, unwritten_.data() + done, unwritten_.size() - done);
        // A failed or zero-length write stops the loop. The rest of the buffer is cleared below
        // all the same, and fileBytes_ counts only the bytes written.
        if (n <= 0) {
            break;  // a full disk loses trace lines, never the unit
        }
        done += static_cast<std::size_t>(n);
    }
    fileBytes_ += done;
    unwritten_.clear();
}

}  // namespace unittrace
