// Finds the application a process belongs to: on Linux its XDG desktop entry. The enumeration asks it
// once per process identity for the record's application path.
#pragma once

#include <cstdint>
#include <string>

namespace quillmoor::native {

// What tells a process's application. Resolvers read nothing of the process: what they go by is here.
struct ApplicationClues {
    int32_t pid = 0;
    std::string flatpakApp;  // the Flatpak app it runs in, empty when none is known
    std::string executablePath;
};

class ApplicationResolver {
public:
    virtual ~ApplicationResolver() = default;
    // The desktop entry's path for this process, or empty when none.
    virtual std::string applicationPathFor(const ApplicationClues &clues) = 0;
    // The same entry's desktop-file ID (its path below the applications folder, "/" read as "-", without
    // ".desktop"), or empty. Resolvers that know only paths give none.
    virtual std::string applicationIdFor(const ApplicationClues & /*clues*/) { return {}; }
};

}  // namespace quillmoor::native
