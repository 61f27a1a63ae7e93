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

#include "Support/QtHandoff.h"

namespace quillmoor::core {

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
            QtHandoff([target = target_, guard = lifetime_, work = std::move(work)]() mutable {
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
