/*
 * Routes DebugWrite to the installed sink, or else to a process-wide StderrLogSink, and implements
 * the standard-error and capturing sinks.
 */
#include "platform/kernel/debug_log.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "platform/kernel/text.h"

namespace platform {

namespace {
std::atomic<LogSink*> installed{nullptr};
}

void StderrLogSink::Write(std::u16string_view text) {
    const std::string utf8 = ToUtf8(text);
    std::size_t done = 0;
    while (done < utf8.size()) {
        // write may take fewer bytes than asked, so the loop resumes after them; an error or a
        // zero-byte write ends it and drops the rest.
        const ssize_t n = ::write(STDERR_FILENO, utf8.data() + done, utf8.size() - done);
        if (n <= 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
}

void CapturingLogSink::Write(std::u16string_view text) {
    std::lock_guard lock(mutex_);
    texts_.emplace_back(text);
}

std::vector<std::u16string> CapturingLogSink::Texts() {
    std::lock_guard lock(mutex_);
    // Returns a copy so the caller can read it without holding the lock.
    return texts_;
}

void CapturingLogSink::Clear() {
    std::lock_guard lock(mutex_);
    texts_.clear();
}

bool CapturingLogSink::Contains(std::u16string_view text) {
    std::lock_guard lock(mutex_);
    return std::find(texts_.begin(), texts_.end(), text) != texts_.end();
}

void InstallLogSink(LogSink* sink) { installed.store(sink, std::memory_order_release); }

void DebugWrite(std::u16string_view text) {
    // Acquire pairs with the release in InstallLogSink; the sink is not owned.
    if (LogSink* sink = installed.load(std::memory_order_acquire)) {
        sink->Write(text);
        return;
    }
    static StderrLogSink standardError;
    standardError.Write(text);
}

}  // namespace platform
