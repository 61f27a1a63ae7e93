// The two D-Bus interfaces of the application object. Each method hands over to the service, unless the
// program is ending (the service then refuses it); an intent that cannot act answers with the error name of
// its reason, sent in place of the ordinary reply.
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QList>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

#include "Automation/IntentError.h"
#include "Automation/ProcessEntity.h"
#include "Inspection/ProcessLookupService.h"

namespace quillmoor::appkit {

class ExplorerDBusService;


class FreedesktopApplicationAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    explicit FreedesktopApplicationAdaptor(ExplorerDBusService &service);

public slots:
    void Activate(const QVariantMap &platformData, const QDBusMessage &message);
    void Open(const QStringList &uris, const QVariantMap &platformData, const QDBusMessage &message);
    void ActivateAction(const QString &actionName, const QVariantList &parameter, const QVariantMap &platformData,
                        const QDBusMessage &message);

private:
    ExplorerDBusService &service_;
};

class IntentsAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.quillmoor.Explorer.Intents")
public:
    explicit IntentsAdaptor(ExplorerDBusService &service);

public slots:
    // Processes are named by their identifier "pid-startTimeMs"; an empty identifier means none.
    QList<QVariantMap> Find(const QString &query, const QDBusMessage &message);
    // The entity query: the live processes the identifiers name, in their order (an identifier that names
    // no live process adds nothing), and the processes offered to choose from. Both are empty while the
    // application has no window behind it.
    QList<QVariantMap> Entities(const QStringList &processIds, const QDBusMessage &message);
    QList<QVariantMap> SuggestedEntities(const QDBusMessage &message);
    void Inspect(const QString &processId, const QString &query, const QDBusMessage &message);
    void Freeze(const QString &processId, const QDBusMessage &message);
    QByteArray Export(const QDBusMessage &message, QString &fileName);
    void Reveal(const QString &processId, const QDBusMessage &message);
    void Sample(const QString &processId, const QDBusMessage &message);
    void End(const QString &processId, bool force, const QDBusMessage &message);
    void InspectSelection(const QStringList &uris, const QString &text, const QDBusMessage &message);

private:
    void fail(const QDBusMessage &message, const IntentError &error);
    void answerFind(const QString &query, const core::ProcessLookupService::PathPresence &presence,
                    const QDBusMessage &message);
    // Resolves a required identifier, answering NotFound for one that is not an identifier.
    bool entity(const QDBusMessage &message, const QString &processId, ProcessEntity &out);
    // The same for an identifier that may be empty (no process).
    bool optionalEntity(const QDBusMessage &message, const QString &processId, std::optional<ProcessEntity> &out);

    ExplorerDBusService &service_;
};

}  // namespace quillmoor::appkit
