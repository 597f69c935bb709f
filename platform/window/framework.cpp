/*
 * Carries out the framework's message flow and the modal dialog loop. A window's object is bound
 * at WM_CREATE through the Creating slot and stored in the window's user data, where FromHandle
 * finds it again. CDialog turns a registered template into a hidden window, sends WM_INITDIALOG,
 * then shows it. RunModalStep takes messages until EndDialog sets ended_, and FinishModal destroys
 * the window. CWinApp records itself as the program's single application, which AfxWinMain then
 * drives through InitInstance, the message loop and ExitInstance.
 */
#include "platform/window/framework.h"

#include <map>

#include "platform/kernel/last_error.h"
#include "platform/shell/command_line.h"
#include "platform/window/window_owner.h"

namespace platform::window {

namespace {

// The one class name used both to register and to create dialog windows, all of which get
// CWnd::Procedure.
constexpr char16_t kDialogClass[] = u"#32770";

// Dialog units to pixels for the template's font. The unit's system font
// has average character cells of 8 x 16 pixels; a horizontal dialog unit is
// a quarter of the width, a vertical one an eighth of the height.
constexpr int kBaseUnitX = 8;
// Worked example: a template with cx 100 and cy 50 gives 100 * 8 / 4 = 200 by 50 * 16 / 8 = 100
// pixels.
constexpr int kBaseUnitY = 16;

std::map<UINT, DialogTemplate>& Templates() {
    // Built on first use so templates registered from other static initialisers find it ready; it
    // is never freed.
    static auto* templates = new std::map<UINT, DialogTemplate>();
    return *templates;
}

CWinApp*& TheApp() {
    // A function-local static, so a statically constructed CWinApp can set it whatever the order
    // of initialisation.
    static CWinApp* app = nullptr;
    return app;
}

// The object a window is being created for, until WM_CREATE binds it.
CWnd*& Creating() {
    // Set only for the duration of CreateWindowExW in CreateModalWindow.
    static CWnd* creating = nullptr;
    return creating;
}

// Registered afresh each time: a new window-system link (a test's
// LocalWindowSystem) starts without classes, so a remembered success of an
// earlier link would leave the class missing.
bool RegisterDialogClass() {
    constexpr DWORD kClassAlreadyExists = 1410;
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &CWnd::Procedure;
    windowClass.lpszClassName = kDialogClass;
    // An already-registered class counts as success, so a second dialog on the same link still
    // gets created.
    return RegisterClassW(&windowClass) != FALSE || GetLastError() == kClassAlreadyExists;
}

}  // namespace

CWnd::~CWnd() {
    // Clears the binding so later messages to a window that outlives its object reach
    // DefWindowProcW instead of a destroyed object.
    if (m_hWnd != nullptr && IsWindowOfThisProcess(m_hWnd)) {
        SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, 0);
    }
}

LRESULT CWnd::Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* wnd = FromHandle(hwnd);
    // Messages before WM_CREATE find no object and get the default processing; WM_CREATE binds the
    // pending object so every later message finds it.
    if (wnd == nullptr && message == WM_CREATE && Creating() != nullptr) {
        wnd = Creating();
        wnd->m_hWnd = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<std::intptr_t>(wnd));
    }
    if (wnd == nullptr) {
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    // A stack, because a handler can send another message to the same window; Default always
    // answers the innermost one.
    wnd->current_.push_back(Current{message, wParam, lParam});
    const LRESULT result = wnd->WindowProc(message, wParam, lParam);
    wnd->current_.pop_back();
    return result;
}

CWnd* CWnd::FromHandle(HWND hwnd) {
    if (hwnd == nullptr || !IsWindowOfThisProcess(hwnd)) {
        return nullptr;
    }
    // Null for a window that has no object, or whose object has been destroyed.
    return reinterpret_cast<CWnd*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

const MessageMap& CWnd::BaseMap() {
    static const MessageMap map{nullptr, {}};
    return map;
}

const MessageMap* CWnd::GetMessageMap() const {
    return &BaseMap();
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The class's own map is searched first, so its entry for a message hides a base entry for the
    // same message.
    for (const MessageMap* map = GetMessageMap(); map != nullptr; map = map->base) {
        for (const MessageMapEntry& entry : map->entries) {
            if (entry.message == message) {
                return entry.handler(*this, wParam, lParam);
            }
        }
    }
    return DefWindowProcW(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PreTranslateMessage(MSG*) {
    return FALSE;
}

LRESULT CWnd::Default() {
    // Outside any message there is nothing to default-process.
    if (current_.empty()) {
        return 0;
    }
    const Current& c = current_.back();
    return DefWindowProcW(m_hWnd, c.message, c.wParam, c.lParam);
}

void CWnd::OnActivate(UINT, CWnd*, BOOL) {
    Default();
}

void RegisterDialogTemplate(UINT id, DialogTemplate dialogTemplate) {
    // Replaces any template registered earlier under the same id.
    Templates()[id] = std::move(dialogTemplate);
}

const DialogTemplate* FindDialogTemplate(UINT id) {
    const auto it = Templates().find(id);
    return it == Templates().end() ? nullptr : &it->second;
}

CDialog::CDialog(UINT templateId, CWnd*) : templateId_(templateId) {}

CDialog::~CDialog() {
    // Covers a dialog that was created but never went through FinishModal.
    if (m_hWnd != nullptr && IsWindowOfThisProcess(m_hWnd)) {
        DestroyWindow(m_hWnd);
    }
}

const MessageMap* CDialog::GetMessageMap() const {
    static const MessageMap map{&BaseMap(),
                                {
                                    {WM_INITDIALOG,
                                     [](CWnd& w, WPARAM, LPARAM) -> LRESULT {
                                         return static_cast<CDialog&>(w).OnInitDialog();
                                     }},
                                    {WM_COMMAND,
                                     [](CWnd& w, WPARAM wParam, LPARAM) -> LRESULT {
                                         auto& dialog = static_cast<CDialog&>(w);
                                         // Other command ids are ignored and answer 0.
                                         if (LOWORD(wParam) == IDOK) {
                                             dialog.OnOK();
                                         } else if (LOWORD(wParam) == IDCANCEL) {
                                             dialog.OnCancel();
                                         }
                                         return 0;
                                     }},
                                    // As the dialog manager does: a close request is a cancel, so
                                    // the modal loop ends before the window goes.
                                    {WM_CLOSE,
                                     [](CWnd& w, WPARAM, LPARAM) -> LRESULT {
                                         static_cast<CDialog&>(w).OnCancel();
                                         return 0;
                                     }},
                                }};
    return &map;
}

BOOL CDialog::OnInitDialog() {
    return TRUE;
}
void CDialog::OnOK() {
    EndDialog(IDOK);
}
void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

void CDialog::EndDialog(int result) {
    result_ = result;
    ended_ = true;
}

BOOL CDialog::PreTranslateMessage(MSG* msg) {
    // The dialog manager: Enter is OK, Escape is cancel.
    if (msg != nullptr && msg->message == WM_KEYDOWN && msg->hwnd == m_hWnd) {
        // Sent as WM_COMMAND so the keys take the same path as the buttons, including any
        // overridden OnOK or OnCancel; TRUE keeps the key from being translated and dispatched.
        if (msg->wParam == VK_RETURN) {
            SendMessageW(m_hWnd, WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
            return TRUE;
        }
        if (msg->wParam == VK_ESCAPE) {
            SendMessageW(m_hWnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
            return TRUE;
        }
    }
    return FALSE;
}

bool CDialog::CreateModalWindow() {
    const DialogTemplate* found = FindDialogTemplate(templateId_);
    // With no template the default applies: a visible popup of zero size at 0,0.
    const DialogTemplate dialogTemplate = found != nullptr ? *found : DialogTemplate{};
    RegisterDialogClass();
    // Reset so the same object can run a second modal session.
    ended_ = false;
    result_ = 0;
    Creating() = this;
    const HWND hwnd =
        CreateWindowExW(0, kDialogClass, dialogTemplate.caption.c_str(),
                        dialogTemplate.style & ~WS_VISIBLE, dialogTemplate.x * kBaseUnitX / 4,
                        dialogTemplate.y * kBaseUnitY / 8, dialogTemplate.cx * kBaseUnitX / 4,
                        dialogTemplate.cy * kBaseUnitY / 8, nullptr, nullptr, nullptr, this);
    // Cleared on failure too, so a later unrelated WM_CREATE is not bound to this dialog.
    Creating() = nullptr;
    if (hwnd == nullptr) {
        return false;
    }
    SendMessageW(hwnd, WM_INITDIALOG, 0, 0);
    // Shown only if the template asked, the window is still bound, and OnInitDialog did not
    // already end the dialog.
    if ((dialogTemplate.style & WS_VISIBLE) != 0 && m_hWnd != nullptr && !ended_) {
        ShowWindow(hwnd, SW_SHOW);
    }
    return true;
}

bool CDialog::RunModalStep(bool wait) {
    MSG msg{};
    if (wait) {
        // False means WM_QUIT was taken; posting it again lets the outer loop, such as
        // AfxWinMain's, end as well.
        if (!GetMessageW(&msg, nullptr, 0, 0)) {
            // Someone quit the program: the dialog ends, the quit stays.
            PostQuitMessage(static_cast<int>(msg.wParam));
            EndDialog(IDCANCEL);
            return true;
        }
    } else if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        return false;
    } else if (msg.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(msg.wParam));
        EndDialog(IDCANCEL);
        return true;
    }
    if (!PreTranslateMessage(&msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return true;
}

std::intptr_t CDialog::FinishModal() {
    // Clearing m_hWnd keeps the destructor from destroying the window a second time.
    if (m_hWnd != nullptr) {
        const HWND hwnd = m_hWnd;
        DestroyWindow(hwnd);
        m_hWnd = nullptr;
    }
    return result_;
}

std::intptr_t CDialog::DoModal() {
    if (!CreateModalWindow()) {
        return -1;
    }
    // ended_ changes only inside handlers, so it is checked after each dispatched message.
    while (!ended_) {
        RunModalStep(true);
    }
    return FinishModal();
}

CWinApp::CWinApp() {
    // The last application constructed wins; the destructor clears the slot only if it still holds
    // this one.
    TheApp() = this;
}

CWinApp::~CWinApp() {
    if (TheApp() == this) {
        TheApp() = nullptr;
    }
}

BOOL CWinApp::InitInstance() {
    return TRUE;
}
int CWinApp::ExitInstance() {
    return 0;
}

void CWinApp::SetCommandLine(std::u16string commandLine) {
    commandLine_ = std::move(commandLine);
    // Points into commandLine_, so it stays valid until the next SetCommandLine or the object's
    // destruction.
    m_lpCmdLine = commandLine_.c_str();
}

CWinApp* AfxGetApp() {
    return TheApp();
}

int AfxWinMain(int argc, char** argv) {
    CWinApp* app = AfxGetApp();
    // With no application object the exit code is 1.
    if (app == nullptr) {
        return 1;
    }
    app->SetCommandLine(platform::ProgramCommandLine(argc, argv));
    if (!app->InitInstance()) {
        // Without a message loop, ExitInstance's value is the exit code.
        return app->ExitInstance();
    }
    MSG msg{};
    while (GetMessageW(&msg, nullptr, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    app->ExitInstance();
    // The exit code is the one given to PostQuitMessage; ExitInstance's return value is not used
    // here.
    return static_cast<int>(msg.wParam);
}

}  // namespace platform::window
