// A small application and dialog framework in place of the unit's class
// library, as much of it as a dialog-based program needs: an application
// object with InitInstance and the command line, windows whose messages go
// through a message map, and modal dialogs built from a template.
//
// Message flow of a window: its procedure calls the virtual WindowProc; the
// base WindowProc looks the message up in the message map (the class's own,
// then its bases') and otherwise does the default processing. A modal loop
// offers every message to the dialog's PreTranslateMessage first; the base
// PreTranslateMessage is where the dialog manager turns a key press of Enter
// into OK and of Escape into cancel.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/window/winuser.h"

namespace platform::window {

class CWnd;

struct MessageMapEntry {
    UINT message;
    std::function<LRESULT(CWnd&, WPARAM, LPARAM)> handler;
};

struct MessageMap {
    const MessageMap* base;
    std::vector<MessageMapEntry> entries;
};

class CWnd {
public:
    CWnd() = default;
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd = nullptr;
    HWND GetSafeHwnd() const { return m_hWnd; }

    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL PreTranslateMessage(MSG* msg);
    virtual const MessageMap* GetMessageMap() const;

    // The default processing of the message being handled.
    LRESULT Default();
    // Base handlers that derived handlers call first.
    void OnActivate(UINT state, CWnd* other, BOOL minimized);

    // The window procedure of every framework window.
    static LRESULT Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    // The framework object of a window of this process, if it has one.
    static CWnd* FromHandle(HWND hwnd);

protected:
    // The message map of CWnd itself: nothing.
    static const MessageMap& BaseMap();

private:
    struct Current {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::vector<Current> current_;
};

// Entries of a message map, each calling a member with the platform's usual
// arguments for that message.
template <typename T>
MessageMapEntry OnWmPaint(void (T::*member)()) {
    return {WM_PAINT, [member](CWnd& w, WPARAM, LPARAM) -> LRESULT {
                (static_cast<T&>(w).*member)();
                return 0;
            }};
}
template <typename T, typename Dc>
MessageMapEntry OnWmEraseBkgnd(BOOL (T::*member)(Dc)) {
    return {WM_ERASEBKGND, [member](CWnd& w, WPARAM wParam, LPARAM) -> LRESULT {
                return (static_cast<T&>(w).*member)(reinterpret_cast<Dc>(wParam));
            }};
}
template <typename T>
MessageMapEntry OnWmLButtonDown(void (T::*member)(UINT, POINT)) {
    return {WM_LBUTTONDOWN, [member](CWnd& w, WPARAM wParam, LPARAM lParam) -> LRESULT {
                (static_cast<T&>(w).*member)(static_cast<UINT>(wParam),
                                             POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
                return 0;
            }};
}
template <typename T>
MessageMapEntry OnWmLButtonUp(void (T::*member)(UINT, POINT)) {
    return {WM_LBUTTONUP, [member](CWnd& w, WPARAM wParam, LPARAM lParam) -> LRESULT {
                (static_cast<T&>(w).*member)(static_cast<UINT>(wParam),
                                             POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
                return 0;
            }};
}
template <typename T>
MessageMapEntry OnWmActivate(void (T::*member)(UINT, CWnd*, BOOL)) {
    return {WM_ACTIVATE, [member](CWnd& w, WPARAM wParam, LPARAM lParam) -> LRESULT {
                (static_cast<T&>(w).*member)(LOWORD(wParam),
                                             CWnd::FromHandle(reinterpret_cast<HWND>(lParam)),
                                             HIWORD(wParam) != 0 ? TRUE : FALSE);
                return 0;
            }};
}
template <typename T>
MessageMapEntry OnWmTimer(void (T::*member)(std::uintptr_t)) {
    return {WM_TIMER, [member](CWnd& w, WPARAM wParam, LPARAM) -> LRESULT {
                (static_cast<T&>(w).*member)(static_cast<std::uintptr_t>(wParam));
                return 0;
            }};
}
// Key handlers get the key, the repeat count and the flags (the high word of lParam).
template <typename T>
MessageMapEntry OnWmKeyDown(void (T::*member)(UINT, UINT, UINT)) {
    return {WM_KEYDOWN, [member](CWnd& w, WPARAM wParam, LPARAM lParam) -> LRESULT {
                (static_cast<T&>(w).*member)(static_cast<UINT>(wParam), LOWORD(lParam),
                                             HIWORD(lParam));
                return 0;
            }};
}
template <typename T>
MessageMapEntry OnWmKeyUp(void (T::*member)(UINT, UINT, UINT)) {
    return {WM_KEYUP, [member](CWnd& w, WPARAM wParam, LPARAM lParam) -> LRESULT {
                (static_cast<T&>(w).*member)(static_cast<UINT>(wParam), LOWORD(lParam),
                                             HIWORD(lParam));
                return 0;
            }};
}

// A dialog template: what the unit's resource compiler would have stored.
struct DialogTemplate {
    DWORD style = WS_POPUP | WS_VISIBLE;
    int x = 0;
    int y = 0;
    int cx = 0;  // dialog units
    int cy = 0;
    std::u16string caption;
    std::u16string fontName = u"System";
    int fontPoints = 8;
};
// Templates are registered by id, normally during static initialisation.
void RegisterDialogTemplate(UINT id, DialogTemplate dialogTemplate);
const DialogTemplate* FindDialogTemplate(UINT id);

class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    ~CDialog() override;

    // Creates the window, runs OnInitDialog, shows it, runs the modal loop
    // until EndDialog, destroys the window and returns EndDialog's result
    // (-1 when the window could not be made).
    virtual std::intptr_t DoModal();
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    // Only sets the result: the loop ends once the current handler returns.
    void EndDialog(int result);

    BOOL PreTranslateMessage(MSG* msg) override;
    const MessageMap* GetMessageMap() const override;

    // The steps of DoModal one by one, for tests that drive the dialog
    // message by message.
    bool CreateModalWindow();
    bool ModalEnded() const { return ended_; }
    // One message of the modal loop; false when there was none to take.
    bool RunModalStep(bool wait);
    std::intptr_t FinishModal();

private:
    UINT templateId_;
    bool ended_ = false;
    std::intptr_t result_ = 0;
};

// The application: one object per program, constructed statically.
class CWinApp {
public:
    CWinApp();
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // FALSE ends the program (after the work is done, as dialog programs do).
    virtual BOOL InitInstance();
    virtual int ExitInstance();

    // The text after the program path.
    LPCWSTR m_lpCmdLine = u"";
    CWnd* m_pMainWnd = nullptr;

    void SetCommandLine(std::u16string commandLine);

private:
    std::u16string commandLine_;
};

CWinApp* AfxGetApp();

// The program's main: sets the command line, runs InitInstance (and the
// message loop when it returns TRUE), returns the exit code.
int AfxWinMain(int argc, char** argv);

}  // namespace platform::window
