// librsvg (with cairo, pango and their fonts: megabytes resident) opened only when an SVG icon must be
// rendered, so that a run that never meets one never maps it.
#pragma once

#include <memory>
#include <mutex>
#include <string>

namespace quillmoor::native {

// The calls SVG rendering makes, resolved from the opened library (icons/SvgFunctions.h).
struct SvgFunctions;

class SvgLibrary {
public:
    // The library file to open; its dependencies (cairo, GObject) come with it.
    explicit SvgLibrary(std::string fileName);
    ~SvgLibrary();
    SvgLibrary(const SvgLibrary &) = delete;
    SvgLibrary &operator=(const SvgLibrary &) = delete;

    // The system's librsvg, opened once for the whole process and never closed; this object is never
    // destroyed either, as an icon worker may be rendering while the program exits.
    static SvgLibrary &system();

    // Opens the library on the first call (any thread); null when it cannot be, with why in failure().
    const SvgFunctions *functions();
    // Opens it too: empty when it opened, else the loader's reason or the symbol it lacks.
    std::string failure();
    // Whether it has been opened, without opening it.
    bool isLoaded();

private:
    void load();

    std::string fileName_;
    std::once_flag once_;
    std::mutex mutex_;  // guards the fields below once they are published
    bool loaded_ = false;
    std::unique_ptr<SvgFunctions> functions_;
    std::string failure_;
};

}  // namespace quillmoor::native
