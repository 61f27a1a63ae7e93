// The hint the process store leaves for the outline's next structural reload.
#pragma once

namespace quillmoor::core {

enum class TreeReloadAnimation {
    none,
    userSort,
    unfreeze,
};

}  // namespace quillmoor::core
