/*
 * Stands in for the middleware process in the player tests. Start adds a process and a hidden
 * window whose procedure passes each message number to Handle. Handle turns every known request
 * into a Request read from the shared request section, records it, calls the optional hook and
 * writes the scripted reply into the shared reply section. The Write methods fill the reply, label
 * and slide sections for notifications, and Notify posts to the player window learned from the
 * TDMB_INIT request. ExecLockFree and ExecLockHolder test or hold the named exec mutex from
 * threads of their own.
 */
#include "tests/player/fake_middleware.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "middleware/link_protocol.h"
#include "platform/kernel/objects.h"

namespace playertest {

using namespace link_protocol;

namespace {

// Written over the request length after each read, so a later request that carries no payload is
// not handed this one's bytes again.
constexpr DWORD kUntouched = 0xFFFFFFFF;

// memcpy reads the four bytes at any alignment.
DWORD ReadU32(const BYTE* at) {
    DWORD value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

void WriteU32(BYTE* at, DWORD value) {
    std::memcpy(at, &value, sizeof value);
}

// Runs `work` on a thread of its own and waits for it: kernel objects held by
// the test thread (the player's) do not count for it.
template <typename Work>
void OnOtherThread(Work work) {
    // join makes the call synchronous: the caller resumes only after `work` has returned.
    std::thread thread(work);
    thread.join();
}

}  // namespace

// The entry starts all zeros, so a short name is followed by zeros, and a longer one is cut to
// kServiceNameSize bytes.
Bytes ServiceEntryBytes(const ServiceSpec& service) {
    Bytes entry(kServiceEntrySize, 0);
    std::memcpy(entry.data() + kServiceNameOffset, service.name.data(),
                std::min(service.name.size(), kServiceNameSize));
    WriteU32(entry.data() + kServiceFrequencyOffset, service.frequencyKhz);
    std::memcpy(entry.data() + kServiceIdOffset, &service.serviceId, sizeof service.serviceId);
    return entry;
}

// The counts are written as given, even above kMaxDmbServices or kMaxDabServices, but only that
// many entries are copied, so a table can claim more services than it holds.
Bytes ChannelInfoBytes(const std::vector<ServiceSpec>& dmb, const std::vector<ServiceSpec>& dab,
                       std::int32_t dataNo) {
    Bytes table(kChannelInfoSize, 0);
    const auto put = [&](std::size_t offset, std::int32_t value) {
        std::memcpy(table.data() + offset, &value, sizeof value);
    };
    put(kDmbCountOffset, static_cast<std::int32_t>(dmb.size()));
    put(kDabCountOffset, static_cast<std::int32_t>(dab.size()));
    put(kDataNoOffset, dataNo);
    for (std::size_t i = 0; i < dmb.size() && i < static_cast<std::size_t>(kMaxDmbServices); ++i) {
        const Bytes entry = ServiceEntryBytes(dmb[i]);
        std::copy(
            entry.begin(), entry.end(),
            table.begin() + static_cast<std::ptrdiff_t>(kDmbEntriesOffset + i * kServiceEntrySize));
    }
    for (std::size_t i = 0; i < dab.size() && i < static_cast<std::size_t>(kMaxDabServices); ++i) {
        const Bytes entry = ServiceEntryBytes(dab[i]);
        std::copy(
            entry.begin(), entry.end(),
            table.begin() + static_cast<std::ptrdiff_t>(kDabEntriesOffset + i * kServiceEntrySize));
    }
    return table;
}

// A named section opened (or created) by the middleware's side.
class FakeMiddleware::Section {
public:
    Section(const char16_t* name, DWORD size) {
        // With INVALID_HANDLE_VALUE the section lives in the paging file. Given a name that
        // already exists, the call opens the existing section, so both sides share the same bytes.
        handle_ = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, name);
        if (handle_ != nullptr) {
            // A size of zero maps the whole section.
            view_ = static_cast<BYTE*>(MapViewOfFile(handle_, FILE_MAP_ALL_ACCESS, 0, 0, 0));
        }
    }
    ~Section() {
        if (view_ != nullptr) {
            UnmapViewOfFile(view_);
        }
        if (handle_ != nullptr) {
            CloseHandle(handle_);
        }
    }
    BYTE* view() const { return view_; }

private:
    HANDLE handle_ = nullptr;
    BYTE* view_ = nullptr;
};

FakeMiddleware::FakeMiddleware(platform::window::LocalWindowSystem& windows) : windows_(windows) {}

FakeMiddleware::~FakeMiddleware() = default;

// Calling it again reuses the existing process and window. The window is hidden with an empty
// rectangle, and wParam and lParam never reach Handle.
HWND FakeMiddleware::Start() {
    if (process_ == nullptr) {
        process_ = &windows_.AddProcess("tdmb_mid_e");
    }
    if (window_ == nullptr) {
        window_ = process_->CreateWindow(
            kMiddlewareClass, u"tdmb_mid", RECT{0, 0, 0, 0}, false,
            [this](HWND, UINT message, WPARAM, LPARAM) { return Handle(message); });
    }
    return window_;
}

// Only the window goes. The process, the remembered player window and the sections stay, so a
// later Start creates a new window in the same process.
void FakeMiddleware::Stop() {
    if (process_ != nullptr && window_ != nullptr) {
        process_->DestroyWindow(window_);
    }
    window_ = nullptr;
}

// Removes the whole process and forgets the player window and every section. Notify then fails
// until a new TDMB_INIT arrives, and sections are created afresh on their next use.
void FakeMiddleware::Crash() {
    if (process_ != nullptr) {
        windows_.RemoveProcess(*process_);
    }
    process_ = nullptr;
    window_ = nullptr;
    player_ = nullptr;
    hung_ = false;
    request_.reset();
    reply_.reset();
    label_.reset();
    slide_.reset();
}

// The flag is stored even before Start, but it reaches the window system only while a window
// exists.
void FakeMiddleware::SetHung(bool hung) {
    hung_ = hung;
    if (process_ != nullptr && window_ != nullptr) {
        process_->SetHung(window_, hung);
    }
}

// Replaces any earlier reply for this request. The function hands back a copy of the same reply
// each time it is called.
void FakeMiddleware::SetReply(UINT request, Reply reply) {
    replies_[request] = [reply = std::move(reply)](const Request&) { return reply; };
}

void FakeMiddleware::SetReplyFunction(UINT request, std::function<Reply(const Request&)> reply) {
    replies_[request] = std::move(reply);
}

std::vector<UINT> FakeMiddleware::RequestNumbers() const {
    std::vector<UINT> numbers;
    for (const Request& request : requests_) {
        numbers.push_back(request.number);
    }
    return numbers;
}

std::vector<Request> FakeMiddleware::RequestsOf(UINT number) const {
    std::vector<Request> list;
    std::copy_if(requests_.begin(), requests_.end(), std::back_inserter(list),
                 [&](const Request& r) { return r.number == number; });
    return list;
}

// The section is created on first use and then kept. A section whose mapping failed stays stored,
// so later calls keep returning null without retrying.
BYTE* FakeMiddleware::View(std::unique_ptr<Section>& section, const char16_t* name, DWORD size) {
    if (!section) {
        section = std::make_unique<Section>(name, size);
    }
    return section->view();
}

// Messages that FindRequest does not know return 0 and leave no record.
LRESULT FakeMiddleware::Handle(UINT message) {
    if (FindRequest(message) == nullptr) {
        return 0;
    }
    Request request;
    request.number = message;
    if (BYTE* in = View(request_, kRequestSectionName, kLinkSectionSize)) {
        const DWORD length = ReadU32(in + kRequestLengthOffset);
        if (length != kUntouched) {
            // The length is capped at kMaxPayload, so a wrong length never reads past the payload
            // area.
            const DWORD size = std::min<DWORD>(length, kMaxPayload);
            request.payload = Bytes(in + kRequestPayloadOffset, in + kRequestPayloadOffset + size);
        }
        WriteU32(in + kRequestLengthOffset, kUntouched);
    }
    // A four-byte TDMB_INIT payload holds the player's window; it becomes the target of Notify.
    if (message == TDMB_INIT && request.payload && request.payload->size() == 4) {
        player_ = HwndFromValue(ReadU32(request.payload->data()));
    }
    requests_.push_back(request);
    // The hook runs before the reply is built. At that point requests_ already includes this
    // request.
    if (onRequest_) {
        onRequest_(request);
    }
    // With no scripted reply, the default Reply is written: its status and no data.
    Reply reply;
    if (const auto it = replies_.find(message); it != replies_.end()) {
        reply = it->second(request);
    }
    // The status is always written. The length and data are written only when there is data or an
    // explicit lengthField; otherwise the previous reply's length and data stay in the section.
    // The length may claim more than the copy, which is capped at kMaxReplyData.
    if (BYTE* out = View(reply_, kReplySectionName, kLinkSectionSize)) {
        out[kReplyStatusOffset] = reply.status;
        if (!reply.data.empty() || reply.lengthField) {
            WriteU32(out + kReplyLengthOffset,
                     reply.lengthField.value_or(static_cast<DWORD>(reply.data.size())));
            std::memcpy(out + kReplyDataOffset, reply.data.data(),
                        std::min(reply.data.size(), kMaxReplyData));
        }
    }
    return 0;
}

// Uses the same area as the replies, so notification data and reply data overwrite each other. The
// dispatch test passes 4992 as the length beside a smaller buffer.
void FakeMiddleware::WriteNotifyData(std::span<const std::uint8_t> data,
                                     std::optional<DWORD> lengthField) {
    if (BYTE* out = View(reply_, kReplySectionName, kLinkSectionSize)) {
        WriteU32(out + kReplyLengthOffset, lengthField.value_or(static_cast<DWORD>(data.size())));
        std::memcpy(out + kReplyDataOffset, data.data(), std::min(data.size(), kMaxReplyData));
    }
}

// Writes only the two signal bytes. The rest of the reply section is left as it was.
void FakeMiddleware::WriteSignal(BYTE level, BYTE unlocked) {
    if (BYTE* out = View(reply_, kReplySectionName, kLinkSectionSize)) {
        out[kSignalStatusOffset + kSignalLevelByte] = level;
        out[kSignalStatusOffset + kSignalUnlockedByte] = unlocked;
    }
}

// The whole section is zeroed first, so a shorter label ends in zeros. Each UTF-16 unit takes two
// bytes: "Morning news" is 12 units, so 24 bytes followed by zeros.
void FakeMiddleware::WriteLabel(std::u16string_view units) {
    if (BYTE* out = View(label_, kLabelSectionName, kLabelSectionSize)) {
        std::memset(out, 0, kLabelSectionSize);
        std::memcpy(out, units.data(), std::min<std::size_t>(units.size() * 2, kLabelSectionSize));
    }
}

// Width and height are written as given, not checked against the pixels. The pixel copy is capped
// at kSlideMaxPixelBytes.
void FakeMiddleware::WriteSlide(std::int32_t width, std::int32_t height,
                                std::span<const std::uint8_t> pixels) {
    if (BYTE* out = View(slide_, kSlideSectionName, kSlideSectionSize)) {
        std::memcpy(out + kSlideWidthOffset, &width, sizeof width);
        std::memcpy(out + kSlideHeightOffset, &height, sizeof height);
        std::memcpy(out + kSlidePixelsOffset, pixels.data(),
                    std::min(pixels.size(), kSlideMaxPixelBytes));
    }
}

// Fails before Start, after Crash, or before a TDMB_INIT has named the player. The message is
// posted, not sent, so the player sees it only when the test pumps messages.
bool FakeMiddleware::Notify(UINT notification, WPARAM wParam) {
    if (process_ == nullptr || player_ == nullptr) {
        return false;
    }
    return process_->Post(player_, notification, wParam, 0);
}

// The probe runs on a thread of its own. The test thread might already own the mutex, and for its
// owner a mutex is acquired again at once and would look free. Any result other than WAIT_TIMEOUT,
// WAIT_ABANDONED included, counts as free, and the mutex is released at once.
bool FakeMiddleware::ExecLockFree() {
    bool free = false;
    OnOtherThread([&] {
        const HANDLE lock = CreateMutexW(nullptr, FALSE, kExecLockName);
        if (WaitForSingleObject(lock, 0) != WAIT_TIMEOUT) {
            free = true;
            ReleaseMutex(lock);
        }
        CloseHandle(lock);
    });
    return free;
}

// Shared through shared_ptr between the holder and its thread. The thread's capture keeps it alive
// for as long as that thread runs.
struct ExecLockHolder::State {
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    bool release = false;
    std::thread thread;
};

// The constructor returns only once the thread owns the named mutex. It waits with no time limit,
// so it blocks for as long as someone else holds the lock.
ExecLockHolder::ExecLockHolder() : state_(std::make_shared<State>()) {
    state_->thread = std::thread([state = state_] {
        const HANDLE lock = CreateMutexW(nullptr, FALSE, kExecLockName);
        WaitForSingleObject(lock, INFINITE);
        std::unique_lock guard(state->mutex);
        state->held = true;
        state->changed.notify_all();
        // The thread keeps the mutex until the destructor sets release.
        state->changed.wait(guard, [&] { return state->release; });
        ReleaseMutex(lock);
        CloseHandle(lock);
    });
    std::unique_lock guard(state_->mutex);
    state_->changed.wait(guard, [&] { return state_->held; });
}

// By the time the destructor returns, the thread has released the mutex and closed its handle.
ExecLockHolder::~ExecLockHolder() {
    {
        std::lock_guard guard(state_->mutex);
        state_->release = true;
    }
    state_->changed.notify_all();
    state_->thread.join();
}

}  // namespace playertest
