// The control outcome envelope: the helper's reply to a signal request, one small JSON object.
#pragma once

#include <QByteArray>

#include <optional>

#include "Control/ProcessControlOutcome.h"

namespace quillmoor::core::ProcessControlCodec {

// {"outcomeCode":N} plus "errorCode" and "errorMessage" for a failure; nothing if encoding fails.
std::optional<QByteArray> encode(const ProcessControlOutcome &outcome);
// Nothing when the bytes are no envelope; an unknown outcome code reads as an invalid helper response.
std::optional<ProcessControlOutcome> decode(const QByteArray &bytes);
// The mapping of a read envelope; the helper client applies it to the helper's reply too.
ProcessControlOutcome decodeOutcome(int64_t outcomeCode, std::optional<int32_t> errorCode,
                                    std::optional<QString> errorMessage);

}  // namespace quillmoor::core::ProcessControlCodec
