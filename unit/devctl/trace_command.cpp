/*
 * Parses the trace arguments into a filter, output files and an optional recording switch. It then
 * either turns recording on or off on the window server, or reads the trace in batches until a
 * batch comes back empty. It keeps the matching records, plus the sends still waiting in that last
 * batch, and sorts them by start. The result goes to trace-event JSON and/or SVG files, or is
 * printed one line per record. With --follow it then keeps reading from the same cursor and prints
 * each new matching record.
 */
#include "unit/devctl/trace_command.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>

#include "platform/window/client.h"
#include "unit/trace/trace_json.h"
#include "unit/trace/trace_svg.h"
#include "unit/trace/trace_text.h"

namespace devctl {

namespace {

using platform::window::Client;
namespace protocol = platform::protocol;

const char kTraceUsage[] =
    "usage: devctl trace [--follow] [--since TICK] [--to TICK] [--process NAME]\n"
    "                    [--message NAME] [--json FILE] [--svg FILE] | --on | --off\n";

int TraceUsage(const std::string& message) {
    (void)std::fprintf(stderr, "devctl: %s\n%s", message.c_str(), kTraceUsage);
    // Usage errors exit with 2, apart from the 1 used when the server does not answer or a file
    // cannot be written.
    return 2;
}

bool ParseTick(const std::string& text, std::optional<std::uint32_t>& tick) {
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    // Rejects empty text, trailing characters ("12x"), ERANGE from strtoull and anything above
    // UINT32_MAX, so "4294967296" fails. The tick is left untouched on failure.
    if (text.empty() || *end != '\0' || errno != 0 || value > UINT32_MAX) {
        return false;
    }
    tick = static_cast<std::uint32_t>(value);
    return true;
}

bool WriteFile(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    // The flushed stream's state is false when the open or any write failed, so an unwritable path
    // returns false.
    return static_cast<bool>(file.flush());
}

void PrintLine(const protocol::TraceRecord& record) {
    (void)std::printf("%s\n", unittrace::FormatLine(record).c_str());
}

}  // namespace

int Trace(const std::vector<std::string>& args) {
    unittrace::TraceFilter filter;
    bool follow = false;
    std::string json;
    std::string svg;
    std::optional<bool> record;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A flag that needs a value but comes last falls to the final branch: "--to" alone reports
        // "trace does not take --to".
        const bool hasValue = i + 1 < args.size();
        if (arg == "--follow") {
            follow = true;
        } else if (arg == "--on" || arg == "--off") {
            // With both --on and --off given, the last one wins.
            record = arg == "--on";
        } else if ((arg == "--since" || arg == "--from") && hasValue) {
            if (!ParseTick(args[++i], filter.since)) {
                return TraceUsage("bad tick " + args[i]);
            }
        } else if (arg == "--to" && hasValue) {
            if (!ParseTick(args[++i], filter.until)) {
                return TraceUsage("bad tick " + args[i]);
            }
        } else if (arg == "--process" && hasValue) {
            filter.process = args[++i];
        } else if (arg == "--message" && hasValue) {
            filter.message = args[++i];
        } else if (arg == "--json" && hasValue) {
            json = args[++i];
        } else if (arg == "--svg" && hasValue) {
            svg = args[++i];
        } else {
            return TraceUsage("trace does not take " + arg);
        }
    }
    // Switching recording ends the command; filters and output options are parsed but not used. A
    // reply must arrive and report ok.
    if (record) {
        const auto ack = Client::Get().Call(protocol::RecordTrace{*record});
        if (!ack || !ack->ok) {
            (void)std::fputs("devctl: the window server did not answer\n", stderr);
            return 1;
        }
        return 0;
    }
    if (follow && (!json.empty() || !svg.empty())) {
        return TraceUsage("--follow prints text; it does not go with --json or --svg");
    }

    // Everything kept, batch after batch, and the sends still waiting.
    std::vector<protocol::TraceRecord> records;
    // Cursor into the server's trace; each batch's next value becomes the next read's starting
    // point.
    std::uint64_t after = 0;
    for (;;) {
        auto batch = Client::Get().Call(protocol::ReadTrace{after, 0, false});
        if (!batch) {
            (void)std::fputs("devctl: the window server did not answer\n", stderr);
            return 1;
        }
        for (auto& one : batch->records) {
            if (filter.Matches(one)) {
                records.push_back(std::move(one));
            }
        }
        // Only the final, empty batch contributes its waiting sends, so they are added once, after
        // every published record.
        if (batch->records.empty()) {
            for (auto& one : batch->waiting) {
                if (filter.Matches(one)) {
                    records.push_back(std::move(one));
                }
            }
            break;
        }
        after = batch->next;
    }
    // Records come from several batches and from the waiting list, so they are put in start order
    // before any output.
    unittrace::SortByStart(records);

    int status = 0;
    // Both files are attempted even if the first fails; either failure makes the status 1.
    if (!json.empty() && !WriteFile(json, unittrace::TraceEventJson(records))) {
        (void)std::fprintf(stderr, "devctl: cannot write %s\n", json.c_str());
        status = 1;
    }
    if (!svg.empty() && !WriteFile(svg, unittrace::TraceSvg(records))) {
        (void)std::fprintf(stderr, "devctl: cannot write %s\n", svg.c_str());
        status = 1;
    }
    // When a file is asked for, no text is printed.
    if (!json.empty() || !svg.empty()) {
        return status;
    }
    for (const auto& one : records) {
        PrintLine(one);
    }
    (void)std::fflush(stdout);
    // Then each record as it is published: sends as they end.
    while (follow) {
        // Continues from the cursor the batch loop left, with the last request field set; only a
        // missing reply ends the loop.
        const auto batch = Client::Get().Call(protocol::ReadTrace{after, 0, true});
        if (!batch) {
            break;  // the unit went down
        }
        for (const auto& one : batch->records) {
            if (filter.Matches(one)) {
                PrintLine(one);
            }
        }
        (void)std::fflush(stdout);
        after = batch->next;
    }
    return 0;
}

}  // namespace devctl
