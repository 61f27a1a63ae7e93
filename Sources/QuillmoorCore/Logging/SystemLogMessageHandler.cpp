/*
 * Connects the application log, Qt's logging and the system log in both directions. A ring entry
 * goes through QtLoggingSink into Qt, whose rules may drop it; otherwise the installed handler
 * routes it to the system sink. A line logged straight through a category takes the same route but
 * is also recorded in the ring. A thread-local flag tells the two apart, so no entry is recorded
 * twice.
 */
#include "Logging/SystemLogMessageHandler.h"

#include <QMessageLogContext>

#include <QLoggingCategory>
#include <QScopeGuard>

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "Logging/LogCategories.h"

namespace quillmoor::core {

namespace {

std::atomic<SystemLogSink *> installedSink{nullptr};
std::atomic<AppLog::Ring *> installedRing{nullptr};
// A plain pointer without synchronisation, which is why installation has to finish before other
// threads log.
QtMessageHandler previousHandler = nullptr;
// Set while a ring's entry passes through Qt's logging on this thread: it is in a ring already.
thread_local bool mirroringRingEntry = false;

void handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    SystemLogSink *sink = installedSink.load(std::memory_order_acquire);
    const bool routed = sink != nullptr && SystemLogMessageHandler::route(type, context.category, message, *sink,
                                                                          installedRing.load(std::memory_order_acquire));
    // A fatal message also reaches the terminal before the process ends.
    if (routed && type != QtFatalMsg) return;
    if (previousHandler != nullptr) previousHandler(type, context, message);
}

// The declared category of that name, else one made on first use that lives as long as the process, as
// Qt's registry expects.
const QLoggingCategory &categoryNamed(const QString &name) {
    if (const QLoggingCategory *declared = declaredLogCategory(name)) return *declared;
    struct Named {
        // fullName is declared before category because members are initialised in that order and
        // QLoggingCategory keeps the character pointer it is given instead of copying the text.
        explicit Named(const QString &subsystem) : fullName(logCategoryPrefix + subsystem.toUtf8()) {}
        QByteArray fullName;
        QLoggingCategory category{fullName.constData(), QtInfoMsg};
    };
    static std::mutex lock;
    static std::map<QString, std::unique_ptr<Named>> named;
    // The lock guards only the map. The returned reference stays valid afterwards, since entries
    // are never removed and each category lives on the heap at a fixed address.
    std::lock_guard guard(lock);
    auto &slot = named[name];
    if (!slot) slot = std::make_unique<Named>(name);
    return slot->category;
}

}  // namespace

void QtLoggingSink::write(SystemLogType type, const QString &category, const QString &message) {
    const QLoggingCategory &target = categoryNamed(category);
    // Qt calls the message handler synchronously on this thread, so the flag is still set when
    // route() reads it. The earlier value is restored, not false, so a nested write does not clear
    // the flag for the outer one.
    const bool outer = mirroringRingEntry;
    mirroringRingEntry = true;
    const auto restore = qScopeGuard([outer] { mirroringRingEntry = outer; });
    if (type == SystemLogType::info) {
        qCInfo(target).noquote() << message;
    } else {
        qCWarning(target).noquote() << message;
    }
}

QtLoggingSink &QtLoggingSink::instance() {
    static QtLoggingSink sink;
    return sink;
}

void SystemLogMessageHandler::install(SystemLogSink &sink, AppLog::Ring *recent) {
    // The ring is stored before the sink, and handleMessage loads them in the opposite order, so a
    // handler that sees the first sink also sees its ring. Both are in place before Qt can call
    // the handler.
    installedRing.store(recent, std::memory_order_release);
    installedSink.store(&sink, std::memory_order_release);
    const QtMessageHandler previous = qInstallMessageHandler(handleMessage);
    // On a second call Qt returns handleMessage itself; saving that would make the handler call
    // itself without end for messages it does not route.
    if (previous != handleMessage) previousHandler = previous;
}

bool SystemLogMessageHandler::route(QtMsgType type, const char *category, const QString &message,
                                    SystemLogSink &sink, AppLog::Ring *recent) {
    // sizeof counts the terminating zero, hence the minus one: the prefix is 10 characters, and
    // "quillmoor.poll" leaves "poll".
    constexpr std::size_t prefixLength = sizeof logCategoryPrefix - 1;
    if (category == nullptr || std::strncmp(category, logCategoryPrefix, prefixLength) != 0) return false;
    const bool quiet = type == QtDebugMsg || type == QtInfoMsg;
    const QString subsystem = QString::fromUtf8(category + prefixLength);
    if (recent != nullptr && type != QtDebugMsg && !mirroringRingEntry) {
        const AppLog::Level level = type == QtInfoMsg      ? AppLog::Level::info
                                    : type == QtWarningMsg ? AppLog::Level::warning
                                                           : AppLog::Level::error;
        recent->record(level, subsystem, message);
    }
    sink.write(quiet ? SystemLogType::info : SystemLogType::error, subsystem, message);
    return true;
}

}  // namespace quillmoor::core
