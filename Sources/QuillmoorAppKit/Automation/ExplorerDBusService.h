// The application's object on the session bus: org.freedesktop.Application (Activate, Open,
// ActivateAction) and the intents (Find, Inspect, Freeze, Export, Reveal, Sample, End, and
// InspectSelection for a selection handed over by another program). Calls arrive on the GUI thread.
// Documents are local files only; nothing named by a remote address is ever fetched.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

#include "Automation/IntentBridge.h"
#include "Automation/ProcessIntents.h"

namespace quillmoor::appkit {

class ExplorerDBusService final : public QObject {
    Q_OBJECT
public:
    // The bridge outlives the service; the router is the bridge's.
    explicit ExplorerDBusService(IntentBridge &bridge, QObject *parent = nullptr);
    ExplorerDBusService(IntentBridge &bridge, const core::WallClock &clock, QObject *parent = nullptr);
    ~ExplorerDBusService() override;

    // Puts the object on the connection; the bus name is claimed separately (SingleInstance).
    bool exportOn(QDBusConnection connection);
    void unexport();
    // The program is ending: from now on every call is refused as Qt refuses a call to an object that is gone
    // (UnknownObject), and so are answers still due, so that no caller is told its request was taken by a
    // program that is going away. For good; the object stays on the connection until `unexport`, and
    // calls that arrive after that Qt refuses itself.
    void withdraw();
    // Each method asks first: false, with the refusal sent, once the object was withdrawn.
    bool admits(const QDBusMessage &message) const;
    // Answers `message` with an error on the connection the object is exported on; the method's own
    // return value is then not sent.
    void replyWithError(const QDBusMessage &message, const QString &name, const QString &text) const;
    // Answers a call whose reply was delayed, on the same connection.
    void reply(const QDBusMessage &message, const QVariantList &arguments) const;

    // What the interfaces do, callable without a bus (the first start's own arguments go through here).
    void activate();
    void open(const QList<QUrl> &urls);
    // False for an action name the application does not know.
    bool activateAction(const QString &name, const QVariantList &parameters);

    // The entity for an identifier: the live process, or only its identity once it has ended; none for
    // a text that is not an identifier.
    std::optional<ProcessEntity> entityFor(const QString &identifier) const;
    static QVariantMap toVariantMap(const ProcessEntity &entity);
    static const char *errorName(IntentError::Kind kind);

    const ProcessIntents &intents() const { return intents_; }
    IntentBridge &bridge() { return bridge_; }

private:
    IntentBridge &bridge_;
    ProcessIntents intents_;
    std::optional<QDBusConnection> exportedOn_;
    // Where refusals go once withdrawn.
    std::optional<QDBusConnection> withdrawnFrom_;
};

}  // namespace quillmoor::appkit
