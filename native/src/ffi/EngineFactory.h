// Assembles the production engine: the one place where the live /proc reader, the clocks and the
// samplers are chosen.
#pragma once

#include <memory>

#include "engine/ProcessTreeEngine.h"

namespace quillmoor::native {

std::unique_ptr<ProcessTreeEngine> createProductionEngine(EngineConfig config);

// The folder of the icon cache: $TMPDIR (else /tmp), the application's folder, "lumenvale-icons".
std::string defaultIconDirectory();

}  // namespace quillmoor::native
