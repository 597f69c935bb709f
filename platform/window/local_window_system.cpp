/*
 * Runs a real window manager inside the test process and connects everything to it directly.
 * LocalLink takes the Client's encoded frames, parses them and passes them to the request
 * dispatcher on the calling thread, and a reply reaches it through a callback. Events for this
 * process go through SelfPeer straight into the Client; events for fake processes go to
 * FakeProcess, which records them and answers at once unless the process is stopped or the window
 * is hung. Services stands in for the unit services: it records sounds and the overlay and drops
 * everything else. The constructor installs the LocalLink in the Client and the destructor removes
 * it again.
 */
#include "platform/window/local_window_system.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/kernel/clock.h"
#include "platform/kernel/last_error.h"
#include "platform/window/client.h"

namespace platform::window {

class LocalWindowSystem::Services final : public UnitServices {
public:
    explicit Services(LocalWindowSystem& system) : system_(system) {}
    // A received descriptor belongs to this side, so it is closed here rather than kept.
    bool AttachSurface(PeerId, std::uint32_t, int fd) override {
        close(fd);  // the client draws into its own mapping; nothing composes here
        return true;
    }
    void SurfaceDamaged(PeerId, std::uint32_t, const RECT&) override {}
    bool AttachOverlay(PeerId, int fd) override {
        close(fd);
        return true;
    }
    // Each call replaces the last one, so overlay() reports only the most recent setting.
    void SetOverlay(PeerId, const protocol::OverlaySet& overlay) override {
        system_.overlay_ = overlay;
    }
    void OverlayDamaged(PeerId, const RECT&) override {}
    void Log(PeerId, const std::u16string&) override {}
    // Every request is acknowledged and its path appended in arrival order, so soundsPlayed()
    // lists repeats too.
    protocol::Ack PlaySound(PeerId, const protocol::PlaySound& request) override {
        system_.sounds_.push_back(request.path);
        return protocol::Ack{true, 0};
    }
    protocol::Frame Screenshot() override { return protocol::Frame{}; }
    protocol::LogBatch ReadLog(PeerId, const protocol::ReadLog&) override { return {}; }
    protocol::Ack Shutdown() override { return protocol::Ack{true, 0}; }
    // Only the client and sound counts are filled in; every other field keeps its zero default.
    protocol::StatusReply Status() override {
        protocol::StatusReply status;
        status.clients = static_cast<std::uint32_t>(system_.manager_.PeerCount());
        status.soundsPlayed = static_cast<std::uint32_t>(system_.sounds_.size());
        return status;
    }

private:
    LocalWindowSystem& system_;
};

// This process as the manager sees it: events go straight into the Client.
class LocalWindowSystem::SelfPeer final : public Peer {
public:
    // Calls go straight into the Client on the manager's thread, so the events arrive while the
    // dispatcher call that caused them is still running.
    void Posted(const protocol::PostedEvent& event) override { Client::Get().OnPosted(event); }
    void Sent(const protocol::SendEvent& event) override { Client::Get().OnSent(event); }
    void Exposed(const protocol::ExposeEvent& event) override { Client::Get().OnExposed(event); }
};

class LocalLink final : public Link {
public:
    explicit LocalLink(LocalWindowSystem& system) : system_(system) {}

    // Ignored: events reach the Client through SelfPeer, not through a sink.
    void SetSink(EventSink*) override {}

    std::optional<protocol::RawFrame> Call(const std::vector<std::uint8_t>& bytes,
                                           std::uint32_t seq, int passFd, int timeoutMs) override {
        // After Disconnect, every call gets no answer, as the Link contract says for a vanished
        // window manager.
        if (system_.disconnected_) {
            return std::nullopt;
        }
        protocol::RawFrame frame = Parse(bytes, passFd);
        // A send to a window that does not answer now (a hung fake) keeps
        // this callback; it may run long after this call has given up, so
        // the answer lives in a holder of its own, not on this stack.
        auto reply = std::make_shared<std::optional<protocol::RawFrame>>();
        // Most requests are answered inside Handle, so `reply` is often already filled when the
        // wait begins.
        system_.dispatcher_->Handle(
            system_.selfId_, frame,
            [reply](std::vector<std::uint8_t> answer) { *reply = Parse(answer, -1); });
        // Under the real clock this returns at once, so a call that Handle did not answer comes
        // back empty.
        WaitForAnswer(*reply, timeoutMs);
        std::optional<protocol::RawFrame> answer = std::move(*reply);
        // Leaves the shared holder empty; a late answer from the callback lands in it and is
        // dropped with the last copy of the pointer.
        reply->reset();
        // An answer for another request counts as no answer.
        if (answer && answer->seq != seq) {
            return std::nullopt;
        }
        return answer;
    }

    void Notify(const std::vector<std::uint8_t>& bytes, int passFd) override {
        if (system_.disconnected_) {
            return;
        }
        protocol::RawFrame frame = Parse(bytes, passFd);
        // Any answer is thrown away, since notices carry sequence 0 and nobody waits for them.
        system_.dispatcher_->Handle(system_.selfId_, frame, [](std::vector<std::uint8_t>) {});
    }

    // Events are never queued here, so Pump reports true only for a Wake or an idle call; a Wake
    // that came before the Pump is consumed first, so it is not lost.
    bool Pump(int timeoutMs) override {
        if (woken_.exchange(false)) {
            return true;
        }
        if (timeoutMs == 0) {
            return false;
        }
        auto* virtualClock = dynamic_cast<VirtualClock*>(&CurrentClock());
        if (timeoutMs < 0) {
            if (system_.idle_) {
                // If the idle handler returns false, a WM_QUIT is queued so the client's message
                // loop ends.
                if (!system_.idle_()) {
                    PostQuitMessage(0);
                }
                return true;
            }
            if (virtualClock != nullptr) {
                std::fprintf(stderr,
                             "local window system: waiting for ever under a virtual clock with "
                             "nothing that could wake the wait\n");
                // Aborts rather than hanging the test for ever.
                std::abort();
            }
        }
        if (virtualClock != nullptr) {
            // The whole wait passes on the clock at once; for example, Pump(50) moves it 50 ms and
            // reports that nothing came.
            virtualClock->Advance(static_cast<std::uint64_t>(timeoutMs));
            return false;
        }
        std::unique_lock lock(mutex_);
        if (timeoutMs < 0) {
            // The predicate guards against spurious wake-ups; because Wake sets the flag under the
            // same mutex, a Wake can't slip in between the check and the sleep.
            wake_.wait(lock, [&] { return woken_.load(); });
        } else {
            wake_.wait_for(lock, CurrentClock().RealDuration(static_cast<std::uint32_t>(timeoutMs)),
                           [&] { return woken_.load(); });
        }
        // Clearing the flag makes the next Pump wait again; a timed-out wait returns false.
        return woken_.exchange(false);
    }

    void Wake() override {
        {
            std::lock_guard lock(mutex_);
            woken_ = true;
        }
        wake_.notify_all();
    }

    bool Connected() const override { return !system_.disconnected_; }

private:
    // Under a virtual clock, a call that was not answered at once waits as
    // a real one would: the clock moves on in small steps (so that a test's
    // clock observer can let a fake answer in between) until the answer
    // comes, the manager gives up on a hung target, or the time-out passes.
    // A wait without a time-out and without a give-up to come would last
    // for ever: it ends at once, unanswered. Under the real clock nothing
    // else could answer meanwhile, so the call ends at once too.
    void WaitForAnswer(const std::optional<protocol::RawFrame>& reply, int timeoutMs) {
        constexpr std::uint64_t kStepMs = 10;
        auto* virtualClock = dynamic_cast<VirtualClock*>(&CurrentClock());
        if (virtualClock == nullptr) {
            return;
        }
        const std::uint64_t start = virtualClock->NowMs();
        for (;;) {
            // Checked before every look at `reply`: the manager may give up on a send whose target
            // now counts as hung, and that fills `reply` through the callback.
            system_.manager_.AbortHungSends();
            if (reply) {
                return;
            }
            const std::uint64_t now = virtualClock->NowMs();
            if (timeoutMs >= 0 && now - start >= static_cast<std::uint64_t>(timeoutMs)) {
                return;
            }
            // With no time-out, the wait goes on only while the manager still has a hung check
            // ahead.
            if (timeoutMs < 0 && !system_.manager_.NextHungCheck()) {
                return;
            }
            std::uint64_t step = kStepMs;
            if (timeoutMs >= 0) {
                // The last step is cut short to end exactly at the time-out; for example, start
                // 1000 and time-out 25 give steps of 10, 10 and 5, ending at 1025.
                step = std::min(step, start + static_cast<std::uint64_t>(timeoutMs) - now);
            }
            virtualClock->Advance(step);
        }
    }

    static protocol::RawFrame Parse(const std::vector<std::uint8_t>& bytes, int passFd) {
        protocol::RawFrame frame;
        // Header layout per protocol.h: bytes 0–3 are the length (skipped), then the id, flags and
        // sequence, and the body starts at kHeaderSize; `bytes` must hold at least a whole header.
        std::memcpy(&frame.id, bytes.data() + 4, 2);
        std::memcpy(&frame.flags, bytes.data() + 6, 2);
        std::memcpy(&frame.seq, bytes.data() + 8, 4);
        frame.body.assign(bytes.begin() + protocol::kHeaderSize, bytes.end());
        // The receiver owns what it is given, as with a passed descriptor.
        frame.fd = passFd >= 0 ? dup(passFd) : -1;
        return frame;
    }

    LocalWindowSystem& system_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::atomic<bool> woken_{false};
};

LocalWindowSystem::LocalWindowSystem()
    : services_(std::make_unique<Services>(*this)),
      dispatcher_(std::make_unique<RequestDispatcher>(manager_, *services_)),
      self_(std::make_unique<SelfPeer>()) {
    // This process registers with its real pid; fake processes register with pid 0.
    selfId_ = manager_.AddPeer(self_.get(), static_cast<std::uint32_t>(getpid()), "self");
    // Installed only after selfId_ is set, because every call through the link uses it.
    Client::Install(std::make_unique<LocalLink>(*this));
}

LocalWindowSystem::~LocalWindowSystem() {
    // Runs before the members are destroyed, so the Client can't reach a manager that is already
    // gone.
    Client::Install(nullptr);
}

FakeProcess& LocalWindowSystem::AddProcess(std::string name) {
    // Each process is held by a unique_ptr, so the address the manager holds and the reference
    // returned here stay valid when the vector grows.
    processes_.push_back(std::unique_ptr<FakeProcess>(new FakeProcess(*this, std::move(name))));
    FakeProcess& process = *processes_.back();
    process.id_ = manager_.AddPeer(&process, 0, process.name_);
    return process;
}

void LocalWindowSystem::RemoveProcess(FakeProcess& process) {
    // The process object itself stays in processes_, so a reference the test still holds stays
    // valid; only its windows and waiting messages go.
    manager_.RemovePeer(process.id_);
    process.procedures_.clear();
    process.held_.clear();
    process.stoppedPosts_.clear();
}

FakeProcess::FakeProcess(LocalWindowSystem& system, std::string name)
    : system_(system), name_(std::move(name)) {}

HWND FakeProcess::CreateWindow(std::u16string className, std::u16string title, RECT rect,
                               bool visible, Procedure procedure) {
    protocol::CreateWindow request;
    request.className = std::move(className);
    request.title = std::move(title);
    request.rect = rect;
    // The window is created hidden, with its procedure registered before ShowWindow, so messages
    // that showing it causes already find the procedure.
    request.visible = false;
    const std::uint32_t hwnd = system_.manager_.CreateWindow(id_, request);
    procedures_.emplace_back(hwnd, std::move(procedure));
    if (visible) {
        system_.manager_.ShowWindow(hwnd, SW_SHOWNA);
    }
    return HwndFromValue(hwnd);
}

void FakeProcess::DestroyWindow(HWND hwnd) {
    system_.manager_.DestroyWindow(id_, HwndValue(hwnd));
}

bool FakeProcess::SetTitle(HWND hwnd, std::u16string title) {
    return system_.manager_.SetWindowText(HwndValue(hwnd), title).ok;
}

bool FakeProcess::Post(HWND to, UINT message, WPARAM wParam, LPARAM lParam) {
    const protocol::Ack ack = system_.manager_.Post(
        protocol::Post{HwndValue(to), message, wParam, static_cast<std::int64_t>(lParam)});
    if (!ack.ok) {
        SetLastError(ack.error);
    }
    return ack.ok;
}

LRESULT FakeProcess::Send(HWND to, UINT message, WPARAM wParam, LPARAM lParam) {
    protocol::Send request;
    request.target = HwndValue(to);
    request.message = message;
    request.wParam = wParam;
    request.lParam = lParam;
    LRESULT result = 0;
    // `result` stays 0 unless the outcome callback sets it.
    system_.manager_.Send(id_, request, [&](const protocol::SendOutcome& r) {
        result = static_cast<LRESULT>(r.result);
    });
    return result;
}

std::vector<Received> FakeProcess::ReceivedOf(UINT message) const {
    std::vector<Received> list;
    std::copy_if(received_.begin(), received_.end(), std::back_inserter(list),
                 [&](const Received& r) { return r.message == message; });
    return list;
}

LRESULT FakeProcess::CallProcedure(const Received& message) {
    // The first entry for the window with a non-empty procedure answers; an unknown window or an
    // empty procedure gives 0.
    for (auto& [hwnd, procedure] : procedures_) {
        if (hwnd == HwndValue(message.hwnd) && procedure) {
            return procedure(message.hwnd, message.message, message.wParam, message.lParam);
        }
    }
    return 0;
}

void FakeProcess::SetStopped(bool stopped) {
    stopped_ = stopped;
    if (stopped) {
        return;
    }
    std::vector<protocol::PostedEvent> held;
    // The held posts are swapped out before replay, so anything that arrives during replay is
    // handled against a fresh list instead of the one being walked.
    held.swap(stoppedPosts_);
    for (const protocol::PostedEvent& event : held) {
        Posted(event);
    }
}

void FakeProcess::Posted(const protocol::PostedEvent& event) {
    if (stopped_) {
        // Not recorded and not reported as taken, so the manager's count of this queue stays up
        // and later posts can be refused once it is full.
        stoppedPosts_.push_back(event);
        return;
    }
    const Received message{HwndFromValue(event.hwnd),
                           event.message,
                           static_cast<WPARAM>(event.wParam),
                           static_cast<LPARAM>(event.lParam),
                           false,
                           {},
                           0};
    received_.push_back(message);
    if (hung_.count(event.hwnd) != 0) {
        // Recorded now but held; its PostsTaken is reported only when it is finally answered.
        held_.push_back(Held{message, 0});
        return;
    }
    // Handled as it arrives: its queue is empty again at once.
    Answer(Held{message, 0});
}

void FakeProcess::SetHung(HWND hwnd, bool hung) {
    if (hung) {
        hung_.insert(HwndValue(hwnd));
        return;
    }
    hung_.erase(HwndValue(hwnd));
    // Back at work: what waited is handled in the order it came.
    std::vector<Held> waiting;
    // erase_if keeps arrival order; the messages are moved out first so that procedures run by
    // Answer can't change held_ while it is being walked.
    std::erase_if(held_, [&](Held& held) {
        if (held.message.hwnd != hwnd) {
            return false;
        }
        waiting.push_back(std::move(held));
        return true;
    });
    for (const Held& held : waiting) {
        Answer(held);
    }
}

void FakeProcess::Answer(const Held& held) {
    if (!held.message.sent) {
        // The post is reported as taken before the procedure runs, and its result is ignored; a
        // send instead reports its result under its sendId.
        system_.manager_.PostsTaken(id_, 1);
        CallProcedure(held.message);
        return;
    }
    const LRESULT result = CallProcedure(held.message);
    system_.manager_.SendDone(id_, held.sendId, result);
}

void FakeProcess::Sent(const protocol::SendEvent& event) {
    const Held held{
        Received{HwndFromValue(event.hwnd), event.message, static_cast<WPARAM>(event.wParam),
                 static_cast<LPARAM>(event.lParam), true, event.data, event.dwData},
        event.sendId};
    received_.push_back(held.message);
    if (hung_.count(event.hwnd) != 0) {
        // Stuck in its window procedure: answered once it is back.
        held_.push_back(held);
        return;
    }
    Answer(held);
}

}  // namespace platform::window
