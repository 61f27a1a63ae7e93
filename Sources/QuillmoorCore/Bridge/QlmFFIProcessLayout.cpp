// Offset-based decoding of the engine's records; the offsets are checked against the C declarations here.
#include "Bridge/QlmFFIProcessLayout.h"

#include <cstring>

namespace quillmoor::core {

namespace L = QlmFFIProcessLayout;
// The decoder reads by the constants in L, so a C header whose record size or field position
// differs stops the build here instead of giving shifted values at run time. Only positions are
// compared, not field types: the type passed to readAt must be kept in step by hand.
static_assert(sizeof(QlmProcessInfo) == L::kRecordSize);
static_assert(offsetof(QlmProcessInfo, pid) == L::kPid);
static_assert(offsetof(QlmProcessInfo, ppid) == L::kPpid);
static_assert(offsetof(QlmProcessInfo, uid) == L::kUid);
static_assert(offsetof(QlmProcessInfo, status) == L::kStatus);
static_assert(offsetof(QlmProcessInfo, flags) == L::kFlags);
static_assert(offsetof(QlmProcessInfo, kernel_thread) == L::kKernelThread);
static_assert(offsetof(QlmProcessInfo, cpu_percent) == L::kCpuPercent);
static_assert(offsetof(QlmProcessInfo, rss_bytes) == L::kRssBytes);
static_assert(offsetof(QlmProcessInfo, start_time_unix_ms) == L::kStartTimeUnixMs);
static_assert(offsetof(QlmProcessInfo, name) == L::kName);
static_assert(offsetof(QlmProcessInfo, executable_path) == L::kExecutablePath);
static_assert(offsetof(QlmProcessInfo, app_bundle_path) == L::kAppBundlePath);
static_assert(offsetof(QlmProcessInfo, icon_uri) == L::kIconURI);
static_assert(offsetof(QlmProcessInfo, gpu_percent) == L::kGpuPercent);
static_assert(offsetof(QlmProcessInfo, rx_bytes_per_sec) == L::kRxBytesPerSec);
static_assert(offsetof(QlmProcessInfo, tx_bytes_per_sec) == L::kTxBytesPerSec);
static_assert(offsetof(QlmProcessInfo, rx_total_bytes) == L::kRxTotalBytes);
static_assert(offsetof(QlmProcessInfo, tx_total_bytes) == L::kTxTotalBytes);
static_assert(offsetof(QlmProcessInfo, tree_cpu_percent) == L::kTreeCpuPercent);
static_assert(offsetof(QlmProcessInfo, tree_gpu_percent) == L::kTreeGpuPercent);
static_assert(offsetof(QlmProcessInfo, tree_rss_bytes) == L::kTreeRssBytes);
static_assert(offsetof(QlmProcessInfo, tree_rx_bytes_per_sec) == L::kTreeRxBytesPerSec);
static_assert(offsetof(QlmProcessInfo, tree_tx_bytes_per_sec) == L::kTreeTxBytesPerSec);
static_assert(offsetof(QlmProcessInfo, descendant_count) == L::kDescendantCount);
static_assert(offsetof(QlmProcessInfo, start_time_ticks) == L::kStartTimeTicks);

namespace QlmFFIDecoder {
namespace {

// Copying with memcpy keeps the read valid whatever the alignment of the record and breaks no
// aliasing rule. Nothing checks the bounds or the type, so T must be trivially copyable and match
// the field at that offset.
template <class T>
T readAt(const unsigned char *record, std::size_t offset) {
    T value;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

}  // namespace

// Works one sequence at a time: the lead byte gives the number of continuation bytes, the first
// payload bits and the smallest code point that needs that length. For E2 82 AC, cp starts at 2,
// becomes 0x82, then 0x20AC; that is above the minimum of 0x800, so i moves on by 3. An empty
// range is valid.
bool isValidUtf8(const unsigned char *bytes, std::size_t length) {
    std::size_t i = 0;
    while (i < length) {
        const unsigned char c = bytes[i];
        std::size_t extra = 0;
        uint32_t cp = 0;
        uint32_t minimum = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1Fu;
            minimum = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0Fu;
            minimum = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07u;
            minimum = 0x10000;
        } else {
            // A continuation byte without a lead (0x80 to 0xBF) or a byte from 0xF8 up cannot
            // start a sequence.
            return false;
        }
        // The lead byte is still counted in length - i. A three-byte sequence with only 2 bytes
        // left gives 2 <= 2 and is refused before the loop below would read past the end.
        if (length - i <= extra) {
            return false;
        }
        for (std::size_t k = 1; k <= extra; ++k) {
            const unsigned char cc = bytes[i + k];
            if ((cc & 0xC0) != 0x80) {
                return false;
            }
            cp = (cp << 6) | (cc & 0x3Fu);
        }
        // C0 80 decodes to 0, below its minimum of 0x80, and is refused as overlong; F4 90 80 80
        // decodes to 0x110000 and is refused as too large.
        if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

QString decodeString(const char *bytes, std::size_t length, const QString *previous) {
    if (bytes == nullptr || length == 0) {
        return {};
    }
    const auto *field = reinterpret_cast<const unsigned char *>(bytes);
    const void *zero = std::memchr(field, 0, length);
    // Without a zero byte the whole length is text, so a field need not be terminated.
    const std::size_t used = zero ? static_cast<std::size_t>(static_cast<const unsigned char *>(zero) - field) : length;
    // Checked before converting because QString::fromUtf8 does not fail on bad bytes but puts
    // replacement characters in their place.
    if (!isValidUtf8(field, used)) {
        return {};
    }
    const QUtf8StringView text(bytes, static_cast<qsizetype>(used));
    // The UTF-8 bytes are compared with the earlier QString without building a new one. Returning
    // that QString shares its data by reference count, so an unchanged text needs no allocation.
    if (previous && QAnyStringView::equal(*previous, text)) {
        return *previous;
    }
    return QString::fromUtf8(bytes, static_cast<qsizetype>(used));
}

namespace {

// The record holds only a pointer and a length; the characters lie outside it, so their buffer
// must still be alive during this call. The returned QString does not refer to that buffer.
QString decodeText(const unsigned char *record, std::size_t offset, const QString *previous) {
    const auto text = readAt<QlmText>(record, offset);
    return decodeString(text.bytes, text.length, previous);
}

}  // namespace

// The caller must keep index within the array, as no count is passed in. The earlier texts serve
// only for sharing: decodeString compares before it reuses one, so texts of another process cost
// time but never give a wrong row.
ProcessSummary decodeProcess(std::size_t index, const unsigned char *first, const RowTexts *previous) {
    // Records lie back to back, so index 3 starts at byte 3 * 208 = 624.
    const unsigned char *r = first + index * L::kRecordSize;
    ProcessSummary s;
    s.identity = {readAt<int32_t>(r, L::kPid), readAt<uint64_t>(r, L::kStartTimeUnixMs),
                  readAt<uint64_t>(r, L::kStartTimeTicks)};
    s.ppid = readAt<int32_t>(r, L::kPpid);
    s.uid = readAt<uint32_t>(r, L::kUid);
    // A status number that has no matching enumerator becomes unknown, and the row is kept.
    s.status = processStatusFromRaw(readAt<uint32_t>(r, L::kStatus)).value_or(ProcessStatus::unknown);
    s.flags = readAt<uint32_t>(r, L::kFlags);
    s.kernelThread = readAt<uint8_t>(r, L::kKernelThread) != 0;
    s.cpuPercent = readAt<double>(r, L::kCpuPercent);
    s.gpuPercent = readAt<double>(r, L::kGpuPercent);
    s.rssBytes = readAt<uint64_t>(r, L::kRssBytes);
    s.treeCPUPercent = readAt<double>(r, L::kTreeCpuPercent);
    s.treeGPUPercent = readAt<double>(r, L::kTreeGpuPercent);
    s.treeRSSBytes = readAt<uint64_t>(r, L::kTreeRssBytes);
    s.descendantCount = static_cast<int64_t>(readAt<uint64_t>(r, L::kDescendantCount));
    s.name = decodeText(r, L::kName, previous ? &previous->name : nullptr);
    s.executablePath = decodeText(r, L::kExecutablePath, previous ? &previous->executablePath : nullptr);
    s.appBundlePath = decodeText(r, L::kAppBundlePath, previous ? &previous->appBundlePath : nullptr);
    // The earlier icon is itself optional, so its address is taken only when there is a value to
    // point to.
    const QString *previousIcon = previous && previous->iconURI ? &*previous->iconURI : nullptr;
    QString icon = decodeText(r, L::kIconURI, previousIcon);
    // An empty result, which is also what invalid UTF-8 gives, leaves iconURI unset, so a row
    // without an icon has one form only.
    if (!icon.isEmpty()) {
        s.iconURI = std::move(icon);
    }
    // Filled by position and not in record order: own rates, subtree rates, then totals. Two
    // swapped neighbours of the same type would still compile. The final true is the mark for
    // approximate figures.
    s.network = ProcessNetworkSnapshot{
        readAt<double>(r, L::kRxBytesPerSec),     readAt<double>(r, L::kTxBytesPerSec),
        readAt<double>(r, L::kTreeRxBytesPerSec), readAt<double>(r, L::kTreeTxBytesPerSec),
        readAt<uint64_t>(r, L::kRxTotalBytes),    readAt<uint64_t>(r, L::kTxTotalBytes),
        true,
    };
    return s;
}

// Mutations arrive as typed structs, so they are read by field name and need no offset table. The
// result is filled by position, so this order must follow the members of ProcessMutation.
ProcessMutation decodeMutation(const QlmTreeMutation &m) {
    return {processMutationKindFromRaw(m.kind).value_or(ProcessMutationKind::metricUpdated),
            m.pid,
            m.parent_pid,
            m.cpu_percent,
            m.gpu_percent,
            m.rss_bytes,
            m.status};
}

}  // namespace QlmFFIDecoder
}  // namespace quillmoor::core
