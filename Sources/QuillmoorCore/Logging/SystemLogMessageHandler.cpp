#include "Logging/SystemLogMessageHandler.h"

#include <QMessageLogContext>

#include <atomic>
#include <cstring>

#include "Logging/LogCategories.h"

namespace quillmoor::core {

namespace {

std::atomic<SystemLogSink *> installedSink{nullptr};
QtMessageHandler previousHandler = nullptr;

void handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    SystemLogSink *sink = installedSink.load(std::memory_order_acquire);
    const bool routed = sink != nullptr && SystemLogMessageHandler::route(type, context.category, message, *sink);
    // A fatal message also reaches the terminal before the process ends.
    if (routed && type != QtFatalMsg) return;
    if (previousHandler != nullptr) previousHandler(type, context, message);
}

}  // namespace

void SystemLogMessageHandler::install(SystemLogSink &sink) {
    installedSink.store(&sink, std::memory_order_release);
    const QtMessageHandler previous = qInstallMessageHandler(handleMessage);
    if (previous != handleMessage) previousHandler = previous;
}

bool SystemLogMessageHandler::route(QtMsgType type, const char *category, const QString &message,
                                    SystemLogSink &sink) {
    constexpr std::size_t prefixLength = sizeof logCategoryPrefix - 1;
    if (category == nullptr || std::strncmp(category, logCategoryPrefix, prefixLength) != 0) return false;
    const bool quiet = type == QtDebugMsg || type == QtInfoMsg;
    sink.write(quiet ? SystemLogType::info : SystemLogType::error, QString::fromUtf8(category + prefixLength),
               message);
    return true;
}

}  // namespace quillmoor::core
