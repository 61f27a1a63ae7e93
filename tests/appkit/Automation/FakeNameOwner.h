// Another process's hold on the application's bus name, as a start finds it: a connection of its own that owns
// the name and serves the application object, answering each call as the case asks, as a running instance
// does, one that is ending, or one that went away.
#pragma once

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QTimer>

#include "Automation/ExplorerDBus.h"
#include "PrivateSessionBus.h"

namespace quillmoor::appkit::testing {

class FakeNameOwner final : public QDBusVirtualObject {
public:
    enum class Answer {
        takes,                  // a running instance
        refuses,                // a running instance that turns the request down
        never,                  // one that hangs, holding the name
        leavesTheBus,           // one that goes away (ends, or is killed) without answering
        givesTheNameUp,         // one that gives the name up and answers nothing
        givesTheNameUpAndRefuses,  // as the program does as it begins to end
    };

    FakeNameOwner(PrivateSessionBus &bus, Answer answer) : connection_(bus.connect()), answer_(answer) {
        owns_ = connection_.registerVirtualObject(QString::fromLatin1(ExplorerDBus::kObjectPath), this) &&
                connection_.registerService(QString::fromLatin1(ExplorerDBus::kServiceName));
    }

    bool owns() const { return owns_; }
    int calls() const { return calls_; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override {
        ++calls_;
        const QString name = connection_.name();
        switch (answer_) {
        case Answer::takes: connection_.send(message.createReply()); break;
        case Answer::refuses:
            connection_.send(message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("not this")));
            break;
        case Answer::never: break;
        // Not from inside the connection's own dispatch.
        case Answer::leavesTheBus:
            // The connection closes once nothing refers to it any more.
            QTimer::singleShot(0, [this, name] {
                connection_ = QDBusConnection(QString());
                QDBusConnection::disconnectFromBus(name);
            });
            break;
        case Answer::givesTheNameUp:
            QTimer::singleShot(0, [connection = connection_] {
                QDBusConnection(connection).unregisterService(QString::fromLatin1(ExplorerDBus::kServiceName));
            });
            break;
        case Answer::givesTheNameUpAndRefuses:
            QTimer::singleShot(0, [connection = connection_, message] {
                QDBusConnection(connection).unregisterService(QString::fromLatin1(ExplorerDBus::kServiceName));
                QDBusConnection(connection).send(message.createErrorReply(QDBusError::UnknownObject, QString()));
            });
            break;
        }
        return true;
    }
    QString introspect(const QString &) const override { return {}; }

private:
    QDBusConnection connection_;
    Answer answer_;
    bool owns_ = false;
    int calls_ = 0;
};

}  // namespace quillmoor::appkit::testing
