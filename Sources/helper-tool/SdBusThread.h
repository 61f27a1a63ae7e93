// A thread of our own that owns one sd-bus connection and runs its loop. sd-bus has no threads and must not
// be touched from two, so other threads hand it work through this object's queue, which runs each task on
// the bus thread in the order it was posted.
#pragma once

#include <systemd/sd-bus.h>

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace quillmoor::helper {

class SdBusThread {
public:
    // Opens a connection on the bus thread; null when none can be opened.
    using Open = std::function<sd_bus *()>;
    // Runs on the bus thread once the connection is ready, with it; with null when there is none (it could
    // not be opened, or it was lost before it was ready). A connection is opened when a task comes and none
    // is open, so one lost is opened again for the next task.
    using Task = std::function<void(sd_bus *bus)>;

    SdBusThread(std::string name, Open open);
    // Runs every task posted before it, then closes the connection; the messages not yet written are dropped.
    ~SdBusThread();
    SdBusThread(const SdBusThread &) = delete;
    SdBusThread &operator=(const SdBusThread &) = delete;

    // False when the thread could not be given its wake-up descriptor: it then runs nothing.
    bool valid() const { return wake_ >= 0; }
    void post(Task task);

private:
    void run();
    void runAll(std::deque<Task> &tasks, sd_bus *bus);
    void close();
    void waitForWork();

    const std::string name_;
    const Open open_;
    const int wake_;  // an eventfd the posting threads write
    std::mutex lock_;
    std::deque<Task> inbox_;  // guarded by lock_
    bool stopping_ = false;   // guarded by lock_
    sd_bus *bus_ = nullptr;   // the bus thread's alone
    std::thread thread_;
};

}  // namespace quillmoor::helper
