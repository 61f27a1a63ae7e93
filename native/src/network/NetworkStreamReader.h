// Reads the network tool's output on a thread of its own and keeps only the latest completed
// sample: counters are cumulative, so an older sample adds nothing and the slot cannot grow
// while nobody takes from it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

#include "network/NetworkSample.h"
#include "platform/Clock.h"
#include "platform/ProcFs.h"

namespace quillmoor::native {

class NetworkStreamReader {
public:
    // What the stream has shown since it started.
    struct Progress {
        uint64_t headers = 0;
        uint64_t rows = 0;
        uint64_t rejected = 0;  // lines that were neither (garbage, invalid UTF-8, over-long)
        bool ended = false;     // end of output or a read error
    };

    // Starts reading `fd`, which stays owned by the caller and must outlive this object.
    NetworkStreamReader(int fd, const Clock &clock);
    // Stops and joins the thread.
    ~NetworkStreamReader();
    NetworkStreamReader(const NetworkStreamReader &) = delete;
    NetworkStreamReader &operator=(const NetworkStreamReader &) = delete;

    // The latest sample not taken before, if any.
    std::optional<NetworkSample> takeLatest();
    Progress progress() const;

private:
    void run();
    void publish(std::optional<NetworkSample> sample);

    int fd_;
    const Clock &clock_;
    UniqueFd wake_;
    mutable std::mutex mutex_;
    std::optional<NetworkSample> latest_;
    Progress progress_;
    std::thread thread_;
};

}  // namespace quillmoor::native
