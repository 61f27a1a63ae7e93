// Finds the application a process belongs to: on Linux its XDG desktop entry. The enumeration asks it
// once per process identity for the record's application path.
#pragma once

#include <cstdint>
#include <string>

namespace quillmoor::native {

class ApplicationResolver {
public:
    virtual ~ApplicationResolver() = default;
    // The desktop entry's path for this executable (and pid, for sandboxed apps), or empty when none.
    virtual std::string applicationPathFor(int32_t pid, const std::string &executablePath) = 0;
    // The same entry's desktop-file ID (its path below the applications folder, "/" read as "-", without
    // ".desktop"), or empty. Resolvers that know only paths give none.
    virtual std::string applicationIdFor(int32_t /*pid*/, const std::string & /*executablePath*/) { return {}; }
};

}  // namespace quillmoor::native
