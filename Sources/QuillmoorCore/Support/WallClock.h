// The wall clock of the core module, behind a seam so tests fix "now".
#pragma once

#include <QDateTime>

namespace quillmoor::core {

class WallClock {
public:
    virtual ~WallClock() = default;
    virtual QDateTime now() const = 0;
};

class SystemWallClock final : public WallClock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    static const SystemWallClock &instance() {
        static const SystemWallClock clock;
        return clock;
    }
};

}  // namespace quillmoor::core
