#include "enumeration/ProcParsers.h"

#include "text/Fields.h"
#include "text/Utf8.h"

namespace quillmoor::native {

std::optional<uint32_t> parseStatusEffectiveUid(std::string_view text) noexcept {
    const auto rest = lineAfter(text, "Uid:");
    if (!rest) {
        return std::nullopt;
    }
    FieldCursor cursor(*rest);
    cursor.next();  // real uid; the owner shown is the effective one, as ps shows it
    uint32_t uid = 0;
    if (!parseNumber(cursor.next(), uid)) {
        return std::nullopt;
    }
    return uid;
}

bool parseStatm(std::string_view text, ProcStatm &out) noexcept {
    FieldCursor cursor(text);
    return parseNumber(cursor.next(), out.sizePages) && parseNumber(cursor.next(), out.residentPages);
}

uint32_t statusCodeForState(char state) noexcept {
    switch (state) {
    case 'R':
        return 0;
    case 'S':
    case 'D':
    case 'I':
        return 1;
    case 'T':
    case 't':
        return 2;
    case 'Z':
    case 'X':
        return 3;
    default:
        return 4;
    }
}

std::string commandLineFromRaw(std::string_view raw) {
    while (!raw.empty() && raw.back() == '\0') {
        raw.remove_suffix(1);
    }
    std::string out;
    out.reserve(raw.size());
    size_t pos = 0;
    while (pos <= raw.size()) {
        size_t end = raw.find('\0', pos);
        if (end == std::string_view::npos) {
            end = raw.size();
        }
        if (pos != 0) {
            out.push_back(' ');
        }
        out += repairUtf8(raw.substr(pos, end - pos));
        pos = end + 1;
    }
    return out;
}

}  // namespace quillmoor::native
