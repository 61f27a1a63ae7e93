// One running application per session: the first start owns the bus name; a later start hands its
// documents (Open with file URIs) or its launcher action (ActivateAction) to the running one, or just
// raises it (Activate), and then exits with status 0.
#pragma once

#include <QDBusConnection>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <chrono>

namespace quillmoor::appkit {

// What a start was asked to do on its command line.
struct LaunchRequest {
    // Local files only: paths (relative ones against the working folder) and file:// URLs. Any other
    // address is left out, so nothing remote is ever fetched.
    QList<QUrl> documents;
    QString action;  // from "--action=NAME", empty when none
    // Sent with every call to the running instance: the activation token this start was given, so that the
    // window it raises may take the focus. Not from the command line: the start's environment fills it.
    QVariantMap platformData;

    // `arguments` without the program name; other options ("-UITesting", Qt's own) are skipped.
    static LaunchRequest parse(const QStringList &arguments, const QString &workingFolder);
    bool isEmpty() const { return documents.isEmpty() && action.isEmpty(); }
    bool operator==(const LaunchRequest &) const = default;
};

class SingleInstance {
public:
    enum class Role {
        primary,    // this process owns the bus name and serves it
        secondary,  // another process owns it: forward and exit
        noBus,      // no session bus: run alone
    };

    static constexpr std::chrono::milliseconds kForwardTimeout{5000};

    explicit SingleInstance(QDBusConnection connection, QString serviceName = {});

    // Claims the bus name without queueing; a start that lost the race is secondary.
    Role claim();
    // Hands the request to the running instance: the documents, then the action; Activate when it
    // carries neither. False when the running instance did not answer.
    bool forward(const LaunchRequest &request, std::chrono::milliseconds timeout = kForwardTimeout);
    QString lastError() const { return lastError_; }

private:
    bool call(const QString &method, const QVariantList &arguments, std::chrono::milliseconds timeout);

    QDBusConnection connection_;
    QString serviceName_;
    QString lastError_;
};

}  // namespace quillmoor::appkit
