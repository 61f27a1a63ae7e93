/*
 * Starts the tool as a child process and hands it out behind the abstract process interface, whose
 * calls all forward to the one SpawnedProcess the wrapper owns.
 */
#include "network/NetworkToolLauncher.h"

#include "platform/SpawnedProcess.h"

namespace quillmoor::native {

namespace {

class SpawnedNetworkTool final : public NetworkToolProcess {
public:
    explicit SpawnedNetworkTool(SpawnedProcess process) : process_(std::move(process)) {}
    int32_t pid() const noexcept override { return process_.pid(); }
    int stdoutFd() const noexcept override { return process_.stdoutFd(); }
    bool hasExited() const noexcept override { return process_.hasExited(); }
    void stop() noexcept override { process_.stop(); }

private:
    SpawnedProcess process_;
};

}  // namespace

NetworkToolLaunch SpawningNetworkToolLauncher::launch(const std::vector<std::string> &argv) {
    SpawnedProcess process;
    if (int err = process.start(argv); err != 0) {
        // A failed start gives a null process with its nonzero errno, while success pairs a
        // process with 0.
        return {nullptr, err};
    }
    return {std::make_unique<SpawnedNetworkTool>(std::move(process)), 0};
}

}  // namespace quillmoor::native
