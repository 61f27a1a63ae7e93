/*
 * Holds the connection the object is exported on and sends delayed answers and errors through it,
 * while the adaptors it owns receive the calls. Two optional connections carry the state:
 * exportedOn_ is set between a successful exportOn() and unexport(), and withdrawnFrom_ is set
 * once by withdraw() and not cleared. From then on admits() turns each call into a refusal, and
 * reply() and replyWithError() ask it too, so an answer that falls due during shutdown becomes the
 * same refusal.
 */
#include "Automation/ExplorerDBusService.h"

#include <QDBusError>
#include <QDBusMetaType>

#include "Automation/ExplorerDBus.h"
#include "Automation/ExplorerDBusAdaptors.h"
#include "Automation/QuillmoorShortcuts.h"
#include "Shell/DocumentOpening.h"
#include "Support/WallClock.h"

namespace quillmoor::appkit {

ExplorerDBusService::ExplorerDBusService(IntentBridge &bridge, QObject *parent)
    : ExplorerDBusService(bridge, core::SystemWallClock::instance(), parent) {}

// The adaptors are created here, before exportOn() can register the object, and are children of
// this service, so no pointer is kept and Qt deletes them.
ExplorerDBusService::ExplorerDBusService(IntentBridge &bridge, const core::WallClock &clock, QObject *parent)
    : QObject(parent), bridge_(bridge), intents_(bridge, clock) {
    qDBusRegisterMetaType<QList<QVariantMap>>();
    new FreedesktopApplicationAdaptor(*this);
    new IntentsAdaptor(*this);
}

ExplorerDBusService::~ExplorerDBusService() { unexport(); }

// Unregistering first lets the object move to another connection. After withdraw() it cannot be
// exported again, and exportedOn_ is set only once registration has succeeded.
bool ExplorerDBusService::exportOn(QDBusConnection connection) {
    unexport();
    if (withdrawnFrom_) return false;
    if (!connection.isConnected() ||
        !connection.registerObject(QString::fromLatin1(ExplorerDBus::kObjectPath), this,
                                   QDBusConnection::ExportAdaptors)) {
        return false;
    }
    exportedOn_ = connection;
    return true;
}

void ExplorerDBusService::unexport() {
    if (exportedOn_) {
        exportedOn_->unregisterObject(QString::fromLatin1(ExplorerDBus::kObjectPath));
        exportedOn_.reset();
    }
}

void ExplorerDBusService::withdraw() {
    // Only the first call counts. It keeps its own copy of the connection, so refusals can still
    // be sent after unexport() has cleared exportedOn_.
    if (withdrawnFrom_) return;
    // A connection that never served refuses nothing: a default one is simply not connected.
    withdrawnFrom_ = exportedOn_.value_or(QDBusConnection(QString()));
}

bool ExplorerDBusService::admits(const QDBusMessage &message) const {
    if (!withdrawnFrom_) return true;
    // Keeps Qt from sending the slot's return value as well; the error below is the only answer.
    message.setDelayedReply(true);
    withdrawnFrom_->send(message.createErrorReply(QDBusError::UnknownObject,
                                                  QStringLiteral("Quillmoor Explorer is quitting")));
    return false;
}

void ExplorerDBusService::reply(const QDBusMessage &message, const QVariantList &arguments) const {
    if (!admits(message)) return;
    if (exportedOn_) {
        exportedOn_->send(message.createReply(arguments));
    }
}

void ExplorerDBusService::replyWithError(const QDBusMessage &message, const QString &name, const QString &text) const {
    if (!admits(message)) return;
    // Set here so that a slot which was going to answer by returning can still fail.
    message.setDelayedReply(true);
    if (exportedOn_) {
        exportedOn_->send(message.createErrorReply(name, text));
    }
}

void ExplorerDBusService::activate() {
    if (ExternalActionTarget *target = bridge_.target()) {
        target->activateApplication();
        target->orderFrontMainWindow();
    }
}

void ExplorerDBusService::open(const QList<QUrl> &urls) { DocumentOpening::openUrls(bridge_.router(), urls); }

// True means the name was recognised, whatever the intent behind it then reports. For the inspect
// action, a first parameter of " 4242 " runs the intent with "4242", while a blank or absent one
// falls through to find and routes a search with empty text.
bool ExplorerDBusService::activateAction(const QString &name, const QVariantList &parameters) {
    const AppShortcut *shortcut = QuillmoorShortcuts::forDesktopAction(name);
    if (shortcut == nullptr) {
        return false;
    }
    // A launcher action carries no text; a caller may add one as the first parameter.
    const QString text = parameters.isEmpty() ? QString() : parameters.front().toString().trimmed();
    ExternalActionRouter *router = bridge_.router();
    switch (shortcut->intent) {
    case ShortcutIntent::inspect:
        if (!text.isEmpty()) {
            intents_.inspect(std::nullopt, text);
            return true;
        }
        [[fallthrough]];
    case ShortcutIntent::find:
        // The tree's search, with the text when there is one, and the keyboard in the search field.
        if (router != nullptr) {
            router->route(ExternalActionRequest::search(text));
        }
        return true;
    case ShortcutIntent::exportTree:
        // The save dialog follows in the window; the caller (a second start among them) is answered first.
        intents_.offerExport();
        return true;
    case ShortcutIntent::freeze:
        intents_.freeze(std::nullopt);
        return true;
    }
    return false;
}

// An ended process still gets an entity: "42-1700000000000" with no matching row gives pid 42 and
// that start time, an empty name and no path, bundle or user. A result is therefore no proof that
// the process is running.
std::optional<ProcessEntity> ExplorerDBusService::entityFor(const QString &identifier) const {
    const auto identity = ProcessEntity::identity(identifier);
    if (!identity) {
        return std::nullopt;
    }
    const core::ProcessMap &live = bridge_.liveProcesses();
    if (const auto it = live.find(*identity); it != live.end()) {
        return ProcessEntity::from(it->second);
    }
    ProcessEntity ended;
    ended.id = identifier;
    ended.pid = identity->pid;
    ended.startTimeUnixMs = static_cast<int64_t>(identity->startTimeUnixMs);
    return ended;
}

QVariantMap ExplorerDBusService::toVariantMap(const ProcessEntity &entity) {
    QVariantMap map{{QStringLiteral("id"), entity.id},
                    {QStringLiteral("pid"), QVariant::fromValue<qlonglong>(entity.pid)},
                    {QStringLiteral("startTimeUnixMs"), QVariant::fromValue<qlonglong>(entity.startTimeUnixMs)},
                    {QStringLiteral("name"), entity.name},
                    {QStringLiteral("title"), entity.displayTitle()}};
    // Fields without a value are left out, since D-Bus has no null; a caller tests for the key.
    if (entity.executablePath) {
        map.insert(QStringLiteral("executablePath"), *entity.executablePath);
    }
    if (entity.bundleIdentifier) {
        map.insert(QStringLiteral("bundleIdentifier"), *entity.bundleIdentifier);
    }
    if (entity.user) {
        map.insert(QStringLiteral("user"), *entity.user);
    }
    return map;
}

// The return after the switch covers a value outside the enum. Having no default case lets
// compilers warn when a new kind is not handled.
const char *ExplorerDBusService::errorName(IntentError::Kind kind) {
    switch (kind) {
    case IntentError::Kind::notFound: return ExplorerDBus::kErrorNotFound;
    case IntentError::Kind::terminated: return ExplorerDBus::kErrorTerminated;
    case IntentError::Kind::restricted: return ExplorerDBus::kErrorRestricted;
    case IntentError::Kind::helperRequired: return ExplorerDBus::kErrorHelperRequired;
    case IntentError::Kind::unavailable: return ExplorerDBus::kErrorUnavailable;
    case IntentError::Kind::failed: return ExplorerDBus::kErrorFailed;
    }
    return ExplorerDBus::kErrorFailed;
}

}  // namespace quillmoor::appkit
