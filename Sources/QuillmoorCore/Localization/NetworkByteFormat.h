// Network rates as people read them: "0 kB/s" below half a kilobyte, else kB, MB or GB per second.
#pragma once

#include <QLocale>
#include <QString>

namespace quillmoor::core {

class NetworkByteFormat {
public:
    static QString rateString(double bytesPerSecond);
    static QString rateString(double bytesPerSecond, const QLocale &locale);
};

}  // namespace quillmoor::core
