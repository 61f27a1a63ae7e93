/*
 * Folds repeated schedule() calls into one queued run(); scheduled_ is cleared before refresh_ is
 * called, so a change announced during the refresh queues another.
 */
#include "MainWindow/DeferredRefresh.h"

#include <QMetaObject>

namespace quillmoor::appkit {

DeferredRefresh::DeferredRefresh(std::function<void()> refresh, QObject *parent)
    : QObject(parent), refresh_(std::move(refresh)) {}

void DeferredRefresh::schedule() {
    if (scheduled_) {
        return;
    }
    scheduled_ = true;
    QMetaObject::invokeMethod(this, &DeferredRefresh::run, Qt::QueuedConnection);
}

void DeferredRefresh::run() {
    scheduled_ = false;
    refresh_();
}

}  // namespace quillmoor::appkit
