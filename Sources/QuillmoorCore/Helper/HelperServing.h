// The privileged helper as the interface sees it: is it installed, does it answer.
#pragma once

#include "Control/HelperReachability.h"

namespace quillmoor::core {

class HelperElevatedQuerying;

class HelperServing {
public:
    virtual ~HelperServing() = default;
    virtual bool isInstalled() const = 0;
    virtual bool isReachable() const = 0;

    HelperReachability reachability() const { return {isInstalled(), isReachable()}; }
    // The privileged queries and signals, where this helper can run them; none by default.
    virtual HelperElevatedQuerying *elevatedQuerying() { return nullptr; }
};

}  // namespace quillmoor::core
