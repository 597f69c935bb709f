// The in-process test double of the window system: a real WindowManager in
// this process, this process's Client linked straight to it, and fake
// processes whose windows are test functions. With a VirtualClock
// installed, waiting for a timer moves the clock instead of sleeping, so
// timer-driven behaviour runs instantly and deterministically.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/window/request_dispatcher.h"
#include "platform/window/window_manager.h"
#include "platform/window/winuser.h"

namespace platform::window {

class LocalWindowSystem;

// A message that reached a fake process's window.
struct Received {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool sent;         // sent (answered at once) rather than posted
    std::string data;  // the bytes of a WM_COPYDATA
    DWORD dwData;      // its dwData
};

class FakeProcess final : public Peer {
public:
    using Procedure = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

    // A window of this process; `procedure` may be empty (answers 0).
    HWND CreateWindow(std::u16string className, std::u16string title, RECT rect, bool visible,
                      Procedure procedure = {});
    void DestroyWindow(HWND hwnd);
    bool SetTitle(HWND hwnd, std::u16string title);
    // Messages as this process would send them. A refused post sets the
    // calling thread's last error, as PostMessageW would in that process.
    bool Post(HWND to, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Send(HWND to, UINT message, WPARAM wParam, LPARAM lParam);
    // A stopped process takes none of its posts: they stay in its queue,
    // which fills up to the limit (later posts to it are refused), and it
    // takes them all, in order, when it goes on.
    void SetStopped(bool stopped);

    // A hung window records what is sent to it and does not answer, like a
    // program stuck in its window procedure: the sender's wait runs out or
    // is given up once the process counts as hung (SendMessageTimeoutW
    // fails with ERROR_TIMEOUT). Posts wait too. Once no longer hung, the
    // window handles what waited, in order, as a program back at work does
    // (a send given up on is then answered to nobody).
    void SetHung(HWND hwnd, bool hung);

    const std::vector<Received>& received() const { return received_; }
    // Messages of one number, in arrival order.
    std::vector<Received> ReceivedOf(UINT message) const;
    void ClearReceived() { received_.clear(); }
    PeerId id() const { return id_; }

    void Posted(const protocol::PostedEvent& event) override;
    void Sent(const protocol::SendEvent& event) override;
    void Exposed(const protocol::ExposeEvent&) override {}

private:
    friend class LocalWindowSystem;
    // A message that waits for a hung window; sendId for sends.
    struct Held {
        Received message;
        std::uint32_t sendId;
    };
    FakeProcess(LocalWindowSystem& system, std::string name);
    LRESULT CallProcedure(const Received& message);
    void Answer(const Held& held);

    LocalWindowSystem& system_;
    std::string name_;
    PeerId id_ = 0;
    std::vector<std::pair<std::uint32_t, Procedure>> procedures_;
    std::vector<Received> received_;
    std::set<std::uint32_t> hung_;
    std::vector<Held> held_;
    bool stopped_ = false;
    std::vector<protocol::PostedEvent> stoppedPosts_;
};

class LocalWindowSystem {
public:
    // Installs itself as this process's window system; the destructor
    // removes it again.
    LocalWindowSystem();
    ~LocalWindowSystem();
    LocalWindowSystem(const LocalWindowSystem&) = delete;
    LocalWindowSystem& operator=(const LocalWindowSystem&) = delete;

    WindowManager& manager() { return manager_; }
    FakeProcess& AddProcess(std::string name);
    // Kills a fake process: its windows go, sends to it return 0.
    void RemoveProcess(FakeProcess& process);

    // The window manager goes away, as when the window server ends: every
    // later call of this process's window system finds no one to answer.
    void Disconnect() { disconnected_ = true; }

    // Input as the screen and keyboard would give it.
    void Press(int x, int y) { manager_.Pointer(true, x, y); }
    void Release(int x, int y) { manager_.Pointer(false, x, y); }
    void Tap(int x, int y) {
        Press(x, y);
        Release(x, y);
    }
    void Key(UINT virtualKey, bool down) { manager_.Key(virtualKey, down); }

    // Called when this process would wait with nothing queued and no timer
    // armed; return false to make the wait end with WM_QUIT (the test is over).
    void SetIdleHandler(std::function<bool()> handler) { idle_ = std::move(handler); }

    // What the unit services saw.
    const std::vector<std::u16string>& soundsPlayed() const { return sounds_; }
    const protocol::OverlaySet& overlay() const { return overlay_; }

private:
    friend class FakeProcess;
    friend class LocalLink;
    class Services;
    class SelfPeer;

    WindowManager manager_;
    std::unique_ptr<Services> services_;
    std::unique_ptr<RequestDispatcher> dispatcher_;
    std::unique_ptr<SelfPeer> self_;
    PeerId selfId_ = 0;
    std::vector<std::unique_ptr<FakeProcess>> processes_;
    std::function<bool()> idle_;
    std::vector<std::u16string> sounds_;
    protocol::OverlaySet overlay_;
    bool disconnected_ = false;
};

}  // namespace platform::window
