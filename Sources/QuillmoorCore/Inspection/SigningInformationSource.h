// Where the stand-in for a code signature comes from: the package database and capability sets, read by
// the native library in production and made up in tests.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace quillmoor::core {

struct SigningInformation {
    QString package;  // the package that installed the file, empty when none
    QString version;
    bool fromPackage = false;
    bool originKnown = false;  // false: no package database, or the file could not be looked at
    std::optional<QStringList> capabilities;  // absent when unreadable
    bool fileTimedOut = false;  // the file did not answer in time: no package named is no answer
};

class SigningInformationSource {
public:
    virtual ~SigningInformationSource() = default;
    // `pid` > 0: the file that process runs, known by `executablePath`; a package is named only when it
    // is the file installed there. That process's effective capabilities are added to the file's.
    virtual SigningInformation read(const QString &executablePath, int32_t pid) const = 0;
};

class NativeSigningInformationSource final : public SigningInformationSource {
public:
    SigningInformation read(const QString &executablePath, int32_t pid) const override;
};

}  // namespace quillmoor::core
