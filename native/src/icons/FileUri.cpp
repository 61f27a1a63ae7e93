// Percent-encoding of file paths into URIs.
#include "icons/FileUri.h"

#include <cstdint>

namespace quillmoor::native {
namespace {

// Length of the valid UTF-8 sequence starting at s[i], or 0 when it is not one.
size_t validSequenceLength(std::string_view s, size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) return 1;
    size_t len = 0;
    // The smallest code point that needs this many bytes, used below to refuse overlong forms.
    uint32_t min = 0;
    uint32_t cp = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, min = 0x80, cp = b0 & 0x1Fu;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, min = 0x800, cp = b0 & 0x0Fu;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, min = 0x10000, cp = b0 & 0x07u;
    } else {
        return 0;
    }
    if (i + len > s.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (b & 0x3Fu);
    }
    // Refuses overlong forms (C0 80 decodes to 0, below 0x80), surrogates and values beyond
    // Unicode's range.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

// Plain ASCII ranges, so the program's locale has no influence.
bool keptAsIs(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '/' || c == '_' || c == '~';
}

void appendEncoded(std::string &out, unsigned char c) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    if (keptAsIs(c)) {
        out.push_back(static_cast<char>(c));
        return;
    }
    // A space, 0x20, becomes %20.
    out.push_back('%');
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 0x0F]);
}

}  // namespace

std::string fileUri(std::string_view path) {
    std::string out = "file://";
    // Enough for valid text, where a byte takes at most three characters; an invalid byte takes
    // nine and may make the string grow.
    out.reserve(out.size() + path.size() * 3);
    size_t i = 0;
    while (i < path.size()) {
        const size_t len = validSequenceLength(path, i);
        if (len == 0) {
            for (unsigned char c : std::string_view("\xEF\xBF\xBD")) appendEncoded(out, c);
            // Moves on by one byte only, so a valid character right after a broken start is kept:
            // E2 followed by "a" gives %EF%BF%BDa.
            ++i;
            continue;
        }
        for (size_t k = 0; k < len; ++k) appendEncoded(out, static_cast<unsigned char>(path[i + k]));
        i += len;
    }
    return out;
}

}  // namespace quillmoor::native
