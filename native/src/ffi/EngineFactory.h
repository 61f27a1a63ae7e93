// Assembles the production engine: the one place where the live /proc reader, the clocks and the
// samplers are chosen.
#pragma once

#include <memory>
#include <string>

#include "engine/ProcessTreeEngine.h"
#include "icons/ApplicationResolver.h"

namespace quillmoor::native {

std::unique_ptr<ProcessTreeEngine> createProductionEngine(EngineConfig config);

// The program's one desktop-entry index over the live /proc, shared by the engines' enumeration and the
// security query, so the entries are read once. Created on first use, never destroyed; safe from any thread.
std::shared_ptr<ApplicationResolver> sharedApplicationResolver();

// The folder of the icon cache: $XDG_CACHE_HOME/quillmoor/icons (else ~/.cache/quillmoor/icons); empty
// when no home folder is known, and then the engine runs without icons.
std::string defaultIconDirectory();

}  // namespace quillmoor::native
