// The two D-Bus interfaces of the application object. Each method hands over to the service; an intent
// that cannot act answers with the error name of its reason.
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusContext>
#include <QList>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include "Automation/IntentError.h"
#include "Automation/ProcessEntity.h"

namespace quillmoor::appkit {

class ExplorerDBusService;


class FreedesktopApplicationAdaptor final : public QDBusAbstractAdaptor, public QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    explicit FreedesktopApplicationAdaptor(ExplorerDBusService &service);

public slots:
    void Activate(const QVariantMap &platformData);
    void Open(const QStringList &uris, const QVariantMap &platformData);
    void ActivateAction(const QString &actionName, const QVariantList &parameter, const QVariantMap &platformData);

private:
    ExplorerDBusService &service_;
};

class IntentsAdaptor final : public QDBusAbstractAdaptor, public QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.quillmoor.Explorer.Intents")
public:
    explicit IntentsAdaptor(ExplorerDBusService &service);

public slots:
    // Processes are named by their identifier "pid-startTimeMs"; an empty identifier means none.
    QList<QVariantMap> Find(const QString &query);
    void Inspect(const QString &processId, const QString &query);
    void Freeze(const QString &processId);
    QByteArray Export(QString &fileName);
    void Reveal(const QString &processId);
    void Sample(const QString &processId);
    void End(const QString &processId, bool force);
    void InspectSelection(const QStringList &uris, const QString &text);

private:
    void fail(const IntentError &error);
    // Resolves a required identifier, answering NotFound for one that is not an identifier.
    bool entity(const QString &processId, ProcessEntity &out);

    ExplorerDBusService &service_;
};

}  // namespace quillmoor::appkit
