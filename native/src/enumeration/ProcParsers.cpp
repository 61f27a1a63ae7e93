/*
 * Turns raw text from a process's /proc files into the owner's uid, page counts, a state code, a
 * display name and a readable command line. Nothing here opens a file or keeps state: callers pass
 * in what they read. For the name, processNameNeedsCommandLine tells the caller whether cmdline is
 * worth reading before processNameOf is called, and both rest on the same test of a cut comm. The
 * name returned is a view, so it lasts only as long as the buffer it came from.
 */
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

// Use `out` only on true: when the second number fails, the first may already be stored.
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

namespace {

std::string_view fileNameOf(std::string_view path) noexcept {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The file name that a comm of full length was cut from, if `candidate` is it.
bool finishesComm(std::string_view comm, std::string_view fileName) noexcept {
    // A file name of exactly 15 bytes equal to comm passes too, so an uncut name also settles the
    // search.
    return comm.size() == kCommMaxBytes && fileName.starts_with(comm);
}

}  // namespace

bool processNameNeedsCommandLine(std::string_view comm, std::string_view executablePath) noexcept {
    return comm.size() == kCommMaxBytes && !finishesComm(comm, fileNameOf(executablePath));
}

std::string_view processNameOf(std::string_view comm, std::string_view executablePath,
                               std::string_view rawCommandLine) noexcept {
    if (comm.empty()) {
        return fileNameOf(executablePath);
    }
    if (comm.size() != kCommMaxBytes) {
        return comm;
    }
    if (const std::string_view exe = fileNameOf(executablePath); finishesComm(comm, exe)) {
        return exe;
    }
    // argv[0], then argv[1]; an argument cut off by the end of the read is not trusted.
    std::string_view rest = rawCommandLine;
    // With comm "averylongscript" and arguments "/usr/bin/python3", "/opt/averylongscript.py",
    // index 0 gives "python3", which does not match, and index 1 gives "averylongscript.py".
    for (int index = 0; index < 2 && !rest.empty(); ++index) {
        const size_t end = rest.find('\0');
        if (end == std::string_view::npos && rawCommandLine.size() >= kNameCommandLineMaxBytes) {
            break;
        }
        const std::string_view argument = rest.substr(0, end);
        if (const std::string_view name = fileNameOf(argument); finishesComm(comm, name)) {
            return name;
        }
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return comm;
}

std::string commandLineFromRaw(std::string_view raw) {
    while (!raw.empty() && raw.back() == '\0') {
        raw.remove_suffix(1);
    }
    std::string out;
    out.reserve(raw.size());
    size_t pos = 0;
    // The `<=` matters only for empty input, which takes one pass and gives an empty string.
    // "ls\0-l\0" is trimmed to 5 bytes; the pieces start at 0 and 3, then pos is 6 and the loop
    // ends with "ls -l". An empty argument in the middle leaves two spaces in a row.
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
