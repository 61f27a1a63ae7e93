// The pause between two polls, behind a seam: a stop request or a wake call ends it at once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace quillmoor::appkit {

class PollSleeper {
public:
    virtual ~PollSleeper() = default;
    // Loop thread: returns once `interval` has passed, stop was requested or wake() was called.
    virtual void sleep(std::chrono::milliseconds interval, std::stop_token stop) = 0;
    // Any thread: ends the running sleep, or the next one when none runs, so one poll happens now.
    virtual void wake() = 0;
};

class ConditionPollSleeper final : public PollSleeper {
public:
    void sleep(std::chrono::milliseconds interval, std::stop_token stop) override;
    void wake() override;

private:
    std::mutex mutex_;
    std::condition_variable_any condition_;
    bool woken_ = false;
};

}  // namespace quillmoor::appkit
