// A scripted middleware for the player's tests: a window of class
// "TDMB_MID" in a fake process of the in-process window system, answering
// the player's requests through the real link sections.
//
// Every request that reaches it is recorded with its number and, when the
// player wrote one, its payload bytes. To tell a request without payload
// from one with an empty payload, the middleware marks the length field of
// the request section "untouched" after reading each request: a request
// recorded with no payload left that mark in place (the player wrote no
// length).
//
// Replies are scripted per request number (status byte, data, and if wanted a
// length field that lies); unscripted requests get status 1 and no data.
// Notifications are posted to the window the player named in its
// initialisation request, after the test has put their data in place with
// the Write* calls.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/types.h"
#include "platform/window/local_window_system.h"

namespace playertest {

using Bytes = std::vector<std::uint8_t>;

struct Request {
    UINT number = 0;
    std::optional<Bytes> payload;  // none: the player wrote no length field
};

// One service as a test describes it; the name in the unit's ANSI code page
// (CP949 bytes for Korean).
struct ServiceSpec {
    std::string name;
    std::uint32_t frequencyKhz = 0;
    std::uint16_t serviceId = 0;
};

// The 60 bytes of a service entry and the 3612 bytes of a channel table, as
// the middleware sends them.
Bytes ServiceEntryBytes(const ServiceSpec& service);
Bytes ChannelInfoBytes(const std::vector<ServiceSpec>& dmb, const std::vector<ServiceSpec>& dab,
                       std::int32_t dataNo = 0);

struct Reply {
    Reply() = default;
    Reply(BYTE status, Bytes data = {}, std::optional<DWORD> lengthField = std::nullopt)
        : status(status), data(std::move(data)), lengthField(lengthField) {}

    BYTE status = 1;
    Bytes data;
    // Written at the length field instead of data.size() (a lying peer).
    std::optional<DWORD> lengthField;
};

class FakeMiddleware {
public:
    explicit FakeMiddleware(platform::window::LocalWindowSystem& windows);
    ~FakeMiddleware();
    FakeMiddleware(const FakeMiddleware&) = delete;
    FakeMiddleware& operator=(const FakeMiddleware&) = delete;

    // Its window appears (the program has started) or goes (it has ended).
    HWND Start();
    void Stop();
    // The program dies: its process and window go, with whatever it held
    // (the sections it had open, the player's window it was told of). A
    // later Start is a program started afresh, scripted replies kept.
    void Crash();
    HWND window() const { return window_; }
    // Stuck inside its window procedure: requests are recorded, never answered.
    void SetHung(bool hung);

    void SetReply(UINT request, Reply reply);
    // Computes the reply of each request of that number when it arrives.
    void SetReplyFunction(UINT request, std::function<Reply(const Request&)> reply);
    // Called for every request while the player waits for it (lock held).
    void SetOnRequest(std::function<void(const Request&)> hook) { onRequest_ = std::move(hook); }

    const std::vector<Request>& requests() const { return requests_; }
    std::vector<UINT> RequestNumbers() const;
    std::vector<Request> RequestsOf(UINT number) const;
    void ClearRequests() { requests_.clear(); }
    // The window the player sent with its initialisation request.
    HWND playerWindow() const { return player_; }

    // Notification data, put in place before the notification is posted.
    void WriteNotifyData(std::span<const std::uint8_t> data,
                         std::optional<DWORD> lengthField = std::nullopt);
    void WriteSignal(BYTE level, BYTE unlocked);
    // UTF-16 units from the start of the label section; no terminator is
    // added, the rest of the section is zeroed.
    void WriteLabel(std::u16string_view units);
    void WriteSlide(std::int32_t width, std::int32_t height, std::span<const std::uint8_t> pixels);
    // Posts to the player's window; false when there is none yet.
    bool Notify(UINT notification, WPARAM wParam = 0);

    // Whether another thread could take the exec lock at this moment.
    bool ExecLockFree();

private:
    class Section;
    LRESULT Handle(UINT message);
    BYTE* View(std::unique_ptr<Section>& section, const char16_t* name, DWORD size);

    platform::window::LocalWindowSystem& windows_;
    platform::window::FakeProcess* process_ = nullptr;
    HWND window_ = nullptr;
    HWND player_ = nullptr;
    bool hung_ = false;
    std::map<UINT, std::function<Reply(const Request&)>> replies_;
    std::function<void(const Request&)> onRequest_;
    std::vector<Request> requests_;
    std::unique_ptr<Section> request_;
    std::unique_ptr<Section> reply_;
    std::unique_ptr<Section> label_;
    std::unique_ptr<Section> slide_;
};

// Holds the exec lock from another thread, as another client of the same
// middleware would, until destroyed.
class ExecLockHolder {
public:
    ExecLockHolder();
    ~ExecLockHolder();
    ExecLockHolder(const ExecLockHolder&) = delete;
    ExecLockHolder& operator=(const ExecLockHolder&) = delete;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace playertest
