// Size and outline of the process-status dot; larger and outlined while increase contrast is on.
#pragma once

namespace quillmoor::design {

struct StatusDotMetrics {
    double diameter = 6;
    double cornerRadius = 3;
    bool showsContrastOutline = false;
    bool operator==(const StatusDotMetrics &) const = default;
};

class QlmStatusDotLayout {
public:
    static StatusDotMetrics metrics(bool increaseContrast);
    // These read the shared accessibility setting on every call; nothing is cached.
    static double diameter();
    static double cornerRadius();
    static bool showsContrastOutline();
};

} // namespace quillmoor::design
