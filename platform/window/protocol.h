// The window-server protocol, declared once: every message's number, name
// and fields are here, and both the server and the clients encode and decode
// them from these declarations (docs/window-protocol.md describes the
// framing and the rules).
//
// A frame is: u32 length of what follows, u16 message id, u16 flags (bit 0:
// a file descriptor travels with the frame), u32 sequence number, fields.
// Requests carry a non-zero sequence number that their reply repeats;
// notices and events carry 0.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/types.h"
#include "platform/window/wire.h"

namespace platform::protocol {

constexpr std::uint32_t kVersion = 7;
constexpr std::size_t kHeaderSize = 12;  // length, id, flags, sequence
// Large enough for a screenshot of the whole screen.
constexpr std::uint32_t kMaxFrame = 4 * 1024 * 1024;
constexpr std::uint16_t kFlagHasFd = 1;

// Field visitors: each message lists its fields once, in wire order.
#define KV_FIELDS(...)         \
    template <typename V>      \
    bool Visit(V& v) {         \
        return v(__VA_ARGS__); \
    }                          \
    template <typename V>      \
    bool Visit(V& v) const {   \
        return v(__VA_ARGS__); \
    }
#define KV_NO_FIELDS       \
    template <typename V>  \
    bool Visit(V&) {       \
        return true;       \
    }                      \
    template <typename V>  \
    bool Visit(V&) const { \
        return true;       \
    }

struct LogEntry {
    std::uint64_t seq = 0;
    std::uint32_t tick = 0;
    std::uint32_t pid = 0;
    std::string process;
    std::u16string text;
    KV_FIELDS(seq, tick, pid, process, text)
};

struct WindowEntry {
    std::uint32_t hwnd = 0;
    std::u16string className;
    std::u16string title;
    RECT rect{};
    bool visible = false;
    bool topmost = false;
    bool foreground = false;
    std::uint32_t pid = 0;
    std::string process;
    KV_FIELDS(hwnd, className, title, rect, visible, topmost, foreground, pid, process)
};

// What a trace record tells of (TraceRecord::kind).
enum class TraceKind : std::uint8_t {
    kPost = 1,    // a posted message
    kSend = 2,    // a sent message, with its answer and how long it took
    kInput = 3,   // a touch or a key, posted to the window it went to
    kHotKey = 4,  // WM_HOTKEY posted for a registered key
    kCreate = 5,  // window events: the window is toHwnd, its owner `to`
    kDestroy = 6,
    kShow = 7,
    kHide = 8,
    kMove = 9,
    kZOrder = 10,
    kActivate = 11,  // fromHwnd: the window that lost the activation
};
// How a post or a send ended (TraceRecord::outcome).
enum class TraceOutcome : std::uint8_t {
    kDone = 0,          // delivered; a send also answered
    kNoWindow = 1,      // the target did not exist: nothing delivered
    kRefused = 2,       // a post to a full queue (result: the error)
    kReceiverGone = 3,  // the receiver's process ended before it answered
    kWaiting = 4,       // a send not answered yet when the trace was read
};

// One event of the unit's message trace, recorded by the window server
// (docs/trace.md). Times are the server's: `tick` in unit milliseconds as
// GetTickCount gives them, `start` and `duration` in microseconds of the
// host's monotonic clock. Process 0 with the server's name is the server
// itself: input and activation come from it.
struct TraceRecord {
    std::uint64_t seq = 0;  // in the order the events ended
    std::uint8_t kind = 0;
    std::uint8_t outcome = 0;
    std::uint32_t tick = 0;
    std::uint64_t start = 0;
    std::uint32_t duration = 0;
    std::uint32_t fromPid = 0;
    std::string fromProcess;
    std::uint32_t fromHwnd = 0;
    std::uint32_t toPid = 0;
    std::string toProcess;
    std::uint32_t toHwnd = 0;
    std::uint32_t message = 0;
    std::string name;  // the message's name where known, UTF-8
    std::uint64_t wParam = 0;
    std::int64_t lParam = 0;
    std::int64_t result = 0;  // a send's answer, a refused post's error
    std::string detail;       // UTF-8: copied data, a link request's payload and reply, a place
    KV_FIELDS(seq, kind, outcome, tick, start, duration, fromPid, fromProcess, fromHwnd, toPid,
              toProcess, toHwnd, message, name, wParam, lParam, result, detail)
};

struct TraceName {
    std::uint32_t message = 0;
    std::string name;  // UTF-8
    KV_FIELDS(message, name)
};

// ---- replies -------------------------------------------------------------
struct HelloReply {
    std::uint32_t version = kVersion;
    std::uint32_t serverPid = 0;
    std::int32_t screenWidth = 0;
    std::int32_t screenHeight = 0;
    KV_FIELDS(version, serverPid, screenWidth, screenHeight)
};
struct IdReply {
    std::uint32_t value = 0;
    KV_FIELDS(value)
};
struct HwndReply {
    std::uint32_t hwnd = 0;
    KV_FIELDS(hwnd)
};
struct Ack {
    bool ok = false;
    std::uint32_t error = 0;
    KV_FIELDS(ok, error)
};
struct WindowInfo {
    bool exists = false;
    std::u16string className;
    std::u16string title;
    RECT rect{};
    bool visible = false;
    bool topmost = false;
    std::uint32_t pid = 0;
    KV_FIELDS(exists, className, title, rect, visible, topmost, pid)
};
struct ShowReply {
    bool ok = false;
    bool wasVisible = false;
    KV_FIELDS(ok, wasVisible)
};
struct SendResult {
    bool delivered = false;
    std::uint32_t error = 0;  // why not: ERROR_INVALID_WINDOW_HANDLE or ERROR_NOT_ENOUGH_QUOTA
    std::int64_t result = 0;
    KV_FIELDS(delivered, error, result)
};
struct WindowList {
    std::vector<WindowEntry> windows;
    KV_FIELDS(windows)
};
struct Frame {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::string pixels;  // RGB565, little-endian, rows top to bottom
    KV_FIELDS(width, height, pixels)
};
struct LogBatch {
    std::vector<LogEntry> entries;
    std::uint64_t next = 0;  // ask for entries after this next time
    KV_FIELDS(entries, next)
};
struct StatusReply {
    std::uint32_t clients = 0;
    std::uint32_t windows = 0;
    std::uint32_t soundsPlayed = 0;
    std::u16string lastSound;
    std::uint64_t framesComposed = 0;
    std::uint32_t audioStreams = 0;    // streams the mixer plays
    std::uint32_t audioUnderruns = 0;  // times the output ran dry
    std::uint32_t waveVolume = 0;      // the master volume (waveOutSetVolume)
    KV_FIELDS(clients, windows, soundsPlayed, lastSound, framesComposed, audioStreams,
              audioUnderruns, waveVolume)
};
// A part of a composed frame: which frame (frames composed so far) and the
// asked area's pixels in it.
struct ComposedArea {
    std::uint64_t frame = 0;
    RECT area{};         // the asked area, clipped to the screen
    std::string pixels;  // RGB565, little-endian, rows top to bottom
    KV_FIELDS(frame, area, pixels)
};
// Mixed output: frames numbered first .. first + samples / 4 - 1 (stereo,
// signed 16-bit, host order), and how many the mixer has made so far.
struct AudioBlock {
    std::uint64_t first = 0;
    std::uint64_t mixed = 0;
    std::string samples;
    KV_FIELDS(first, mixed, samples)
};

// The end of a send that may give up: ok with the target's answer, or the
// platform's error (ERROR_INVALID_WINDOW_HANDLE: no such window or its
// process went; ERROR_TIMEOUT: its process is hung).
struct SendOutcome {
    bool ok = false;
    std::uint32_t error = 0;
    std::int64_t result = 0;
    KV_FIELDS(ok, error, result)
};
struct HungReply {
    bool hung = false;
    KV_FIELDS(hung)
};
// Trace records after a sequence number, oldest first, and the sends that
// are still waiting for their answer (outcome kWaiting, seq 0, duration so
// far).
struct TraceBatch {
    std::vector<TraceRecord> records;
    std::uint64_t next = 0;  // ask for records after this next time
    std::vector<TraceRecord> waiting;
    KV_FIELDS(records, next, waiting)
};

// ---- requests (client to server, answered by Reply) ---------------------
struct Hello {
    using Reply = HelloReply;
    std::uint32_t version = kVersion;
    std::uint32_t pid = 0;
    std::string process;
    KV_FIELDS(version, pid, process)
};
struct RegisterMessage {
    using Reply = IdReply;
    std::u16string name;
    KV_FIELDS(name)
};
// The window's pixel surface (a shared memory file of kSurfaceBytes) comes
// with the frame as a file descriptor.
struct CreateWindow {
    using Reply = HwndReply;
    std::u16string className;
    std::u16string title;
    RECT rect{};
    bool visible = false;
    bool topmost = false;
    KV_FIELDS(className, title, rect, visible, topmost)
};
struct DestroyWindow {
    using Reply = Ack;
    std::uint32_t hwnd = 0;
    KV_FIELDS(hwnd)
};
struct SetWindowText {
    using Reply = Ack;
    std::uint32_t hwnd = 0;
    std::u16string text;
    KV_FIELDS(hwnd, text)
};
struct GetWindowInfo {
    using Reply = WindowInfo;
    std::uint32_t hwnd = 0;
    KV_FIELDS(hwnd)
};
struct ShowWindow {
    using Reply = ShowReply;
    std::uint32_t hwnd = 0;
    std::int32_t command = 0;
    KV_FIELDS(hwnd, command)
};
struct SetWindowPos {
    using Reply = Ack;
    std::uint32_t hwnd = 0;
    std::int64_t insertAfter = 0;  // a handle, or 0 top, 1 bottom, -1 topmost, -2 not topmost
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t cx = 0;
    std::int32_t cy = 0;
    std::uint32_t flags = 0;
    KV_FIELDS(hwnd, insertAfter, x, y, cx, cy, flags)
};
struct FindWindow {
    using Reply = HwndReply;
    bool anyClass = true;
    std::u16string className;
    bool anyTitle = true;
    std::u16string title;
    KV_FIELDS(anyClass, className, anyTitle, title)
};
struct GetForeground {
    using Reply = HwndReply;
    KV_NO_FIELDS
};
struct SetForeground {
    using Reply = Ack;
    std::uint32_t hwnd = 0;
    KV_FIELDS(hwnd)
};
struct Post {
    using Reply = Ack;
    std::uint32_t target = 0;
    std::uint32_t message = 0;
    std::uint64_t wParam = 0;
    std::int64_t lParam = 0;
    KV_FIELDS(target, message, wParam, lParam)
};
struct Send {
    using Reply = SendResult;
    std::uint32_t target = 0;
    std::uint32_t message = 0;
    std::uint64_t wParam = 0;
    std::int64_t lParam = 0;
    bool copyData = false;  // WM_COPYDATA: dwData and the bytes travel along
    std::uint32_t dwData = 0;
    std::string data;
    std::uint32_t sender = 0;  // the sending window, for WM_COPYDATA's wParam
    KV_FIELDS(target, message, wParam, lParam, copyData, dwData, data, sender)
};
struct RegisterHotKey {
    using Reply = Ack;
    std::uint32_t hwnd = 0;
    std::int32_t id = 0;
    std::uint32_t modifiers = 0;
    std::uint32_t virtualKey = 0;
    KV_FIELDS(hwnd, id, modifiers, virtualKey)
};
struct UnregisterHotKey {
    using Reply = Ack;
    std::uint32_t hwnd = 0;
    std::int32_t id = 0;
    KV_FIELDS(hwnd, id)
};
struct SetCapture {
    using Reply = HwndReply;  // the previous capture
    std::uint32_t hwnd = 0;
    KV_FIELDS(hwnd)
};
struct ReleaseCapture {
    using Reply = Ack;
    KV_NO_FIELDS
};
struct GetCapture {
    using Reply = HwndReply;
    KV_NO_FIELDS
};
struct PlaySound {
    using Reply = Ack;
    std::u16string path;  // device path
    std::uint32_t flags = 0;
    KV_FIELDS(path, flags)
};
// The video overlay's surface comes with the frame as a file descriptor.
struct OverlayAttach {
    using Reply = Ack;
    KV_NO_FIELDS
};
struct ListWindows {
    using Reply = WindowList;
    KV_NO_FIELDS
};
struct InjectPointer {
    using Reply = Ack;
    bool down = false;
    std::int32_t x = 0;
    std::int32_t y = 0;
    KV_FIELDS(down, x, y)
};
struct InjectKey {
    using Reply = Ack;
    std::uint32_t virtualKey = 0;
    bool down = false;
    KV_FIELDS(virtualKey, down)
};
struct Screenshot {
    using Reply = Frame;
    KV_NO_FIELDS
};
struct ReadLog {
    using Reply = LogBatch;
    std::uint64_t after = 0;
    std::uint32_t max = 0;
    bool follow = false;  // also push every later entry as a LogEvent
    KV_FIELDS(after, max, follow)
};
struct Shutdown {
    using Reply = Ack;
    KV_NO_FIELDS
};
struct Status {
    using Reply = StatusReply;
    KV_NO_FIELDS
};
// Answered once the server has composed a frame later than frame number
// `after` (at once when it already has), with that frame's pixels of
// `area`. Measurements wait on it instead of taking screenshots in a loop.
struct WaitFrame {
    using Reply = ComposedArea;
    std::uint64_t after = 0;
    RECT area{};
    KV_FIELDS(after, area)
};
// Trace records with a sequence number above `after` (at most `max`, 0 for
// the server's batch size). With `wait`, answered only once there is one,
// without the waiting sends: a reader following the trace waits for the
// next event this way.
struct ReadTrace {
    using Reply = TraceBatch;
    std::uint64_t after = 0;
    std::uint32_t max = 0;
    bool wait = false;
    KV_FIELDS(after, max, wait)
};
// Recording on (the default) or off.
struct RecordTrace {
    using Reply = Ack;
    bool on = true;
    KV_FIELDS(on)
};

// The sound device (platform/window/audio_stream.h, docs/audio.md). A
// stream's shared ring comes with AudioAttach as a file descriptor; the
// reply's value numbers the stream (0: refused).
struct AudioAttach {
    using Reply = IdReply;
    KV_NO_FIELDS
};
// The master volume, as waveOutSetVolume takes it.
struct SetWaveVolume {
    using Reply = Ack;
    std::uint32_t volume = 0;
    KV_FIELDS(volume)
};
struct GetWaveVolume {
    using Reply = IdReply;
    KV_NO_FIELDS
};
// The output mixed after frame number `after` that the server still keeps
// (its last few seconds), at most maxFrames of it.
struct ReadAudio {
    using Reply = AudioBlock;
    std::uint64_t after = 0;
    std::uint32_t maxFrames = 0;
    KV_FIELDS(after, maxFrames)
};

// SendMessageTimeout's send: a Send with the caller's SMTO_ flags. With
// SMTO_ABORTIFHUNG the server gives up on a target whose process is hung,
// at once or as soon as it becomes so while the send waits.
struct SendTimeout {
    using Reply = SendOutcome;
    Send send;
    std::uint32_t flags = 0;
    KV_FIELDS(send, flags)
};
// IsHungAppWindow: whether the window's process has left what waits for it
// untaken for the hung time-out (kHungAppTimeoutMs, window_manager.h).
struct IsHungWindow {
    using Reply = HungReply;
    std::uint32_t hwnd = 0;
    KV_FIELDS(hwnd)
};
// RegisterShellHookWindow (enable) and DeregisterShellHookWindow: the
// window is posted the registered message "SHELLHOOK" with
// HSHELL_WINDOWCREATED or HSHELL_WINDOWDESTROYED and the other window.
struct ShellHook {
    using Reply = Ack;
    std::uint32_t hwnd = 0;
    bool enable = false;
    KV_FIELDS(hwnd, enable)
};

// ---- notices (client to server, no reply) --------------------------------
struct SendDone {
    std::uint32_t sendId = 0;
    std::int64_t result = 0;
    KV_FIELDS(sendId, result)
};
struct Damage {
    std::uint32_t hwnd = 0;
    RECT rect{};
    KV_FIELDS(hwnd, rect)
};
struct Log {
    std::u16string text;
    KV_FIELDS(text)
};
struct OverlaySet {
    RECT rect{};
    bool visible = false;
    bool keyed = false;
    std::uint32_t keyColor = 0;  // 0x00BBGGRR
    KV_FIELDS(rect, visible, keyed, keyColor)
};
struct OverlayDamage {
    RECT rect{};
    KV_FIELDS(rect)
};
// The client has taken this many of the posted messages the server delivered
// to it out of its queue (or dropped them with their window): the server's
// count of the client's queue goes down by as many.
struct PostsTaken {
    std::uint32_t count = 0;
    KV_FIELDS(count)
};
struct AudioDetach {
    std::uint32_t stream = 0;
    KV_FIELDS(stream)
};
// Names for the trace: what message numbers mean when they reach `hwnd`
// (a client names the messages of its own protocol). With `notes`, the
// client sends a TraceNote after each of its sends to that window, and the
// server holds such a send back from the trace file and from followers for
// a moment until the note is there.
struct TraceNames {
    std::uint32_t hwnd = 0;
    bool notes = false;
    std::vector<TraceName> names;
    KV_FIELDS(hwnd, notes, names)
};
// What the client's last answered send of `message` to `hwnd` carried and
// got back, in words (UTF-8), for the trace record of that send.
struct TraceNote {
    std::uint32_t hwnd = 0;
    std::uint32_t message = 0;
    std::string detail;
    KV_FIELDS(hwnd, message, detail)
};

// ---- events (server to client) -------------------------------------------
struct PostedEvent {
    std::uint32_t hwnd = 0;
    std::uint32_t message = 0;
    std::uint64_t wParam = 0;
    std::int64_t lParam = 0;
    std::uint32_t time = 0;
    KV_FIELDS(hwnd, message, wParam, lParam, time)
};
struct SendEvent {
    std::uint32_t sendId = 0;
    std::uint32_t hwnd = 0;
    std::uint32_t message = 0;
    std::uint64_t wParam = 0;
    std::int64_t lParam = 0;
    bool copyData = false;
    std::uint32_t dwData = 0;
    std::string data;
    std::uint32_t sender = 0;
    KV_FIELDS(sendId, hwnd, message, wParam, lParam, copyData, dwData, data, sender)
};
struct ExposeEvent {
    std::uint32_t hwnd = 0;
    RECT rect{};
    KV_FIELDS(hwnd, rect)
};
struct LogEvent {
    LogEntry entry;
    KV_FIELDS(entry)
};

#undef KV_FIELDS
#undef KV_NO_FIELDS

// The table: name and number of every message. Numbers never change meaning;
// a new message gets a new number and the version goes up.
#define KV_PROTOCOL_MESSAGES(X) \
    X(Hello, 1)                 \
    X(RegisterMessage, 2)       \
    X(CreateWindow, 3)          \
    X(DestroyWindow, 4)         \
    X(SetWindowText, 5)         \
    X(GetWindowInfo, 6)         \
    X(ShowWindow, 7)            \
    X(SetWindowPos, 8)          \
    X(FindWindow, 9)            \
    X(GetForeground, 10)        \
    X(SetForeground, 11)        \
    X(Post, 12)                 \
    X(Send, 13)                 \
    X(RegisterHotKey, 14)       \
    X(UnregisterHotKey, 15)     \
    X(SetCapture, 16)           \
    X(ReleaseCapture, 17)       \
    X(GetCapture, 18)           \
    X(PlaySound, 19)            \
    X(OverlayAttach, 20)        \
    X(ListWindows, 21)          \
    X(InjectPointer, 22)        \
    X(InjectKey, 23)            \
    X(Screenshot, 24)           \
    X(ReadLog, 25)              \
    X(Shutdown, 26)             \
    X(Status, 27)               \
    X(WaitFrame, 28)            \
    X(SendDone, 40)             \
    X(Damage, 41)               \
    X(Log, 42)                  \
    X(OverlaySet, 43)           \
    X(OverlayDamage, 44)        \
    X(PostsTaken, 45)           \
    X(PostedEvent, 60)          \
    X(SendEvent, 61)            \
    X(ExposeEvent, 62)          \
    X(LogEvent, 63)             \
    X(HelloReply, 101)          \
    X(IdReply, 102)             \
    X(HwndReply, 103)           \
    X(Ack, 104)                 \
    X(WindowInfo, 106)          \
    X(ShowReply, 107)           \
    X(SendResult, 113)          \
    X(WindowList, 121)          \
    X(Frame, 124)               \
    X(LogBatch, 125)            \
    X(StatusReply, 127)         \
    X(ComposedArea, 128)        \
    X(AudioAttach, 29)          \
    X(SetWaveVolume, 30)        \
    X(GetWaveVolume, 31)        \
    X(ReadAudio, 32)            \
    X(AudioDetach, 46)          \
    X(AudioBlock, 132)          \
    X(SendTimeout, 33)          \
    X(IsHungWindow, 34)         \
    X(ShellHook, 35)            \
    X(SendOutcome, 129)         \
    X(HungReply, 130)           \
    X(ReadTrace, 36)            \
    X(RecordTrace, 37)          \
    X(TraceNames, 47)           \
    X(TraceNote, 48)            \
    X(TraceBatch, 131)

template <typename T>
struct MessageId;
#define KV_DECLARE_ID(name, number)                    \
    template <>                                        \
    struct MessageId<name> {                           \
        static constexpr std::uint16_t value = number; \
        static constexpr const char* text = #name;     \
    };
KV_PROTOCOL_MESSAGES(KV_DECLARE_ID)
#undef KV_DECLARE_ID

// The name of a message number, for logs and tools ("?" when unknown).
const char* MessageName(std::uint16_t id);

// ---- encoding ------------------------------------------------------------
struct FieldWriter {
    wire::Writer& w;
    template <typename... F>
    bool operator()(const F&... fields) {
        (Put(fields), ...);
        return true;
    }
    void Put(std::uint8_t v) { w.U8(v); }
    void Put(std::uint16_t v) { w.U16(v); }
    void Put(std::uint32_t v) { w.U32(v); }
    void Put(std::uint64_t v) { w.U64(v); }
    void Put(std::int32_t v) { w.I32(v); }
    void Put(std::int64_t v) { w.I64(v); }
    void Put(bool v) { w.Bool(v); }
    void Put(const std::u16string& v) { w.Text(v); }
    void Put(const std::string& v) { w.Bytes(v); }
    void Put(const RECT& v) { w.Rect(v); }
    template <typename T>
    void Put(const std::vector<T>& list) {
        w.U32(static_cast<std::uint32_t>(list.size()));
        for (const T& item : list) {
            item.Visit(*this);
        }
    }
    template <typename T>
    requires requires(const T& t, FieldWriter& f) { t.Visit(f); }
    void Put(const T& nested) { nested.Visit(*this); }
};

struct FieldReader {
    wire::Reader& r;
    template <typename... F>
    bool operator()(F&... fields) {
        return (Get(fields) && ...);
    }
    bool Get(std::uint8_t& v) { return r.U8(v); }
    bool Get(std::uint16_t& v) { return r.U16(v); }
    bool Get(std::uint32_t& v) { return r.U32(v); }
    bool Get(std::uint64_t& v) { return r.U64(v); }
    bool Get(std::int32_t& v) { return r.I32(v); }
    bool Get(std::int64_t& v) { return r.I64(v); }
    bool Get(bool& v) { return r.Bool(v); }
    bool Get(std::u16string& v) { return r.Text(v); }
    bool Get(std::string& v) { return r.Bytes(v); }
    bool Get(RECT& v) { return r.Rect(v); }
    template <typename T>
    bool Get(std::vector<T>& list) {
        std::uint32_t count = 0;
        // Every item takes at least one byte: a count beyond what is left is a lie.
        if (!r.U32(count) || count > r.left()) {
            return false;
        }
        list.clear();
        list.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            T item;
            if (!item.Visit(*this)) {
                return false;
            }
            list.push_back(std::move(item));
        }
        return true;
    }
    template <typename T>
    requires requires(T& t, FieldReader& f) { t.Visit(f); }
    bool Get(T& nested) { return nested.Visit(*this); }
};

// A whole frame, ready to send.
template <typename T>
std::vector<std::uint8_t> Encode(const T& message, std::uint32_t seq, bool withFd = false) {
    wire::Writer w;
    w.U32(0);  // length, filled in below
    w.U16(MessageId<T>::value);
    w.U16(withFd ? kFlagHasFd : 0);
    w.U32(seq);
    FieldWriter writer{w};
    message.Visit(writer);
    auto& bytes = w.bytes();
    const std::uint32_t length = static_cast<std::uint32_t>(bytes.size() - 4);
    std::memcpy(bytes.data(), &length, 4);
    return std::move(bytes);
}

// A received frame, header split off.
struct RawFrame {
    std::uint16_t id = 0;
    std::uint16_t flags = 0;
    std::uint32_t seq = 0;
    std::vector<std::uint8_t> body;
    int fd = -1;  // owned by whoever takes it; closed by FrameFd otherwise
};

// Decodes the body; every byte must belong to a field.
template <typename T>
bool Decode(const RawFrame& frame, T& message) {
    if (frame.id != MessageId<T>::value) {
        return false;
    }
    wire::Reader r(frame.body.data(), frame.body.size());
    FieldReader reader{r};
    return message.Visit(reader) && r.left() == 0;
}

}  // namespace platform::protocol
