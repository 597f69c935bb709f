/*
 * Implements fmt.exe: ParseFmtxCommandLine turns the single argument into a mode, WriteMode stores
 * it as four little-endian bytes in the transmitter file, and RunFmtx then posts the shell's
 * registered announcement with the mode as WPARAM. A bad parameter and a failed write each end
 * with their own exit code before the shell is told.
 */
#include "unit/fmtx/fm_transmitter.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "device/settings.h"
#include "platform/kernel/debug_log.h"
#include "platform/shell/command_line.h"
#include "platform/storage/file_store.h"
#include "platform/window/winuser.h"
#include "unit/shellsim/shell_messages.h"

namespace {

// The stored and announced values, one below the parameter texts: "2" gives 1, "1" gives 0.
constexpr int kModeOn = 1;
constexpr int kModeOff = 0;

bool WriteMode(int mode) {
    const auto bits = static_cast<std::uint32_t>(mode);
    // Least significant byte first whatever the host: mode 1 becomes the bytes 01 00 00 00.
    const std::array<std::byte, 4> content{
        static_cast<std::byte>(bits), static_cast<std::byte>(bits >> 8),
        static_cast<std::byte>(bits >> 16), static_cast<std::byte>(bits >> 24)};
    return platform::ReplaceFileContents(kFmtModeFile, std::span<const std::byte>(content)) ==
           ERROR_SUCCESS;
}

}  // namespace

std::optional<int> ParseFmtxCommandLine(std::u16string_view commandLine) {
    const std::vector<std::u16string> arguments = platform::SplitCommandLine(commandLine);
    // Exactly one argument after splitting, so an empty command line or extra words are refused.
    if (arguments.size() != 1) {
        return std::nullopt;
    }
    // Whole-string comparison, so "02" or "2x" match neither value.
    if (arguments[0] == kFmtxParameterOn) {
        return kModeOn;
    }
    if (arguments[0] == kFmtxParameterOff) {
        return kModeOff;
    }
    return std::nullopt;
}

int RunFmtx(std::u16string_view commandLine) {
    const std::optional<int> mode = ParseFmtxCommandLine(commandLine);
    if (!mode) {
        NKDbgPrintfW(u"fmtx: bad parameter \"%s\", expected 2 (on) or 1 (off)\r\n",
                     std::u16string(commandLine));
        return kFmtxBadParameter;
    }
    if (!WriteMode(*mode)) {
        NKDbgPrintfW(u"fmtx: cannot write the transmitter file\r\n");
        return kFmtxWriteFailed;
    }
    NKDbgPrintfW(u"fmtx: transmitter %s\r\n", *mode == kModeOn ? u"on" : u"off");
    const HWND shell = FindWindowW(nullptr, kShellTitle);
    const UINT announce = RegisterWindowMessageW(kFmtAnnounceMessage);
    // A missing window, a failed registration and a failed post all end in the same log line.
    if (shell == nullptr || announce == 0 ||
        !PostMessageW(shell, announce, static_cast<WPARAM>(*mode), 0)) {
        NKDbgPrintfW(u"fmtx: no shell to announce the transmitter\r\n");
    }
    return kFmtxDone;
}
