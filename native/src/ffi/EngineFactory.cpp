#include "ffi/EngineFactory.h"

#include "enumeration/ProcessEnumerator.h"
#include "gpu/DrmFdinfoScanner.h"
#include "gpu/GpuAvailabilityProbe.h"
#include "icons/DesktopEntryIndex.h"
#include "icons/DesktopIconRenderer.h"
#include "icons/IconCache.h"
#include "icons/IconThemeLookup.h"
#include "icons/XdgDirectories.h"
#include "network/NetworkSampler.h"
#include "platform/StallTolerantWorker.h"
#include "platform/SystemFacts.h"

namespace quillmoor::native {

namespace {

// The program-wide objects below are never destroyed: a caller's thread may still poll or query while
// the program exits, and the file worker's jobs, which exit does not wait for, reach the index.

// Every engine of the program shares one enumerator, so process metadata is read once per identity
// however many engines poll.
std::shared_ptr<ProcessEnumerator> sharedEnumerator() {
    static const auto *const enumerator = new std::shared_ptr<ProcessEnumerator>([] {
        const EnumeratorSettings settings = EnumeratorSettings::forThisSystem();
        return std::make_shared<ProcessEnumerator>(
            "/proc", nullptr, settings,
            std::make_shared<WorkerExecutableFacts>("/proc", sharedApplicationResolver(), settings.hostElfMachine,
                                                    StallTolerantWorker::shared()));
    }());
    return *enumerator;
}

// One scanner for every engine: it remembers each process's DRM descriptors between polls.
std::shared_ptr<GpuTimeSource> sharedGpuSource() {
    static const auto *const source = new std::shared_ptr<GpuTimeSource>(std::make_shared<DrmFdinfoScanner>(ProcFs("/proc")));
    return *source;
}

}  // namespace

std::shared_ptr<ApplicationResolver> sharedApplicationResolver() {
    static const auto *const index = new std::shared_ptr<ApplicationResolver>(
        std::make_shared<DesktopEntryIndex>(XdgDirectories::fromEnvironment(), SystemClock::instance()));
    return *index;
}

std::string defaultIconDirectory() { return XdgDirectories::fromEnvironment().iconCacheDirectory(); }

std::unique_ptr<ProcessTreeEngine> createProductionEngine(EngineConfig config) {
    EngineDependencies deps;
    deps.enumerator = sharedEnumerator();
    deps.clock = &SystemClock::instance();
    deps.processorCount = availableProcessorCount();
    // Without a DRM device there is nothing to measure: no scan runs and every share stays 0.
    if (gpuMetricsAvailable()) {
        deps.gpu = sharedGpuSource();
    }
    if (config.icon_dir) {
        const XdgDirectories dirs = XdgDirectories::fromEnvironment();
        deps.icons = std::make_unique<IconCache>(std::make_unique<DesktopIconRenderer>(
            *config.icon_dir, IconThemeLookup(dirs.iconThemeSearchPath(), XdgDirectories::pixmapFolders()),
            config.icon_size_px));
    }
    deps.network = NetworkSampler::shared();
    return std::make_unique<ProcessTreeEngine>(std::move(config), std::move(deps));
}

}  // namespace quillmoor::native
