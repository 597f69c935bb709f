// The debug-print routine and where its text goes.
//
// The text of each call is passed on exactly as formatted (line ends
// included). Which process wrote it and when is the sink's business and is
// never mixed into the text. Without a sink installed the text goes to
// standard error; the window-system client installs one that forwards to the
// unit's system log as well. On Windows the text goes to standard error and
// to <root>\system.log without a sink (win32/system_log_file.h).
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kernel/wide_format.h"
#include "platform/types.h"

namespace platform {

class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void Write(std::u16string_view text) = 0;
};

// Writes the text to standard error as UTF-8, unchanged.
class StderrLogSink final : public LogSink {
public:
    void Write(std::u16string_view text) override;
};

// Test double: keeps every text in order.
class CapturingLogSink final : public LogSink {
public:
    void Write(std::u16string_view text) override;
    std::vector<std::u16string> Texts();
    void Clear();
    // Whether some text equals `text` exactly.
    bool Contains(std::u16string_view text);

private:
    std::mutex mutex_;
    std::vector<std::u16string> texts_;
};

// nullptr restores standard error.
void InstallLogSink(LogSink* sink);
void DebugWrite(std::u16string_view text);

}  // namespace platform

template <typename... Args>
void NKDbgPrintfW(LPCWSTR format, const Args&... args) {
    platform::DebugWrite(platform::FormatW(format, args...));
}
