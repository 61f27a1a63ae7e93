#include "ffi/EngineFactory.h"

#include <cstdlib>

#include "enumeration/ProcessEnumerator.h"
#include "network/NetworkSampler.h"
#include "platform/SystemFacts.h"

namespace quillmoor::native {

namespace {

// Every engine of the program shares one enumerator, so process metadata is read once per identity
// however many engines poll.
std::shared_ptr<ProcessEnumerator> sharedEnumerator() {
    static const auto enumerator = std::make_shared<ProcessEnumerator>("/proc", nullptr);
    return enumerator;
}

}  // namespace

std::string defaultIconDirectory() {
    const char *tmp = std::getenv("TMPDIR");
    std::string dir = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
    while (dir.size() > 1 && dir.back() == '/') {
        dir.pop_back();
    }
    return dir + "/org.quillmoor.Explorer/lumenvale-icons";
}

std::unique_ptr<ProcessTreeEngine> createProductionEngine(EngineConfig config) {
    EngineDependencies deps;
    deps.enumerator = sharedEnumerator();
    deps.clock = &SystemClock::instance();
    deps.processorCount = availableProcessorCount();
    deps.network = NetworkSampler::shared();
    // Plugged in here as they arrive: the icon cache built from
    // config.icon_dir and config.icon_size_px (deps.icons), GPU time (deps.gpu), and the desktop-entry
    // resolver given to the enumerator.
    return std::make_unique<ProcessTreeEngine>(std::move(config), std::move(deps));
}

}  // namespace quillmoor::native
