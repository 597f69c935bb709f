// CPlayerApp: the player program. One object exists, made during static
// initialisation; InitInstance runs the whole life of the player.
#pragma once

#include "platform/window/framework.h"

// The single-instance guard, a named mutex held for the life of the process.
constexpr char16_t kSingleInstanceMutex[] = u"Korvelin";

class CPlayerApp : public platform::window::CWinApp {
public:
    // Ends a second copy at once and silently; otherwise runs the main window
    // modally and returns FALSE so that the program ends with it.
    BOOL InitInstance() override;
};

// The launch mode from the command line, read as the run-time library's
// wcstol reads a decimal number: leading white space, an optional sign, the
// digits up to the first other character; no digits give 0. Values beyond
// a long's range saturate, as wcstol's do.
int ParseLaunchMode(const char16_t* commandLine);
