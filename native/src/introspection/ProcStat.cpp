/*
 * Picks a thread's state and times out of its stat line and turns a start time counted from boot
 * into a wall-clock one. readStartTimeUnixMs needs two files for that: the process's stat for the
 * ticks since boot, and the system's stat for the moment of boot.
 */
#include "introspection/ProcStat.h"

#include <cerrno>
#include <charconv>
#include <string>
#include <unistd.h>

namespace quillmoor::native {
namespace {

// The whole text must be digits: an empty text, a sign, trailing characters or a number too large
// for 64 bits all fail.
bool parseUnsigned(std::string_view text, uint64_t &out) noexcept {
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && ptr == text.data() + text.size();
}

}  // namespace

std::optional<ProcStatFields> parseProcStat(std::string_view line) noexcept {
    // For "42 (a) R) S 1" the last ')' leaves " S 1", so the state is S; the first one would give
    // R.
    const size_t close = line.rfind(')');
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view rest = line.substr(close + 1);
    ProcStatFields fields;
    // Token 0 is field 3 of proc(5): state; utime, stime and starttime are fields 14, 15 and 22.
    size_t index = 0;
    // Token index is the field number less 3, so field 14 is index 11 and field 22 is index 19.
    // The loop stops once the start time is read, and later fields are not looked at.
    size_t pos = 0;
    bool haveStart = false;
    while (pos < rest.size() && !haveStart) {
        while (pos < rest.size() && (rest[pos] == ' ' || rest[pos] == '\n')) {
            ++pos;
        }
        size_t end = rest.find_first_of(" \n", pos);
        if (end == std::string_view::npos) {
            end = rest.size();
        }
        if (end == pos) {
            break;
        }
        std::string_view token = rest.substr(pos, end - pos);
        bool ok = true;
        switch (index) {
        case 0: fields.state = token[0]; break;
        case 11: ok = parseUnsigned(token, fields.utimeTicks); break;
        case 12: ok = parseUnsigned(token, fields.stimeTicks); break;
        case 19:
            ok = parseUnsigned(token, fields.starttimeTicks);
            haveStart = ok;
            break;
        default: break;
        }
        if (!ok) {
            return std::nullopt;
        }
        ++index;
        pos = end;
    }
    // A line that ends before field 22 is refused as a whole, even if its state and times were
    // read.
    if (!haveStart) {
        return std::nullopt;
    }
    return fields;
}

int readStartTimeUnixMs(const ProcFs &procFs, int32_t pid, uint64_t &out) {
    std::string text;
    if (int err = procFs.readFile(std::to_string(pid) + "/stat", text, 4096); err != 0) {
        return err;
    }
    auto fields = parseProcStat(text);
    if (!fields) {
        return EPROTO;
    }
    std::string systemStat;
    if (int err = procFs.readFile("stat", systemStat, 64 * 1024); err != 0) {
        return err;
    }
    // The leading newline ties the match to the start of a line; the 7 added below is the length
    // of this search text.
    const size_t at = systemStat.find("\nbtime ");
    uint64_t btime = 0;
    if (at == std::string::npos) {
        return EPROTO;
    }
    const size_t begin = at + 7;
    const size_t end = systemStat.find('\n', begin);
    if (!parseUnsigned(std::string_view(systemStat).substr(begin, end - begin), btime)) {
        return EPROTO;
    }
    const auto ticks = static_cast<uint64_t>(::sysconf(_SC_CLK_TCK));
    // Multiplying before dividing keeps the part below a second: 12345 ticks at 100 per second
    // give 123450 ms, where dividing first would give 123000. With btime 1700000000 the result is
    // 1700000123450.
    out = btime * 1000u + fields->starttimeTicks * 1000u / (ticks == 0 ? 100u : ticks);
    return 0;
}

}  // namespace quillmoor::native
