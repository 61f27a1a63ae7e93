// Reads desktop entry files: only the main group and only unlocalised keys matter here.
#include "icons/DesktopEntry.h"

namespace quillmoor::native {
namespace {

// Returns a view into the caller's text, so it lives no longer than that text. A carriage return
// is dropped at the end only, which lets files with CRLF line ends parse like others.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Escapes of the string value type: \s \n \t \r \\.
std::string unescapeString(std::string_view v) {
    std::string out;
    out.reserve(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        // A lone backslash at the very end has nothing to escape and is kept as it is.
        if (v[i] != '\\' || i + 1 == v.size()) {
            out.push_back(v[i]);
            continue;
        }
        const char c = v[++i];
        switch (c) {
        case 's': out.push_back(' '); break;
        case 'n': out.push_back('\n'); break;
        case 't': out.push_back('\t'); break;
        case 'r': out.push_back('\r'); break;
        case '\\': out.push_back('\\'); break;
        default:
            // Unknown escapes keep their backslash, so the quoting escapes of an Exec value, such
            // as \" inside quotes, survive for firstExecArgument to read.
            out.push_back('\\');
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace

// Quotes are dropped and may open in the middle of a word: "/opt/My App/run" %U, with its quotes,
// gives /opt/My App/run. An unclosed quote runs to the end of the value, and an empty or blank
// value gives an empty string.
std::string firstExecArgument(std::string_view exec) {
    size_t i = 0;
    while (i < exec.size() && (exec[i] == ' ' || exec[i] == '\t')) ++i;
    std::string arg;
    bool quoted = false;
    for (; i < exec.size(); ++i) {
        const char c = exec[i];
        if (quoted) {
            if (c == '\\' && i + 1 < exec.size()) {
                arg.push_back(exec[++i]);
            } else if (c == '"') {
                quoted = false;
            } else {
                arg.push_back(c);
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ' ' || c == '\t') {
            break;
        } else {
            arg.push_back(c);
        }
    }
    return arg;
}

// Goes through the text line by line, skipping lines it cannot use instead of failing. When a key
// occurs twice in the group, the later value wins.
std::optional<DesktopEntry> DesktopEntry::parse(std::string_view text) {
    DesktopEntry entry;
    bool seenGroup = false;
    bool inGroup = false;
    while (!text.empty()) {
        const size_t eol = text.find('\n');
        std::string_view line = trim(text.substr(0, eol));
        // The last line may lack a newline; npos + 1 would wrap to 0 and read the same text again
        // without end.
        text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            // Later groups (actions) must not override the main group's keys.
            if (seenGroup && inGroup) break;
            inGroup = line == "[Desktop Entry]";
            seenGroup = seenGroup || inGroup;
            continue;
        }
        if (!inGroup) continue;
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        // A localised key such as Icon[de] keeps its bracket here, so it equals none of the names
        // below.
        const std::string_view key = trim(line.substr(0, eq));
        const std::string_view value = trim(line.substr(eq + 1));
        if (key == "Type") {
            entry.type = unescapeString(value);
        } else if (key == "TryExec") {
            entry.tryExec = unescapeString(value);
        } else if (key == "Exec") {
            // Order matters: string escapes are undone first, then the quoting rules apply to the
            // result.
            entry.execProgram = firstExecArgument(unescapeString(value));
        } else if (key == "Icon") {
            entry.icon = unescapeString(value);
        } else if (key == "X-Flatpak") {
            entry.flatpakId = unescapeString(value);
        } else if (key == "Hidden") {
            entry.hidden = value == "true";
        }
    }
    if (!seenGroup) return std::nullopt;
    return entry;
}

}  // namespace quillmoor::native
