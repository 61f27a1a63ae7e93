// The threads tab's record: one line about the task and its threads.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

#include "Support/JsonCoding.h"

namespace quillmoor::core {

struct ThreadRow {
    uint64_t threadID = 0;
    double cpuPercent = 0;
    bool cpuPercentApproximate = false;
    QString state;

    uint64_t id() const { return threadID; }
    bool operator==(const ThreadRow &) const = default;
};

struct ThreadInspection {
    QString taskSummary;
    std::vector<ThreadRow> threads;  // in the order the query returned them

    bool operator==(const ThreadInspection &) const = default;
};

// A share that JSON cannot carry (NaN, infinity) is written as 0 and marked approximate, so one bad
// figure never costs the whole reply.
template <>
struct JsonCodec<ThreadRow> {
    static nlohmann::json encode(const ThreadRow &value);
    static ThreadRow decode(const nlohmann::json &json);
};

template <>
struct JsonCodec<ThreadInspection> {
    static nlohmann::json encode(const ThreadInspection &value);
    static ThreadInspection decode(const nlohmann::json &json);
};

}  // namespace quillmoor::core
