// A weak reference to an object that lives on the GUI thread, and the one way work comes back to it from
// another thread: posted work runs on the GUI thread, in the order each thread posted it, and not at all
// once the object is gone.
#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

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

namespace detail {

// Work on its way through Qt's event queue. The queue orders everything the posting thread did before the
// post ahead of the call on the GUI thread, but through a futex inside Qt, which ThreadSanitizer cannot
// see. Under it, the hand-off states that order: released once the queued call's storage is complete (the
// work is moved into it last), acquired before the work is read or destroyed on the other side.
template <class Work>
class QueuedHandoff {
public:
    explicit QueuedHandoff(Work work) : work_(std::move(work)) { released(); }
    QueuedHandoff(QueuedHandoff &&other) noexcept(std::is_nothrow_move_constructible_v<Work>)
        : work_(std::move(other.work_)) {
        released();
    }
    QueuedHandoff(const QueuedHandoff &) = delete;
    QueuedHandoff &operator=(const QueuedHandoff &) = delete;
    QueuedHandoff &operator=(QueuedHandoff &&) = delete;
    ~QueuedHandoff() { acquired(); }

    void operator()() {
        acquired();
        work_();
    }

private:
    void released() {
#ifdef QLM_THREAD_SANITIZER
        __tsan_release(this);
#endif
    }
    void acquired() {
#ifdef QLM_THREAD_SANITIZER
        __tsan_acquire(this);
#endif
    }

    Work work_;
};

}  // namespace detail

template <class T>
class GuiReceiver {
public:
    GuiReceiver() = default;
    // GUI thread. A target that is a QObject, by type or at run time, is watched; a target that is not
    // cannot be, so its holder resets the reference before the target goes away, and nothing is posted to it.
    explicit GuiReceiver(T *target) { reset(target); }

    void reset(T *target = nullptr) {
        target_ = target;
        if constexpr (std::is_base_of_v<QObject, T>) {
            lifetime_ = target;
        } else {
            lifetime_ = dynamic_cast<QObject *>(target);
        }
        watched_ = !lifetime_.isNull();
    }

    // GUI thread: the target while it lives.
    T *get() const {
        if (watched_) return lifetime_.isNull() ? nullptr : target_;
        return target_;
    }

    // Any thread: runs `work` on the GUI thread after the current event, passing the target when `work`
    // takes one, provided the target still lives then. Without an application nothing is queued and
    // `work` is dropped here.
    template <class Work>
    void post(Work work) const {
        QCoreApplication *application = QCoreApplication::instance();
        if (application == nullptr || !watched_) return;
        // The target may be destroyed on the GUI thread meanwhile, so it is looked at only there. The work
        // goes to the application object, which outlives every target, with a copy of the guard: copying
        // the guard is safe on any thread, reading the object it guards is not.
        QMetaObject::invokeMethod(
            application,
            detail::QueuedHandoff([target = target_, guard = lifetime_, work = std::move(work)]() mutable {
                if (guard.isNull()) return;
                if constexpr (std::is_invocable_v<Work &, T &>) {
                    work(*target);
                } else {
                    work();
                }
            }),
            Qt::QueuedConnection);
    }

private:
    T *target_ = nullptr;
    QPointer<QObject> lifetime_;
    bool watched_ = false;
};

}  // namespace quillmoor::core
