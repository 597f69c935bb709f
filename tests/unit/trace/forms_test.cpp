// The trace's forms from hand-made records: the trace-event JSON (slices
// that nest, flows that pair, queued sends, bytes that are not UTF-8), the
// choice of records, and the SVG's lanes and text.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/window/winuser.h"
#include "unit/trace/trace_json.h"
#include "unit/trace/trace_svg.h"
#include "unit/trace/trace_text.h"

namespace {

namespace protocol = platform::protocol;
using nlohmann::json;
using protocol::TraceKind;
using protocol::TraceOutcome;
using protocol::TraceRecord;

// Builds a record with a fixed window 0x10010 and message WM_USER+1; tick is start divided by
// 1000, so a start of 5'000'000 gives tick 5000, the unit the filter's since and until compare
// against. Posts leave duration at 0.
TraceRecord Message(TraceKind kind, std::uint32_t fromPid, std::string from, std::uint32_t toPid,
                    std::string to, std::string name, std::uint64_t start,
                    std::uint32_t duration = 0) {
    TraceRecord r;
    r.kind = static_cast<std::uint8_t>(kind);
    r.fromPid = fromPid;
    r.fromProcess = std::move(from);
    r.toPid = toPid;
    r.toProcess = std::move(to);
    r.toHwnd = 0x10010;
    r.message = WM_USER + 1;
    r.name = std::move(name);
    r.start = start;
    r.duration = duration;
    r.tick = static_cast<std::uint32_t>(start / 1000);
    return r;
}

// The X events of one track, by name.
std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> Track(const json& trace,
                                                                     std::uint32_t pid,
                                                                     bool receiving) {
    // The receiving track is picked out by a tid that differs from the pid, and the sender's own
    // track by a tid equal to it; a later event of the same name on one track overwrites an
    // earlier one in the map.
    std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> slices;
    for (const json& e : trace["traceEvents"]) {
        if (e["ph"] == "X" && e["pid"] == pid && (e["tid"] != pid) == receiving) {
            slices[e["name"]] = {e["ts"], e["dur"]};
        }
    }
    return slices;
}

TEST(TraceJson, ReceivedSendsNestOnTheirTrackAndFlowsJoinBothEnds) {
    // beta is busy with FIRST (from alpha) when SECOND (from gamma) reaches
    // its queue; SECOND is answered after FIRST: it was begun then. While
    // waiting in FIRST, beta takes INNER, answered within FIRST.
    std::vector<TraceRecord> records = {
        Message(TraceKind::kSend, 1, "alpha", 2, "beta", "FIRST", 1000, 500),
        Message(TraceKind::kSend, 3, "gamma", 2, "beta", "SECOND", 1200, 600),
        Message(TraceKind::kSend, 1, "alpha", 2, "beta", "INNER", 1100, 100),
        Message(TraceKind::kPost, 2, "beta", 1, "alpha", "NOTICE", 1300),
        Message(TraceKind::kSend, 4, "windowserver", 2, "beta", "WM_ACTIVATE", 1400, 600),
    };
    records[2].fromPid = 3;  // INNER comes from gamma too
    records[2].fromProcess = "gamma";
    // The two leading bytes are not valid UTF-8; the JSON must still parse, and each byte becomes
    // a replacement character in the process name checked below.
    records[0].fromProcess =
        "\xff\xfe"
        "alpha";  // bytes, not UTF-8
    const json trace = json::parse(unittrace::TraceEventJson(records));

    // Times are relative to the earliest start, 1000. FIRST runs 1000 to 1500, so {0, 500}.
    // SECOND, sent at 1200, can begin only when FIRST ends at 1500, so ts 500; it ends with its
    // sender at 1800, so dur 300. INNER, at 1100 for 100, lies inside FIRST.
    const auto received = Track(trace, 2, true);
    EXPECT_EQ(received.at("FIRST"), (std::pair<std::uint64_t, std::uint64_t>{0, 500}));
    EXPECT_EQ(received.at("INNER"), (std::pair<std::uint64_t, std::uint64_t>{100, 100}));
    EXPECT_EQ(received.at("SECOND"), (std::pair<std::uint64_t, std::uint64_t>{500, 300}));
    // The server's activation, queued behind SECOND; on the server's own
    // track of no length (it does not wait).
    EXPECT_EQ(received.at("WM_ACTIVATE"), (std::pair<std::uint64_t, std::uint64_t>{800, 200}));
    EXPECT_EQ(Track(trace, 4, false).at("WM_ACTIVATE").second, 0u);
    // Senders keep their own times.
    EXPECT_EQ(Track(trace, 3, false).at("SECOND"),
              (std::pair<std::uint64_t, std::uint64_t>{200, 600}));

    // flows gathers the direction of each end under its bind_id; names maps each pid to the name
    // in its process_name metadata event.
    std::map<std::uint64_t, std::vector<std::string>> flows;
    std::map<std::uint32_t, std::string> names;
    for (const json& e : trace["traceEvents"]) {
        if (e.contains("bind_id")) {
            flows[e["bind_id"]].push_back(e.contains("flow_out") ? "out" : "in");
        }
        if (e["ph"] == "M" && e["name"] == "process_name") {
            names[e["pid"]] = e["args"]["name"];
        }
        // The receiving end of SECOND carries queued_us 300: beta became free at 1500, and SECOND
        // was sent at 1200.
        if (e["name"] == "SECOND" && e["tid"] != 3) {
            EXPECT_EQ(e["args"]["queued_us"], 300);
        }
    }
    // Five records give five flows, the post included; each flow pairs exactly one out end with
    // one in end.
    ASSERT_EQ(flows.size(), 5u);
    for (const auto& [id, ends] : flows) {
        EXPECT_EQ(ends.size(), 2u);
        EXPECT_NE(ends[0], ends[1]);
    }
    EXPECT_EQ(names.at(1),
              "\xef\xbf\xbd\xef\xbf\xbd"
              "alpha");  // U+FFFD twice
    EXPECT_EQ(names.at(4), "windowserver");
}

TEST(TraceJson, SendsThatReachedNobodyHaveNoReceiverAndWindowEventsAreInstants) {
    // toPid 0 and an empty process: the send reached no one, so its slice gets no flow.
    TraceRecord lost = Message(TraceKind::kSend, 1, "alpha", 0, "", "LOST", 0);
    lost.outcome = static_cast<std::uint8_t>(TraceOutcome::kNoWindow);
    TraceRecord created = Message(TraceKind::kCreate, 1, "alpha", 1, "alpha", "", 10);
    created.detail = "\"C\" \"T\" 0,0 10x10";
    // Only the lost send becomes an X slice; the create becomes an instant named by its kind word
    // followed by its detail.
    const json trace = json::parse(unittrace::TraceEventJson({lost, created}));
    int slices = 0;
    for (const json& e : trace["traceEvents"]) {
        if (e["ph"] == "X") {
            ++slices;
            EXPECT_FALSE(e.contains("bind_id"));
            EXPECT_EQ(e["args"]["outcome"], "not delivered: no such window");
        }
        if (e["ph"] == "i") {
            EXPECT_EQ(e["name"], "create \"C\" \"T\" 0,0 10x10");
        }
    }
    EXPECT_EQ(slices, 1);
}

TEST(TraceText, PrintsBySendStartSoAnOuterSendPrecedesTheOneNestedInIt) {
    // Records arrive in the order they ended: INNER (sent while OUTER waited
    // for its answer) ends first. LATER and TIE start together after both:
    // equal starts keep their order of ending.
    std::vector<TraceRecord> records = {
        Message(TraceKind::kSend, 2, "beta", 3, "gamma", "INNER", 1100, 100),
        Message(TraceKind::kSend, 1, "alpha", 2, "beta", "OUTER", 1000, 500),
        Message(TraceKind::kPost, 3, "gamma", 1, "alpha", "LATER", 2000),
        Message(TraceKind::kPost, 1, "alpha", 3, "gamma", "TIE", 2000),
        Message(TraceKind::kPost, 2, "beta", 1, "alpha", "FIRST", 900),
    };
    // The expected order needs a sort by start that keeps equal starts in input order. Starts
    // 1100, 1000, 2000, 2000, 900 become 900, 1000, 1100, then LATER before TIE as given.
    unittrace::SortByStart(records);
    std::vector<std::string> order;
    for (const TraceRecord& r : records) {
        order.push_back(r.name);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"FIRST", "OUTER", "INNER", "LATER", "TIE"}));
}

TEST(TraceFilter, TicksProcessesAndMessagesByPattern) {
    // The three records fall on ticks 5000, 6000 and 7000.
    TraceRecord link =
        Message(TraceKind::kSend, 1, "korvelin", 2, "midsim", "TDMB_PlayService", 5'000'000);
    TraceRecord user = Message(TraceKind::kPost, 3, "navisim", 1, "korvelin", "", 6'000'000);
    TraceRecord window = Message(TraceKind::kShow, 1, "korvelin", 1, "korvelin", "", 7'000'000);
    struct Case {
        std::optional<std::uint32_t> since;
        std::optional<std::uint32_t> until;
        std::string process;
        std::string message;
        std::vector<bool> keeps;  // link, user, window
    };
    // since and until are inclusive ticks: 5000 to 6000 keeps ticks 5000 and 6000 but not 7000.
    // Process patterns ignore case and match either end, so MID* finds midsim as receiver and
    // korvelin matches all three. A message pattern matches the name, or the WM_USER+n label when
    // the name is empty, and here never matches the window event although its message is
    // WM_USER+1. When both patterns are set, a record must match both.
    const Case cases[] = {
        {{}, {}, "", "", {true, true, true}},
        {6000, {}, "", "", {false, true, true}},
        {5000, 6000, "", "", {true, true, false}},
        {{}, {}, "MID*", "", {true, false, false}},
        {{}, {}, "korvelin", "", {true, true, true}},
        {{}, {}, "", "tdmb_*", {true, false, false}},
        {{}, {}, "", "WM_USER+1", {false, true, false}},
        {{}, {}, "navisim", "WM_USER*", {false, true, false}},
    };
    for (const Case& c : cases) {
        const unittrace::TraceFilter filter{c.since, c.until, c.process, c.message};
        const std::vector<bool> kept = {filter.Matches(link), filter.Matches(user),
                                        filter.Matches(window)};
        EXPECT_EQ(kept, c.keeps) << c.process << " " << c.message;
    }
}

TEST(TraceSvg, OneLanePerProcessNameTheServerFirstAndTextEscaped) {
    std::vector<TraceRecord> records = {
        Message(TraceKind::kPost, 7, "devctl", 1, "korvelin", "WM_SH_DMBPIP", 100),
        Message(TraceKind::kSend, 1, "korvelin", 2, "midsim", "TDMB_ShowVideo", 200, 50),
        Message(TraceKind::kInput, 9, "windowserver", 1, "korvelin", "WM_LBUTTONUP", 300),
        Message(TraceKind::kPost, 8, "devctl", 1, "korvelin", "WM_SH_DMBFULL", 400),
    };
    records[1].detail = "a<b & \"c\"";
    const std::string svg = unittrace::TraceSvg(records);
    const auto server = svg.find(">windowserver[9]<");
    const auto player = svg.find(">korvelin[1]<");
    const auto tool = svg.find(">devctl[7, 8]<");
    ASSERT_NE(server, std::string::npos);
    ASSERT_NE(player, std::string::npos);
    ASSERT_NE(tool, std::string::npos);
    // The server's lane comes first, then lanes by how many records touch each name: korvelin 4,
    // devctl 2. devctl's two pids share one lane labelled [7, 8].
    EXPECT_LT(server, player);
    EXPECT_LT(player, tool);  // the busiest after the server
    EXPECT_NE(svg.find("a&lt;b &amp; &quot;c&quot;"), std::string::npos);
    EXPECT_EQ(svg.find("a<b"), std::string::npos);
    // The send's result (0 by default) and its 50 µs duration, printed as 0.05 ms.
    EXPECT_NE(svg.find(">= 0 in 0.05 ms<"), std::string::npos);  // the answer
}

}  // namespace
