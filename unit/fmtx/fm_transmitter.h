// The FM transmitter program (\NAND FLASH\Ex\fmt.exe): switches the car's FM
// transmitter on ("2") or off ("1"), records the new mode in the shell's
// transmitter file and asks the shell to announce it; it ends at once.
#pragma once

#include <optional>
#include <string_view>

// Exit codes of the program.
constexpr int kFmtxDone = 0;
constexpr int kFmtxWriteFailed = 1;
constexpr int kFmtxBadParameter = 2;

// The parameter texts the player passes: the new on state plus 1.
constexpr std::u16string_view kFmtxParameterOn = u"2";
constexpr std::u16string_view kFmtxParameterOff = u"1";

// The transmitter mode (1 on, 0 off) a command line asks for: exactly one
// argument "2" or "1"; anything else (no argument, "3", "02", "2 x") is
// refused, so that a stray start never switches the transmitter.
std::optional<int> ParseFmtxCommandLine(std::u16string_view commandLine);

// The whole program: parse, write "\NAND FLASH\Fmt_Shell.dat" atomically
// (the speaker file is the shell's and stays as it is), then post the shell's
// announcement to the window "Vornhalle" when there is one. A missing shell
// is logged and is no failure: the file already holds the state, and the
// shell reads it at its next start.
int RunFmtx(std::u16string_view commandLine);
