/*
 * Turns incoming D-Bus calls into calls on the service, its intents and the selection router.
 * Every slot asks admits() first and returns at once when refused, since the refusal has then
 * already been sent. Identifiers that name a single process are resolved by entity() or
 * optionalEntity() before an intent runs, and failures leave through fail(). Find and Export mark
 * their message as delayed and answer later from a callback; the other slots answer by returning,
 * unless an error took the reply's place.
 */
#include "Automation/ExplorerDBusAdaptors.h"

#include <QDBusError>
#include <QPointer>
#include <QUrl>

#include "Automation/ExplorerDBusService.h"
#include "Automation/ServicesProvider.h"
#include "Inspection/PathPresenceQuery.h"
#include "Platform/ActivationToken.h"

namespace quillmoor::appkit {

namespace {
// The result travels as an array of string-to-variant maps, a type Qt can marshal only because the
// service's constructor registers it.
QList<QVariantMap> variantMaps(const std::vector<ProcessEntity> &entities) {
    QList<QVariantMap> out;
    out.reserve(static_cast<qsizetype>(entities.size()));
    for (const ProcessEntity &entity : entities) {
        out << ExplorerDBusService::toVariantMap(entity);
    }
    return out;
}

// Strict parsing turns a malformed uri into an invalid QUrl, which is still appended, so the list
// keeps the length and order of the input.
QList<QUrl> urlsFrom(const QStringList &uris) {
    QList<QUrl> urls;
    for (const QString &uri : uris) {
        urls << QUrl(uri, QUrl::StrictMode);
    }
    return urls;
}
}  // namespace

// The service is passed as the QObject parent: Qt finds adaptors among the children of the
// exported object, and the parent deletes them.
FreedesktopApplicationAdaptor::FreedesktopApplicationAdaptor(ExplorerDBusService &service)
    : QDBusAbstractAdaptor(&service), service_(service) {}

// Each call may carry the caller's activation token; the window raised for the request uses it.
void FreedesktopApplicationAdaptor::Activate(const QVariantMap &platformData, const QDBusMessage &message) {
    // Asked before the token is adopted, so a refused call leaves the activation token untouched.
    if (!service_.admits(message)) return;
    ActivationToken::adopt(ActivationToken::fromPlatformData(platformData));
    service_.activate();
}

void FreedesktopApplicationAdaptor::Open(const QStringList &uris, const QVariantMap &platformData,
                                         const QDBusMessage &message) {
    if (!service_.admits(message)) return;
    ActivationToken::adopt(ActivationToken::fromPlatformData(platformData));
    service_.open(urlsFrom(uris));
}

void FreedesktopApplicationAdaptor::ActivateAction(const QString &actionName, const QVariantList &parameter,
                                                   const QVariantMap &platformData, const QDBusMessage &message) {
    if (!service_.admits(message)) return;
    ActivationToken::adopt(ActivationToken::fromPlatformData(platformData));
    if (!service_.activateAction(actionName, parameter)) {
        service_.replyWithError(message, QDBusError::errorString(QDBusError::InvalidArgs),
                                QStringLiteral("Unknown action: %1").arg(actionName));
    }
}

IntentsAdaptor::IntentsAdaptor(ExplorerDBusService &service) : QDBusAbstractAdaptor(&service), service_(service) {}

// replyWithError also marks the message as delayed, so whatever the calling slot returns
// afterwards is not sent as a second answer.
void IntentsAdaptor::fail(const QDBusMessage &message, const IntentError &error) {
    service_.replyWithError(message, QString::fromLatin1(ExplorerDBusService::errorName(error.kind)), error.message());
}

// Fails only for text that is not an identifier. A well-formed one whose process has ended still
// succeeds, with just id, pid and start time filled in, so the intent decides what an ended
// process means. On false the error is already sent and out is unchanged.
bool IntentsAdaptor::entity(const QDBusMessage &message, const QString &processId, ProcessEntity &out) {
    const auto found = service_.entityFor(processId);
    if (!found) {
        fail(message, IntentError::of(IntentError::Kind::notFound));
        return false;
    }
    out = *found;
    return true;
}

QList<QVariantMap> IntentsAdaptor::Find(const QString &query, const QDBusMessage &message) {
    if (!service_.admits(message)) return {};
    // Whether the text names a file is asked on a file worker; the answer follows from the GUI thread.
    message.setDelayedReply(true);
    core::askPathPresence(query, this, [query, message](IntentsAdaptor &adaptor, const auto &presence) {
        // From the live tree once it has rows: before them, every process would be "not found".
        adaptor.service_.intents().whenLiveTree(
            [guard = QPointer<IntentsAdaptor>(&adaptor), query, presence, message] {
                // The wait for rows may outlast the adaptor; the guard then drops the answer
                // instead of calling a deleted object.
                if (guard) guard->answerFind(query, presence, message);
            });
    });
    return {};
}

void IntentsAdaptor::answerFind(const QString &query, const core::ProcessLookupService::PathPresence &presence,
                                const QDBusMessage &message) {
    const auto result = service_.intents().find(query, presence);
    if (!result.ok()) {
        fail(message, *result.error);
        return;
    }
    // The list is wrapped in one QVariant so that it is sent as a single argument. reply() asks
    // admits() again, so a search still pending when the program starts to end gets the refusal.
    service_.reply(message, {QVariant::fromValue(variantMaps(*result.value))});
}

QList<QVariantMap> IntentsAdaptor::Entities(const QStringList &processIds, const QDBusMessage &message) {
    if (!service_.admits(message)) return {};
    return variantMaps(ProcessEntityQuery::entities(processIds, service_.bridge().liveProcesses()));
}

QList<QVariantMap> IntentsAdaptor::SuggestedEntities(const QDBusMessage &message) {
    if (!service_.admits(message)) return {};
    return variantMaps(ProcessEntityQuery::suggestedEntities(service_.bridge().liveProcesses()));
}

// Keeps "no process" apart from a wrong one: empty text gives true with out reset, while text that
// is not an identifier gives false with NotFound sent.
bool IntentsAdaptor::optionalEntity(const QDBusMessage &message, const QString &processId,
                                    std::optional<ProcessEntity> &out) {
    if (processId.isEmpty()) {
        out.reset();
        return true;
    }
    ProcessEntity found;
    if (!entity(message, processId, found)) {
        return false;
    }
    out = std::move(found);
    return true;
}

void IntentsAdaptor::Inspect(const QString &processId, const QString &query, const QDBusMessage &message) {
    if (!service_.admits(message)) return;
    std::optional<ProcessEntity> process;
    if (!optionalEntity(message, processId, process)) {
        return;
    }
    // An empty query stands for no query, since the call carries both arguments either way. On
    // success nothing is sent here: Qt answers a void slot with an empty reply once it returns.
    const auto result = service_.intents().inspect(process, query.isEmpty() ? std::nullopt : std::optional(query));
    if (!result.ok()) {
        fail(message, *result.error);
    }
}

void IntentsAdaptor::Freeze(const QString &processId, const QDBusMessage &message) {
    if (!service_.admits(message)) return;
    std::optional<ProcessEntity> process;
    if (!optionalEntity(message, processId, process)) {
        return;
    }
    if (const auto result = service_.intents().freeze(process); !result.ok()) {
        fail(message, *result.error);
    }
}

// The two results are the return value and the trailing reference parameter, which Qt exposes as a
// second output. The parameter stays unnamed because the delayed reply carries both, bytes first.
QByteArray IntentsAdaptor::Export(const QDBusMessage &message, QString &) {
    if (!service_.admits(message)) return {};
    // Answered once the document is encoded; the caller waits for the bytes, the window does not.
    message.setDelayedReply(true);
    service_.intents().exportTree([this, message](const IntentResult<ExportedProcessTree> &result) {
        if (!result.ok()) {
            fail(message, *result.error);
            return;
        }
        service_.reply(message, {result.value->bytes, result.value->fileName});
    });
    return {};
}

void IntentsAdaptor::Reveal(const QString &processId, const QDBusMessage &message) {
    if (!service_.admits(message)) return;
    // Unlike in Inspect and Freeze, an empty identifier is NotFound here, as identity() finds no
    // dash in it.
    ProcessEntity process;
    if (entity(message, processId, process)) {
        if (const auto result = service_.intents().reveal(process); !result.ok()) {
            fail(message, *result.error);
        }
    }
}

void IntentsAdaptor::Sample(const QString &processId, const QDBusMessage &message) {
    if (!service_.admits(message)) return;
    ProcessEntity process;
    if (entity(message, processId, process)) {
        if (const auto result = service_.intents().sample(process); !result.ok()) {
            fail(message, *result.error);
        }
    }
}

void IntentsAdaptor::End(const QString &processId, bool force, const QDBusMessage &message) {
    if (!service_.admits(message)) return;
    ProcessEntity process;
    if (entity(message, processId, process)) {
        if (const auto result = service_.intents().end(process, force); !result.ok()) {
            fail(message, *result.error);
        }
    }
}

// No result is checked, so the caller gets the ordinary empty reply once the selection is handed
// on. Empty text is passed as none.
void IntentsAdaptor::InspectSelection(const QStringList &uris, const QString &text, const QDBusMessage &message) {
    if (!service_.admits(message)) return;
    ServicesProvider::routeSelection(service_.bridge().router(), urlsFrom(uris),
                                     text.isEmpty() ? std::nullopt : std::optional(text));
}

}  // namespace quillmoor::appkit
