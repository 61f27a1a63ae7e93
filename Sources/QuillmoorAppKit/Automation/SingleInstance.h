// One running application per session: the first start owns the bus name; a later start hands its
// documents (Open with file URIs) or its launcher action (ActivateAction) to the running one, or just
// raises it (Activate), and then exits with status 0. A running one gives the name up as it begins to end,
// so that a start made meanwhile can take its place.
#pragma once

#include <QDBusConnection>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <chrono>

class QDBusServiceWatcher;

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
    // What became of a forwarded request.
    enum class Handover {
        taken,     // the owner answered every call
        refused,   // the owner, still holding the name, answered with an error or not at all
        notTaken,  // the owner left the bus or gave the name up before answering: it is ending
    };

    static constexpr std::chrono::milliseconds kForwardTimeout{5000};
    // How long giving the name up may hold the end of the program when the bus does not answer.
    static constexpr std::chrono::milliseconds kReleaseTimeout{500};

    explicit SingleInstance(QDBusConnection connection, QString serviceName = {});

    // Claims the bus name without queueing; a start that lost the race is secondary.
    Role claim();
    // Hands the request to the process that owns the name now: the documents, then the action; Activate
    // when it carries neither. Each call goes to that process by its unique name, so that an owner that
    // leaves or gives the name up meanwhile is noticed, and its answer then counts for nothing.
    Handover forward(const LaunchRequest &request, std::chrono::milliseconds timeout = kForwardTimeout);
    // Gives the name up and waits (at most kReleaseTimeout) until the bus has: a caller this process answers
    // afterwards then finds the name free. False when the bus did not confirm it.
    bool release();
    QString lastError() const { return lastError_; }

private:
    enum class CallEnd { answered, failed, ownerChanged };
    // One call to `owner`, ended early when `watcher` sees it give the name up.
    CallEnd call(QDBusServiceWatcher &watcher, const QString &owner, const QString &method,
                 const QVariantList &arguments, std::chrono::milliseconds timeout);
    // The unique name of the name's owner; empty when nobody owns it.
    QString currentOwner() const;

    QDBusConnection connection_;
    QString serviceName_;
    QString lastError_;
};

}  // namespace quillmoor::appkit
