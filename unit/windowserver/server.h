// The window server: one process per emulated unit. It owns the window
// manager, composes the display, keeps the system log and plays sounds, and
// talks to every other process of the unit over one Unix socket.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/window/request_dispatcher.h"
#include "platform/window/transport.h"
#include "platform/window/window_manager.h"
#include "unit/trace/recorder.h"
#include "unit/windowserver/audio_sink.h"
#include "unit/windowserver/compositor.h"
#include "unit/windowserver/display.h"
#include "unit/windowserver/mixer.h"
#include "unit/windowserver/sound.h"
#include "unit/windowserver/system_log.h"

namespace windowserver {

class Server final : public platform::window::UnitServices,
                     public platform::window::ScreenObserver {
public:
    Server(std::unique_ptr<Display> display, std::unique_ptr<AudioSink> audio);
    ~Server() override;

    // Binds the unit's socket; false (and a message on standard error) when
    // another server runs or the socket cannot be made.
    bool Listen();
    // Runs until Shutdown or a termination signal. `readyFd`, if given,
    // receives one byte once the socket accepts connections: the first
    // letter of the display's name ('h' headless, 's' the SDL window).
    int Run(int readyFd);
    // Run in parts, for a caller with a loop of its own (the fuzz target):
    // Start once, then Step while running(); a step waits up to `maxWaitMs`
    // real milliseconds (-1: until something is due) and serves what came.
    void Start(int readyFd);
    void Step(int maxWaitMs);
    bool running() const { return running_; }
    std::size_t clients() const { return connections_.size(); }

    // UnitServices
    bool AttachSurface(platform::window::PeerId peer, std::uint32_t hwnd, int fd) override;
    void SurfaceDamaged(platform::window::PeerId peer, std::uint32_t hwnd,
                        const RECT& rect) override;
    bool AttachOverlay(platform::window::PeerId peer, int fd) override;
    void SetOverlay(platform::window::PeerId peer,
                    const platform::protocol::OverlaySet& overlay) override;
    void OverlayDamaged(platform::window::PeerId peer, const RECT& rect) override;
    void Log(platform::window::PeerId peer, const std::u16string& text) override;
    platform::protocol::Ack PlaySound(platform::window::PeerId peer,
                                      const platform::protocol::PlaySound& request) override;
    platform::protocol::Frame Screenshot() override;
    platform::protocol::LogBatch ReadLog(platform::window::PeerId peer,
                                         const platform::protocol::ReadLog& request) override;
    platform::protocol::Ack Shutdown() override;
    platform::protocol::StatusReply Status() override;
    void WaitFrame(platform::window::PeerId peer, const platform::protocol::WaitFrame& request,
                   std::function<void(const platform::protocol::ComposedArea&)> done) override;
    std::uint32_t AttachAudio(platform::window::PeerId peer, int fd) override;
    void DetachAudio(platform::window::PeerId peer, std::uint32_t stream) override;
    platform::protocol::Ack SetWaveVolume(std::uint32_t volume) override;
    std::uint32_t WaveVolume() override;
    platform::protocol::AudioBlock ReadAudio(const platform::protocol::ReadAudio& request) override;
    void ReadTrace(platform::window::PeerId peer, const platform::protocol::ReadTrace& request,
                   std::function<void(const platform::protocol::TraceBatch&)> done) override;
    platform::protocol::Ack RecordTrace(const platform::protocol::RecordTrace& request) override;
    void NameMessages(platform::window::PeerId peer,
                      const platform::protocol::TraceNames& names) override;
    void NoteSend(platform::window::PeerId peer,
                  const platform::protocol::TraceNote& note) override;

    // ScreenObserver
    void ScreenDamaged(const RECT& area) override;
    void WindowGone(std::uint32_t hwnd) override;

private:
    class Connection;
    // A client waiting for the next composed frame.
    struct FrameWaiter {
        platform::window::PeerId peer = 0;
        platform::protocol::WaitFrame request;
        std::function<void(const platform::protocol::ComposedArea&)> done;
    };

    int MsUntilHungCheck();
    void LimitDescriptors();
    int MsUntilAcceptResumes() const;
    void ResumeAcceptingWhenDue();
    void PauseAccepting(std::chrono::steady_clock::time_point until, const char* why);
    void Accept();
    void ServeConnection(int fd);
    void WantWrite(Connection& connection);
    void Drop(int fd, const std::string& reason);
    void HandleInput();
    void ComposeAndPresent();
    void AnswerFrameWaiters();
    platform::protocol::ComposedArea AreaOfFrame(const RECT& area) const;
    void ServerLog(const std::string& text);
    Connection* ByPeer(platform::window::PeerId peer);

    std::unique_ptr<Display> display_;
    Mixer mixer_;  // after the display: SDL's audio closes before its video
    platform::window::WindowManager manager_;
    platform::window::RequestDispatcher dispatcher_;
    Compositor compositor_;
    SystemLog log_;
    SoundPlayer sound_;
    int lockFd_ = -1;
    int listenFd_ = -1;
    int epollFd_ = -1;
    int signalFd_ = -1;
    bool running_ = true;
    bool acceptPaused_ = false;
    bool acceptPauseLogged_ = false;
    std::size_t maxClients_ = 1000;
    std::chrono::steady_clock::time_point acceptResumes_;
    std::string socketPath_;
    std::map<int, std::unique_ptr<Connection>> connections_;
    std::vector<FrameWaiter> frameWaiters_;
    unittrace::Recorder trace_;
};

}  // namespace windowserver
