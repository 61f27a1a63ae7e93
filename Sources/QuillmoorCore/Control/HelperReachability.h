// What the interface knows of the privileged helper when it offers an action.
#pragma once

namespace quillmoor::core {

struct HelperReachability {
    bool isInstalled = false;
    bool isReachable = false;

    bool operator==(const HelperReachability &) const = default;
};

}  // namespace quillmoor::core
