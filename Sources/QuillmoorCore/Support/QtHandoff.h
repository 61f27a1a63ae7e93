// Work handed to another thread through Qt: its event queue (a queued call) or a QThreadPool. Qt orders
// everything the handing thread did before the hand-off ahead of the work, but through a futex that
// ThreadSanitizer cannot see (Qt is not built with it). Under ThreadSanitizer this wrapper states that order:
// released once the work sits where Qt keeps it (it is moved there last), acquired before it runs or is
// destroyed, and released again after it ran, for the thread that destroys it. Elsewhere it is the work alone.
#pragma once

#include <QRunnable>

#include <functional>
#include <type_traits>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#define QLM_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QLM_THREAD_SANITIZER 1
#endif
#endif
#ifdef QLM_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

namespace quillmoor::core {

template <class Work>
class QtHandoff {
public:
    explicit QtHandoff(Work work) : work_(std::move(work)) { release(); }
    QtHandoff(QtHandoff &&other) noexcept(std::is_nothrow_move_constructible_v<Work>) : work_(std::move(other.work_)) {
        release();
    }
    QtHandoff(const QtHandoff &) = delete;
    QtHandoff &operator=(const QtHandoff &) = delete;
    QtHandoff &operator=(QtHandoff &&) = delete;
    ~QtHandoff() { acquire(); }

    void operator()() {
        acquire();
        work_();
        release();
    }

private:
    void release() {
#ifdef QLM_THREAD_SANITIZER
        __tsan_release(this);
#endif
    }
    void acquire() {
#ifdef QLM_THREAD_SANITIZER
        __tsan_acquire(this);
#endif
    }

    Work work_;
};

// A job for QThreadPool::start: made whole by us before the pool sees it (the pool's own copy of a
// std::function would be written inside Qt, after any release), deleted by the pool once it ran.
class QtHandoffJob final : public QRunnable {
public:
    explicit QtHandoffJob(std::function<void()> work) : work_(std::move(work)) {}
    void run() override { work_(); }

private:
    QtHandoff<std::function<void()>> work_;
};

}  // namespace quillmoor::core
