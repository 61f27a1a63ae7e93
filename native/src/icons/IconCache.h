// Gives records of processes inside an application the file URI of the application's icon. Stamping
// never waits: icons not rendered yet are queued for one worker thread and show up on a later poll.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "icons/IconRenderer.h"
#include "icons/IconStamper.h"

namespace quillmoor::native {

class IconCache final : public IconStamper {
public:
    static constexpr std::chrono::milliseconds kDefaultPause{4};
    // Fits the 15 bytes Linux allows a thread name.
    static constexpr const char *kWorkerName = "qlm-icon-worker";

    explicit IconCache(std::unique_ptr<IconRenderer> renderer,
                       std::chrono::nanoseconds pauseBetweenIcons = kDefaultPause);
    ~IconCache() override;
    IconCache(const IconCache &) = delete;
    IconCache &operator=(const IconCache &) = delete;

    void stamp(std::vector<ProcessRecord> &records) override;
    // Stops the worker after the rendering in progress; safe to call more than once.
    void shutdown() override;

    // Waits until nothing is queued or being rendered; false on time-out. For callers that must see
    // the worker's results (tests, tools), never for the poll.
    bool waitUntilIdle(std::chrono::milliseconds timeout);

private:
    void run();

    std::unique_ptr<IconRenderer> renderer_;
    std::chrono::nanoseconds pause_;

    std::mutex mutex_;
    std::condition_variable wake_;     // the worker waits on it
    std::condition_variable settled_;  // waitUntilIdle waits on it
    std::vector<std::string> queue_;   // newest last; the worker takes the newest first
    std::unordered_set<std::string> pending_;
    std::unordered_map<std::string, std::string> ready_;
    std::unordered_set<std::string> failed_;
    bool busy_ = false;
    bool shutdown_ = false;

    std::mutex joinMutex_;
    std::thread worker_;
};

}  // namespace quillmoor::native
