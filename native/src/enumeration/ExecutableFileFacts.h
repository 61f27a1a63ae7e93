// What a row shows that needs more than /proc: whether the executable file's ELF machine means the
// process runs translated, and the desktop entry the process belongs to (by the Flatpak app it runs in,
// or its executable). A poll never waits for these: it asks once per process identity (and again after
// an exec) and picks up, on a later poll, what has been worked out meanwhile. Until then the row shows
// neither. The two are worked out apart: the executable on its device's lane, the app below a root
// folder of the process's own on that folder's lane, so a file system that holds one back holds only it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/ProcessRecord.h"

namespace quillmoor::native {

class ApplicationResolver;
class StallTolerantWorker;

class ExecutableFactsSource {
public:
    struct Request {
        ProcessIdentityKey identity;
        uint64_t starttimeTicks = 0;  // the kernel's start time, to tell a reused pid apart
        std::string exeLink;          // the raw link the facts are for
        std::string executablePath;
        uint32_t uid = 0;             // the owner, whose file systems these are
    };
    // Each fact comes once, by itself or with the other.
    struct Finished {
        ProcessIdentityKey identity;
        std::string exeLink;
        std::optional<uint32_t> flags;
        std::optional<std::string> appPath;
    };

    virtual ~ExecutableFactsSource() = default;
    // Must return at once, whatever the file does.
    virtual void request(Request request) = 0;
    // What was finished since the last call, in no particular order.
    virtual std::vector<Finished> takeFinished() = 0;
    // Waits until every request has been answered, at most `timeoutNs` (for tests); false on time-out.
    virtual bool waitIdle(uint64_t timeoutNs) = 0;
};

// Works the facts out on a StallTolerantWorker, one lane per device, caching the ELF machine per
// file (its FileIdentity).
class WorkerExecutableFacts final : public ExecutableFactsSource {
public:
    WorkerExecutableFacts(std::string procRoot, std::shared_ptr<ApplicationResolver> resolver, uint16_t hostMachine,
                          std::shared_ptr<StallTolerantWorker> worker);
    ~WorkerExecutableFacts() override;

    void request(Request request) override;
    std::vector<Finished> takeFinished() override;
    bool waitIdle(uint64_t timeoutNs) override;

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::shared_ptr<StallTolerantWorker> worker_;
};

}  // namespace quillmoor::native
