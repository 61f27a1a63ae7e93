// The control outcome envelope: the helper's reply to a signal request, one small JSON object
// {"outcomeCode": 0 success | 1 permissionDenied | 2 processNotFound | 3 invalidTarget | 4 failed,
//  "errorCode": <int32>, "errorMessage": "<text>"}, the last two only for failed.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

#include "Control/ProcessControlOutcome.h"

namespace quillmoor::core::ProcessControlCodec {

// The envelope as a JSON value, as the helper puts it in its reply frame.
nlohmann::json encodeObject(const ProcessControlOutcome &outcome);
// The envelope as text; nothing if encoding fails.
std::optional<QByteArray> encode(const ProcessControlOutcome &outcome);

// Nothing when the value is no envelope; an unknown outcome code reads as an invalid helper response.
std::optional<ProcessControlOutcome> decodeObject(const nlohmann::json &envelope);
std::optional<ProcessControlOutcome> decode(const QByteArray &bytes);
// The mapping of a read envelope.
ProcessControlOutcome decodeOutcome(int64_t outcomeCode, std::optional<int32_t> errorCode,
                                    std::optional<QString> errorMessage);

// The outcome of qlm_signal_process and the errno it reported; a failure carries the system's text.
ProcessControlOutcome fromNative(uint32_t qlmOutcome, int32_t error);
// The text of a signal withdrawn at the last check before sending.
QString withdrawnMessage();

// As the helper's log writes it: "success", …, "failed(<code>: <message>)".
QString describe(const ProcessControlOutcome &outcome);

}  // namespace quillmoor::core::ProcessControlCodec
