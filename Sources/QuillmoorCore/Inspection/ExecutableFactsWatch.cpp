/*
 * Carries the signing cache's answers, from whichever thread reports them, to this object's thread
 * as a signal.
 */
#include "Inspection/ExecutableFactsWatch.h"

#include "Inspection/SigningIdentityCache.h"
#include "Support/QtHandoff.h"

namespace quillmoor::core {

ExecutableFactsWatch &ExecutableFactsWatch::shared() {
    static ExecutableFactsWatch *const watch = [] {
        auto *made = new ExecutableFactsWatch;
        SigningIdentityCache::shared().setAnswerListener([made](const QString &path) { made->announce(path); });
        return made;
    }();
    return *watch;
}

void ExecutableFactsWatch::announce(const QString &path) {
    // Queued even for a caller on this object's own thread, so announce returns before answered is
    // emitted.
    QMetaObject::invokeMethod(this, QtHandoff([this, path] { emit answered(path); }), Qt::QueuedConnection);
}

}  // namespace quillmoor::core
