/*
 * Turns a process's NUL-separated argument vector into one line of bounded length. The raw bytes
 * are split, each argument is repaired to valid UTF-8, then the arguments are quoted, joined and
 * cut to fit. Only a failed first read is reported as a state; if the vector proves empty, the
 * executable path takes its place.
 */
#include "introspection/ArgumentsQuery.h"

#include <cerrno>
#include <string_view>

#include "introspection/ExecutablePath.h"
#include "introspection/LiveProcessFolder.h"
#include "text/Utf8.h"

namespace quillmoor::native {
namespace {

// Enough raw bytes for the longest text we show: quoting only ever adds bytes.
constexpr size_t kMaxCmdlineRead = 64 * 1024;

bool needsQuotes(std::string_view arg) {
    return arg.find_first_of(" \t\n\f\r\"") != std::string_view::npos;
}

}  // namespace

std::string quoteArguments(const std::vector<std::string> &arguments) {
    std::string out;
    for (const std::string &arg : arguments) {
        if (!out.empty()) {
            out.push_back(' ');
        }
        if (!needsQuotes(arg)) {
            out += arg;
            continue;
        }
        out.push_back('"');
        for (char c : arg) {
            // Left single, a backslash at the end of the argument would seem to escape the closing
            // quote.
            if (c == '\\') {
                out += "\\\\";
            } else if (c == '"') {
                out += "\\\"";
            } else {
                out.push_back(c);
            }
        }
        out.push_back('"');
    }
    return out;
}

std::string fitWithEllipsis(std::string text, size_t maxBytes) {
    constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
    if (text.size() <= maxBytes) {
        return text;
    }
    // The ellipsis takes 3 bytes: with maxBytes 10, a text of 12 bytes keeps at most 7. A limit
    // below 3 leaves no room for it, so callers must pass more.
    const size_t room = maxBytes >= kEllipsis.size() ? maxBytes - kEllipsis.size() : 0;
    text.resize(cutAtCharacterBoundary(text, room).size());
    text += kEllipsis;
    return text;
}

ArgumentsResult queryArguments(const ProcFs &procFs, int32_t pid) {
    ArgumentsResult result;
    if (pid < 1) {
        result.state = CapabilityState::notFound();
        return result;
    }
    std::string raw;
    std::string folder = std::to_string(pid);
    if (int err = procFs.readFile(folder + "/cmdline", raw, kMaxCmdlineRead); err != 0) {
        // Permission errors are caught before mapProcErrno, which would call them restricted for
        // most pids; here the helper is offered whatever the pid.
        result.state = err == EACCES || err == EPERM
                           ? CapabilityState::helperRequired("command line requires elevated access")
                           : mapProcErrno(err, pid);
        return result;
    }
    if (raw.empty()) {
        // The main thread's folder shows no memory once that thread has exited, though the others run on.
        if (std::string live = liveProcessFolder(procFs, pid); live != folder) {
            folder = std::move(live);
            // A failure here is not reported: raw is emptied and the executable path is tried, in
            // the live thread's folder that was just chosen.
            if (procFs.readFile(folder + "/cmdline", raw, kMaxCmdlineRead) != 0) {
                raw.clear();
            }
        }
    }
    std::vector<std::string> arguments;
    size_t start = 0;
    while (start < raw.size()) {
        size_t end = raw.find('\0', start);
        // The last argument may lack its terminator, for instance when the read limit cut it; it
        // then runs to the end of the data.
        if (end == std::string::npos) {
            end = raw.size();
        }
        if (end > start) {
            arguments.push_back(repairUtf8(std::string_view(raw).substr(start, end - start)));
        }
        start = end + 1;
    }
    std::string text = arguments.empty() ? executablePathIn(procFs, folder) : quoteArguments(arguments);
    result.text = fitWithEllipsis(std::move(text), kMaxArgumentsTextBytes);
    return result;
}

}  // namespace quillmoor::native
