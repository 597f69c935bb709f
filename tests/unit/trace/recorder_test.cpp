// The trace recorder on an in-process window manager: what each kind of
// routing records, the hold of a noted send until its note, readers that
// wait, the bounded ring and the rotated file. Time is the test's.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/kernel/clock.h"
#include "platform/window/queue_limit.h"
#include "platform/window/window_manager.h"
#include "platform/window/winuser.h"
#include "tests/support/temp_unit.h"
#include "unit/trace/recorder.h"
#include "unit/trace/trace_text.h"

namespace {

namespace protocol = platform::protocol;
using platform::window::PeerId;
using platform::window::WindowManager;
using protocol::TraceKind;
using protocol::TraceOutcome;
using protocol::TraceRecord;

constexpr std::uint32_t kServerPid = 100;

// A process that keeps what reaches it and answers sends only when told.
class FakePeer final : public platform::window::Peer {
public:
    // Nothing answers a send here; a test answers it by calling SendDone with a stored sendId.
    void Posted(const protocol::PostedEvent& event) override { posted.push_back(event); }
    void Sent(const protocol::SendEvent& event) override { sent.push_back(event); }
    void Exposed(const protocol::ExposeEvent&) override {}
    std::vector<protocol::PostedEvent> posted;
    std::vector<protocol::SendEvent> sent;
};

// Eight lowercase hex digits, the form FormatLine prints for a window.
std::string Hex(std::uint32_t hwnd) {
    char text[16];
    (void)std::snprintf(text, sizeof text, "0x%08x", hwnd);
    return text;
}

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class TraceRecorder : public ::testing::Test {
protected:
    // Records take their tick from this virtual clock, which is why every FormatLine below starts
    // with 5000; the destructor uninstalls it.
    TraceRecorder() { platform::InstallClock(&clock); }
    ~TraceRecorder() override { platform::InstallClock(nullptr); }

    // The recorder's microsecond clock reads nowUs, so a test sets durations and file delays by
    // adding to it. capacity bounds the ring, and fileLimit bounds trace.log before it rotates to
    // trace.log.1. The recorder becomes the route observer before the peers are added.
    void Start(std::size_t capacity = 10000, std::uint64_t fileLimit = 1 << 20) {
        unittrace::Recorder::Options options;
        options.capacity = capacity;
        options.fileLimit = fileLimit;
        options.clock = [this] { return nowUs; };
        recorder.emplace(manager, unit.root() / "trace.log", kServerPid, std::move(options));
        manager.SetRouteObserver(&*recorder);
        alpha = manager.AddPeer(&alphaPeer, 11, "alpha");
        beta = manager.AddPeer(&betaPeer, 22, "beta");
    }

    std::uint32_t Window(PeerId owner, RECT rect, bool visible, const char16_t* cls = u"C") {
        protocol::CreateWindow create;
        create.className = cls;
        create.title = u"T";
        create.rect = rect;
        create.visible = visible;
        return manager.CreateWindow(owner, create);
    }
    protocol::Send SendOf(std::uint32_t target, std::uint32_t message) {
        protocol::Send send;
        send.target = target;
        send.message = message;
        return send;
    }
    protocol::TraceBatch Read(std::uint64_t after = 0) {
        protocol::TraceBatch batch;
        // The third field false asks for an answer without waiting; the callback must run before
        // Read returns, or batch comes back empty. after is exclusive: Read(97) starts at seq 98.
        recorder->Read(alpha, protocol::ReadTrace{after, 0, false},
                       [&](const protocol::TraceBatch& b) { batch = b; });
        return batch;
    }
    // The records of message kinds only, oldest first.
    std::vector<TraceRecord> Messages() {
        std::vector<TraceRecord> list;
        for (const TraceRecord& r : Read().records) {
            if (unittrace::IsMessage(r)) {
                list.push_back(r);
            }
        }
        return list;
    }

    testsupport::TempUnit unit;
    platform::VirtualClock clock{5000};
    // Starts at 1 s.
    std::uint64_t nowUs = 1'000'000;
    WindowManager manager;
    FakePeer alphaPeer;
    FakePeer betaPeer;
    PeerId alpha = 0;
    PeerId beta = 0;
    std::optional<unittrace::Recorder> recorder;
};

TEST_F(TraceRecorder, ASendIsRecordedWhenAnsweredWithSenderReceiverNameResultAndDuration) {
    Start();
    const std::uint32_t ping = manager.RegisterMessage(u"TEST_PING");
    const std::uint32_t target = Window(beta, RECT{0, 0, 10, 10}, false);
    manager.Send(alpha, SendOf(target, ping), [](const protocol::SendOutcome&) {});
    ASSERT_EQ(betaPeer.sent.size(), 1u);

    // Not answered yet: kept apart as waiting, with the time so far.
    nowUs += 700;
    // 700 µs after the send, nothing has been answered, so it shows only among the waiting
    // records.
    auto batch = Read();
    EXPECT_TRUE(Messages().empty());
    ASSERT_EQ(batch.waiting.size(), 1u);
    EXPECT_EQ(batch.waiting[0].outcome, static_cast<std::uint8_t>(TraceOutcome::kWaiting));
    EXPECT_EQ(batch.waiting[0].duration, 700u);

    nowUs += 800;
    manager.SendDone(beta, betaPeer.sent[0].sendId, 7);
    const auto records = Messages();
    ASSERT_EQ(records.size(), 1u);
    const TraceRecord& send = records[0];
    EXPECT_EQ(send.kind, static_cast<std::uint8_t>(TraceKind::kSend));
    EXPECT_EQ(send.outcome, static_cast<std::uint8_t>(TraceOutcome::kDone));
    EXPECT_EQ(send.fromProcess, "alpha");
    EXPECT_EQ(send.fromPid, 11u);
    EXPECT_EQ(send.toProcess, "beta");
    EXPECT_EQ(send.toPid, 22u);
    EXPECT_EQ(send.toHwnd, target);
    EXPECT_EQ(send.name, "TEST_PING");
    EXPECT_EQ(send.result, 7);
    // 700 + 800 = 1500 µs, printed as 1.50 ms.
    EXPECT_EQ(send.duration, 1500u);
    EXPECT_EQ(send.tick, 5000u);
    EXPECT_EQ(unittrace::FormatLine(send),
              "      5000 send     alpha[11] -> beta[22] TEST_PING = 7 in 1.50 ms");
    EXPECT_TRUE(Read().waiting.empty());
}

TEST_F(TraceRecorder, SendsThatReachNobodySayWhyAndCopiedDataShowsItsCodeAndSize) {
    Start();
    const std::uint32_t target = Window(beta, RECT{0, 0, 10, 10}, false);
    // 0x00ABCDEF names no window, so this send is recorded at once as kNoWindow, with the hex
    // target in place of a receiver.
    manager.Send(alpha, SendOf(0x00ABCDEF, WM_USER + 1), [](const protocol::SendOutcome&) {});
    protocol::Send copy = SendOf(target, WM_COPYDATA);
    copy.copyData = true;
    copy.dwData = 1036;
    copy.data = "abc";
    // The detail of a copy-data send is built from dwData (1036) and the data's length ("abc", 3
    // bytes).
    manager.Send(alpha, copy, [](const protocol::SendOutcome&) {});
    nowUs += 2000;
    manager.RemovePeer(beta);  // ends before it answers

    const auto records = Messages();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].outcome, static_cast<std::uint8_t>(TraceOutcome::kNoWindow));
    EXPECT_EQ(unittrace::FormatLine(records[0]),
              "      5000 send     alpha[11] -> 0x00abcdef WM_USER+1 not delivered: no such "
              "window");
    EXPECT_EQ(records[1].outcome, static_cast<std::uint8_t>(TraceOutcome::kReceiverGone));
    EXPECT_EQ(records[1].name, "WM_COPYDATA");
    EXPECT_EQ(records[1].detail, "code 1036, 3 bytes");
    // Ended when beta was removed, 2000 µs after it was sent.
    EXPECT_EQ(records[1].duration, 2000u);
    // Its window went with it, under its name.
    const auto all = Read().records;
    ASSERT_GE(all.size(), 2u);
    // The destroy of beta's window is the second-newest record.
    EXPECT_EQ(unittrace::FormatLine(all[all.size() - 2]),
              "      5000 destroy  beta[22] " + Hex(target) + " \"C\" \"T\"");
}

TEST_F(TraceRecorder, SendsToAHungWindowNeitherGrowWithoutBoundNorStopTheTrace) {
    Start();
    const std::uint32_t hung = Window(beta, RECT{0, 0, 10, 10}, false);
    const std::uint32_t live = Window(alpha, RECT{0, 0, 10, 10}, false);
    // From three processes: one may have only kPendingSendLimit waiting.
    FakePeer gammaPeer;
    FakePeer deltaPeer;
    // 3000 sends spread over three senders give 1000 each.
    const PeerId senders[] = {alpha, manager.AddPeer(&gammaPeer, 33, "gamma"),
                              manager.AddPeer(&deltaPeer, 44, "delta")};
    for (int i = 0; i < 3000; ++i) {
        nowUs += 10;
        manager.Send(senders[i % 3], SendOf(hung, WM_USER + 2),
                     [](const protocol::SendOutcome&) {});
    }
    // beta's own window is hung, yet its send to alpha's live window is answered and recorded; the
    // pile of waiting sends does not block it.
    manager.Send(beta, SendOf(live, WM_USER + 3), [](const protocol::SendOutcome&) {});
    manager.SendDone(alpha, alphaPeer.sent.back().sendId, 1);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].message, WM_USER + 3);
    const auto waiting = Read().waiting;
    ASSERT_EQ(waiting.size(), 256u);  // reported; more are kept
    // Waiting records are listed oldest first.
    EXPECT_LT(waiting.front().start, waiting.back().start);
    // The oldest gave way: the first still kept came some 2000 sends later.
    manager.SendDone(beta, betaPeer.sent[2100].sendId, 0);
    ASSERT_EQ(Messages().size(), 2u);
    // The record of the first send was dropped to make room, so its answer adds nothing.
    manager.SendDone(beta, betaPeer.sent[0].sendId, 0);
    EXPECT_EQ(Messages().size(), 2u);
}

TEST_F(TraceRecorder, PostsBroadcastsAndRefusalsAtTheQueueLimit) {
    // A ring of only 16 records.
    Start(16);
    const std::uint32_t one = Window(alpha, RECT{0, 0, 10, 10}, false);
    const std::uint32_t other = Window(beta, RECT{0, 0, 10, 10}, false);
    // Target 0xFFFF broadcasts: one record for each of the two windows, each with detail
    // "broadcast".
    ASSERT_TRUE(manager.Post(protocol::Post{0xFFFF, WM_USER + 3, 1, 2}, alpha).ok);
    auto records = Messages();
    ASSERT_EQ(records.size(), 2u);
    for (const TraceRecord& r : records) {
        EXPECT_EQ(r.kind, static_cast<std::uint8_t>(TraceKind::kPost));
        EXPECT_EQ(r.detail, "broadcast");
        EXPECT_EQ(r.fromProcess, "alpha");
    }
    EXPECT_NE(records[0].toHwnd, records[1].toHwnd);

    // beta never takes its messages: at the limit the post is refused.
    for (std::size_t i = 1; i < platform::window::kPostedMessageLimit; ++i) {
        // The broadcast already left one message in beta's queue, so posts 1 to limit − 1 fill it
        // to kPostedMessageLimit; the next post is refused, and the refusal is the newest record.
        manager.Post(protocol::Post{other, WM_USER + 4, i, 0}, alpha);
    }
    EXPECT_FALSE(manager.Post(protocol::Post{other, WM_USER + 4, 0, 0}, alpha).ok);
    const TraceRecord last = Read().records.back();
    EXPECT_EQ(last.outcome, static_cast<std::uint8_t>(TraceOutcome::kRefused));
    EXPECT_EQ(last.toProcess, "beta");
    (void)one;
}

TEST_F(TraceRecorder, InputComesFromTheServerWithTheScreenPointAndHotKeysByIdAndKey) {
    Start();
    const std::uint32_t pip = Window(beta, RECT{400, 0, 800, 480}, true);
    // MOD_KEYUP: the hot key fires on release, which the next Key call with false gives; true, as
    // with VK_DOWN, is a press.
    manager.RegisterHotKey(beta, protocol::RegisterHotKey{pip, 2, MOD_KEYUP, VK_F7});
    // 450,100 lies inside pip's rect (x 400 to 800, y 0 to 480).
    manager.Pointer(true, 450, 100);
    manager.Key(VK_F7, false);
    manager.Key(VK_DOWN, true);

    const auto records = Messages();
    std::vector<TraceRecord> input;
    for (const TraceRecord& r : records) {
        if (r.kind != static_cast<std::uint8_t>(TraceKind::kSend)) {  // not WM_ACTIVATE
            input.push_back(r);
        }
    }
    ASSERT_EQ(input.size(), 3u);
    EXPECT_EQ(unittrace::FormatLine(input[0]),
              "      5000 touch    windowserver[100] -> beta[22] WM_LBUTTONDOWN: at 450,100");
    EXPECT_EQ(unittrace::FormatLine(input[1]),
              "      5000 hotkey   windowserver[100] -> beta[22] WM_HOTKEY: id 2, VK_F7");
    EXPECT_EQ(unittrace::FormatLine(input[2]),
              "      5000 key      windowserver[100] -> beta[22] WM_KEYDOWN: VK_DOWN");
}

TEST_F(TraceRecorder, WindowEventsInTheOrderTheyHappenWithActivationFromThePreviousWindow) {
    Start();
    // Each visible window is activated on creation, hence the activate after each create.
    const std::uint32_t back = Window(alpha, RECT{0, 0, 800, 480}, true, u"Map");
    const std::uint32_t front = Window(beta, RECT{0, 0, 800, 480}, true, u"Player");
    protocol::SetWindowPos move;
    move.hwnd = front;
    move.x = 400;
    move.cx = 400;
    move.cy = 480;
    move.flags = SWP_NOACTIVATE | SWP_NOZORDER;
    // SWP_NOACTIVATE and SWP_NOZORDER make this a plain move, recorded with the new rect 400,0
    // 400x480.
    manager.SetWindowPos(move);
    protocol::SetWindowPos raise;
    raise.hwnd = back;
    raise.insertAfter = -1;  // topmost
    raise.flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
    manager.SetWindowPos(raise);
    // Hiding the active window hands activation back to alpha's window, before the destroy.
    manager.ShowWindow(front, SW_HIDE);
    manager.DestroyWindow(beta, front);

    std::vector<std::string> seen;
    for (const TraceRecord& r : Read().records) {
        if (!unittrace::IsMessage(r)) {
            seen.push_back(std::string(unittrace::KindWord(r)) + " " + r.toProcess + " " +
                           r.detail);
        }
    }
    const std::vector<std::string> expected = {
        "create alpha \"Map\" \"T\" 0,0 800x480",
        "activate alpha ",
        "create beta \"Player\" \"T\" 0,0 800x480",
        "activate beta ",
        "move beta 400,0 400x480",
        "zorder alpha topmost",
        "hide beta 400,0 400x480",
        "activate alpha ",
        "destroy beta \"Player\" \"T\"",
    };
    EXPECT_EQ(seen, expected);
    // The activation names the window that lost it.
    for (const TraceRecord& r : Read().records) {
        if (r.kind == static_cast<std::uint8_t>(TraceKind::kActivate) && r.toHwnd == front) {
            EXPECT_EQ(r.fromHwnd, back);
            EXPECT_EQ(r.fromProcess, "alpha");
        }
    }
}

// The link's way: names for its window's messages, a note after each send.
class NotedSends : public TraceRecorder {
protected:
    static constexpr std::uint32_t kPlay = 1134;
    void SetUp() override {
        Start();
        middleware = Window(beta, RECT{0, 0, 1, 1}, false);
        player = Window(alpha, RECT{0, 0, 800, 480}, false);
        // The middleware's names are given with true, and the tests below see sends to that window
        // held for a note; the player's names, given with false, only label messages to it.
        protocol::TraceNames names{middleware, true, {{kPlay, "TDMB_PlayService"}}};
        recorder->NameMessages(alpha, names);
        recorder->NameMessages(alpha, protocol::TraceNames{player, false, {{1349, "WM_MID_X"}}});
        recorder->Publish();
        // A waiting reader that starts at the current end; each later Publish that has records for
        // it appends a batch.
        recorder->Read(alpha, protocol::ReadTrace{Read().next, 0, true},
                       [&](const protocol::TraceBatch& b) { followed.push_back(b); });
    }
    void Request() {
        // Answered with no time passing, so the duration prints as 0.00 ms.
        manager.Send(alpha, SendOf(middleware, kPlay), [](const protocol::SendOutcome&) {});
        manager.SendDone(beta, betaPeer.sent.back().sendId, 0);
    }
    std::string File() {
        nowUs += 1'000'000;  // past the file's delay
        recorder->Publish();
        return ReadAll(unit.root() / "trace.log");
    }

    std::uint32_t middleware = 0;
    std::uint32_t player = 0;
    std::vector<protocol::TraceBatch> followed;
};

TEST_F(NotedSends, ANotedSendWaitsForItsNoteBeforeFileAndFollowersSeeIt) {
    Request();
    // Publish returns a positive value no larger than 51, in line with the next test, where the
    // hold lasts past 49 ms and ends by 51 ms.
    const int due = recorder->Publish();
    EXPECT_GT(due, 0);
    EXPECT_LE(due, 51);
    EXPECT_TRUE(followed.empty());
    // Readers that do not wait see it already, named.
    EXPECT_EQ(Messages().back().name, "TDMB_PlayService");

    // The note's newline becomes a space in the detail.
    recorder->NoteSend(alpha, protocol::TraceNote{middleware, kPlay, "service 1\nband DMB"});
    recorder->Publish();
    ASSERT_EQ(followed.size(), 1u);
    ASSERT_EQ(followed[0].records.size(), 1u);
    EXPECT_EQ(followed[0].records[0].detail, "service 1 band DMB");
    EXPECT_NE(File().find("TDMB_PlayService = 0 in 0.00 ms: service 1 band DMB\n"),
              std::string::npos);
}

TEST_F(NotedSends, WithoutItsNoteASendGoesOutAfterTheWaitAndAStrayNoteChangesNothing) {
    Request();
    // A note for another message and a note from another sender: neither releases the held record.
    recorder->NoteSend(alpha, protocol::TraceNote{middleware, kPlay + 1, "other request"});
    recorder->NoteSend(beta, protocol::TraceNote{middleware, kPlay, "not its sender"});
    nowUs += 49'000;
    // At 49 ms the record is still held; at 51 ms it goes out with an empty detail.
    recorder->Publish();
    EXPECT_TRUE(followed.empty());
    nowUs += 2'000;
    recorder->Publish();
    ASSERT_EQ(followed.size(), 1u);
    EXPECT_EQ(followed[0].records[0].detail, "");

    // Notifications to the player's window go by the names it gave.
    manager.Post(protocol::Post{player, 1349, 0, 0}, beta);
    EXPECT_EQ(Messages().back().name, "WM_MID_X");
    manager.Post(protocol::Post{player, 1350, 0, 0}, beta);
    // 1350 was never named, so it falls back to its label: 1350 − WM_USER (1024) = 326.
    EXPECT_EQ(unittrace::MessageLabel(Messages().back()), "WM_USER+326");
}

TEST_F(TraceRecorder, TheRingKeepsTheNewestRecordsTheFileRotatesAndRecordingStops) {
    // A ring of 8 records and a file limit of 3000 bytes.
    Start(8, 3000);
    const std::uint32_t target = Window(beta, RECT{0, 0, 10, 10}, false);  // record 1
    for (int i = 0; i < 99; ++i) {
        // Each pass adds one record, so the window and 99 posts make seq 1 to 100. PostsTaken
        // empties beta's queue so the queue limit is never reached, and the 100 ms steps let each
        // Publish write to the file.
        manager.Post(protocol::Post{target, WM_USER, static_cast<std::uint64_t>(i), 0}, alpha);
        manager.PostsTaken(beta, 1);
        nowUs += 100'000;
        recorder->Publish();
    }
    nowUs += 1'000'000;
    recorder->Publish();
    EXPECT_EQ(recorder->size(), 8u);
    auto batch = Read();
    ASSERT_EQ(batch.records.size(), 8u);
    // Of 100 records, a ring of 8 keeps seq 93 to 100, and next is the newest seq.
    EXPECT_EQ(batch.records.front().seq, 93u);
    EXPECT_EQ(batch.records.back().seq, 100u);
    EXPECT_EQ(batch.next, 100u);
    batch = Read(97);
    ASSERT_EQ(batch.records.size(), 3u);
    EXPECT_EQ(batch.records.front().seq, 98u);

    const std::string current = ReadAll(unit.root() / "trace.log");
    const std::string previous = ReadAll(unit.root() / "trace.log.1");
    EXPECT_FALSE(current.empty());
    // The rotated file holds between 2000 and 3000 bytes, below the 3000-byte limit.
    EXPECT_GT(previous.size(), 2000u);
    EXPECT_LE(previous.size(), 3000u);
    // The last post, i = 98, was sent with wParam 98 and lParam 0.
    EXPECT_NE(current.find("w=98 l=0"), std::string::npos);

    // While recording is off, the post adds nothing after seq 100; turned back on, the next post
    // is recorded.
    recorder->SetRecording(false);
    manager.Post(protocol::Post{target, WM_USER, 0, 0}, alpha);
    EXPECT_EQ(Read(100).records.size(), 0u);
    recorder->SetRecording(true);
    manager.Post(protocol::Post{target, WM_USER, 0, 0}, alpha);
    EXPECT_EQ(Read(100).records.size(), 1u);
}

}  // namespace
