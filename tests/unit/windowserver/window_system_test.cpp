// The window system between real processes: the window server, this test
// process and forked peers, each with a connection of its own.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/kernel/last_error.h"
#include "platform/window/client.h"
#include "platform/window/transport.h"
#include "platform/window/winuser.h"
#include "tests/support/test_windows.h"
#include "tests/support/unit_server.h"

using testsupport::Answer;
using testsupport::MakeTestWindow;
using testsupport::PumpUntil;
using testsupport::SeenMessages;
using testsupport::SeenOf;

namespace {

constexpr RECT kFull{0, 0, 800, 480};

class WindowSystem : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(unit.running());
        testsupport::ResetTestWindows();
    }
    testsupport::UnitServer unit;
};

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Waits in a peer until a window with this title exists.
HWND WaitForWindow(const char16_t* title) {
    HWND found = nullptr;
    PumpUntil([&] { return (found = FindWindowW(nullptr, title)) != nullptr; });
    return found;
}

TEST_F(WindowSystem, BroadcastReachesEveryTopLevelWindowVisibleOrNotTheSendersToo) {
    const UINT ping = RegisterWindowMessageW(u"TEST_PING");
    ASSERT_GE(ping, 0xC000u);
    const HWND shown = MakeTestWindow(u"shown", kFull, true);
    const HWND hidden = MakeTestWindow(u"hidden", RECT{0, 0, 10, 10}, false);
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(hidden, nullptr);

    const pid_t peer = unit.StartPeer([] {
        // The same name gives the same number in every process.
        const UINT number = RegisterWindowMessageW(u"test_ping");
        MakeTestWindow(u"peer", RECT{0, 0, 10, 10}, false);
        return PumpUntil([&] { return !SeenOf(number).empty(); }) ? 0 : 1;
    });
    ASSERT_NE(WaitForWindow(u"peer"), nullptr);
    ASSERT_TRUE(PostMessageW(HWND_BROADCAST, ping, 7, 9));
    EXPECT_TRUE(PumpUntil([&] { return SeenOf(ping).size() == 2; }));
    for (const auto& seen : SeenOf(ping)) {
        EXPECT_EQ(seen.wParam, 7u);
        EXPECT_EQ(seen.lParam, 9);
    }
    EXPECT_EQ(unit.WaitPeer(peer), 0);
}

// Registered together, names get the numbers one by one would give them,
// in their order, whoever registered a name first; an empty name gets 0.
TEST_F(WindowSystem, MessagesRegisteredTogetherGetTheirOwnNumbers) {
    const UINT first = RegisterWindowMessageW(u"TOGETHER_B");
    const LPCWSTR names[] = {u"TOGETHER_A", u"together_b", u"", u"TOGETHER_C", u"TOGETHER_A"};
    UINT numbers[5] = {};
    RegisterWindowMessagesW(names, numbers, 5);
    EXPECT_GE(numbers[0], 0xC000u);
    EXPECT_EQ(numbers[1], first);
    EXPECT_EQ(numbers[2], 0u);
    EXPECT_NE(numbers[3], numbers[0]);
    EXPECT_EQ(numbers[4], numbers[0]);
    EXPECT_EQ(RegisterWindowMessageW(u"TOGETHER_C"), numbers[3]);
    // The window system still answers one request after another.
    const HWND window = MakeTestWindow(u"after", kFull, true);
    EXPECT_NE(window, nullptr);
    EXPECT_EQ(FindWindowW(nullptr, u"after"), window);
}

TEST_F(WindowSystem, ProcessesSendingToEachOtherDoNotDeadlock) {
    const UINT ask = WM_USER + 1;
    const UINT back = WM_USER + 2;
    const HWND mine = MakeTestWindow(u"mine", RECT{0, 0, 10, 10}, false);
    Answer(mine, [&](UINT message, WPARAM, LPARAM) -> LRESULT { return message == back ? 41 : 0; });
    const pid_t peer = unit.StartPeer([&] {
        const HWND theirs = MakeTestWindow(u"", RECT{0, 0, 10, 10}, false);
        // Answering the parent's send needs a send back to the parent, which
        // is waiting in its own send.
        Answer(theirs, [&](UINT message, WPARAM, LPARAM) -> LRESULT {
            if (message != ask) {
                return 0;
            }
            return SendMessageW(FindWindowW(nullptr, u"mine"), back, 0, 0) + 1;
        });
        SetWindowTextW(theirs, u"theirs");  // found only once it can answer
        return PumpUntil([&] { return !SeenOf(ask).empty(); }) ? 0 : 1;
    });
    const HWND theirs = WaitForWindow(u"theirs");
    ASSERT_NE(theirs, nullptr);
    EXPECT_EQ(SendMessageW(theirs, ask, 0, 0), 42);
    EXPECT_EQ(SeenOf(back).size(), 1u);
    EXPECT_EQ(unit.WaitPeer(peer), 0);
}

TEST_F(WindowSystem, SendToAGoneWindowOrADyingProcessReturnsZero) {
    const pid_t quitter = unit.StartPeer([] {
        MakeTestWindow(u"quitter", RECT{0, 0, 10, 10}, false);
        return 0;  // exits at once: its window goes with it
    });
    EXPECT_EQ(unit.WaitPeer(quitter), 0);
    const HWND gone = FindWindowW(nullptr, u"quitter");
    EXPECT_EQ(gone, nullptr);
    EXPECT_EQ(SendMessageW(HwndFromValue(0x00ABCDEF), WM_USER, 0, 0), 0);

    const pid_t dying = unit.StartPeer([] {
        const HWND hwnd = MakeTestWindow(u"", RECT{0, 0, 10, 10}, false);
        Answer(hwnd, [](UINT message, WPARAM, LPARAM) -> LRESULT {
            if (message == WM_USER + 5) {
                _exit(0);  // dies in the middle of answering
            }
            return 0;
        });
        SetWindowTextW(hwnd, u"dying");
        PumpUntil([] { return false; }, 5000);
        return 1;
    });
    const HWND target = WaitForWindow(u"dying");
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(SendMessageW(target, WM_USER + 5, 0, 0), 0);
    EXPECT_EQ(unit.WaitPeer(dying), 0);
}

// A process stopped for good (SIGSTOP), as a hung program is to the platform.
TEST_F(WindowSystem, AProcessThatTakesNoMessagesForFiveSecondsIsHungAndSendsMayGiveUpOnIt) {
    constexpr UINT kAsk = WM_USER + 1;
    constexpr UINT kCount = WM_USER + 2;
    constexpr UINT kEnd = WM_USER + 3;
    const pid_t peer = unit.StartPeer([&] {
        const HWND hwnd = MakeTestWindow(u"", RECT{0, 0, 10, 10}, false);
        Answer(hwnd, [](UINT message, WPARAM, LPARAM) -> LRESULT {
            if (message == kCount) {
                return static_cast<LRESULT>(SeenOf(kAsk).size());
            }
            return message == kAsk ? 7 : 0;
        });
        SetWindowTextW(hwnd, u"sleeper");
        return PumpUntil([&] { return !SeenOf(kEnd).empty(); }, 60000) ? 0 : 1;
    });
    const HWND sleeper = WaitForWindow(u"sleeper");
    ASSERT_NE(sleeper, nullptr);
    std::uintptr_t result = 99;
    ASSERT_NE(SendMessageTimeoutW(sleeper, kAsk, 0, 0, SMTO_ABORTIFHUNG, 1000, &result), 0);
    EXPECT_EQ(result, 7u);

    ASSERT_EQ(kill(peer, SIGSTOP), 0);
    // Stopped, but nothing waits for it: not hung yet.
    EXPECT_FALSE(IsHungAppWindow(sleeper));
    using Clock = std::chrono::steady_clock;
    auto start = Clock::now();
    constexpr UINT kLimitMs = 30000;
    EXPECT_EQ(SendMessageTimeoutW(sleeper, kAsk, 0, 0, SMTO_ABORTIFHUNG, kLimitMs, &result), 0);
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    const auto waited = Clock::now() - start;
    // Given up once the send had waited five seconds, well before the limit.
    EXPECT_GE(waited, std::chrono::milliseconds(5000));
    EXPECT_LT(waited, std::chrono::milliseconds(kLimitMs));
    EXPECT_TRUE(IsHungAppWindow(sleeper));
    // Now a send that may give up does so at once, without being delivered;
    // one that may not waits its own time.
    start = Clock::now();
    EXPECT_EQ(SendMessageTimeoutW(sleeper, kAsk, 0, 0, SMTO_ABORTIFHUNG, kLimitMs, &result), 0);
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(5000));
    EXPECT_EQ(SendMessageTimeoutW(sleeper, kAsk, 0, 0, SMTO_NORMAL, 200, &result), 0);
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);

    // Back at work, it takes what waited, and is no longer hung.
    ASSERT_EQ(kill(peer, SIGCONT), 0);
    EXPECT_EQ(SendMessageW(sleeper, kCount, 0, 0),
              3);  // the first, the given-up one, the timed-out one
    EXPECT_FALSE(IsHungAppWindow(sleeper));
    EXPECT_NE(SendMessageTimeoutW(sleeper, kAsk, 0, 0, SMTO_ABORTIFHUNG, 1000, &result), 0);
    EXPECT_EQ(result, 7u);
    PostMessageW(sleeper, kEnd, 0, 0);
    EXPECT_EQ(unit.WaitPeer(peer), 0);
}

TEST_F(WindowSystem, AShellHookWindowHearsOfWindowsCreatedAndDestroyedAlsoWhenTheirProcessDies) {
    const UINT shellHook = RegisterWindowMessageW(u"SHELLHOOK");
    const HWND watcher = MakeTestWindow(u"watcher", RECT{0, 0, 10, 10}, false);
    ASSERT_TRUE(RegisterShellHookWindow(watcher));
    const pid_t peer = unit.StartPeer([] {
        MakeTestWindow(u"short-lived", RECT{0, 0, 10, 10}, false);
        PumpUntil([] { return false; }, 30000);
        return 1;
    });
    const HWND other = WaitForWindow(u"short-lived");
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return !SeenOf(shellHook).empty(); }));
    EXPECT_EQ(SeenOf(shellHook)[0].wParam, HSHELL_WINDOWCREATED);
    EXPECT_EQ(reinterpret_cast<HWND>(SeenOf(shellHook)[0].lParam), other);

    kill(peer, SIGKILL);
    unit.WaitPeer(peer);
    ASSERT_TRUE(PumpUntil([&] { return SeenOf(shellHook).size() == 2; }));
    EXPECT_EQ(SeenOf(shellHook)[1].wParam, HSHELL_WINDOWDESTROYED);
    EXPECT_EQ(reinterpret_cast<HWND>(SeenOf(shellHook)[1].lParam), other);

    // Deregistered, it hears nothing more; only a window's owner registers it.
    ASSERT_TRUE(DeregisterShellHookWindow(watcher));
    DestroyWindow(MakeTestWindow(u"unheard", RECT{0, 0, 10, 10}, false));
    const pid_t stranger = unit.StartPeer([watcher] {
        return RegisterShellHookWindow(watcher) || GetLastError() != ERROR_INVALID_WINDOW_HANDLE;
    });
    EXPECT_EQ(unit.WaitPeer(stranger), 0);
    PumpUntil([] { return false; }, 200);
    EXPECT_EQ(SeenOf(shellHook).size(), 2u);
}

TEST_F(WindowSystem, ActivationGoesToTheLoserFirstAndAClickActivates) {
    const HWND left = MakeTestWindow(u"left", RECT{0, 0, 400, 480}, true);
    const HWND right = MakeTestWindow(u"right", RECT{400, 0, 800, 480}, true);
    EXPECT_EQ(GetForegroundWindow(), right);  // shown last, activated last
    SeenMessages().clear();

    // A tap on the window in the back: deactivation, click activation, then the button.
    platform::window::Client::Get().Call(platform::protocol::InjectPointer{true, 100, 100});
    platform::window::Client::Get().Call(platform::protocol::InjectPointer{false, 100, 100});
    ASSERT_TRUE(PumpUntil([] { return !SeenOf(WM_LBUTTONUP).empty(); }));
    std::vector<testsupport::Seen> order;
    for (const auto& s : SeenMessages()) {
        if (s.message == WM_ACTIVATE || s.message == WM_LBUTTONDOWN || s.message == WM_LBUTTONUP) {
            order.push_back(s);
        }
    }
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order[0].hwnd, right);
    EXPECT_EQ(order[0].message, static_cast<UINT>(WM_ACTIVATE));
    EXPECT_EQ(LOWORD(order[0].wParam), WA_INACTIVE);
    EXPECT_EQ(order[1].hwnd, left);
    EXPECT_EQ(LOWORD(order[1].wParam), WA_CLICKACTIVE);
    EXPECT_EQ(order[2].message, static_cast<UINT>(WM_LBUTTONDOWN));
    EXPECT_EQ(order[2].lParam, MAKELPARAM(100, 100));
    EXPECT_EQ(order[3].message, static_cast<UINT>(WM_LBUTTONUP));
    EXPECT_EQ(GetForegroundWindow(), left);

    // SetWindowPos activates unless told not to; the activation is handled
    // before the call returns.
    SeenMessages().clear();
    SetWindowPos(right, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_EQ(GetForegroundWindow(), left);
    SetWindowPos(right, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    ASSERT_EQ(SeenOf(WM_ACTIVATE).size(), 2u);
    EXPECT_EQ(SeenOf(WM_ACTIVATE)[1].hwnd, right);
    EXPECT_EQ(LOWORD(SeenOf(WM_ACTIVATE)[1].wParam), WA_ACTIVE);

    // Hiding the foreground window activates the next visible one.
    ShowWindow(right, SW_HIDE);
    EXPECT_EQ(GetForegroundWindow(), left);
}

TEST_F(WindowSystem, TopmostBandStaysAboveAndFindWindowIgnoresCase) {
    const HWND pip = MakeTestWindow(u"Korvelin", RECT{400, 0, 800, 480}, true);
    SetWindowPos(pip, HWND_TOPMOST, 400, 0, 400, 480, SWP_SHOWWINDOW);
    const HWND map = MakeTestWindow(u"Orlu", kFull, true);
    // The map was activated after the PIP window, yet a tap at the right
    // still reaches the topmost PIP window.
    EXPECT_EQ(GetForegroundWindow(), map);
    SeenMessages().clear();
    platform::window::Client::Get().Call(platform::protocol::InjectPointer{true, 500, 10});
    ASSERT_TRUE(PumpUntil([] { return !SeenOf(WM_LBUTTONDOWN).empty(); }));
    EXPECT_EQ(SeenOf(WM_LBUTTONDOWN)[0].hwnd, pip);
    EXPECT_EQ(SeenOf(WM_LBUTTONDOWN)[0].lParam, MAKELPARAM(100, 10));
    EXPECT_EQ(FindWindowW(nullptr, u"orlu"), map);
    EXPECT_EQ(FindWindowW(u"testwindow", u"KORVELIN"), pip);
    EXPECT_EQ(FindWindowW(nullptr, u"Orl"), nullptr);
    WCHAR title[16];
    EXPECT_EQ(GetWindowTextW(pip, title, 16), 8);
    EXPECT_EQ(std::u16string(title), u"Korvelin");
}

TEST_F(WindowSystem, HotKeyFiresOnPressAndReleaseWithKeyUpInTheModifiers) {
    const HWND hwnd = MakeTestWindow(u"player", kFull, true);
    const HWND other = MakeTestWindow(u"other", RECT{0, 0, 10, 10}, true);
    ASSERT_TRUE(RegisterHotKey(hwnd, 2, MOD_KEYUP, VK_F7));
    EXPECT_FALSE(RegisterHotKey(other, 5, 0, VK_F7));  // the key is taken
    EXPECT_EQ(GetLastError(), ERROR_HOTKEY_ALREADY_REGISTERED);
    EXPECT_TRUE(RegisterHotKey(hwnd, 2, MOD_KEYUP, VK_F7));  // same window and id: replaced
    SeenMessages().clear();
    auto& client = platform::window::Client::Get();
    client.Call(platform::protocol::InjectKey{VK_F7, true});
    client.Call(platform::protocol::InjectKey{VK_F7, false});
    client.Call(platform::protocol::InjectKey{VK_RETURN, true});
    ASSERT_TRUE(PumpUntil([] { return !SeenOf(WM_KEYDOWN).empty(); }));
    const auto hot = SeenOf(WM_HOTKEY);
    ASSERT_EQ(hot.size(), 2u);
    EXPECT_EQ(hot[0].hwnd, hwnd);
    EXPECT_EQ(hot[0].wParam, 2u);
    EXPECT_EQ(hot[0].lParam, MAKELPARAM(0, VK_F7));
    EXPECT_EQ(hot[1].lParam, MAKELPARAM(MOD_KEYUP, VK_F7));
    // Keys no hot key claims go to the foreground window only.
    EXPECT_EQ(SeenOf(WM_KEYDOWN)[0].hwnd, other);
    EXPECT_TRUE(UnregisterHotKey(hwnd, 2));
    EXPECT_FALSE(UnregisterHotKey(hwnd, 2));
}

TEST_F(WindowSystem, OverlayShowsOnlyOnKeyColouredPixelsInsideItsRectangle) {
    const HWND hwnd = MakeTestWindow(u"video", kFull, true);
    auto& client = platform::window::Client::Get();
    std::uint16_t* pixels = client.SurfacePixels(hwnd);
    ASSERT_NE(pixels, nullptr);
    constexpr std::uint16_t kWhite = 0xFFFF;
    constexpr std::uint16_t kRed = 0xF800;
    // Left half black (the key), right half white.
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 800; ++x) {
            pixels[y * 800 + x] = x < 400 ? 0x0000 : kWhite;
        }
    }
    client.SurfaceDamaged(hwnd, kFull);

    platform::window::Surface overlay;
    std::fill_n(overlay.pixels(), 800 * 480, kRed);
    ASSERT_TRUE(client.Call(platform::protocol::OverlayAttach{}, overlay.fd())->ok);
    client.Notify(platform::protocol::OverlaySet{RECT{300, 100, 500, 200}, true, true, 0x000000});

    const auto frame = client.Call(platform::protocol::Screenshot{});
    ASSERT_TRUE(frame);
    auto at = [&](int x, int y) {
        std::uint16_t p;
        std::memcpy(&p, frame->pixels.data() + (y * 800 + x) * 2, 2);
        return p;
    };
    EXPECT_EQ(at(350, 150), kRed);    // inside, on black: the video
    EXPECT_EQ(at(450, 150), kWhite);  // inside, not black: the window
    EXPECT_EQ(at(100, 150), 0x0000);  // outside, black stays black
    EXPECT_EQ(at(350, 99), 0x0000);   // just above the rectangle
    EXPECT_EQ(at(299, 150), 0x0000);  // just left of it
    EXPECT_EQ(at(300, 100), kRed);    // its top-left corner is inside
    EXPECT_EQ(at(399, 199), kRed);    // bottom row, last black column

    client.Notify(platform::protocol::OverlaySet{RECT{300, 100, 500, 200}, false, true, 0});
    const auto hiddenFrame = client.Call(platform::protocol::Screenshot{});
    std::uint16_t p;
    std::memcpy(&p, hiddenFrame->pixels.data() + (150 * 800 + 350) * 2, 2);
    EXPECT_EQ(p, 0x0000);
}

TEST_F(WindowSystem, WaitFrameAnswersWithALaterFrameAndTheAskedPixelsClipped) {
    const HWND hwnd = MakeTestWindow(u"frames", RECT{100, 50, 300, 150}, true);
    auto& client = platform::window::Client::Get();
    using platform::protocol::WaitFrame;
    const auto last = client.Call(WaitFrame{0, RECT{0, 0, 1, 1}});
    ASSERT_TRUE(last);
    std::uint16_t* pixels = client.SurfacePixels(hwnd);
    ASSERT_NE(pixels, nullptr);
    constexpr std::uint16_t kGreen = 0x07E0;
    for (int y = 0; y < 100; ++y) {
        std::fill_n(pixels + y * 800, 200, kGreen);
    }
    client.SurfaceDamaged(hwnd, RECT{0, 0, 200, 100});

    // Asked after the damage: only a composition after it can answer, so
    // the window's new pixels are in the answer.
    const RECT corner{95, 45, 105, 55};
    const auto next = client.Call(WaitFrame{last->frame, corner});
    ASSERT_TRUE(next);
    EXPECT_GT(next->frame, last->frame);
    EXPECT_TRUE(SameRect(next->area, corner));
    ASSERT_EQ(next->pixels.size(), 10u * 10u * 2u);
    auto at = [&](const std::string& bytes, int width, int x, int y) {
        std::uint16_t p;
        std::memcpy(&p, bytes.data() + (y * width + x) * 2, 2);
        return p;
    };
    EXPECT_EQ(at(next->pixels, 10, 5, 5), kGreen);  // the window's corner
    EXPECT_EQ(at(next->pixels, 10, 9, 9), kGreen);
    EXPECT_NE(at(next->pixels, 10, 4, 5), kGreen);  // left of it
    EXPECT_NE(at(next->pixels, 10, 5, 4), kGreen);  // above it

    // A frame already composed answers at once; the area is clipped to the
    // screen, and one wholly outside has no pixels.
    const auto edge = client.Call(WaitFrame{0, RECT{790, 470, 900, 500}});
    ASSERT_TRUE(edge);
    EXPECT_GE(edge->frame, next->frame);
    EXPECT_TRUE(SameRect(edge->area, RECT{790, 470, 800, 480}));
    EXPECT_EQ(edge->pixels.size(), 10u * 10u * 2u);
    const auto outside = client.Call(WaitFrame{0, RECT{-50, 0, -10, 10}});
    ASSERT_TRUE(outside);
    EXPECT_TRUE(outside->pixels.empty());
}

TEST_F(WindowSystem, FrameWaitsOfOneClientAreBoundedAndGoWithIt) {
    namespace protocol = platform::protocol;
    const int fd = platform::transport::ConnectToServer();
    ASSERT_GE(fd, 0);
    auto send = [&](const std::vector<std::uint8_t>& frame) {
        return write(fd, frame.data(), frame.size()) == static_cast<ssize_t>(frame.size());
    };
    // Reads one whole frame: its id and sequence number; false when none
    // comes within five seconds.
    auto receive = [&](std::uint16_t& id, std::uint32_t& seq) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 5000) != 1) {
            return false;
        }
        std::uint8_t header[protocol::kHeaderSize];
        std::size_t got = 0;
        while (got < sizeof header) {
            const ssize_t n = read(fd, header + got, sizeof header - got);
            if (n <= 0) {
                return false;
            }
            got += static_cast<std::size_t>(n);
        }
        std::uint32_t length;
        std::memcpy(&length, header, 4);
        std::memcpy(&id, header + 4, 2);
        std::memcpy(&seq, header + 8, 4);
        std::vector<char> rest(length + 4 - sizeof header);
        for (std::size_t done = 0; done < rest.size();) {
            const ssize_t n = read(fd, rest.data() + done, rest.size() - done);
            if (n <= 0) {
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        return true;
    };
    protocol::Hello hello;
    hello.process = "waiter";
    ASSERT_TRUE(send(protocol::Encode(hello, 1)));
    std::uint16_t id = 0;
    std::uint32_t seq = 0;
    ASSERT_TRUE(receive(id, seq));
    ASSERT_EQ(id, protocol::MessageId<protocol::HelloReply>::value);

    // Seventeen waits for a frame that will not come soon: sixteen are
    // kept, the seventeenth is answered at once.
    constexpr std::uint64_t kFarAhead = 1ULL << 62;
    for (std::uint32_t i = 0; i < 17; ++i) {
        ASSERT_TRUE(
            send(protocol::Encode(protocol::WaitFrame{kFarAhead, RECT{0, 0, 1, 1}}, 100 + i)));
    }
    ASSERT_TRUE(receive(id, seq));
    EXPECT_EQ(id, protocol::MessageId<protocol::ComposedArea>::value);
    EXPECT_EQ(seq, 116u);

    // The kept waits go with their client, and the server goes on.
    close(fd);
    const HWND hwnd = MakeTestWindow(u"after waits", RECT{0, 0, 10, 10}, true);
    const auto frame =
        platform::window::Client::Get().Call(protocol::WaitFrame{0, RECT{0, 0, 1, 1}});
    ASSERT_TRUE(frame);
    EXPECT_EQ(FindWindowW(nullptr, u"after waits"), hwnd);
}

TEST_F(WindowSystem, AMisbehavingClientIsDroppedAndTheOthersGoOn) {
    const HWND hwnd = MakeTestWindow(u"survivor", RECT{0, 0, 10, 10}, false);
    auto rawConnect = [] {
        const int fd = platform::transport::ConnectToServer();
        EXPECT_GE(fd, 0);
        return fd;
    };
    // Garbage instead of a greeting.
    int fd = rawConnect();
    const char garbage[] = "\xff\xff\xff\xff not a frame at all";
    ASSERT_GT(write(fd, garbage, sizeof garbage), 0);
    char byte;
    EXPECT_EQ(read(fd, &byte, 1), 0);  // the server hung up
    close(fd);

    // A greeting, then a request that lies about its text length.
    fd = rawConnect();
    platform::protocol::Hello hello;
    hello.process = "liar";
    auto frame = platform::protocol::Encode(hello, 1);
    ASSERT_EQ(write(fd, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
    auto lie = platform::protocol::Encode(platform::protocol::RegisterMessage{u"x"}, 2);
    const std::uint32_t hugeCount = 0x7FFFFFFF;
    std::memcpy(lie.data() + platform::protocol::kHeaderSize, &hugeCount, 4);
    ASSERT_EQ(write(fd, lie.data(), lie.size()), static_cast<ssize_t>(lie.size()));
    std::vector<char> drain(4096);
    while (read(fd, drain.data(), drain.size()) > 0) {
    }
    close(fd);

    // Someone else's window cannot be destroyed.
    const pid_t peer = unit.StartPeer([&] { return DestroyWindow(hwnd) ? 1 : 0; });
    EXPECT_EQ(unit.WaitPeer(peer), 0);

    EXPECT_EQ(FindWindowW(nullptr, u"survivor"), hwnd);
    EXPECT_GE(RegisterWindowMessageW(u"STILL_HERE"), 0xC000u);
}

TEST_F(WindowSystem, AnotherThreadsPostWakesTheWaitingThread) {
    const HWND hwnd = MakeTestWindow(u"waiting", RECT{0, 0, 10, 10}, false);
    std::thread poster([hwnd] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        PostMessageW(hwnd, WM_USER + 9, 3, 4);
    });
    MSG msg{};
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));  // blocks until the post arrives
    poster.join();
    EXPECT_EQ(msg.hwnd, hwnd);
    EXPECT_EQ(msg.message, WM_USER + 9);
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_EQ(SetTimer(hwnd, 1, 100, nullptr), 1u);
    std::uintptr_t fromThread = 1;
    std::thread([&] { fromThread = SetTimer(hwnd, 2, 100, nullptr); }).join();
    EXPECT_EQ(fromThread, 0u);  // timers belong to the window's thread
}

TEST_F(WindowSystem, AProgramsMessageLoopEndsWhenTheWindowServerGoes) {
    const pid_t peer = unit.StartPeer([] {
        const HWND hwnd = MakeTestWindow(u"orphan", RECT{0, 0, 10, 10}, false);
        SetTimer(hwnd, 1, 60000, nullptr);  // something to wait for, long after
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0)) {
            DispatchMessageW(&msg);
        }
        return msg.message == WM_QUIT ? 0 : 1;
    });
    const HWND orphan = WaitForWindow(u"orphan");
    ASSERT_NE(orphan, nullptr);
    unit.KillServer();
    EXPECT_EQ(unit.WaitPeer(peer, 5000), 0);

    // With the window server gone every window has gone for this process
    // too: sends and posts fail as to a window that does not exist, never
    // as a success with a stale answer.
    std::uintptr_t result = 99;
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(SendMessageTimeoutW(orphan, WM_USER, 0, 0, SMTO_NORMAL, 1000, &result), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(SendMessageTimeoutW(orphan, WM_USER, 0, 0, SMTO_ABORTIFHUNG, 1000, &result), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(SendMessageW(HWND_BROADCAST, WM_USER, 0, 0), 0);
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(PostMessageW(orphan, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    std::thread([orphan] {
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(PostMessageW(orphan, WM_USER, 0, 0));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    }).join();
}

TEST_F(WindowSystem, SoundsPlayInTurnAndNoStopRefusesWhileOnePlays) {
    // A 200 ms tone in the device root: 8000 samples a second, 8 bits.
    const auto folder = unit.root() / "Windows";
    std::filesystem::create_directories(folder);
    {
        std::ofstream out(folder / "tone.wav", std::ios::binary);
        const std::uint32_t rate = 8000;
        const std::uint32_t bytes = rate / 5;
        auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
        auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
        out.write("RIFF", 4);
        u32(36 + bytes);
        out.write("WAVEfmt ", 8);
        u32(16);
        u16(1);
        u16(1);
        u32(rate);
        u32(rate);
        u16(1);
        u16(8);
        out.write("data", 4);
        u32(bytes);
        out.write(std::string(bytes, '\x80').data(), bytes);
    }
    const DWORD flags = SND_FILENAME | SND_ASYNC | SND_NOSTOP;
    EXPECT_TRUE(PlaySoundW(u"Windows\\tone.wav", nullptr, flags));
    EXPECT_FALSE(PlaySoundW(u"Windows\\tone.wav", nullptr, flags));  // still playing
    EXPECT_FALSE(PlaySoundW(u"Windows\\missing.wav", nullptr, SND_FILENAME | SND_ASYNC));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(PlaySoundW(u"\\Windows\\tone.wav", nullptr, flags));
    const auto status = platform::window::Client::Get().Call(platform::protocol::Status{});
    ASSERT_TRUE(status);
    EXPECT_EQ(status->soundsPlayed, 2u);
    EXPECT_EQ(status->lastSound, u"\\Windows\\tone.wav");
}

}  // namespace
