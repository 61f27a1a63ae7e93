/*
 * Passes debug lines to one process-wide handler held in an atomic pointer, so threads can log
 * while another replaces it.
 */
#include "platform/DebugLog.h"

#include <atomic>
#include <string>

namespace quillmoor::native {
namespace {

std::atomic<QlmDebugLogHandler> installed{nullptr};

}  // namespace

void debugLog(const char *component, std::string_view message) {
    // Loaded once, so the null check and the call use the same handler; one replaced meanwhile may
    // still get this line.
    const QlmDebugLogHandler handler = installed.load(std::memory_order_acquire);
    if (handler == nullptr) return;
    const std::string text(message);  // the handler takes a NUL-terminated text
    handler(component, text.c_str());
}

bool debugLogListened() { return installed.load(std::memory_order_acquire) != nullptr; }

void setDebugLogHandler(QlmDebugLogHandler handler) { installed.store(handler, std::memory_order_release); }

}  // namespace quillmoor::native

extern "C" void qlm_set_debug_log_handler(QlmDebugLogHandler handler) noexcept {
    quillmoor::native::setDebugLogHandler(handler);
}
