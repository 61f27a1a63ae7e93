/*
 * Sorts each line fed to it into header, row, blank or rejected, and gathers the rows of a block
 * by pid until the next header turns them into a sample. feed() checks the whole line for valid
 * UTF-8 first, because the trimming and blank checks after it step through decoded characters. It
 * then strips both ends and looks for a header before it tries parseRow(). The pending rows and
 * the two block times live on between calls, and finalize() clears them whether or not it returns
 * a sample.
 */
#include "network/NetstatStreamParser.h"

#include <type_traits>
#include <limits>

namespace quillmoor::native {

namespace {

// A UTF-8 character decoded at one end of a text; `length` 0 when the bytes there are not one.
struct CodePoint {
    uint32_t value = 0;
    size_t length = 0;
};

// Returns 0 for bytes that cannot lead a character: 0x80 to 0xBF only continue one, 0xC0 and 0xC1
// could only start overlong forms, and 0xF5 upwards would pass U+10FFFF.
size_t sequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

CodePoint decodeAt(std::string_view text, size_t pos) {
    auto lead = static_cast<unsigned char>(text[pos]);
    size_t length = sequenceLength(lead);
    if (length == 0 || pos + length > text.size()) {
        return {};
    }
    if (length == 1) {
        return {lead, 1};
    }
    // The mask keeps the lead byte's payload bits: for C3 A9 the length is 2, 0x7F >> 2 is 0x1F,
    // and 3 shifted by six plus 0x29 gives 0xE9.
    uint32_t value = lead & (0x7Fu >> length);
    for (size_t i = 1; i < length; ++i) {
        auto byte = static_cast<unsigned char>(text[pos + i]);
        if ((byte & 0xC0) != 0x80) {
            return {};
        }
        value = (value << 6) | (byte & 0x3Fu);
    }
    // Indexed by length: the smallest value that needs that many bytes. E0 80 80 decodes to 0,
    // below 0x800, and is refused as overlong.
    static constexpr uint32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kMinimum[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return {};
    }
    return {value, length};
}

CodePoint first(std::string_view text) { return text.empty() ? CodePoint{} : decodeAt(text, 0); }

CodePoint last(std::string_view text) {
    // Step back over at most three continuation bytes to the lead byte.
    size_t pos = text.size();
    for (size_t back = 1; back <= 4 && back <= text.size(); ++back) {
        pos = text.size() - back;
        if ((static_cast<unsigned char>(text[pos]) & 0xC0) != 0x80) {
            CodePoint cp = decodeAt(text, pos);
            // The character must end exactly where the text does: in 41 80 the lead is found two
            // bytes back but is one byte long, so nothing is returned.
            return cp.length == back ? cp : CodePoint{};
        }
    }
    return {};
}

// '^' and 'D' count singly, not just as a pair, so a name such as "Demo.12" loses its D when
// trimmed. The row's pid is unaffected, since parseRow() uses only what follows the last dot.
bool isDecoration(uint32_t c) { return c <= 0x1F || c == 'D' || c == '^' || (c >= 0x7F && c <= 0x9F); }

bool isWhiteSpace(uint32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

template <typename Pred>
std::string_view trim(std::string_view text, Pred pred) {
    for (CodePoint cp = first(text); cp.length != 0 && pred(cp.value); cp = first(text)) {
        text.remove_prefix(cp.length);
    }
    for (CodePoint cp = last(text); cp.length != 0 && pred(cp.value); cp = last(text)) {
        text.remove_suffix(cp.length);
    }
    return text;
}

bool isValidUtf8(std::string_view text) {
    for (size_t pos = 0; pos < text.size();) {
        CodePoint cp = decodeAt(text, pos);
        if (cp.length == 0) {
            return false;
        }
        pos += cp.length;
    }
    return true;
}

// Needs text that passed isValidUtf8(): a failed decode has value 0, which counts as decoration,
// and length 0, so the loop would not advance. Empty text gives true.
bool onlyDecoration(std::string_view text) {
    for (size_t pos = 0; pos < text.size();) {
        CodePoint cp = decodeAt(text, pos);
        if (!isDecoration(cp.value) && !isWhiteSpace(cp.value)) {
            return false;
        }
        pos += cp.length;
    }
    return true;
}

template <typename T>
std::optional<T> parseDecimal(std::string_view text, bool allowMinus) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || (allowMinus && text.front() == '-'))) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    // Accumulate the magnitude in 64 bits so that the most negative 32-bit value still fits.
    uint64_t magnitude = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        auto digit = static_cast<uint64_t>(c - '0');
        // Tested before multiplying, so the sum cannot wrap: after 1844674407370955161 a final 5
        // reaches exactly the 64-bit maximum and passes, while a 6 is refused.
        if (magnitude > (std::numeric_limits<uint64_t>::max() - digit) / 10) {
            return std::nullopt;
        }
        magnitude = magnitude * 10 + digit;
    }
    if constexpr (std::is_signed_v<T>) {
        auto limit = static_cast<uint64_t>(std::numeric_limits<T>::max()) + (negative ? 1u : 0u);
        if (magnitude > limit) {
            return std::nullopt;
        }
        return negative ? static_cast<T>(-static_cast<int64_t>(magnitude)) : static_cast<T>(magnitude);
    } else {
        if (negative || magnitude > std::numeric_limits<T>::max()) {
            return std::nullopt;
        }
        return static_cast<T>(magnitude);
    }
}

struct ParsedRow {
    int32_t pid = 0;
    uint64_t received = 0;
    uint64_t sent = 0;
};

// The pid column is the first field, or the second when the line starts with a time column.
std::optional<ParsedRow> parseRow(std::string_view line) {
    std::string_view fields[4];
    size_t count = 0;
    for (size_t start = 0; count < 4;) {
        size_t comma = line.find(',', start);
        std::string_view field = line.substr(start, comma == std::string_view::npos ? comma : comma - start);
        fields[count++] = trim(field, isWhiteSpace);
        if (comma == std::string_view::npos) {
            break;
        }
        start = comma + 1;
    }
    // Tries the pid in the first field, then in the second. For "12:00:01.5,app.42,100,200" the
    // first try reads pid 5 but "app.42" is no counter, so the second try yields pid 42.
    for (size_t index = 0; index < 2; ++index) {
        if (count < index + 3) {
            break;
        }
        size_t dot = fields[index].rfind('.');
        if (dot == std::string_view::npos) {
            continue;
        }
        auto pid = parseDecimal<int32_t>(fields[index].substr(dot + 1), true);
        auto received = parseDecimal<uint64_t>(fields[index + 1], false);
        auto sent = parseDecimal<uint64_t>(fields[index + 2], false);
        if (pid && received && sent) {
            return ParsedRow{*pid, *received, *sent};
        }
    }
    return std::nullopt;
}

}  // namespace

std::string_view cleanNetstatLine(std::string_view line) {
    return trim(trim(line, isDecoration), isWhiteSpace);
}

NetstatStreamParser::LineKind NetstatStreamParser::feed(std::string_view line, uint64_t nowMs,
                                                      std::optional<NetworkSample> &completed) {
    completed.reset();
    // A line that is not UTF-8 is garbage from a confused tool: skip it and keep reading.
    if (!isValidUtf8(line)) {
        return LineKind::rejected;
    }
    std::string_view cleaned = cleanNetstatLine(line);
    // Trimming decoration first and white space second can leave some behind: " ^D " becomes "^D",
    // which counts as blank here. Past this test the line is not empty, so front() has a character
    // to read.
    if (onlyDecoration(cleaned)) {
        return LineKind::empty;
    }
    if (cleaned.front() == ',' || cleaned.starts_with("time,")) {
        // Saved because finalize() clears it. With headers at 1000 and 2000 and no row between,
        // the second yields an empty sample stamped 1000; a first header with no rows before it
        // yields none.
        const std::optional<uint64_t> opened = headerOpenedMs_;
        completed = finalize();
        if (!completed && opened) {
            completed = NetworkSample{{}, *opened};
        }
        headerOpenedMs_ = nowMs;
        return LineKind::header;
    }
    std::optional<ParsedRow> row = parseRow(cleaned);
    if (!row) {
        return LineKind::rejected;
    }
    const auto existing = rows_.find(row->pid);
    // At the limit a pid already held is still updated; only new ones are refused.
    if (existing == rows_.end() && rows_.size() >= kMaxRowsPerBlock) {
        return LineKind::rejected;
    }
    if (!blockStartMs_) {
        blockStartMs_ = nowMs;
    }
    const Counters counters{row->received, row->sent};
    if (existing != rows_.end()) {
        existing->second = counters;
    } else {
        rows_.emplace_hint(existing, row->pid, counters);
    }
    return LineKind::row;
}

std::optional<NetworkSample> NetstatStreamParser::finalize() {
    std::optional<uint64_t> start = blockStartMs_;
    blockStartMs_.reset();
    headerOpenedMs_.reset();
    if (!start || rows_.empty()) {
        rows_.clear();
        return std::nullopt;
    }
    NetworkSample sample;
    sample.timestamp_ms = *start;
    sample.rows.reserve(rows_.size());
    for (const auto &[pid, counters] : rows_) {
        sample.rows.push_back({counters.received, counters.sent, pid});
    }
    rows_.clear();
    return sample;
}

}  // namespace quillmoor::native
