// A test's D-Bus service ends in the order Qt's D-Bus thread can follow: the served object first, on its own
// thread while its connection still stands (the connection hears of the object's end on its own thread and
// answers before the object is gone), then the connection. Closed the other way round, the notice of the
// object's end can reach a connection being torn down; a test process crashed so as it ended.
#pragma once

#include <QDBusConnection>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QThread>

#include <future>

namespace quillmoor::testing {

// Deletes `object` (served on the connection named `connectionName`, living in this thread or in a running
// one), then closes that connection.
inline void endServedObjectThenConnection(QObject *object, const QString &connectionName) {
    if (object != nullptr && object->thread() == QThread::currentThread()) {
        delete object;
    } else if (object != nullptr) {
        // Waited for through a promise rather than a blocking queued call: ThreadSanitizer cannot see the
        // futex Qt waits on, and would take the slot's end in this thread for a race.
        std::promise<void> deleted;
        std::future<void> done = deleted.get_future();
        QMetaObject::invokeMethod(object, [object, &deleted] {
            delete object;
            deleted.set_value();
        }, Qt::QueuedConnection);
        done.wait();
    }
    QDBusConnection::disconnectFromBus(connectionName);
}

}  // namespace quillmoor::testing
