#include "enumeration/ProcParsers.h"

#include <charconv>

#include "text/Utf8.h"

namespace quillmoor::native {

namespace {

// Walks space-separated fields of a view.
class FieldCursor {
public:
    explicit FieldCursor(std::string_view text) : text_(text) {}

    std::string_view next() noexcept {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) {
            ++pos_;
        }
        size_t start = pos_;
        while (pos_ < text_.size() && text_[pos_] != ' ' && text_[pos_] != '\t' && text_[pos_] != '\n') {
            ++pos_;
        }
        return text_.substr(start, pos_ - start);
    }

    void skip(int count) noexcept {
        for (int i = 0; i < count; ++i) {
            next();
        }
    }

private:
    std::string_view text_;
    size_t pos_ = 0;
};

template <typename T>
bool parseNumber(std::string_view field, T &out) noexcept {
    if (field.empty()) {
        return false;
    }
    auto [ptr, ec] = std::from_chars(field.data(), field.data() + field.size(), out);
    return ec == std::errc() && ptr == field.data() + field.size();
}

// The rest of the first line that begins with `prefix`.
std::optional<std::string_view> lineAfter(std::string_view text, std::string_view prefix) noexcept {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view line = text.substr(pos, end - pos);
        if (line.substr(0, prefix.size()) == prefix) {
            return line.substr(prefix.size());
        }
        pos = end + 1;
    }
    return std::nullopt;
}

}  // namespace

bool parseProcStat(std::string_view text, ProcStat &out) noexcept {
    const size_t open = text.find('(');
    const size_t close = text.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
        return false;
    }
    std::string_view pidField = text.substr(0, open);
    while (!pidField.empty() && pidField.back() == ' ') {
        pidField.remove_suffix(1);
    }
    if (!parseNumber(pidField, out.pid)) {
        return false;
    }
    out.comm = text.substr(open + 1, close - open - 1);

    FieldCursor cursor(text.substr(close + 1));
    const std::string_view state = cursor.next();  // (3)
    if (state.size() != 1) {
        return false;
    }
    out.state = state[0];
    bool ok = parseNumber(cursor.next(), out.ppid);  // (4)
    cursor.skip(9);                                   // (5)..(13)
    ok = ok && parseNumber(cursor.next(), out.utimeTicks);
    ok = ok && parseNumber(cursor.next(), out.stimeTicks);
    cursor.skip(2);  // (16) (17)
    ok = ok && parseNumber(cursor.next(), out.priority);
    ok = ok && parseNumber(cursor.next(), out.nice);
    ok = ok && parseNumber(cursor.next(), out.numThreads);
    cursor.skip(1);  // (21)
    ok = ok && parseNumber(cursor.next(), out.starttimeTicks);
    ok = ok && parseNumber(cursor.next(), out.vsizeBytes);
    ok = ok && parseNumber(cursor.next(), out.rssPages);
    return ok;
}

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

std::optional<uint64_t> parseBootTime(std::string_view procStat) noexcept {
    const auto rest = lineAfter(procStat, "btime ");
    uint64_t value = 0;
    if (!rest || !parseNumber(FieldCursor(*rest).next(), value)) {
        return std::nullopt;
    }
    return value;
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

std::string_view executablePathFromLink(std::string_view link) noexcept {
    constexpr std::string_view kDeleted = " (deleted)";
    if (link.size() >= kDeleted.size() && link.substr(link.size() - kDeleted.size()) == kDeleted) {
        link.remove_suffix(kDeleted.size());
    }
    return link;
}

}  // namespace quillmoor::native
