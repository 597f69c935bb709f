/*
 * Holds what every devctl command shares: the usage text, two error reporters and the parsing of
 * numeric arguments. Fail prints just the message and gives 1, for failures at run time.
 * UsageError adds the whole usage text and gives 2, for bad arguments. Callers return either
 * result directly as the process exit status.
 */
#include "unit/devctl/cli.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace devctl {

// Printed after every UsageError from this file, and by main when no command is given or --help is
// asked for.
const char kUsage[] = R"(usage: devctl [--root DIR] COMMAND ...

Controls the emulated unit whose device root is DIR (default: $UNIT_ROOT,
else the per-user default root).

  up [--headless] [--foreground]   prepare the root and start the unit: the window
                                   server, then each program of the unit that exists
  up --wine [--display :N]         start the unit on Wine instead: the Win32 build's
                                   programs in a Wine prefix of the root's own
                                   (tools/wine-unit.sh); every command below then
                                   reaches it, but for status, audio and trace
  down                             stop every program of the unit: the player
                                   first, closed through its own exit sequence,
                                   then the others, last started first
  status                           clients, windows, sounds played, frames composed,
                                   audio streams, output underruns, master volume
  windows                          every window: handle, class, title, rectangle,
                                   visible, topmost, foreground, process
  tap X Y | press X Y | release X Y
                                   touch the screen at X, Y
  key NAME [down|up]               ESCAPE RETURN UP DOWN F7 (the player's keys;
                                   LEFT RIGHT are sent too); without down/up a
                                   press and a release
  post TARGET MESSAGE [W [L]]      post a message
  send TARGET MESSAGE [W [L]]      send a message and print the result
  copydata TARGET CODE             send WM_COPYDATA with dwData CODE and no data
  ping TARGET [ROUNDS]             time ROUNDS (default 100) answered sends of WM_NULL
                                   TARGET: title:NAME | class:NAME | HANDLE | broadcast
                                   MESSAGE: a registered message name or a number
                                   W, L: numbers, or a name for its registered number
  screenshot FILE.png              save the composed screen
  pixel X Y [X Y ...]              print composed pixels of one frame as 0xBBGGRR
  audio level                      RMS of the last 200 ms of sound output in dBFS
                                   ("-inf" for silence)
  audio mark                       print a mark for --from: the sound output so far
  audio record FILE.wav --seconds S [--from MARK]
                                   record the next S seconds of sound output, or
                                   S seconds from MARK (at most 4 s back)
  log [--follow] [--wait REGEX [--timeout S]] [--new | --after MARK]
                                   print the system log; --wait ends with status 0
                                   once an entry matches REGEX, 1 after S seconds
                                   (default 10); --new leaves out the entries
                                   logged before the call, --after those up to MARK
  log --mark                       print a mark for --after: where the log is now
  reg get|set|delete KEY NAME [DWORD]
                                   registry values, KEY like HKCU\Software\Shell
  trace [--follow] [--since TICK] [--to TICK] [--process NAME] [--message NAME]
                                   the messages between the unit's processes, one
                                   line each (NAME: a pattern like 'TDMB_*')
  trace --json FILE | --svg FILE   the same as trace-event JSON (Perfetto,
                                   chrome://tracing) or an SVG sequence diagram
  trace --on | --off               start or stop recording (on when the unit starts)
)";

int Fail(const std::string& message) {
    std::fprintf(stderr, "devctl: %s\n", message.c_str());
    return 1;
}

int UsageError(const std::string& message) {
    // The message ends in a newline and the usage text follows it directly, both on stderr.
    std::fprintf(stderr, "devctl: %s\n%s", message.c_str(), kUsage);
    return 2;
}

// Base 0 lets strtoll pick the base from the prefix: 0x1F gives 31, 010 gives 8, 12 gives 12.
// Empty text is rejected up front because strtoll would report no error for it.
bool ParseNumber(const std::string& text, long long& value) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    // errno is cleared first because strtoll only sets it on error.
    errno = 0;
    value = std::strtoll(text.c_str(), &end, 0);
    // Anything after the number, as in 12abc, leaves end on the stray character and fails. A value
    // beyond long long sets errno to ERANGE and fails too. value is written even when false is
    // returned.
    return errno == 0 && *end == '\0';
}

}  // namespace devctl
