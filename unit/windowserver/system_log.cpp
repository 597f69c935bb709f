/*
 * Turns each debug text into a LogEntry with a sequence number counting up from 1, the tick, the
 * pid and the process name. When the file opened, it also writes the entry as one line there. The
 * newest `capacity` entries are kept in a deque. Readers page through it with Read, passing the
 * last sequence number they got; entries already evicted are simply not returned.
 */
#include "unit/windowserver/system_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/kernel/clock.h"
#include "platform/kernel/text.h"

namespace windowserver {

SystemLog::SystemLog(const std::filesystem::path& file, std::size_t capacity)
    : capacity_(capacity) {
    // Never through a link: the log is this user's file in the unit's root.
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    // If the open fails, `file_` stays null and the log keeps only the ring. fchmod is needed
    // because open's mode applies only when the file is created.
    if (fd >= 0) {
        fchmod(fd, 0600);
        file_ = fdopen(fd, "a");
        if (file_ == nullptr) {
            close(fd);
        }
    }
}

SystemLog::~SystemLog() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

const platform::protocol::LogEntry& SystemLog::Append(std::uint32_t pid, const std::string& process,
                                                      const std::u16string& text) {
    platform::protocol::LogEntry entry;
    // Numbers start at 1, so a reader passing 0 gets everything still in the ring.
    entry.seq = nextSeq_++;
    entry.tick = GetTickCount();
    entry.pid = pid;
    entry.process = process;
    entry.text = text;
    if (file_ != nullptr) {
        // One record a line: tags, then the text as written (its own line
        // end, if it has one, ends the record).
        const std::string utf8 = platform::ToUtf8(text);
        // Example line: the tick padded to ten digits, then "shell[12] hello".
        std::fprintf(file_, "%10u %s[%u] %s", entry.tick, process.c_str(), pid, utf8.c_str());
        if (utf8.empty() || utf8.back() != '\n') {
            std::fputc('\n', file_);
        }
        std::fflush(file_);
    }
    ring_.push_back(std::move(entry));
    if (ring_.size() > capacity_) {
        ring_.pop_front();
    }
    // The reference points into the ring, not at a copy.
    return ring_.back();
}

platform::protocol::LogBatch SystemLog::Read(std::uint64_t after, std::uint32_t max) const {
    platform::protocol::LogBatch batch;
    // With nothing new, `next` stays `after`. Example: ring 5..9, after 6, max 2 gives 7 and 8,
    // with next 8.
    batch.next = after;
    for (const auto& entry : ring_) {
        if (entry.seq <= after) {
            continue;
        }
        if (max != 0 && batch.entries.size() >= max) {
            break;
        }
        batch.entries.push_back(entry);
        batch.next = entry.seq;
    }
    return batch;
}

}  // namespace windowserver
