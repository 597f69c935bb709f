// The window server's recorder of the unit's message trace: every message
// the window manager routes between processes and every change of a
// window's place, kept in a bounded ring for readers and appended, as it
// goes, to <root>/trace.log (rotated to trace.log.1). docs/trace.md
// describes the records and the rules.
//
// A send is recorded once it ends (answered, or its receiver gone), with
// its start and duration; one still waiting is reported to readers apart.
// Everything runs on the server's thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/window/protocol.h"
#include "platform/window/window_manager.h"

namespace unittrace {

class Recorder final : public platform::window::RouteObserver {
public:
    using PeerId = platform::window::PeerId;
    using BatchDone = std::function<void(const platform::protocol::TraceBatch&)>;

    using Clock = std::function<std::uint64_t()>;  // microseconds, monotonic

    struct Options {
        // Some 300 bytes a record with its texts: the ring stays near 3 MB.
        std::size_t capacity = 10000;
        // The file moves to trace.log.1 when it would grow past this.
        std::uint64_t fileLimit = 4 * 1024 * 1024;
        Clock clock;  // empty: the host's monotonic clock
    };
    // The defaults, with the ring's capacity from UNIT_TRACE_RECORDS when
    // it is a number from 100 to 1,000,000.
    static Options OptionsFromEnvironment();

    // `file` empty: no trace file. `serverPid`: the process named for what
    // the manager does itself.
    Recorder(const platform::window::WindowManager& manager, std::filesystem::path file,
             std::uint32_t serverPid, Options options);
    ~Recorder() override;
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // RouteObserver
    void Posted(PeerId from, platform::protocol::TraceKind kind,
                const platform::protocol::PostedEvent& post,
                platform::protocol::TraceOutcome outcome, bool broadcast) override;
    void SendStarted(PeerId from, const platform::protocol::SendEvent& send,
                     bool broadcast) override;
    void SendEnded(std::uint32_t sendId, platform::protocol::TraceOutcome outcome,
                   std::int64_t result) override;
    void SendNotDelivered(PeerId from, const platform::protocol::Send& request) override;
    void WindowChanged(platform::protocol::TraceKind kind, const platform::window::Window& window,
                       std::uint32_t other) override;

    void SetRecording(bool on) { recording_ = on; }
    bool recording() const { return recording_; }
    void NameMessages(PeerId peer, const platform::protocol::TraceNames& names);
    void NoteSend(PeerId peer, const platform::protocol::TraceNote& note);
    // Answers now, or (with `wait` and nothing newer published) at a later
    // Publish.
    void Read(PeerId peer, const platform::protocol::ReadTrace& request, BatchDone done);
    // Forgets what was kept for a process that went away.
    void PeerGone(PeerId peer);

    // Hands finished records to the trace file and to waiting readers.
    // Returns the milliseconds after which it wants to run again, -1 when
    // nothing waits for time (an epoll time-out, as it is).
    int Publish();

    std::size_t size() const { return ring_.size(); }

private:
    struct Slot {
        platform::protocol::TraceRecord record;
        std::uint64_t endedUs = 0;
        bool awaitingNote = false;  // a TraceNote is on its way
    };
    struct Pending {
        PeerId from = 0;
        platform::protocol::TraceRecord record;
    };
    struct WindowNames {
        PeerId annotator = 0;  // the process whose sends to the window get notes
        std::unordered_map<std::uint32_t, std::string> names;
    };
    struct Process {
        std::uint32_t pid = 0;
        std::string name;
    };
    struct Waiter {
        PeerId peer = 0;
        platform::protocol::ReadTrace request;
        BatchDone done;
    };

    platform::protocol::TraceRecord Begin(platform::protocol::TraceKind kind, PeerId from,
                                          std::uint32_t toHwnd);
    // The process behind a peer; kept until PeerGone, as the manager forgets
    // a process before it destroys the process's windows.
    const Process& ProcessOf(PeerId peer);
    void Name(platform::protocol::TraceRecord& record) const;
    void Append(platform::protocol::TraceRecord record, PeerId from, bool awaitingNote);
    Slot* SlotOf(std::uint64_t seq);
    std::uint64_t OldestSeq() const;
    // Followers (`withWaiting` false) get published records only.
    platform::protocol::TraceBatch Collect(std::uint64_t after, std::uint32_t max,
                                           std::uint64_t upTo, bool withWaiting) const;
    void WriteFile();
    std::uint64_t NowUs() const { return clock_(); }
    std::uint32_t Elapsed(std::uint64_t fromUs) const;

    const platform::window::WindowManager& manager_;
    std::uint32_t serverPid_;
    std::size_t capacity_;
    std::uint64_t fileLimit_;
    Clock clock_;
    bool recording_ = true;
    std::vector<Slot> ring_;  // seq s is at (s - 1) % capacity_
    std::uint64_t nextSeq_ = 1;
    std::uint64_t published_ = 0;  // records up to this one went to the file and followers
    std::unordered_map<std::uint32_t, Pending> pending_;  // by send id
    std::unordered_map<PeerId, std::uint64_t> lastSend_;  // each process's last ended send
    std::unordered_map<PeerId, Process> processes_;
    std::unordered_map<std::uint32_t, WindowNames> names_;  // by receiving window
    std::vector<Waiter> waiters_;

    std::filesystem::path file_;
    int fd_ = -1;
    std::uint64_t fileBytes_ = 0;
    std::string unwritten_;
    std::uint64_t unwrittenSinceUs_ = 0;
};

}  // namespace unittrace
