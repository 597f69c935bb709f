/*
 * Turns trace records into text lines and chooses which records a reader sees. FormatLine
 * assembles a line from the smaller formatters (kind word, process and receiver labels, message
 * label, outcome, duration); the SVG diagram uses the same formatters for its labels. ValidUtf8
 * cleans names for XML and JSON. TraceFilter::Matches tests the tick range and wildcard patterns,
 * and SortByStart puts records in start order.
 */
#include "unit/trace/trace_text.h"

#include <fnmatch.h>

#include <algorithm>
#include <cstdio>

#include "platform/window/winuser.h"
#include "unit/trace/message_names.h"

namespace unittrace {

namespace protocol = platform::protocol;
using protocol::TraceKind;
using protocol::TraceOutcome;
using protocol::TraceRecord;

namespace {

TraceKind KindOf(const TraceRecord& record) {
    return static_cast<TraceKind>(record.kind);
}

bool Glob(const std::string& pattern, const std::string& text) {
    // A case-insensitive shell wildcard match. "*" also matches an empty label, so a message
    // pattern of "*" keeps window events.
    return fnmatch(pattern.c_str(), text.c_str(), FNM_CASEFOLD) == 0;
}

std::string Hwnd(std::uint32_t hwnd) {
    char text[16];
    (void)std::snprintf(text, sizeof text, "0x%08x", hwnd);
    return text;
}

}  // namespace

const char* KindWord(const TraceRecord& record) {
    switch (KindOf(record)) {
        case TraceKind::kPost:
            return "post";
        case TraceKind::kSend:
            return "send";
        case TraceKind::kInput:
            // Left button down or up counts as a touch; any other input message counts as a key.
            return record.message == WM_LBUTTONDOWN || record.message == WM_LBUTTONUP ? "touch"
                                                                                      : "key";
        case TraceKind::kHotKey:
            return "hotkey";
        case TraceKind::kCreate:
            return "create";
        case TraceKind::kDestroy:
            return "destroy";
        case TraceKind::kShow:
            return "show";
        case TraceKind::kHide:
            return "hide";
        case TraceKind::kMove:
            return "move";
        case TraceKind::kZOrder:
            return "zorder";
        case TraceKind::kActivate:
            return "activate";
    }
    return "?";
}

bool IsMessage(const TraceRecord& record) {
    const TraceKind kind = KindOf(record);
    return kind == TraceKind::kPost || kind == TraceKind::kSend || kind == TraceKind::kInput ||
           kind == TraceKind::kHotKey;
}

std::string MessageLabel(const TraceRecord& record) {
    if (!IsMessage(record)) {
        return {};
    }
    // An unnamed message falls back to MessageNumberText of its number.
    return record.name.empty() ? MessageNumberText(record.message) : record.name;
}

std::string ProcessLabel(std::uint32_t pid, const std::string& process) {
    std::string label = process.empty() ? "?" : process;
    label += '[';
    label += std::to_string(pid);
    label += ']';
    return label;
}

std::string ReceiverLabel(const TraceRecord& record) {
    if (record.toProcess.empty()) {
        // With no receiving process, 0xFFFF reads as a broadcast and any other handle as the
        // window that was not found.
        return record.toHwnd == 0xFFFF ? "broadcast" : Hwnd(record.toHwnd);
    }
    return ProcessLabel(record.toPid, record.toProcess);
}

// In integers, rounded, without printf: the window server formats a line
// for every message it routes.
std::string DurationText(std::uint32_t microseconds) {
    const std::uint64_t us = microseconds;
    std::uint64_t whole = 0;
    std::uint64_t part = 0;
    int digits = 2;
    const char* unit = " ms";
    // Ranges are chosen after rounding, so no value prints as "10.00 ms" or "1000.0 ms". 9994 µs
    // gives 9.99 ms, 9995 gives 10.0 ms and 999950 gives 1.00 s.
    if (us < 9'995) {
        // Adding half the divisor rounds to the nearest value: 4200 µs gives 4205 / 10 = 420
        // hundredths, printed "4.20 ms".
        const std::uint64_t hundredths = (us + 5) / 10;
        whole = hundredths / 100;
        part = hundredths % 100;
    } else if (us < 999'950) {
        const std::uint64_t tenths = (us + 50) / 100;
        whole = tenths / 10;
        part = tenths % 10;
        digits = 1;
    } else {
        const std::uint64_t hundredths = (us + 5'000) / 10'000;
        whole = hundredths / 100;
        part = hundredths % 100;
        unit = " s";
    }
    std::string text = std::to_string(whole);
    text += '.';
    // Pads the second decimal: 5 hundredths print as ".05".
    if (digits == 2 && part < 10) {
        text += '0';
    }
    text += std::to_string(part);
    text += unit;
    return text;
}

std::string OutcomeText(const TraceRecord& record) {
    switch (static_cast<TraceOutcome>(record.outcome)) {
        case TraceOutcome::kDone:
            // A finished send reports its result and time; a finished post adds nothing.
            if (KindOf(record) == TraceKind::kSend) {
                return "= " + std::to_string(record.result) + " in " +
                       DurationText(record.duration);
            }
            return {};
        case TraceOutcome::kNoWindow:
            return "not delivered: no such window";
        case TraceOutcome::kRefused:
            return "refused: the receiver's queue is full";
        case TraceOutcome::kReceiverGone:
            return "not answered: the receiver ended after " + DurationText(record.duration);
        case TraceOutcome::kWaiting:
            return "waiting for " + DurationText(record.duration);
    }
    return {};
}

// Appended piece by piece into one string: the window server formats a
// line per message it routes.
std::string FormatLine(const TraceRecord& record) {
    std::string line;
    line.reserve(128 + record.detail.size());
    // "%10u %-8s "
    const std::string tick = std::to_string(record.tick);
    // Right-aligns the tick in 10 columns.
    line.append(tick.size() < 10 ? 10 - tick.size() : 0, ' ');
    line += tick;
    line += ' ';
    const std::string_view word = KindWord(record);
    line += word;
    // Pads the kind word to 8 columns plus a separating space, or adds one space when the word is
    // 8 long: "post" gets 5, "activate" gets 1.
    line.append(word.size() < 8 ? 9 - word.size() : 1, ' ');
    if (!IsMessage(record)) {
        // A window event: the window's owner and the window.
        line += ReceiverLabel(record);
        line += ' ';
        line += Hwnd(record.toHwnd);
        if (KindOf(record) == TraceKind::kActivate && record.fromHwnd != 0) {
            line += ", was ";
            line += ProcessLabel(record.fromPid, record.fromProcess);
            line += ' ';
            line += Hwnd(record.fromHwnd);
        }
        if (!record.detail.empty()) {
            line += ' ';
            line += record.detail;
        }
        return line;
    }
    line += ProcessLabel(record.fromPid, record.fromProcess);
    line += " -> ";
    line += ReceiverLabel(record);
    line += ' ';
    line += MessageLabel(record);
    const TraceKind kind = KindOf(record);
    // Parameters are shown only for posts and sends, and only when one of them is nonzero.
    if ((kind == TraceKind::kPost || kind == TraceKind::kSend) &&
        (record.wParam != 0 || record.lParam != 0)) {
        line += " w=";
        line += std::to_string(record.wParam);
        line += " l=";
        line += std::to_string(record.lParam);
    }
    if (const std::string outcome = OutcomeText(record); !outcome.empty()) {
        line += ' ';
        line += outcome;
    }
    if (!record.detail.empty()) {
        line += ": ";
        line += record.detail;
    }
    return line;
}

std::string ValidUtf8(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // Length comes from the lead byte: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3, 11110xxx
        // is 4, and a stray continuation byte gets 0.
        const std::size_t length = lead < 0x80           ? 1
                                   : (lead >> 5) == 0x6  ? 2
                                   : (lead >> 4) == 0xE  ? 3
                                   : (lead >> 3) == 0x1E ? 4
                                                         : 0;
        // A sequence cut off by the end of the text, or by a byte that is not 10xxxxxx, turns only
        // its lead byte into '?'. Scanning resumes at the next byte.
        bool valid = length != 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        }
        if (valid) {
            out.append(text, i, length);
            i += length;
        } else {
            out += '?';
            ++i;
        }
    }
    return out;
}

bool TraceFilter::Matches(const TraceRecord& record) const {
    // Both tick bounds are inclusive, and each applies only when set.
    if ((since && record.tick < *since) || (until && record.tick > *until)) {
        return false;
    }
    // The process pattern passes if either the sender's or the receiver's name matches.
    if (!process.empty() && !Glob(process, record.fromProcess) &&
        !Glob(process, record.toProcess)) {
        return false;
    }
    return message.empty() || Glob(message, MessageLabel(record));
}

void SortByStart(std::vector<TraceRecord>& records) {
    // Stable, so records with equal starts keep their current order.
    std::stable_sort(records.begin(), records.end(),
                     [](const TraceRecord& a, const TraceRecord& b) { return a.start < b.start; });
}

}  // namespace unittrace
