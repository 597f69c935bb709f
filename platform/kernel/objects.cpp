#include "platform/kernel/objects.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>

#include "platform/kernel/clock.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/last_error.h"
#include "platform/kernel/process_identity.h"
#include "platform/kernel/text.h"
#include "platform/kernel/unit.h"

namespace {

using platform::CurrentClock;

// Every shared object starts with this header, one page long so that a
// section's data can be mapped at a page-aligned file offset.
constexpr std::size_t kHeaderSize = 4096;
// Stored last, once the object is ready. It also names the header's layout:
// an object of a build with another layout is never read as one of ours.
constexpr std::uint32_t kReadyMagic = 0x4B564F32;  // "KVO2"
constexpr std::size_t kMaxNameUnits = 260;

enum class Kind : std::uint32_t { Section = 1, Mutex = 2, Event = 3 };

// The processes holding an object, so that the holds of a process that died
// without closing anything (killed, crashed) can be given up by the next
// process that opens the object, as the platform's kernel closes a dead
// process's handles, and so that the start of any unit can remove an object
// nobody holds any more. Holds beyond the table are counted under pid 0 and
// never given up that way.
constexpr std::size_t kMaxHolders = 64;
struct Holder {
    platform::ProcessIdentity process;
    std::uint32_t count;
};

struct SharedHeader {
    std::atomic<std::uint32_t> magic;
    Kind kind;
    pthread_mutex_t guard;  // protects refs, removed and holders
    std::uint32_t refs;     // handles open in all processes
    std::uint32_t removed;  // the name was unlinked: openers must start over
    std::uint64_t payloadSize;
    Holder holders[kMaxHolders];
};
static_assert(sizeof(SharedHeader) <= kHeaderSize);

struct MutexPayload {
    pthread_mutex_t mutex;
};

struct EventPayload {
    pthread_mutex_t lock;
    pthread_cond_t cond;
    std::uint32_t signaled;
    std::uint32_t manualReset;
};

bool SameProcess(const platform::ProcessIdentity& a, const platform::ProcessIdentity& b) {
    return a.pid == b.pid && a.startTime == b.startTime;
}

// Under the guard: a hold more for `process`.
void AddHold(SharedHeader* header, const platform::ProcessIdentity& process) {
    ++header->refs;
    Holder* free = nullptr;
    for (Holder& holder : header->holders) {
        if (holder.count != 0 && SameProcess(holder.process, process)) {
            ++holder.count;
            return;
        }
        if (holder.count == 0 && free == nullptr) {
            free = &holder;
        }
    }
    if (free != nullptr) {
        *free = Holder{process, 1};
        return;
    }
    for (Holder& holder : header->holders) {
        if (holder.process.pid == 0) {
            ++holder.count;
            return;
        }
    }
    // The table is full of live processes: the hold is counted, not named.
    header->holders[0].count += 1;
}

// Under the guard: a hold less for `process`. Returns the holds left in all.
std::uint32_t DropHold(SharedHeader* header, const platform::ProcessIdentity& process) {
    if (header->refs > 0) {
        --header->refs;
    }
    for (Holder& holder : header->holders) {
        if (holder.count != 0 && SameProcess(holder.process, process)) {
            --holder.count;
            return header->refs;
        }
    }
    for (Holder& holder : header->holders) {
        if (holder.count != 0 && holder.process.pid == 0) {
            --holder.count;
            break;
        }
    }
    return header->refs;
}

// Under the guard: gives up the holds of processes that are gone. Returns the
// holds left in all.
std::uint32_t DropDeadHolds(SharedHeader* header) {
    for (Holder& holder : header->holders) {
        if (holder.count != 0 && holder.process.pid > 0 && !platform::ProcessRuns(holder.process)) {
            header->refs = header->refs >= holder.count ? header->refs - holder.count : 0;
            holder = Holder{};
        }
    }
    return header->refs;
}

// Locks a robust mutex; a previous owner that died is forgiven, because every
// guarded update here is a single field store.
void LockRobust(pthread_mutex_t* mutex) {
    if (pthread_mutex_lock(mutex) == EOWNERDEAD) {
        pthread_mutex_consistent(mutex);
    }
}

void InitRobustMutex(pthread_mutex_t* mutex, bool recursive) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    if (recursive) {
        pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    }
    pthread_mutex_init(mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

char KindLetter(Kind kind) {
    switch (kind) {
        case Kind::Section:
            return 'm';
        case Kind::Mutex:
            return 'x';
        default:
            return 'e';
    }
}

constexpr char kNamePrefix[] = "kv-";

std::string UnitPrefix() {
    return kNamePrefix + platform::UnitId() + "-";
}

// Whether a name in /dev/shm is one of a named object of any unit:
// "kv-", the unit's identifier (16 hexadecimal digits), "-", the kind's
// letter, "-".
bool IsObjectName(std::string_view name) {
    constexpr std::size_t kIdDigits = 16;
    const std::size_t prefix = sizeof kNamePrefix - 1;
    if (name.size() < prefix + kIdDigits + 3 || name.substr(0, prefix) != kNamePrefix) {
        return false;
    }
    const std::string_view id = name.substr(prefix, kIdDigits);
    const std::string_view tail = name.substr(prefix + kIdDigits, 3);
    return std::all_of(id.begin(), id.end(),
                       [](char c) { return std::isdigit(c) || (c >= 'a' && c <= 'f'); }) &&
           tail[0] == '-' && (tail[1] == 'm' || tail[1] == 'x' || tail[1] == 'e') && tail[2] == '-';
}

// Host name of a named object: unit, kind and the name with everything but
// plain characters escaped, so any UTF-16 name maps to a valid shm name.
std::string HostName(Kind kind, std::u16string_view name) {
    std::string encoded;
    for (const unsigned char c : platform::ToUtf8(name)) {
        if (std::isalnum(c) || c == '_' || c == '-' || c == '.') {
            encoded.push_back(static_cast<char>(c));
        } else {
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", c);
            encoded += escape;
        }
    }
    if (encoded.size() > 200) {
        std::uint64_t hash = 0xcbf29ce484222325ULL;
        for (const char c : encoded) {
            hash ^= static_cast<unsigned char>(c);
            hash *= 0x100000001b3ULL;
        }
        char tail[18];
        std::snprintf(tail, sizeof tail, "~%016llx", static_cast<unsigned long long>(hash));
        encoded = encoded.substr(0, 180) + tail;
    }
    std::string host = "/";
    host.append(UnitPrefix());
    host.push_back(KindLetter(kind));
    host.push_back('-');
    host.append(encoded);
    return host;
}

class SharedObject;

// The named objects this process holds. When the process ends normally its
// holds are given up, as the platform's kernel closes the handles of a
// process that ends: otherwise an object whose handle was never closed (the
// player's single-instance mutex, by design) would outlive every holder and
// make the next start believe another copy runs. Heap objects that are never
// destroyed, so that they outlast every static destructor.
std::mutex& HeldMutex() {
    static auto* mutex = new std::mutex();
    return *mutex;
}
std::set<SharedObject*>& Held() {
    static auto* held = new std::set<SharedObject*>();
    return *held;
}
void ReleaseHeldAtExit();

// One named (or anonymous) shared object as mapped in this process.
class SharedObject {
public:
    ~SharedObject() {
        if (header_ == nullptr) {
            return;
        }
        {
            std::lock_guard lock(HeldMutex());
            Held().erase(this);
        }
        ReleaseName();
        munmap(base_, mappedSize_);
        if (fd_ >= 0) {
            close(fd_);
        }
    }

    // Gives up this process's hold on the name, once; the last hold removes it.
    void ReleaseName() {
        if (hostName_.empty() || released_ || header_ == nullptr) {
            return;
        }
        released_ = true;
        LockRobust(&header_->guard);
        if (DropHold(header_, holder_) == 0) {
            header_->removed = 1;
            shm_unlink(hostName_.c_str());
        }
        pthread_mutex_unlock(&header_->guard);
    }

    // Only the process that took the hold gives it up: a forked child that
    // ends must not release what its parent holds.
    void ReleaseNameAtExit() {
        if (holder_.pid == getpid()) {
            ReleaseName();
        }
    }

    void MarkHeld(const platform::ProcessIdentity& holder) {
        holder_ = holder;
        static std::once_flag atExit;
        std::call_once(atExit, [] { std::atexit(ReleaseHeldAtExit); });
        std::lock_guard lock(HeldMutex());
        Held().insert(this);
    }

    // Creates or opens. `existed` tells which; on failure sets the last error.
    static std::unique_ptr<SharedObject> Open(Kind kind, LPCWSTR name, std::uint64_t payloadSize,
                                              bool& existed,
                                              const std::function<void(void*)>& initialise);

    SharedHeader* header() const { return header_; }
    void* payload() const { return static_cast<char*>(base_) + kHeaderSize; }
    std::uint64_t payloadSize() const { return header_->payloadSize; }
    int fd() const { return fd_; }

private:
    std::string hostName_;
    bool released_ = false;
    platform::ProcessIdentity holder_;
    int fd_ = -1;
    void* base_ = nullptr;
    std::size_t mappedSize_ = 0;
    SharedHeader* header_ = nullptr;
};

void ReleaseHeldAtExit() {
    std::lock_guard lock(HeldMutex());
    for (SharedObject* object : Held()) {
        object->ReleaseNameAtExit();
    }
}

std::unique_ptr<SharedObject> SharedObject::Open(Kind kind, LPCWSTR name, std::uint64_t payloadSize,
                                                 bool& existed,
                                                 const std::function<void(void*)>& initialise) {
    auto object = std::make_unique<SharedObject>();
    existed = false;
    if (name == nullptr) {
        // Anonymous: private to this process, same layout.
        object->mappedSize_ = kHeaderSize + payloadSize;
        object->fd_ = memfd_create("kv-anonymous", MFD_CLOEXEC);
        if (object->fd_ < 0 ||
            ftruncate(object->fd_, static_cast<off_t>(object->mappedSize_)) != 0) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        object->base_ =
            mmap(nullptr, object->mappedSize_, PROT_READ | PROT_WRITE, MAP_SHARED, object->fd_, 0);
        if (object->base_ == MAP_FAILED) {
            object->base_ = nullptr;
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        object->header_ = static_cast<SharedHeader*>(object->base_);
        object->header_->kind = kind;
        object->header_->payloadSize = payloadSize;
        initialise(object->payload());
        object->header_->magic.store(kReadyMagic, std::memory_order_release);
        return object;
    }

    const std::u16string_view nameView(name);
    if (nameView.size() > kMaxNameUnits || nameView.find(u'\\') != std::u16string_view::npos) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    object->hostName_ = HostName(kind, nameView);
    const char* host = object->hostName_.c_str();

    // Each round either creates the object or joins a live one; a round
    // restarts when the object vanished or was being removed meanwhile.
    for (int attempt = 0; attempt < 200; ++attempt) {
        int fd = shm_open(host, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            const std::size_t size = kHeaderSize + payloadSize;
            void* base = MAP_FAILED;
            if (ftruncate(fd, static_cast<off_t>(size)) == 0) {
                base = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            }
            if (base == MAP_FAILED) {
                shm_unlink(host);
                close(fd);
                SetLastError(ERROR_NOT_ENOUGH_MEMORY);
                object->hostName_.clear();
                return nullptr;
            }
            fchmod(fd, 0600);
            auto* header = static_cast<SharedHeader*>(base);
            header->kind = kind;
            InitRobustMutex(&header->guard, false);
            header->refs = 0;
            std::fill(std::begin(header->holders), std::end(header->holders), Holder{});
            const platform::ProcessIdentity self = platform::CurrentProcessIdentity();
            AddHold(header, self);
            header->removed = 0;
            header->payloadSize = payloadSize;
            initialise(static_cast<char*>(base) + kHeaderSize);
            header->magic.store(kReadyMagic, std::memory_order_release);
            object->fd_ = fd;
            object->base_ = base;
            object->mappedSize_ = size;
            object->header_ = header;
            object->MarkHeld(self);
            return object;
        }
        if (errno != EEXIST) {
            SetLastError(errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_INVALID_NAME);
            object->hostName_.clear();
            return nullptr;
        }
        fd = shm_open(host, O_RDWR | O_CLOEXEC, 0);
        if (fd < 0) {
            continue;  // removed between the two calls
        }
        // Wait for the creator to size and initialise it; a creator that
        // died half-way leaves a stale object, which is removed.
        bool ready = false;
        void* base = MAP_FAILED;
        std::size_t size = 0;
        for (int wait = 0; wait < 2000 && !ready; ++wait) {
            struct stat st {};
            if (fstat(fd, &st) == 0 && static_cast<std::size_t>(st.st_size) >= kHeaderSize) {
                size = static_cast<std::size_t>(st.st_size);
                base = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
                if (base != MAP_FAILED) {
                    auto* header = static_cast<SharedHeader*>(base);
                    if (header->magic.load(std::memory_order_acquire) == kReadyMagic) {
                        ready = true;
                        break;
                    }
                    munmap(base, size);
                    base = MAP_FAILED;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!ready) {
            shm_unlink(host);
            close(fd);
            continue;
        }
        auto* header = static_cast<SharedHeader*>(base);
        if (header->kind != kind || kHeaderSize + header->payloadSize > size) {
            munmap(base, size);
            close(fd);
            SetLastError(ERROR_INVALID_HANDLE);
            object->hostName_.clear();
            return nullptr;
        }
        LockRobust(&header->guard);
        if (header->removed == 0 && DropDeadHolds(header) == 0) {
            // Every holder is gone: what is left is a dead process's, and
            // this opening creates the object anew.
            header->removed = 1;
            shm_unlink(host);
        }
        if (header->removed != 0) {
            pthread_mutex_unlock(&header->guard);
            munmap(base, size);
            close(fd);
            continue;
        }
        const platform::ProcessIdentity self = platform::CurrentProcessIdentity();
        AddHold(header, self);
        pthread_mutex_unlock(&header->guard);
        object->fd_ = fd;
        object->base_ = base;
        object->mappedSize_ = size;
        object->header_ = header;
        object->MarkHeld(self);
        existed = true;
        return object;
    }
    object->hostName_.clear();
    SetLastError(ERROR_GEN_FAILURE);
    return nullptr;
}

DWORD WaitMutex(MutexPayload* payload, DWORD milliseconds);
DWORD WaitEvent(EventPayload* event, DWORD milliseconds);

class KernelObject final : public platform::HandleObject {
public:
    explicit KernelObject(Kind kind, std::unique_ptr<SharedObject> shared)
        : kind_(kind), shared_(std::move(shared)) {}
    Kind kind() const { return kind_; }
    SharedObject& shared() { return *shared_; }
    DWORD Wait(DWORD milliseconds) override;

private:
    Kind kind_;
    std::unique_ptr<SharedObject> shared_;
};

// Views keep their object alive after its handle is closed, as on the
// platform.
struct View {
    std::shared_ptr<KernelObject> object;
    void* base;
    std::size_t length;
};

std::mutex viewMutex;
std::map<const void*, View>& Views() {
    static auto* views = new std::map<const void*, View>();
    return *views;
}

std::shared_ptr<KernelObject> FindKernelObject(HANDLE handle) {
    return platform::FindHandleAs<KernelObject>(handle);
}

HANDLE CreateObject(Kind kind, LPCWSTR name, std::uint64_t payloadSize,
                    const std::function<void(void*)>& initialise, bool& existed) {
    auto shared = SharedObject::Open(kind, name, payloadSize, existed, initialise);
    if (!shared) {
        return nullptr;
    }
    HANDLE handle = platform::AddHandle(std::make_shared<KernelObject>(kind, std::move(shared)));
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

timespec MonotonicDeadline(DWORD milliseconds) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const auto wait = CurrentClock().RealDuration(milliseconds);
    const std::int64_t total =
        static_cast<std::int64_t>(now.tv_nsec) + static_cast<std::int64_t>(wait.count());
    now.tv_sec += static_cast<time_t>(total / 1'000'000'000);
    now.tv_nsec = static_cast<long>(total % 1'000'000'000);
    return now;
}

DWORD WaitMutex(MutexPayload* payload, DWORD milliseconds) {
    int result;
    if (milliseconds == INFINITE) {
        result = pthread_mutex_lock(&payload->mutex);
    } else if (milliseconds == 0) {
        result = pthread_mutex_trylock(&payload->mutex);
    } else {
        const timespec deadline = MonotonicDeadline(milliseconds);
        result = pthread_mutex_clocklock(&payload->mutex, CLOCK_MONOTONIC, &deadline);
    }
    switch (result) {
        case 0:
            return WAIT_OBJECT_0;
        case EOWNERDEAD:
            pthread_mutex_consistent(&payload->mutex);
            return WAIT_ABANDONED;
        case EBUSY:
        case ETIMEDOUT:
            return WAIT_TIMEOUT;
        default:
            SetLastError(ERROR_GEN_FAILURE);
            return WAIT_FAILED;
    }
}

DWORD WaitEvent(EventPayload* event, DWORD milliseconds) {
    LockRobust(&event->lock);
    const timespec deadline = MonotonicDeadline(milliseconds == INFINITE ? 0 : milliseconds);
    while (event->signaled == 0) {
        int result;
        if (milliseconds == INFINITE) {
            result = pthread_cond_wait(&event->cond, &event->lock);
        } else if (milliseconds == 0) {
            result = ETIMEDOUT;
        } else {
            result = pthread_cond_clockwait(&event->cond, &event->lock, CLOCK_MONOTONIC, &deadline);
        }
        if (result == EOWNERDEAD) {
            pthread_mutex_consistent(&event->lock);
        } else if (result == ETIMEDOUT) {
            pthread_mutex_unlock(&event->lock);
            return WAIT_TIMEOUT;
        }
    }
    if (event->manualReset == 0) {
        event->signaled = 0;
    }
    pthread_mutex_unlock(&event->lock);
    return WAIT_OBJECT_0;
}

}  // namespace

HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES, DWORD protect, DWORD maximumSizeHigh,
                          DWORD maximumSizeLow, LPCWSTR name) {
    const std::uint64_t size = (static_cast<std::uint64_t>(maximumSizeHigh) << 32) | maximumSizeLow;
    if (file != INVALID_HANDLE_VALUE || size == 0 || size > (1ULL << 31) ||
        (protect != PAGE_READWRITE && protect != PAGE_READONLY)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    bool existed = false;
    return CreateObject(
        Kind::Section, name, size, [](void*) {}, existed);
}

LPVOID MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD offsetHigh, DWORD offsetLow,
                     std::size_t bytes) {
    const auto object = FindKernelObject(mapping);
    if (!object || object->kind() != Kind::Section) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    const std::uint64_t offset = (static_cast<std::uint64_t>(offsetHigh) << 32) | offsetLow;
    const std::uint64_t size = object->shared().payloadSize();
    const long page = sysconf(_SC_PAGESIZE);
    if (offset % static_cast<std::uint64_t>(page) != 0 || offset >= size || bytes > size - offset) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::size_t length = bytes == 0 ? static_cast<std::size_t>(size - offset) : bytes;
    const int protection =
        (desiredAccess & FILE_MAP_WRITE) != 0 ? PROT_READ | PROT_WRITE : PROT_READ;
    void* base = mmap(nullptr, length, protection, MAP_SHARED, object->shared().fd(),
                      static_cast<off_t>(kHeaderSize + offset));
    if (base == MAP_FAILED) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::lock_guard lock(viewMutex);
    Views()[base] = View{object, base, length};
    return base;
}

BOOL UnmapViewOfFile(LPCVOID view) {
    View found;
    {
        std::lock_guard lock(viewMutex);
        const auto it = Views().find(view);
        if (it == Views().end()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        found = std::move(it->second);
        Views().erase(it);
    }
    munmap(found.base, found.length);
    return TRUE;
}

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name) {
    bool existed = false;
    HANDLE handle = CreateObject(
        Kind::Mutex, name, sizeof(MutexPayload),
        [](void* payload) { InitRobustMutex(&static_cast<MutexPayload*>(payload)->mutex, true); },
        existed);
    if (handle != nullptr && initialOwner && !existed) {
        auto object = FindKernelObject(handle);
        WaitMutex(static_cast<MutexPayload*>(object->shared().payload()), INFINITE);
        SetLastError(ERROR_SUCCESS);
    }
    return handle;
}

BOOL ReleaseMutex(HANDLE mutex) {
    const auto object = FindKernelObject(mutex);
    if (!object || object->kind() != Kind::Mutex) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    auto* payload = static_cast<MutexPayload*>(object->shared().payload());
    if (pthread_mutex_unlock(&payload->mutex) != 0) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    return TRUE;
}

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) {
    bool existed = false;
    return CreateObject(
        Kind::Event, name, sizeof(EventPayload),
        [&](void* raw) {
            auto* event = static_cast<EventPayload*>(raw);
            InitRobustMutex(&event->lock, false);
            pthread_condattr_t attr;
            pthread_condattr_init(&attr);
            pthread_condattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
            pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
            pthread_cond_init(&event->cond, &attr);
            pthread_condattr_destroy(&attr);
            event->signaled = initialState ? 1 : 0;
            event->manualReset = manualReset ? 1 : 0;
        },
        existed);
}

namespace {

BOOL ChangeEvent(HANDLE handle, bool signal) {
    const auto object = FindKernelObject(handle);
    if (!object || object->kind() != Kind::Event) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    auto* event = static_cast<EventPayload*>(object->shared().payload());
    LockRobust(&event->lock);
    event->signaled = signal ? 1 : 0;
    if (signal) {
        if (event->manualReset != 0) {
            pthread_cond_broadcast(&event->cond);
        } else {
            pthread_cond_signal(&event->cond);
        }
    }
    pthread_mutex_unlock(&event->lock);
    return TRUE;
}

}  // namespace

BOOL SetEvent(HANDLE event) {
    return ChangeEvent(event, true);
}
BOOL ResetEvent(HANDLE event) {
    return ChangeEvent(event, false);
}

namespace {

DWORD KernelObject::Wait(DWORD milliseconds) {
    switch (kind_) {
        case Kind::Mutex:
            return WaitMutex(static_cast<MutexPayload*>(shared_->payload()), milliseconds);
        case Kind::Event:
            return WaitEvent(static_cast<EventPayload*>(shared_->payload()), milliseconds);
        default:
            return HandleObject::Wait(milliseconds);
    }
}

}  // namespace

namespace platform {

namespace {

// An object that never became ready this long after it was last changed
// was left by a creator that died half-way (making one takes microseconds).
constexpr auto kHalfMadeGrace = std::chrono::seconds(10);
// How long the sweep waits for an object's guard, which its holders take
// for a few field stores: a holder stopped inside it keeps its object.
constexpr long kGuardWaitNs = 100'000'000;

bool HalfMadeLongAgo(const struct stat& st) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const time_t changed = std::max(st.st_mtim.tv_sec, st.st_ctim.tv_sec);
    return now.tv_sec - changed > kHalfMadeGrace.count();
}

// Removes the object when no process that holds it runs any more, under its
// guard as an opener would, or when it was never made ready. An object of
// another layout (another build) is left alone.
bool ReclaimIfOrphaned(const std::string& host) {
    const int fd = shm_open(host.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) {
        return false;  // gone meanwhile, or another user's
    }
    bool removed = false;
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_uid != geteuid()) {
        // Another user's (visible to a privileged user only): theirs to sweep.
    } else if (static_cast<std::size_t>(st.st_size) < kHeaderSize) {
        removed = HalfMadeLongAgo(st) && shm_unlink(host.c_str()) == 0;
    } else if (void* base = mmap(nullptr, kHeaderSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
               base != MAP_FAILED) {
        auto* header = static_cast<SharedHeader*>(base);
        const std::uint32_t magic = header->magic.load(std::memory_order_acquire);
        if (magic == kReadyMagic) {
            timespec deadline{};
            clock_gettime(CLOCK_MONOTONIC, &deadline);
            deadline.tv_nsec += kGuardWaitNs;
            if (deadline.tv_nsec >= 1'000'000'000) {
                deadline.tv_sec += 1;
                deadline.tv_nsec -= 1'000'000'000;
            }
            const int locked = pthread_mutex_clocklock(&header->guard, CLOCK_MONOTONIC, &deadline);
            if (locked == EOWNERDEAD) {
                pthread_mutex_consistent(&header->guard);
            }
            if (locked == 0 || locked == EOWNERDEAD) {
                if (header->removed == 0 && DropDeadHolds(header) == 0) {
                    header->removed = 1;
                    removed = shm_unlink(host.c_str()) == 0;
                }
                pthread_mutex_unlock(&header->guard);
            }
        } else if (magic == 0) {
            removed = HalfMadeLongAgo(st) && shm_unlink(host.c_str()) == 0;
        }
        munmap(base, kHeaderSize);
    }
    close(fd);
    return removed;
}

}  // namespace

int ReclaimOrphanedObjects() {
    int removed = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", error)) {
        const std::string name = entry.path().filename().string();
        if (IsObjectName(name) && ReclaimIfOrphaned("/" + name)) {
            ++removed;
        }
    }
    return removed;
}

int ReclaimUnitObjects() {
    const std::string prefix = UnitPrefix();
    int removed = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0 && shm_unlink(("/" + name).c_str()) == 0) {
            ++removed;
        }
    }
    return removed;
}

}  // namespace platform
