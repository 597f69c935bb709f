// Named kernel objects on Windows: the system's own sections, mutexes and
// events, each held by a handle of our table. Names keep the unit's rules
// (no backslash, at most 260 characters); the system gives each type of
// object its own name space within the session as the unit does, and a
// Wine prefix is one unit, so names are passed on as they are.
#include "platform/kernel/objects.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/kernel/clock.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/last_error.h"
#include "platform/kernel/win32/native_objects.h"

namespace {

constexpr std::size_t kMaxNameUnits = 260;
constexpr std::uint64_t kMaxSectionBytes = 1ULL << 31;

enum class Kind { Section, Mutex, Event };

// One system handle; closing ours closes it. A view keeps its section by
// itself, as the system does.
class NativeObject final : public platform::HandleObject {
public:
    NativeObject(Kind kind, std::uintptr_t handle) : kind_(kind), handle_(handle) {}
    ~NativeObject() override { platform::native::Close(handle_); }
    NativeObject(const NativeObject&) = delete;
    NativeObject& operator=(const NativeObject&) = delete;

    Kind kind() const { return kind_; }
    std::uintptr_t handle() const { return handle_; }

    DWORD Wait(DWORD milliseconds) override {
        if (kind_ == Kind::Section) {
            return HandleObject::Wait(milliseconds);
        }
        std::uint32_t error = ERROR_SUCCESS;
        const DWORD result = platform::native::Wait(handle_, RealMilliseconds(milliseconds), error);
        if (result == WAIT_FAILED) {
            SetLastError(error);
        }
        return result;
    }

private:
    // Time-outs are in unit milliseconds; the system waits in real ones.
    static DWORD RealMilliseconds(DWORD milliseconds) {
        if (milliseconds == INFINITE || milliseconds == 0) {
            return milliseconds;
        }
        const auto real = std::chrono::ceil<std::chrono::milliseconds>(
            platform::CurrentClock().RealDuration(milliseconds));
        return static_cast<DWORD>(std::clamp<std::int64_t>(real.count(), 1, INFINITE - 1));
    }

    Kind kind_;
    std::uintptr_t handle_;
};

std::shared_ptr<NativeObject> Find(HANDLE handle, Kind kind) {
    auto object = platform::FindHandleAs<NativeObject>(handle);
    return object && object->kind() == kind ? object : nullptr;
}

bool NameAllowed(LPCWSTR name) {
    if (name == nullptr) {
        return true;
    }
    const std::u16string_view view(name);
    return view.size() <= kMaxNameUnits && view.find(u'\\') == std::u16string_view::npos;
}

// Our handle for what the system made, with the system's last error.
HANDLE Adopt(Kind kind, std::uintptr_t made, std::uint32_t error) {
    if (made == 0) {
        SetLastError(error);
        return nullptr;
    }
    HANDLE handle = platform::AddHandle(std::make_shared<NativeObject>(kind, made));
    SetLastError(error);
    return handle;
}

BOOL Report(bool done, std::uint32_t error) {
    if (!done) {
        SetLastError(error);
        return FALSE;
    }
    return TRUE;
}

}  // namespace

HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES, DWORD protect, DWORD maximumSizeHigh,
                          DWORD maximumSizeLow, LPCWSTR name) {
    const std::uint64_t size = (static_cast<std::uint64_t>(maximumSizeHigh) << 32) | maximumSizeLow;
    if (file != INVALID_HANDLE_VALUE || size == 0 || size > kMaxSectionBytes ||
        (protect != PAGE_READWRITE && protect != PAGE_READONLY)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!NameAllowed(name)) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    std::uint32_t error = ERROR_SUCCESS;
    const std::uintptr_t made = platform::native::CreateSection(protect, size, name, error);
    return Adopt(Kind::Section, made, error);
}

LPVOID MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD offsetHigh, DWORD offsetLow,
                     std::size_t bytes) {
    const auto object = Find(mapping, Kind::Section);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    const std::uint64_t offset = (static_cast<std::uint64_t>(offsetHigh) << 32) | offsetLow;
    std::uint32_t error = ERROR_SUCCESS;
    void* view =
        platform::native::MapSection(object->handle(), desiredAccess, offset, bytes, error);
    if (view == nullptr) {
        SetLastError(error);
    }
    return view;
}

BOOL UnmapViewOfFile(LPCVOID view) {
    std::uint32_t error = ERROR_SUCCESS;
    const bool done = platform::native::UnmapSection(view, error);
    return Report(done, error);
}

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name) {
    if (!NameAllowed(name)) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    std::uint32_t error = ERROR_SUCCESS;
    const std::uintptr_t made = platform::native::MakeMutex(initialOwner != FALSE, name, error);
    return Adopt(Kind::Mutex, made, error);
}

BOOL ReleaseMutex(HANDLE mutex) {
    const auto object = Find(mutex, Kind::Mutex);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::uint32_t error = ERROR_SUCCESS;
    const bool done = platform::native::ReleaseMutex(object->handle(), error);
    return Report(done, error);
}

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) {
    if (!NameAllowed(name)) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    std::uint32_t error = ERROR_SUCCESS;
    const std::uintptr_t made =
        platform::native::MakeEvent(manualReset != FALSE, initialState != FALSE, name, error);
    return Adopt(Kind::Event, made, error);
}

BOOL SetEvent(HANDLE event) {
    const auto object = Find(event, Kind::Event);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::uint32_t error = ERROR_SUCCESS;
    const bool done = platform::native::SetEvent(object->handle(), error);
    return Report(done, error);
}

BOOL ResetEvent(HANDLE event) {
    const auto object = Find(event, Kind::Event);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::uint32_t error = ERROR_SUCCESS;
    const bool done = platform::native::ResetEvent(object->handle(), error);
    return Report(done, error);
}

namespace platform {

// The system removes a named object with its last handle, and closes the
// handles of a process that ends however it ends: nothing is ever left
// behind to reclaim.
int ReclaimUnitObjects() {
    return 0;
}

int ReclaimOrphanedObjects() {
    return 0;
}

}  // namespace platform
