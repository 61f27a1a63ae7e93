// The few keys of an XDG desktop entry that tie a running program to its application and icon.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillmoor::native {

struct DesktopEntry {
    std::string type;
    std::string tryExec;
    std::string execProgram;  // first argument of Exec=, unquoted
    std::string icon;
    std::string flatpakId;    // X-Flatpak=, set on entries that Flatpak exports
    bool hidden = false;      // Hidden=true: the entry counts as deleted

    // Absent when the text has no [Desktop Entry] group.
    static std::optional<DesktopEntry> parse(std::string_view text);
    // The program whose executable identifies the application: TryExec when given, else Exec's program.
    const std::string &program() const { return tryExec.empty() ? execProgram : tryExec; }
};

// The first argument of an Exec= value (already unescaped as a string), with the quoting rules of
// desktop entries: double quotes group, and inside them a backslash escapes the next character.
std::string firstExecArgument(std::string_view exec);

}  // namespace quillmoor::native
