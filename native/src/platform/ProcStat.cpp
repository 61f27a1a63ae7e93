/*
 * Turns the text of a stat line into a ProcStat and its clock ticks into wall-clock times. The
 * parsers work on text alone; the read functions fetch it through a ProcFs and add the boot time
 * that object keeps, so start times computed from one ProcFs agree with each other.
 */
#include "platform/ProcStat.h"

#include <cerrno>
#include <cstring>

#include "platform/SystemFacts.h"
#include "text/Fields.h"

namespace quillmoor::native {

// On false, out may be partly filled, so callers must not use it.
bool parseProcStat(std::string_view text, ProcStat &out) noexcept {
    if (text.empty()) {
        return false;  // an empty view may hold no pointer at all, which memchr must not see
    }
    // memchr and memrchr: every poll parses one line per process, and the plain loops of find and
    // rfind walk the whole tail of numbers byte by byte.
    const auto *openAt = static_cast<const char *>(std::memchr(text.data(), '(', text.size()));
    const auto *closeAt = static_cast<const char *>(::memrchr(text.data(), ')', text.size()));
    if (openAt == nullptr || closeAt == nullptr || closeAt < openAt) {
        return false;
    }
    const size_t open = static_cast<size_t>(openAt - text.data());
    const size_t close = static_cast<size_t>(closeAt - text.data());
    std::string_view pidField = text.substr(0, open);
    while (!pidField.empty() && pidField.back() == ' ') {
        pidField.remove_suffix(1);
    }
    if (!parseNumber(pidField, out.pid)) {
        return false;
    }
    // In "7 (a) (b) S 1" this gives "a) (b"; an empty pair of parentheses gives an empty comm.
    out.comm = text.substr(open + 1, close - open - 1);

    FieldCursor cursor(text.substr(close + 1));
    const std::string_view state = cursor.next();  // (3)
    if (state.size() != 1) {
        return false;
    }
    out.state = state[0];
    // Fields are found by counting, so the skips and reads must add up to the numbers in brackets;
    // one slip shifts every later field. After a failed parse the remaining next() calls are not
    // made, which does no harm as the result is already false.
    bool ok = parseNumber(cursor.next(), out.ppid);  // (4)
    cursor.skip(4);                                   // (5)..(8)
    ok = ok && parseNumber(cursor.next(), out.flags); // (9)
    ok = ok && parseNumber(cursor.next(), out.minorFaults);
    cursor.skip(1);  // (11)
    ok = ok && parseNumber(cursor.next(), out.majorFaults);
    cursor.skip(1);  // (13)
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

int readProcStat(const ProcFs &procFs, int32_t pid, std::string &buffer, ProcStat &out) {
    // 4096 is also the first chunk readFile asks for, so the buffer never grows past it.
    if (int err = procFs.readFile(std::to_string(pid) + "/stat", buffer, 4096); err != 0) {
        return err;
    }
    return parseProcStat(buffer, out) ? 0 : EPROTO;
}

std::optional<uint64_t> parseBootTime(std::string_view procStat) noexcept {
    const auto rest = lineAfter(procStat, "btime ");
    uint64_t value = 0;
    if (!rest || !parseNumber(FieldCursor(*rest).next(), value)) {
        return std::nullopt;
    }
    return value;
}

uint64_t ticksToNanos(uint64_t ticks, uint64_t ticksPerSecond) noexcept {
    // Whole seconds and the rest are converted apart: 250 ticks at 100 per second give
    // 2,000,000,000 + 500,000,000. Multiplying first would overflow past about 18.4 billion ticks.
    // ticksPerSecond must not be 0.
    return ticks / ticksPerSecond * 1'000'000'000u + ticks % ticksPerSecond * 1'000'000'000u / ticksPerSecond;
}

uint64_t startTimeUnixMs(uint64_t bootTimeSeconds, uint64_t starttimeTicks, uint64_t ticksPerSecond) noexcept {
    // Multiplying before dividing keeps the part below a second: boot time 1000 and 250 ticks at
    // 100 per second give 1,000,000 + 2,500 ms.
    return bootTimeSeconds * 1000u + starttimeTicks * 1000u / ticksPerSecond;
}

int readProcStatWithStartTime(const ProcFs &procFs, int32_t pid, std::string &buffer, ProcStat &stat,
                              uint64_t &startUnixMs) {
    // If the boot time fails after this, stat is already filled but startUnixMs is left untouched.
    if (int err = readProcStat(procFs, pid, buffer, stat); err != 0) {
        return err;
    }
    uint64_t bootSeconds = 0;
    if (int err = procFs.bootTimeSeconds(bootSeconds); err != 0) {
        return err;
    }
    startUnixMs = startTimeUnixMs(bootSeconds, stat.starttimeTicks, clockTicksPerSecond());
    return 0;
}

int readStartTimeUnixMs(const ProcFs &procFs, int32_t pid, uint64_t &out) {
    std::string buffer;
    ProcStat stat;
    // stat.comm views the local buffer, so only the number may leave this function.
    return readProcStatWithStartTime(procFs, pid, buffer, stat, out);
}

}  // namespace quillmoor::native
