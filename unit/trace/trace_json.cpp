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
// A process's second thread track, for what it receives: above any pid.
constexpr std::uint32_t kReceivingTrack = 0x40000000;

// One slice before it becomes JSON.
struct Slice {
    const TraceRecord* record = nullptr;
    std::uint32_t pid = 0;
    std::uint32_t tid = 0;
    const char* category = "";
    std::uint64_t ts = 0;
    std::uint64_t dur = 0;
    std::uint64_t flow = 0;  // 0: none
    bool out = false;        // the flow leaves from here
    std::uint64_t queued = 0;
};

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

json ToJson(const Slice& slice) {
    json args = Args(*slice.record);
    if (slice.queued != 0) {
        args["queued_us"] = slice.queued;
    }
    json event = {{"ph", "X"},
                  {"name", MessageLabel(*slice.record)},
                  {"cat", slice.category},
                  {"pid", slice.pid},
                  {"tid", slice.tid},
                  {"ts", slice.ts},
                  {"dur", slice.dur},
                  {"args", std::move(args)}};
    if (slice.flow != 0) {
        event["bind_id"] = slice.flow;
        event[slice.out ? "flow_out" : "flow_in"] = true;
    }
    return event;
}

bool Reached(const TraceRecord& record) {
    const auto outcome = static_cast<TraceOutcome>(record.outcome);
    return record.toPid != 0 &&
           (outcome == TraceOutcome::kDone || outcome == TraceOutcome::kWaiting ||
            outcome == TraceOutcome::kReceiverGone);
}

// The server sees when a send reached the receiver's queue and when it was
// answered, not when the receiver began it. A process handles one send at
// a time, or one inside another while it waits itself: a send that would
// end after the one open before it was begun once that one was answered,
// and one that ends within it was begun within it. Starts move so; the
// slices of a track then nest, as a timeline wants them.
void NestReceived(std::vector<Slice*>& received) {
    std::stable_sort(received.begin(), received.end(),
                     [](const Slice* a, const Slice* b) { return a->ts < b->ts; });
    std::vector<Slice*> open;
    for (Slice* slice : received) {
        const std::uint64_t end = slice->ts + slice->dur;
        const std::uint64_t arrived = slice->ts;
        for (;;) {
            while (!open.empty() && open.back()->ts + open.back()->dur <= slice->ts) {
                open.pop_back();
            }
            if (open.empty()) {
                break;
            }
            const Slice& outer = *open.back();
            const std::uint64_t outerEnd = outer.ts + outer.dur;
            if (end > outerEnd) {
                slice->ts = outerEnd;
                open.pop_back();
                continue;
            }
            slice->ts = std::min(std::max(slice->ts, outer.ts), end);
            break;
        }
        slice->dur = end - slice->ts;
        slice->queued = slice->ts - arrived;
        open.push_back(slice);
    }
}

}  // namespace

std::string TraceEventJson(const std::vector<TraceRecord>& records) {
    const auto first = std::min_element(
        records.begin(), records.end(),
        [](const TraceRecord& a, const TraceRecord& b) { return a.start < b.start; });
    const std::uint64_t origin = first != records.end() ? first->start : 0;
    std::vector<Slice> slices;
    slices.reserve(2 * records.size());
    std::vector<json> instants;
    std::map<std::uint32_t, std::string> processes;  // pid: name
    std::uint64_t flows = 0;
    for (const TraceRecord& record : records) {
        const std::uint64_t ts = record.start - origin;
        if (record.toPid != 0) {
            processes.emplace(record.toPid, record.toProcess);
        }
        if (!IsMessage(record)) {
            instants.push_back({{"ph", "i"},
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
        slices.push_back(Slice{&record, record.fromPid, record.fromPid,
                               send ? "send" : KindWord(record), ts, waits ? dur : 0, flow, true});
        if (flow != 0) {
            slices.push_back(Slice{&record, record.toPid, record.toPid | kReceivingTrack,
                                   send ? "handle" : "receive", ts, dur, flow, false});
        }
    }
    std::map<std::uint32_t, std::vector<Slice*>> received;  // by track
    for (Slice& slice : slices) {
        if (!slice.out) {
            received[slice.tid].push_back(&slice);
        }
    }
    for (auto& [track, list] : received) {
        NestReceived(list);
    }
    // Parents before the slices they hold: by start, the longer first.
    std::stable_sort(slices.begin(), slices.end(), [](const Slice& a, const Slice& b) {
        return a.ts != b.ts ? a.ts < b.ts : a.dur > b.dur;
    });

    json trace = {{"displayTimeUnit", "ms"},
                  {"otherData", {{"firstTick", first != records.end() ? first->tick : 0}}},
                  {"traceEvents", json::array()}};
    json& list = trace["traceEvents"];
    int order = 0;
    for (const auto& process : processes) {
        const std::uint32_t pid = process.first;
        const auto meta = [&](const char* what, std::uint32_t tid, json args) {
            list.push_back({{"ph", "M"},
                            {"name", what},
                            {"pid", pid},
                            {"tid", tid},
                            {"args", std::move(args)}});
        };
        meta("process_name", pid, {{"name", process.second}});
        meta("process_sort_index", pid, {{"sort_index", order++}});
        meta("thread_name", pid, {{"name", "sends and posts"}});
        meta("thread_name", pid | kReceivingTrack, {{"name", "receives"}});
    }
    for (const Slice& slice : slices) {
        list.push_back(ToJson(slice));
    }
    for (json& instant : instants) {
        list.push_back(std::move(instant));
    }
    // Client texts are bytes: what is not UTF-8 becomes U+FFFD, never an error.
    return trace.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace unittrace
