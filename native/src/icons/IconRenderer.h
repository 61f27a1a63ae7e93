// What the icon cache's worker asks for each application: a file URI of its rendered icon, or nothing.
// The desktop-entry renderer implements it; tests use fakes that count or hold back renderings.
#pragma once

#include <optional>
#include <string>

namespace quillmoor::native {

class IconRenderer {
public:
    virtual ~IconRenderer() = default;
    virtual std::optional<std::string> render(const std::string &applicationPath) = 0;
};

}  // namespace quillmoor::native
