// Where the network tool's child process enters the sampler: production spawns the real tool,
// tests hand out pipes they write to themselves.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quillmoor::native {

class NetworkToolProcess {
public:
    virtual ~NetworkToolProcess() = default;
    virtual int32_t pid() const noexcept = 0;
    // Read end of the tool's standard output, owned by this object.
    virtual int stdoutFd() const noexcept = 0;
    // True when the tool has exited or its state cannot be read.
    virtual bool hasExited() const noexcept = 0;
    // Ends the tool and everything in its process group; idempotent.
    virtual void stop() noexcept = 0;
};

struct NetworkToolLaunch {
    std::unique_ptr<NetworkToolProcess> process;  // null on failure
    int error = 0;                                // errno of the failed start
};

class NetworkToolLauncher {
public:
    virtual ~NetworkToolLauncher() = default;
    virtual NetworkToolLaunch launch(const std::vector<std::string> &argv) = 0;
};

// Spawns the tool for real (posix_spawn, own process group, pidfd).
class SpawningNetworkToolLauncher final : public NetworkToolLauncher {
public:
    NetworkToolLaunch launch(const std::vector<std::string> &argv) override;
};

}  // namespace quillmoor::native
