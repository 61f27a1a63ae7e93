// A system-log sink that keeps each line as the system log would show it, "[category] message".
#pragma once

#include <QString>

#include <mutex>
#include <vector>

#include "Logging/SystemLogSink.h"

namespace quillmoor::testing {

struct RecordingLogSink final : core::SystemLogSink {
    struct Line {
        core::SystemLogType type;
        QString text;
        bool operator==(const Line &) const = default;
    };
    std::mutex lock;
    std::vector<Line> lines;
    void write(core::SystemLogType type, const QString &category, const QString &message) override {
        std::lock_guard guard(lock);
        lines.push_back({type, QStringLiteral("[%1] %2").arg(category, message)});
    }
};

}  // namespace quillmoor::testing
