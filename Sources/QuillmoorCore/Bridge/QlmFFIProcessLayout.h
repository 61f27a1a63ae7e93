// Decodes the engine's process records by byte offset into process rows; their texts point into the
// batch's text buffer.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

#include <qlm/qlm.h>

#include "Model/ProcessMutation.h"
#include "Model/ProcessSummary.h"

namespace quillmoor::core {

// Byte offsets of the fields inside one QlmProcessInfo record; the C interface pins them.
namespace QlmFFIProcessLayout {
inline constexpr std::size_t kRecordSize = 208;
inline constexpr std::size_t kPid = 0;
inline constexpr std::size_t kPpid = 4;
inline constexpr std::size_t kUid = 8;
inline constexpr std::size_t kStatus = 12;
inline constexpr std::size_t kFlags = 16;
inline constexpr std::size_t kKernelThread = 20;
inline constexpr std::size_t kCpuPercent = 24;
inline constexpr std::size_t kRssBytes = 32;
inline constexpr std::size_t kStartTimeUnixMs = 40;
inline constexpr std::size_t kName = 48;
inline constexpr std::size_t kExecutablePath = 64;
inline constexpr std::size_t kAppBundlePath = 80;
inline constexpr std::size_t kIconURI = 96;
inline constexpr std::size_t kGpuPercent = 112;
inline constexpr std::size_t kRxBytesPerSec = 120;
inline constexpr std::size_t kTxBytesPerSec = 128;
inline constexpr std::size_t kRxTotalBytes = 136;
inline constexpr std::size_t kTxTotalBytes = 144;
inline constexpr std::size_t kTreeCpuPercent = 152;
inline constexpr std::size_t kTreeGpuPercent = 160;
inline constexpr std::size_t kTreeRssBytes = 168;
inline constexpr std::size_t kTreeRxBytesPerSec = 176;
inline constexpr std::size_t kTreeTxBytesPerSec = 184;
inline constexpr std::size_t kDescendantCount = 192;
inline constexpr std::size_t kStartTimeTicks = 200;
}  // namespace QlmFFIProcessLayout

namespace QlmFFIDecoder {

// The texts of one process as the previous poll decoded them. A text that has not changed is taken from
// here instead of being decoded again, so every poll's rows share one copy of it.
struct RowTexts {
    QString name;
    QString executablePath;
    QString appBundlePath;
    std::optional<QString> iconURI;
};

// The bytes before the first zero; invalid UTF-8 gives the empty text, with no repair. `previous` is
// returned itself when it holds the same text.
QString decodeString(const char *bytes, std::size_t length, const QString *previous = nullptr);

// Record `index` counted from `first`. Network figures are always present and marked approximate:
// on Linux the engine sees TCP traffic only.
ProcessSummary decodeProcess(std::size_t index, const unsigned char *first, const RowTexts *previous = nullptr);

// Unknown kinds count as metric updates; the status stays the engine's raw value.
ProcessMutation decodeMutation(const QlmTreeMutation &mutation);

// True when the bytes are well-formed UTF-8 (no overlongs, surrogates or values above U+10FFFF).
bool isValidUtf8(const unsigned char *bytes, std::size_t length);

}  // namespace QlmFFIDecoder
}  // namespace quillmoor::core
