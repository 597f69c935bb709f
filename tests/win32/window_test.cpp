// Windows of ours over the system's: messages posted and sent with their
// parameters, registered messages, WM_CREATE's record, WM_COPYDATA in both
// layouts and between two processes, a timer, the framework's binding.
#include <cstring>
#include <string>
#include <vector>

#include "platform/kernel/last_error.h"
#include "platform/window/framework.h"
#include "platform/window/winuser.h"
#include "tests/win32/check.h"
#include "tests/win32/message_pump.h"
#include "tests/win32/native_test_support.h"

namespace {

// Shared by the host and the --copydata-peer instance of this same program; each finds the other's
// window by this class and a title.
constexpr char16_t kClass[] = u"WinTestWindow";
constexpr char16_t kPeerTitle[] = u"copydata peer";
// The peer sends this value, the host answers with the value plus one, and the peer checks that it
// got exactly that.
constexpr DWORD kPeerData = 0x2A2A0001;
// Returned for every WM_COPYDATA, in both processes; senders compare the send result with it.
constexpr LRESULT kCopyAnswer = 0x77;

struct Seen {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
// Holds messages from WM_USER up, WM_TIMER and WM_ACTIVATE. Tests clear it before the part they
// check, because Find returns the first match.
std::vector<Seen> seen;
// Set by WM_CREATE, and the copy fields below by WM_COPYDATA; each message overwrites the values
// left by the one before.
void* createParam = nullptr;
int createCx = 0;
DWORD copyData = 0;
std::string copyBytes;
HWND copyFrom = nullptr;

std::uintptr_t Value(HWND hwnd) {
    return reinterpret_cast<std::uintptr_t>(hwnd);
}

LRESULT Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        createParam = create->lpCreateParams;
        createCx = create->cx;
        return 0;
    }
    if (message == WM_COPYDATA) {
        const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        copyData = copy->dwData;
        // The bytes are copied, since WM_COPYDATA's data is valid only while the message is being
        // handled.
        copyBytes.assign(static_cast<const char*>(copy->lpData), copy->cbData);
        // For WM_COPYDATA, wParam names the sending window.
        copyFrom = reinterpret_cast<HWND>(wParam);
        return kCopyAnswer;
    }
    if (message >= WM_USER || message == WM_TIMER || message == WM_ACTIVATE) {
        seen.push_back(Seen{hwnd, message, wParam, lParam});
        // Answers wParam + 1, so a send's result shows the message reached this procedure: 41
        // gives 42, and 9 gives 10.
        return static_cast<LRESULT>(wParam + 1);
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// WS_POPUP without WS_VISIBLE keeps the window hidden until ShowWindow. The param arrives as
// lpCreateParams in WM_CREATE.
HWND MakeWindow(const char16_t* title, void* param = nullptr) {
    return CreateWindowExW(0, kClass, title, WS_POPUP, 0, 0, 120, 80, nullptr, nullptr, nullptr,
                           param);
}

const Seen* Find(UINT message) {
    for (const Seen& s : seen) {
        if (s.message == message) {
            return &s;
        }
    }
    return nullptr;
}

void TestPostedAndSent() {
    int marker = 0;
    const HWND hwnd = MakeWindow(u"messages", &marker);
    CHECK(hwnd != nullptr);
    CHECK(createParam == &marker);
    CHECK_EQ(createCx, 120);
    CHECK(FindWindowW(kClass, u"messages") == hwnd);

    // Values wider than 32 bits and negative ones survive both ways.
    const WPARAM wide = static_cast<WPARAM>(0x123456789ULL);
    const LPARAM negative = -2;
    // The wParam 0x123456789 needs more than 32 bits, and the lParam is negative; both must come
    // back unchanged.
    CHECK(PostMessageW(hwnd, WM_USER + 5, wide, negative));
    CHECK(wintest::PumpUntil([] { return Find(WM_USER + 5) != nullptr; }));
    if (const Seen* posted = Find(WM_USER + 5)) {
        CHECK(posted->hwnd == hwnd);
        CHECK(posted->wParam == wide);
        CHECK_EQ(posted->lParam, negative);
    }

    CHECK_EQ(SendMessageW(hwnd, WM_APP + 1, 41, 7), 42);
    const UINT registered = RegisterWindowMessageW(u"WinTest_Registered");
    // Registered ids start at WM_REGISTERED_FIRST, and registering the same name again gives the
    // same id.
    CHECK(registered >= WM_REGISTERED_FIRST);
    CHECK_EQ(RegisterWindowMessageW(u"WinTest_Registered"), registered);
    std::uintptr_t result = 0;
    // A result of 1 means the send completed; the answer, 9 + 1, comes back through result.
    CHECK_EQ(SendMessageTimeoutW(hwnd, registered, 9, 0, SMTO_ABORTIFHUNG, 1000, &result), 1);
    CHECK_EQ(result, 10u);

    // Broadcast: every top-level window, ours among them.
    seen.clear();
    // A posted broadcast reaches each top-level window, so only our window's copy lands in seen.
    CHECK(PostMessageW(HWND_BROADCAST, registered, 3, 4));
    CHECK(wintest::PumpUntil([&] { return Find(registered) != nullptr; }));
    if (const Seen* broadcast = Find(registered)) {
        CHECK(broadcast->hwnd == hwnd);
        CHECK_EQ(broadcast->wParam, 3u);
        CHECK_EQ(broadcast->lParam, 4);
    }
    seen.clear();
    // A sent broadcast is synchronous, so its effect is checked at once, without pumping.
    CHECK_EQ(SendMessageTimeoutW(HWND_BROADCAST, registered, 5, 6, SMTO_ABORTIFHUNG, 1000, &result),
             1);
    CHECK(Find(registered) != nullptr && Find(registered)->wParam == 5);

    DestroyWindow(hwnd);
    CHECK(!IsWindow(hwnd));
    // The last error is reset first, so a stale ERROR_INVALID_WINDOW_HANDLE cannot satisfy the
    // check.
    SetLastError(0);
    CHECK_EQ(SendMessageTimeoutW(hwnd, registered, 0, 0, SMTO_NORMAL, 100, &result), 0);
    CHECK_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

void TestCopyDataLayouts() {
    const HWND hwnd = MakeWindow(u"copydata");
    // The system's record, with a dwData wider than ours: cut to 32 bits.
    copyBytes.clear();
    // Sent from the pretended window 0x99 with dwData 0x1000000AB; cut to 32 bits, that leaves
    // 0xAB.
    CHECK_EQ(wintest::native::SendSystemCopyData(Value(hwnd), 0x99, 0x1'0000'00ABULL, "abc"),
             kCopyAnswer);
    CHECK_EQ(copyData, 0xABu);
    CHECK(copyBytes == "abc");
    CHECK_EQ(Value(copyFrom), 0x99u);

    // Ours to a plain system window: the system's record arrives.
    const std::uintptr_t sink = wintest::native::MakeCopyDataSink();
    char bytes[] = "hello";
    COPYDATASTRUCT copy{0xFEEDBEEF, 5, bytes};
    CHECK_EQ(SendMessageW(reinterpret_cast<HWND>(sink), WM_COPYDATA, Value(hwnd),
                          reinterpret_cast<LPARAM>(&copy)),
             wintest::native::kSinkAnswer);
    const auto received = wintest::native::LastCopyData();
    CHECK(received.received);
    // The system's record keeps the whole dwData, not one cut to our width.
    CHECK_EQ(received.data, 0xFEEDBEEFull);
    CHECK(received.bytes == "hello");
    CHECK_EQ(received.from, Value(hwnd));
    DestroyWindow(hwnd);
}

// Another process of ours: it sends us WM_COPYDATA, we answer in kind.
void TestCopyDataBetweenProcesses() {
    const HWND hwnd = MakeWindow(u"copydata host");
    // Cleared so the wait below ends only on the peer's message.
    copyBytes.clear();
    // The host window must exist before this start, because the peer looks it up by title at once
    // and exits with 2 if it is missing.
    const std::uintptr_t peer = wintest::native::StartSelf(u"--copydata-peer");
    CHECK(peer != 0);
    CHECK(wintest::PumpUntil([] { return !copyBytes.empty(); }, 10000));
    CHECK_EQ(copyData, kPeerData);
    CHECK(copyBytes == "from the peer");
    const HWND peerWindow = FindWindowW(kClass, kPeerTitle);
    CHECK(peerWindow != nullptr && copyFrom == peerWindow);
    char reply[] = "and back";
    // Eight bytes, "and back" without its terminator, which is what the peer compares.
    COPYDATASTRUCT copy{kPeerData + 1, 8, reply};
    std::uintptr_t answer = 0;
    // A result of 1 means the send completed; the peer runs this same procedure, so its answer is
    // kCopyAnswer.
    CHECK_EQ(SendMessageTimeoutW(peerWindow, WM_COPYDATA, Value(hwnd),
                                 reinterpret_cast<LPARAM>(&copy), SMTO_NORMAL, 5000, &answer),
             1);
    CHECK_EQ(answer, static_cast<std::uintptr_t>(kCopyAnswer));
    // The peer ends with 0 only when our copy arrived intact.
    CHECK(wintest::native::WaitForExit(peer, 10000));
    wintest::native::EndProcess(peer);
    DestroyWindow(hwnd);
}

// Exit codes tell the host's WaitForExit which step failed: 2 for no window or no host, 3 for a
// wrong answer, 4 for no reply within 10 s, and 5 for wrong contents.
int RunCopyDataPeer() {
    const HWND hwnd = MakeWindow(kPeerTitle);
    const HWND host = FindWindowW(kClass, u"copydata host");
    if (hwnd == nullptr || host == nullptr) {
        return 2;
    }
    char bytes[] = "from the peer";
    // Thirteen bytes, the text without its terminator, matching the host's comparison.
    COPYDATASTRUCT copy{kPeerData, 13, bytes};
    if (SendMessageW(host, WM_COPYDATA, Value(hwnd), reinterpret_cast<LPARAM>(&copy)) !=
        kCopyAnswer) {
        return 3;
    }
    if (!wintest::PumpUntil([] { return !copyBytes.empty(); }, 10000)) {
        return 4;
    }
    return copyData == kPeerData + 1 && copyBytes == "and back" && copyFrom == host ? 0 : 5;
}

void TestTimer() {
    const HWND hwnd = MakeWindow(u"timer");
    seen.clear();
    // With a window given, SetTimer returns the id itself, here 7; the timer fires every 20 ms.
    CHECK_EQ(SetTimer(hwnd, 7, 20, nullptr), 7u);
    CHECK(wintest::PumpUntil([] {
        int count = 0;
        for (const Seen& s : seen) {
            count += s.message == WM_TIMER && s.wParam == 7 ? 1 : 0;
        }
        return count >= 2;  // it repeats
    }));
    CHECK(KillTimer(hwnd, 7));
    DestroyWindow(hwnd);
}

// Showing a window activates it: WM_ACTIVATE goes to the window losing
// activation, then to the one gaining it, each naming the other.
void TestActivation() {
    const HWND first = MakeWindow(u"first");
    const HWND second = MakeWindow(u"second");
    // The first window is brought to the front before seen is cleared, so only the activations
    // caused by showing the second are counted.
    ShowWindow(first, SW_SHOW);
    CHECK(wintest::PumpUntil([&] { return GetForegroundWindow() == first; }));
    seen.clear();
    ShowWindow(second, SW_SHOW);
    CHECK(wintest::PumpUntil([&] { return GetForegroundWindow() == second; }));
    std::vector<Seen> activations;
    for (const Seen& s : seen) {
        if (s.message == WM_ACTIVATE) {
            activations.push_back(s);
        }
    }
    CHECK_EQ(activations.size(), 2u);
    if (activations.size() == 2) {
        CHECK(activations[0].hwnd == first);
        // Only the low word is compared; the high word carries the minimized state.
        CHECK_EQ(LOWORD(activations[0].wParam), WA_INACTIVE);
        CHECK(reinterpret_cast<HWND>(activations[0].lParam) == second);
        CHECK(activations[1].hwnd == second);
        CHECK_EQ(LOWORD(activations[1].wParam), WA_ACTIVE);
        CHECK(reinterpret_cast<HWND>(activations[1].lParam) == first);
    }
    CHECK(GetActiveWindow() == second);
    DestroyWindow(second);
    DestroyWindow(first);
}

// The framework binds its objects to its own windows only.
class Probe : public platform::window::CWnd {};

void TestFrameworkBinding() {
    const HWND hwnd = MakeWindow(u"framework");
    Probe probe;
    // Both the handle and GWLP_USERDATA are set by hand here, making FromHandle resolve to this
    // probe; a handle such as HWND_BROADCAST resolves to null.
    probe.m_hWnd = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<std::intptr_t>(&probe));
    CHECK(platform::window::CWnd::FromHandle(hwnd) == &probe);
    CHECK(platform::window::CWnd::FromHandle(HWND_BROADCAST) == nullptr);
    DestroyWindow(hwnd);
    // Cleared after the window is destroyed, so the probe no longer names a dead window when it
    // goes out of scope.
    probe.m_hWnd = nullptr;
}

// The framework's dialogs keep the unit's dialog class name, "#32770",
// which others look the player up by.
constexpr UINT kDialogId = 900;

class Dialog : public platform::window::CDialog {
public:
    // The id ties this dialog to the template registered under kDialogId.
    Dialog() : CDialog(kDialogId) {}
    BOOL OnInitDialog() override {
        initialised = true;
        return TRUE;
    }
    bool initialised = false;
};

void TestDialog() {
    platform::window::DialogTemplate dialogTemplate;
    dialogTemplate.caption = u"WinTest dialog";
    dialogTemplate.cx = 100;
    dialogTemplate.cy = 50;
    // The template must be registered before the dialog is created with the same id.
    platform::window::RegisterDialogTemplate(kDialogId, dialogTemplate);
    Dialog dialog;
    CHECK(dialog.CreateModalWindow());
    CHECK(dialog.initialised);
    CHECK(platform::window::CWnd::FromHandle(dialog.m_hWnd) == &dialog);
    CHECK(FindWindowW(u"#32770", u"WinTest dialog") == dialog.m_hWnd);
    CHECK(IsWindowVisible(dialog.m_hWnd));
    // Escape is expected to end the dialog with IDCANCEL. The test drives the modal loop itself,
    // one step per pump, until the dialog reports it has ended.
    PostMessageW(dialog.m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0);
    CHECK(wintest::PumpUntil([&] { return dialog.RunModalStep(false) && dialog.ModalEnded(); }));
    CHECK_EQ(dialog.FinishModal(), IDCANCEL);
}

}  // namespace

int main(int argc, char** argv) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &Procedure;
    windowClass.lpszClassName = kClass;
    // Registered before the peer branch, since the peer's window uses the same class.
    if (!RegisterClassW(&windowClass)) {
        std::fprintf(stderr, "window_test: no window class\n");
        return 1;
    }
    if (argc > 1 && std::strcmp(argv[1], "--copydata-peer") == 0) {
        return RunCopyDataPeer();
    }
    // The tests run in order on shared globals, and each clears what it checks first.
    TestPostedAndSent();
    TestCopyDataLayouts();
    TestCopyDataBetweenProcesses();
    TestTimer();
    TestActivation();
    TestFrameworkBinding();
    TestDialog();
    return wintest::Finish("window_test");
}
