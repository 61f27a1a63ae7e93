/*
 * Converts the thread records to JSON objects and back. The inspection codec hands each row to the
 * row codec and keeps the row order in both directions. Field names are written out in both encode
 * and decode, so a change to one needs the same change in the other.
 */
#include "Inspection/ThreadInspection.h"

#include <cmath>

namespace quillmoor::core {

nlohmann::json JsonCodec<ThreadRow>::encode(const ThreadRow &value) {
    // One test decides both fields: NaN is written as 0.0 with the approximate flag true, even if
    // the row had it false, while 12.5 keeps its own flag. A row with NaN therefore does not
    // decode to an equal row.
    const bool finite = std::isfinite(value.cpuPercent);
    nlohmann::json out = nlohmann::json::object();
    out["threadID"] = value.threadID;
    out["cpuPercent"] = finite ? value.cpuPercent : 0.0;
    out["cpuPercentApproximate"] = finite ? value.cpuPercentApproximate : true;
    out["state"] = json::text(value.state);
    return out;
}

ThreadRow JsonCodec<ThreadRow>::decode(const nlohmann::json &in) {
    json::requireObject(in, "ThreadRow");
    ThreadRow row;
    row.threadID = json::requireInteger<uint64_t>(in, "threadID");
    row.cpuPercent = json::requireDouble(in, "cpuPercent");
    row.cpuPercentApproximate = json::requireBool(in, "cpuPercentApproximate");
    row.state = json::requireText(in, "state");
    return row;
}

nlohmann::json JsonCodec<ThreadInspection>::encode(const ThreadInspection &value) {
    // Made an array from the start, so that no threads gives [] and not null, which decode
    // refuses.
    nlohmann::json threads = nlohmann::json::array();
    for (const ThreadRow &row : value.threads) {
        threads.push_back(JsonCodec<ThreadRow>::encode(row));
    }
    nlohmann::json out = nlohmann::json::object();
    out["taskSummary"] = json::text(value.taskSummary);
    out["threads"] = std::move(threads);
    return out;
}

ThreadInspection JsonCodec<ThreadInspection>::decode(const nlohmann::json &in) {
    json::requireObject(in, "ThreadInspection");
    ThreadInspection inspection;
    inspection.taskSummary = json::requireText(in, "taskSummary");
    const nlohmann::json &threads = json::require(in, "threads");
    // Looping over a JSON null would run no pass and look like an empty list, and looping over an
    // object would visit its values, so the type is checked first.
    if (!threads.is_array()) {
        json::fail("threads", "expected an array");
    }
    for (const nlohmann::json &row : threads) {
        inspection.threads.push_back(JsonCodec<ThreadRow>::decode(row));
    }
    return inspection;
}

}  // namespace quillmoor::core
