/*
 * Renders trace records as an SVG sequence diagram, built as one string. The Diagram constructor
 * groups processes into lanes and turns each record into one or two rows: a call or note at its
 * start, plus an answer at start + duration for an answered send. It then sorts the rows by time
 * to give each its y. Draw writes the header, lifelines and activation bars, then one time stamp
 * and one arrow or note per row. DrawBars fills the bar depths that Edge reads, so it must run
 * before any row is drawn.
 */
#include "unit/trace/trace_svg.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "unit/trace/trace_text.h"

namespace unittrace {

namespace protocol = platform::protocol;
using protocol::TraceKind;
using protocol::TraceOutcome;
using protocol::TraceRecord;

namespace {

// Each lane is a column this wide with its lifeline in the middle: with the margin, lane 0 sits at
// x = 96 + 135 = 231 and lane 1 at 501.
constexpr int kColumnWidth = 270;
constexpr int kLeftMargin = 96;  // the time column
constexpr int kTitleHeight = 28;
constexpr int kHeadHeight = 34;  // the process boxes
// The first row's top is 28 + 34 + 18 = 80, below the title and the process boxes; row i is
// centred at 80 + 30 i + 15.
constexpr int kTop = kTitleHeight + kHeadHeight + 18;
constexpr int kRowHeight = 30;
// Sends stop at a bar's edge, so at depth 0 an arrow ends 5 px to one side of the lifeline.
constexpr int kBarWidth = 10;
constexpr int kBarStep = 5;         // nested activations step right
constexpr double kCharWidth = 6.1;  // of the 11 px sans-serif labels, on average
// Even a short or looping arrow may carry this many label characters.
constexpr std::size_t kMinLabelChars = 26;
constexpr std::size_t kDetailChars = 56;  // 10 px: may reach past the lifelines a little
constexpr std::size_t kMaxLanePids = 3;   // in a lane's title

// This process name takes the first lane, whatever its record count.
const char kServerName[] = "windowserver";
// Arrow colours; each has its two arrowheads in the definitions.
const char kSendColour[] = "#1f4e9c";
const char kPostColour[] = "#2e7d32";
const char kInputColour[] = "#c25e00";
const char kAnswerColour[] = "#555555";
const char kFailColour[] = "#b00020";

// Two markers per colour, a filled head and an open chevron, with ids "solid" or "open" followed
// by the colour text minus its '#'. Arrow rebuilds the same id from its marker word and colour +
// 1, so any colour passed to Arrow has to be in this list.
std::string Markers() {
    std::string defs;
    for (const char* colour :
         {kSendColour, kPostColour, kInputColour, kAnswerColour, kFailColour}) {
        const std::string id = colour + 1;
        defs += "<marker id=\"solid" + id +
                "\" viewBox=\"0 0 10 10\" refX=\"10\" refY=\"5\" markerWidth=\"8\" "
                "markerHeight=\"8\" orient=\"auto\"><path d=\"M0,0 L10,5 L0,10 z\" fill=\"" +
                colour + "\"/></marker>\n";
        defs += "<marker id=\"open" + id +
                "\" viewBox=\"0 0 10 10\" refX=\"10\" refY=\"5\" markerWidth=\"8\" "
                "markerHeight=\"8\" orient=\"auto\"><path d=\"M0,0 L10,5 L0,10\" "
                "fill=\"none\" stroke=\"" +
                colour + "\" stroke-width=\"1.5\"/></marker>\n";
    }
    return defs;
}

// Escapes the four characters that are special in XML text and in double-quoted attributes.
// ValidUtf8 runs first and replaces broken bytes with '?'.
std::string Xml(const std::string& text) {
    std::string out;
    for (const char c : ValidUtf8(text)) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Cut to `chars` characters (UTF-8), with an ellipsis when cut.
std::string Fit(const std::string& text, std::size_t chars) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Counts only bytes that are not 10xxxxxx continuation bytes, so a multibyte character
        // counts once and a cut never splits one. For "abcdef" with 3, the count passes 3 at i =
        // 3, giving "abc…".
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && ++count > chars) {
            return text.substr(0, i) + "\u2026";
        }
    }
    return text;
}

std::string Num(double value) {
    char text[32];
    (void)std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// One line of the diagram: the time it sorts by, what to draw, the record it comes from and, once
// sorted, the y of its centre.
struct Row {
    enum class Type { kCall, kAnswer, kNote };
    std::uint64_t time = 0;
    Type type = Type::kCall;
    const TraceRecord* record = nullptr;
    int y = 0;
};

// Only a send with a receiver pid whose window existed gets an answer row and an activation bar.
// Posts, input, hot keys and sends with pid 0 or no window do not.
bool Answered(const TraceRecord& record) {
    const auto outcome = static_cast<TraceOutcome>(record.outcome);
    return static_cast<TraceKind>(record.kind) == TraceKind::kSend && record.toPid != 0 &&
           outcome != TraceOutcome::kNoWindow;
}

class Diagram {
public:
    explicit Diagram(const std::vector<TraceRecord>& records) {
        PlaceLanes(records);
        for (const TraceRecord& record : records) {
            // Window events become notes and messages become calls; an answered send also gets a
            // row at the moment it finished.
            const bool message = IsMessage(record);
            rows_.push_back(
                Row{record.start, message ? Row::Type::kCall : Row::Type::kNote, &record, 0});
            if (message && Answered(record)) {
                rows_.push_back(
                    Row{record.start + record.duration, Row::Type::kAnswer, &record, 0});
            }
        }
        // The sort is stable, so rows at equal times keep push order. A send that took no time
        // keeps its call above its answer.
        std::stable_sort(rows_.begin(), rows_.end(),
                         [](const Row& a, const Row& b) { return a.time < b.time; });
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            // Rows are spaced evenly whatever the time gap: row 0 is centred at 95, row 1 at 125.
            rows_[i].y = kTop + static_cast<int>(i) * kRowHeight + kRowHeight / 2;
        }
        // Time stamps count from the earliest row.
        origin_ = rows_.empty() ? 0 : rows_.front().time;
        firstTick_ = records.empty() ? 0 : records.front().tick;
        lastTick_ = firstTick_;
        // The last tick is the largest over all records, not the last record's tick.
        for (const TraceRecord& record : records) {
            lastTick_ = std::max(lastTick_, record.tick);
        }
    }

    std::string Draw() {
        // The canvas grows with lanes and rows: 3 lanes and 10 rows make 96 + 810 + 20 = 926 by 80
        // + 300 + 20 = 400.
        const int width = kLeftMargin + static_cast<int>(lanes_.size()) * kColumnWidth + 20;
        const int height = kTop + static_cast<int>(rows_.size()) * kRowHeight + 20;
        out_ =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
            std::to_string(width) + "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " +
            std::to_string(width) + " " + std::to_string(height) +
            "\" font-family=\"DejaVu Sans, Arial, sans-serif\" font-size=\"11\">\n"
            "<defs>\n" +
            Markers() +
            "</defs>\n"
            "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
        out_ += "<text x=\"10\" y=\"18\" font-size=\"13\" font-weight=\"bold\">" +
                Xml("Message trace, ticks " + std::to_string(firstTick_) + " to " +
                    std::to_string(lastTick_)) +
                "</text>\n";
        // Lifelines go first and bars next, so in SVG paint order the arrows and notes drawn later
        // lie on top of them.
        DrawLanes(height);
        DrawBars();
        for (const Row& row : rows_) {
            DrawTime(row);
            switch (row.type) {
                case Row::Type::kCall:
                    DrawMessage(row);
                    break;
                case Row::Type::kAnswer:
                    DrawAnswer(row);
                    break;
                case Row::Type::kNote:
                    DrawNote(row);
                    break;
            }
        }
        return out_ + "</svg>\n";
    }

private:
    // A receiver's activation from a call row (top) to its answer row (bottom). Depth is how far
    // it steps right over bars still open in its lane.
    struct Bar {
        int lane = 0;
        int top = 0;
        int bottom = 0;
        int depth = 0;
    };

    // One lane per process name (each devctl command is a process of its
    // own): the window server first, then the busiest, so that the arrows
    // of most messages stay short.
    void PlaceLanes(const std::vector<TraceRecord>& records) {
        struct Process {
            std::string name;
            std::vector<std::uint32_t> pids;
            int records = 0;
        };
        std::vector<Process> processes;  // in the order they appear
        // Merges records by process name, collecting each distinct pid under that name and
        // counting every record end that touches it.
        auto count = [&](std::uint32_t pid, const std::string& name) {
            auto it = std::find_if(processes.begin(), processes.end(),
                                   [&](const Process& p) { return p.name == name; });
            if (it == processes.end()) {
                it = processes.insert(processes.end(), Process{name, {}, 0});
            }
            if (std::find(it->pids.begin(), it->pids.end(), pid) == it->pids.end()) {
                it->pids.push_back(pid);
            }
            ++it->records;
        };
        for (const TraceRecord& record : records) {
            // A window event is placed by its owner (toPid) alone; a message also counts its
            // sender.
            if (IsMessage(record)) {
                count(record.fromPid, record.fromProcess);
            }
            if (record.toPid != 0) {
                count(record.toPid, record.toProcess);
            }
        }
        // Stable, so processes with equal counts keep the order in which they first appeared.
        std::stable_sort(processes.begin(), processes.end(),
                         [](const Process& a, const Process& b) {
                             const bool serverA = a.name == kServerName;
                             const bool serverB = b.name == kServerName;
                             // The server comes before anything else; otherwise the process with
                             // more records comes first.
                             return serverA != serverB ? serverA : a.records > b.records;
                         });
        for (const Process& process : processes) {
            std::string pids;
            // The title lists at most kMaxLanePids pids: pids 11, 12, 13 and 14 give "[11, 12, 13,
            // …]".
            for (std::size_t i = 0; i < process.pids.size() && i < kMaxLanePids; ++i) {
                pids += (i == 0 ? "" : ", ") + std::to_string(process.pids[i]);
            }
            if (process.pids.size() > kMaxLanePids) {
                pids += ", \u2026";
            }
            // Every pid of the process maps to this lane, listed or not. X relies on laneOf_
            // holding every sender pid and every nonzero receiver pid.
            for (const std::uint32_t pid : process.pids) {
                laneOf_[pid] = static_cast<int>(lanes_.size());
            }
            lanes_.push_back((process.name.empty() ? "?" : process.name) + "[" + pids + "]");
        }
    }
    int LaneX(int lane) const { return kLeftMargin + lane * kColumnWidth + kColumnWidth / 2; }
    // at() throws std::out_of_range for a pid PlaceLanes never saw.
    int X(std::uint32_t pid) const { return LaneX(laneOf_.at(pid)); }

    // Each lane gets a dashed lifeline from under the title to 10 px above the bottom, plus a
    // rounded 238 px box centred on the lifeline with the lane title inside.
    void DrawLanes(int height) {
        for (std::size_t i = 0; i < lanes_.size(); ++i) {
            const int x = LaneX(static_cast<int>(i));
            out_ += "<line x1=\"" + std::to_string(x) + "\" y1=\"" +
                    std::to_string(kTitleHeight + kHeadHeight) + "\" x2=\"" + std::to_string(x) +
                    "\" y2=\"" + std::to_string(height - 10) +
                    "\" stroke=\"#999\" stroke-dasharray=\"4 4\"/>\n";
            out_ += "<rect x=\"" + std::to_string(x - kColumnWidth / 2 + 16) + "\" y=\"" +
                    std::to_string(kTitleHeight) + "\" width=\"" +
                    std::to_string(kColumnWidth - 32) + "\" height=\"" +
                    std::to_string(kHeadHeight - 8) +
                    "\" rx=\"4\" fill=\"#e8eef7\" stroke=\"#4a6fa5\"/>\n";
            out_ += "<text x=\"" + std::to_string(x) + "\" y=\"" +
                    std::to_string(kTitleHeight + kHeadHeight / 2 + 1) +
                    "\" text-anchor=\"middle\" font-size=\"12\" font-weight=\"bold\">" +
                    Xml(lanes_[i]) + "</text>\n";
        }
    }

    // Activation bars: a receiver busy with a send, from its arrival to its
    // answer; a send it takes while busy steps to the right.
    void DrawBars() {
        // Maps a call's record to the index of its bar in open.
        std::map<const TraceRecord*, int> callY;
        std::vector<Bar> open;
        for (const Row& row : rows_) {
            if (row.type == Row::Type::kCall && Answered(*row.record)) {
                const int lane = laneOf_.at(row.record->toPid);
                // One step deeper than the deepest bar still open in the same lane: with a depth-0
                // bar open, the next bar gets depth 1.
                int depth = 0;
                for (const Bar& bar : open) {
                    if (bar.lane == lane) {
                        depth = std::max(depth, bar.depth + 1);
                    }
                }
                open.push_back(Bar{lane, row.y, 0, depth});
                callY[row.record] = static_cast<int>(open.size()) - 1;
                // Kept for Edge, so this send's arrows meet its own bar.
                barDepth_[row.record] = depth;
            } else if (row.type == Row::Type::kAnswer) {
                const auto it = callY.find(row.record);
                // An answer whose call opened no bar is skipped.
                if (it == callY.end()) {
                    continue;
                }
                Bar bar = open[static_cast<std::size_t>(it->second)];
                bar.bottom = row.y;
                bars_.push_back(bar);
                // The slot is marked rather than erased so the indices in callY stay valid. Lane
                // -1 matches no lane, so a closed bar no longer raises depths.
                open[static_cast<std::size_t>(it->second)].lane = -1;  // closed
                callY.erase(it);
            }
        }
        for (const Bar& bar : bars_) {
            // Each depth shifts the bar 5 px right: in lane 0, depth 0 starts at 226 and depth 1
            // at 231.
            const int x = LaneX(bar.lane) - kBarWidth / 2 + bar.depth * kBarStep;
            out_ += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(bar.top) +
                    "\" width=\"" + std::to_string(kBarWidth) + "\" height=\"" +
                    std::to_string(std::max(bar.bottom - bar.top, 2)) +
                    "\" fill=\"#fdf3d0\" stroke=\"#b08a1e\"/>\n";
        }
    }

    void DrawTime(const Row& row) {
        // Row times share the unit of record.duration, which DurationText reads as microseconds.
        // Dividing by 1000 gives ms: 1500 after the first row shows "+1.5 ms".
        const double ms = static_cast<double>(row.time - origin_) / 1000.0;
        out_ += "<text x=\"8\" y=\"" + std::to_string(row.y + 4) +
                "\" fill=\"#777\" font-size=\"10\">+" + Num(ms) + " ms</text>\n";
    }

    // An arrow from x1 to x2 at y with a label above and a detail below.
    void Arrow(int x1, int x2, int y, const char* colour, const char* marker, bool dashed,
               const std::string& label, const std::string& detail) {
        // A label may use as many characters as the arrow's span holds at about 6.1 px each, but
        // never fewer than 26. One lane apart, 270 / 6.1 gives 44.
        const std::size_t chars = std::max<std::size_t>(
            kMinLabelChars, static_cast<std::size_t>(std::abs(x2 - x1) / kCharWidth));
        const int middle = (x1 + x2) / 2;
        if (x1 == x2) {
            // To itself: a loop to the right.
            out_ += "<path d=\"M" + std::to_string(x1) + "," + std::to_string(y - 6) +
                    " h36 v12 h-36\" fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"1.4\"" +
                    (dashed ? " stroke-dasharray=\"5 3\"" : "") + " marker-end=\"url(#" + marker +
                    (colour + 1) + ")\"/>\n";
            // A loop's labels start right of it, at x1 + 42, and are not centred.
            out_ += "<text x=\"" + std::to_string(x1 + 42) + "\" y=\"" + std::to_string(y) +
                    "\" fill=\"" + colour + "\">" + Xml(Fit(label, chars)) + "</text>\n";
            if (!detail.empty()) {
                out_ += "<text x=\"" + std::to_string(x1 + 42) + "\" y=\"" +
                        std::to_string(y + 11) + "\" fill=\"#666\" font-size=\"10\">" +
                        Xml(Fit(detail, chars)) + "</text>\n";
            }
            return;
        }
        // A straight arrow has its label 4 px above and its detail 11 px below, both centred on
        // the middle.
        out_ += "<line x1=\"" + std::to_string(x1) + "\" y1=\"" + std::to_string(y) + "\" x2=\"" +
                std::to_string(x2) + "\" y2=\"" + std::to_string(y) + "\" stroke=\"" + colour +
                "\" stroke-width=\"1.4\"" + (dashed ? " stroke-dasharray=\"5 3\"" : "") +
                " marker-end=\"url(#" + marker + (colour + 1) + ")\"/>\n";
        out_ += "<text x=\"" + std::to_string(middle) + "\" y=\"" + std::to_string(y - 4) +
                "\" text-anchor=\"middle\" fill=\"" + colour + "\">" + Xml(Fit(label, chars)) +
                "</text>\n";
        if (!detail.empty()) {
            out_ += "<text x=\"" + std::to_string(middle) + "\" y=\"" + std::to_string(y + 11) +
                    "\" text-anchor=\"middle\" fill=\"#666\" font-size=\"10\">" +
                    Xml(Fit(detail, std::max(chars, kDetailChars))) + "</text>\n";
        }
    }

    // Where an arrow meets a lifeline that may carry activation bars.
    int Edge(std::uint32_t pid, int towards, const TraceRecord* bar) const {
        // Returns the left edge of the record's bar, or its right edge when the arrow comes from
        // the right. With x = 231 and depth 1, an arrow from the left meets 231 and one from the
        // right meets 241; a record without a bar counts as depth 0.
        const int x = X(pid);
        const auto it = barDepth_.find(bar);
        const int left = x - kBarWidth / 2 + (it != barDepth_.end() ? it->second * kBarStep : 0);
        return towards < x ? left : left + kBarWidth;
    }

    void DrawMessage(const Row& row) {
        const TraceRecord& record = *row.record;
        const auto kind = static_cast<TraceKind>(record.kind);
        const int from = X(record.fromPid);
        // Sends and posts have their own colours; every other message kind takes the input colour.
        const char* colour = kind == TraceKind::kSend   ? kSendColour
                             : kind == TraceKind::kPost ? kPostColour
                                                        : kInputColour;
        std::string label = MessageLabel(record);
        // Input and hot-key labels start with their kind word ("touch", "key" or "hotkey").
        if (kind == TraceKind::kInput || kind == TraceKind::kHotKey) {
            label = std::string(KindWord(record)) + " " + label;
        }
        const auto outcome = static_cast<TraceOutcome>(record.outcome);
        // With no receiver pid, no window or a refusal, the arrow is a 60 px failure arrow
        // pointing right, with the outcome text below it.
        if (record.toPid == 0 || outcome == TraceOutcome::kNoWindow ||
            outcome == TraceOutcome::kRefused) {
            // Nowhere to go: a short arrow that ends in the outcome.
            Arrow(from, from + 60, row.y, kFailColour, "open", false, label, OutcomeText(record));
            return;
        }
        // A message within one lane loops. Across lanes, a send stops at the edge of the
        // receiver's bar that faces the sender; other kinds reach the lifeline.
        const int to =
            laneOf_.at(record.toPid) == laneOf_.at(record.fromPid)
                ? from
                : (kind == TraceKind::kSend ? Edge(record.toPid, from, &record) : X(record.toPid));
        Arrow(from, to, row.y, colour, kind == TraceKind::kSend ? "solid" : "open", false, label,
              record.detail);
    }

    // The answer runs dashed from the receiver's bar edge back to the sender's lifeline, labelled
    // with OutcomeText such as "= 1 in 0.42 ms". Within one lane it starts on the lifeline and
    // loops.
    void DrawAnswer(const Row& row) {
        const TraceRecord& record = *row.record;
        const int from = laneOf_.at(record.toPid) == laneOf_.at(record.fromPid)
                             ? X(record.toPid)
                             : Edge(record.toPid, X(record.fromPid), &record);
        Arrow(from, X(record.fromPid), row.y, kAnswerColour, "open", true, OutcomeText(record), "");
    }

    void DrawNote(const Row& row) {
        const TraceRecord& record = *row.record;
        // A note needs its owner's lane; a toPid missing from laneOf_ draws nothing.
        if (laneOf_.count(record.toPid) == 0) {
            return;
        }
        const int x = X(record.toPid) + 8;
        std::string text = std::string(KindWord(record)) + " " + record.detail;
        // An activation that names a previous window shows that window's process instead of the
        // detail.
        if (static_cast<TraceKind>(record.kind) == TraceKind::kActivate && record.fromHwnd != 0) {
            text = "activate, was " + record.fromProcess;
        }
        text = Fit(text, 34);
        // Width is estimated at 5.6 px per byte plus 12 px padding, capped at 254. A 34-character
        // note gets 190 + 12 = 202 px.
        const int width = static_cast<int>(static_cast<double>(text.size()) * 5.6) + 12;
        out_ += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(row.y - 9) +
                "\" width=\"" + std::to_string(std::min(width, kColumnWidth - 16)) +
                "\" height=\"16\" rx=\"3\" fill=\"#f1f1f1\" stroke=\"#aaa\"/>\n";
        out_ += "<text x=\"" + std::to_string(x + 6) + "\" y=\"" + std::to_string(row.y + 3) +
                "\" fill=\"#444\" font-size=\"10\">" + Xml(text) + "</text>\n";
    }

    std::vector<std::string> lanes_;
    // Lane per pid; the pids of one process share a lane.
    std::map<std::uint32_t, int> laneOf_;
    std::vector<Row> rows_;
    std::vector<Bar> bars_;
    // Nesting depth of each answered send's bar, filled by DrawBars.
    std::map<const TraceRecord*, int> barDepth_;
    std::uint64_t origin_ = 0;
    std::uint32_t firstTick_ = 0;
    std::uint32_t lastTick_ = 0;
    // Draw assigns this afresh, so each call starts a new document.
    std::string out_;
};

}  // namespace

// Rows point into records, so records must stay alive while the temporary Diagram draws.
std::string TraceSvg(const std::vector<TraceRecord>& records) {
    return Diagram(records).Draw();
}

}  // namespace unittrace
