#include "unit/trace/trace_json.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>

#include "unit/trace/trace_text.h"

namespace unittrace {

namespace protocol = platform::protocol;
using nlohmann::json;
using protocol::TraceKind;
using protocol::TraceOutcome;
using protocol::TraceRecord;

namespace {

const char kServerName[] = "windowserver";

json Args(const TraceRecord& record) {
    json args = {
        {"tick", record.tick},         {"from", ProcessLabel(record.fromPid, record.fromProcess)},
        {"to", ReceiverLabel(record)}, {"message", record.message},
        {"wParam", record.wParam},     {"lParam", record.lParam}};
    if (const std::string outcome = OutcomeText(record); !outcome.empty()) {
        args["outcome"] = outcome;
    }
    if (!record.detail.empty()) {
        args["detail"] = record.detail;
    }
    return args;
}

// A slice of `pid`'s track; a non-zero `flow` joins it to the slice at the
// other end, leaving from this one when `out`.
json Slice(const TraceRecord& record, std::uint32_t pid, const char* category, std::uint64_t ts,
           std::uint64_t dur, std::uint64_t flow, bool out) {
    json slice = {{"ph", "X"},       {"name", MessageLabel(record)},
                  {"cat", category}, {"pid", pid},
                  {"tid", pid},      {"ts", ts},
                  {"dur", dur},      {"args", Args(record)}};
    if (flow != 0) {
        slice["bind_id"] = flow;
        slice[out ? "flow_out" : "flow_in"] = true;
    }
    return slice;
}

bool Reached(const TraceRecord& record) {
    const auto outcome = static_cast<TraceOutcome>(record.outcome);
    return record.toPid != 0 &&
           (outcome == TraceOutcome::kDone || outcome == TraceOutcome::kWaiting ||
            outcome == TraceOutcome::kReceiverGone);
}

}  // namespace

std::string TraceEventJson(const std::vector<TraceRecord>& records) {
    const auto first = std::min_element(
        records.begin(), records.end(),
        [](const TraceRecord& a, const TraceRecord& b) { return a.start < b.start; });
    const std::uint64_t origin = first != records.end() ? first->start : 0;
    std::vector<json> events;
    std::map<std::uint32_t, std::string> processes;  // pid: name
    std::uint64_t flows = 0;
    for (const TraceRecord& record : records) {
        const std::uint64_t ts = record.start - origin;
        if (record.toPid != 0) {
            processes.emplace(record.toPid, record.toProcess);
        }
        if (!IsMessage(record)) {
            events.push_back({{"ph", "i"},
                              {"s", "t"},
                              {"name", std::string(KindWord(record)) + " " + record.detail},
                              {"cat", "window"},
                              {"pid", record.toPid},
                              {"tid", record.toPid},
                              {"ts", ts},
                              {"args", Args(record)}});
            continue;
        }
        processes.emplace(record.fromPid, record.fromProcess);
        const bool send = static_cast<TraceKind>(record.kind) == TraceKind::kSend;
        const std::uint64_t dur = send ? record.duration : 0;
        const std::uint64_t flow = Reached(record) ? ++flows : 0;
        // A process waits for its send; the server (activation) does not.
        const bool waits = record.fromProcess != kServerName;
        events.push_back(Slice(record, record.fromPid, send ? "send" : KindWord(record), ts,
                               waits ? dur : 0, flow, true));
        if (flow != 0) {
            events.push_back(
                Slice(record, record.toPid, send ? "handle" : "receive", ts, dur, flow, false));
        }
    }
    // Parents before the slices they hold: by start, the longer first.
    std::stable_sort(events.begin(), events.end(), [](const json& a, const json& b) {
        const auto ta = a["ts"].get<std::uint64_t>();
        const auto tb = b["ts"].get<std::uint64_t>();
        return ta != tb ? ta < tb : a.value("dur", 0ULL) > b.value("dur", 0ULL);
    });
    json trace = {{"displayTimeUnit", "ms"},
                  {"otherData", {{"firstTick", first != records.end() ? first->tick : 0}}},
                  {"traceEvents", json::array()}};
    json& list = trace["traceEvents"];
    int order = 0;
    for (const auto& [pid, name] : processes) {
        const auto meta = [&](const char* what, json args) {
            list.push_back({{"ph", "M"},
                            {"name", what},
                            {"pid", pid},
                            {"tid", pid},
                            {"args", std::move(args)}});
        };
        meta("process_name", {{"name", name}});
        meta("process_sort_index", {{"sort_index", order++}});
        meta("thread_name", {{"name", "messages"}});
    }
    for (json& event : events) {
        list.push_back(std::move(event));
    }
    // Client texts are bytes: what is not UTF-8 becomes U+FFFD, never an error.
    return trace.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace unittrace
