#include "Application/HeldPollTelemetry.h"

#include <QFileInfo>

#include <chrono>
#include <thread>

namespace quillmoor::appkit {

HeldPollTelemetry::HeldPollTelemetry(std::shared_ptr<core::TelemetryProviding> source, QString holdFile)
    : source_(std::move(source)), holdFile_(std::move(holdFile)) {}

core::PollOutcome HeldPollTelemetry::poll() {
    // A poll under way is never interrupted, so neither is this wait: the program must not need it to end.
    while (QFileInfo::exists(holdFile_)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return source_->poll();
}

}  // namespace quillmoor::appkit
