// The system's text for an errno value, safe from any thread.
#pragma once

#include <QString>

#include <cstring>

namespace quillmoor::core {

inline QString systemErrorText(int error) {
    char buffer[256] = {};
    // The GNU strerror_r returns the text, which may or may not live in the buffer.
    return QString::fromLocal8Bit(::strerror_r(error, buffer, sizeof buffer));
}

}  // namespace quillmoor::core
