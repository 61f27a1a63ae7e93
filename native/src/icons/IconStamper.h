// What the engine's poll needs of the application icon cache: stamp the icon URI of records whose
// icon is ready. The production cache and test fakes implement it.
#pragma once

#include <vector>

#include "model/ProcessRecord.h"

namespace quillmoor::native {

class IconStamper {
public:
    virtual ~IconStamper() = default;
    virtual void stamp(std::vector<ProcessRecord> &records) = 0;
    virtual void shutdown() = 0;
};

}  // namespace quillmoor::native
