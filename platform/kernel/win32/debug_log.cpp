// The debug log on Windows: without an installed sink the text goes to
// standard error and, as a record, to the unit's system log file
// (system_log_file.h).
#include "platform/kernel/debug_log.h"

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "platform/kernel/clock.h"
#include "platform/kernel/program_file.h"
#include "platform/kernel/text.h"
#include "platform/kernel/unit.h"
#include "platform/kernel/win32/native_log.h"
#include "platform/kernel/win32/system_log_file.h"

namespace platform {

namespace {

constexpr char kSystemLogName[] = "system.log";

// Null means DebugWrite falls back to the system log sink. The pointer is only stored, never
// owned, so an installed sink must outlive its use. The release store pairs with the acquire load
// in DebugWrite, so a sink built before it is installed is seen whole.
std::atomic<LogSink*> installed{nullptr};

std::mutex& NameMutex() {
    static std::mutex mutex;
    return mutex;
}

// A function-local static is built on first use, so no static initialisation order matters. It
// defaults to the program file's stem, for example "game" for game.exe.
std::string& ProcessName() {
    static std::string name = ProgramFile().stem().string();
    return name;
}

// Standard error and the system log file.
class SystemLogFileSink final : public LogSink {
public:
    void Write(std::u16string_view text) override {
        standardError_.Write(text);
        // The name is copied under the lock so that SetSystemLogProcessName on another thread
        // cannot change it mid-read. The lock is not held during the file write.
        std::string name;
        {
            std::lock_guard lock(NameMutex());
            name = ProcessName();
        }
        const std::string utf8 = ToUtf8(text);
        char tags[64];
        // A record is the tick count right-aligned in ten columns, the name, "[pid] " and the
        // text. For example, tick 1234, name game and pid 42 give "      1234 game[42] hello".
        std::snprintf(tags, sizeof tags, "%10u ", static_cast<unsigned>(GetTickCount()));
        std::string record = tags + name;
        std::snprintf(tags, sizeof tags, "[%u] ",
                      static_cast<unsigned>(native::CurrentProcessId()));
        record += tags;
        record += utf8;
        // Each record ends in exactly one newline, and empty text still makes a line.
        if (utf8.empty() || utf8.back() != '\n') {
            record.push_back('\n');
        }
        const std::filesystem::path file = UnitRoot() / kSystemLogName;
        native::AppendToFile(file.u16string(), record);
    }

private:
    StderrLogSink standardError_;
};

}  // namespace

void SetSystemLogProcessName(std::string name) {
    std::lock_guard lock(NameMutex());
    ProcessName() = std::move(name);
}

void StderrLogSink::Write(std::u16string_view text) {
    // Unchanged, as on Linux: the run-time library would make "\n" "\r\n".
    static const int binary = _setmode(_fileno(stderr), _O_BINARY);
    static_cast<void>(binary);
    const std::string utf8 = ToUtf8(text);
    std::fwrite(utf8.data(), 1, utf8.size(), stderr);
    std::fflush(stderr);
}

void CapturingLogSink::Write(std::u16string_view text) {
    std::lock_guard lock(mutex_);
    texts_.emplace_back(text);
}

std::vector<std::u16string> CapturingLogSink::Texts() {
    std::lock_guard lock(mutex_);
    // It returns a copy, so callers read the texts without holding the lock.
    return texts_;
}

void CapturingLogSink::Clear() {
    std::lock_guard lock(mutex_);
    texts_.clear();
}

// This matches a whole captured text, not a substring.
bool CapturingLogSink::Contains(std::u16string_view text) {
    std::lock_guard lock(mutex_);
    return std::find(texts_.begin(), texts_.end(), text) != texts_.end();
}

void InstallLogSink(LogSink* sink) {
    installed.store(sink, std::memory_order_release);
}

void DebugWrite(std::u16string_view text) {
    if (LogSink* sink = installed.load(std::memory_order_acquire)) {
        sink->Write(text);
        return;
    }
    // The fallback sink is built only when first needed, and a sink installed later takes over.
    static SystemLogFileSink systemLog;
    systemLog.Write(text);
}

}  // namespace platform
