// Decodes the engine's 3272-byte process records by byte offset into process rows.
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
inline constexpr std::size_t kRecordSize = 3280;
inline constexpr std::size_t kPid = 0;
inline constexpr std::size_t kPpid = 4;
inline constexpr std::size_t kUid = 8;
inline constexpr std::size_t kStatus = 12;
inline constexpr std::size_t kFlags = 16;
inline constexpr std::size_t kCpuPercent = 24;
inline constexpr std::size_t kRssBytes = 32;
inline constexpr std::size_t kStartTimeUnixMs = 40;
inline constexpr std::size_t kName = 48;
inline constexpr std::size_t kNameLength = 64;
inline constexpr std::size_t kExecutablePath = 112;
inline constexpr std::size_t kAppBundlePath = 1136;
inline constexpr std::size_t kIconURI = 2160;
inline constexpr std::size_t kPathLength = 1024;
inline constexpr std::size_t kGpuPercent = 3184;
inline constexpr std::size_t kRxBytesPerSec = 3192;
inline constexpr std::size_t kTxBytesPerSec = 3200;
inline constexpr std::size_t kRxTotalBytes = 3208;
inline constexpr std::size_t kTxTotalBytes = 3216;
inline constexpr std::size_t kTreeCpuPercent = 3224;
inline constexpr std::size_t kTreeGpuPercent = 3232;
inline constexpr std::size_t kTreeRssBytes = 3240;
inline constexpr std::size_t kTreeRxBytesPerSec = 3248;
inline constexpr std::size_t kTreeTxBytesPerSec = 3256;
inline constexpr std::size_t kDescendantCount = 3264;
inline constexpr std::size_t kStartTimeTicks = 3272;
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

// The bytes before the first zero of the field; invalid UTF-8 gives the empty text, with no repair.
// `previous` is returned itself when it holds the same text.
QString decodeString(const unsigned char *base, std::size_t offset, std::size_t length,
                     const QString *previous = nullptr);

// Record `index` counted from `first`. Network figures are always present and marked approximate:
// on Linux the engine sees TCP traffic only.
ProcessSummary decodeProcess(std::size_t index, const unsigned char *first, const RowTexts *previous = nullptr);

// Unknown kinds count as metric updates; the status stays the engine's raw value.
ProcessMutation decodeMutation(const QlmTreeMutation &mutation);

// True when the bytes are well-formed UTF-8 (no overlongs, surrogates or values above U+10FFFF).
bool isValidUtf8(const unsigned char *bytes, std::size_t length);

}  // namespace QlmFFIDecoder
}  // namespace quillmoor::core
