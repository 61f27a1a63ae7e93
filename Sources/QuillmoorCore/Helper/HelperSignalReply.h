// The control reply envelope the helper answers a signal request with:
// {"outcomeCode": 0 success | 1 permissionDenied | 2 processNotFound | 3 invalidTarget | 4 failed,
//  "errorCode": <int32>, "errorMessage": "<text>"} — the last two only for failed.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

namespace quillmoor::core {

struct HelperSignalReply {
    enum class Outcome : uint8_t {
        success = 0,
        permissionDenied = 1,
        processNotFound = 2,
        invalidTarget = 3,
        failed = 4,
    };

    Outcome outcome = Outcome::failed;
    int32_t errorCode = 0;
    QString errorMessage;

    bool operator==(const HelperSignalReply &) const = default;

    static HelperSignalReply of(Outcome outcome) { return {outcome, 0, {}}; }
    // From qlm_signal_process's outcome and errno; a failure carries the system's text for the errno.
    static HelperSignalReply fromNative(uint32_t qlmOutcome, int32_t error);

    nlohmann::json encode() const;
    // Nothing when the value is not an envelope; an unknown outcome code is failed(0, "invalid helper response").
    static std::optional<HelperSignalReply> decode(const nlohmann::json &envelope);

    // As the log writes it: "success", …, "failed(<code>: <message>)".
    QString describe() const;
};

}  // namespace quillmoor::core
