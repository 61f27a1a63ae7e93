// Resident memory as people read it: 1024-based, MB or GB, the locale's digits.
#pragma once

#include <QLocale>
#include <QString>
#include <cstdint>

namespace quillmoor::core {

class MemoryByteFormat {
public:
    static QString string(uint64_t bytes);
    static QString string(uint64_t bytes, const QLocale &locale);
};

}  // namespace quillmoor::core
