#include "text/Utf8.h"

#include <cstdint>

namespace quillmoor::native {

namespace {
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the valid sequence starting at `s[i]`, or 0 when it is invalid (RFC 3629: no overlongs,
// no surrogates, nothing above U+10FFFF).
size_t validSequenceLength(std::string_view s, size_t i) noexcept {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    const uint8_t b0 = byte(i);
    if (b0 < 0x80) {
        return 1;
    }
    size_t len = 0;
    uint8_t lo = 0x80;
    uint8_t hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        if (b0 == 0xE0) {
            lo = 0xA0;
        } else if (b0 == 0xED) {
            hi = 0x9F;
        }
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        if (b0 == 0xF0) {
            lo = 0x90;
        } else if (b0 == 0xF4) {
            hi = 0x8F;
        }
    } else {
        return 0;
    }
    if (i + len > s.size()) {
        return 0;
    }
    if (byte(i + 1) < lo || byte(i + 1) > hi) {
        return 0;
    }
    for (size_t k = 2; k < len; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            return 0;
        }
    }
    return len;
}
}  // namespace

void appendUtf8Repaired(std::string &out, std::string_view in) {
    size_t i = 0;
    while (i < in.size()) {
        // Fast path over plain ASCII runs.
        size_t start = i;
        while (i < in.size() && static_cast<uint8_t>(in[i]) < 0x80) {
            ++i;
        }
        out.append(in.substr(start, i - start));
        if (i == in.size()) {
            break;
        }
        const size_t len = validSequenceLength(in, i);
        if (len == 0) {
            out.append(kReplacement);
            ++i;
        } else {
            out.append(in.substr(i, len));
            i += len;
        }
    }
}

std::string repairUtf8(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    appendUtf8Repaired(out, in);
    return out;
}

size_t utf8CutLength(std::string_view text, size_t maxBytes) noexcept {
    if (text.size() <= maxBytes) {
        return text.size();
    }
    size_t cut = maxBytes;
    // Back off continuation bytes so the cut falls before the lead byte of a split character.
    while (cut > 0 && (static_cast<uint8_t>(text[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return cut;
}

}  // namespace quillmoor::native
