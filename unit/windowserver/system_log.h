// The unit's system debug log: every process's debug text, with the
// process and the time kept beside the text (never mixed into it), in a
// bounded ring for readers and appended to <root>/system.log.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/window/protocol.h"

namespace windowserver {

class SystemLog {
public:
    explicit SystemLog(const std::filesystem::path& file, std::size_t capacity = 20000);
    ~SystemLog();
    SystemLog(const SystemLog&) = delete;
    SystemLog& operator=(const SystemLog&) = delete;

    const platform::protocol::LogEntry& Append(std::uint32_t pid, const std::string& process,
                                               const std::u16string& text);
    // Entries with a sequence number above `after`, at most `max` (0: all).
    platform::protocol::LogBatch Read(std::uint64_t after, std::uint32_t max) const;

private:
    std::deque<platform::protocol::LogEntry> ring_;
    std::size_t capacity_;
    std::uint64_t nextSeq_ = 1;
    std::FILE* file_ = nullptr;
};

}  // namespace windowserver
