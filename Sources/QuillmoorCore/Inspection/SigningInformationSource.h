// Where the stand-in for a code signature comes from: the package database and capability sets, read by
// the native library in production and made up in tests.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace quillmoor::core {

// A set the file grants only in user namespaces other than this program's.
struct CapabilitiesElsewhere {
    QStringList capabilities;
    // The uid that is root where they hold; absent when this program's namespace cannot name it, and
    // then the set is not shown to it either.
    std::optional<uint32_t> rootUid;

    bool operator==(const CapabilitiesElsewhere &) const = default;
};

struct SigningInformation {
    QString package;  // the package that installed the file, empty when none
    QString version;
    bool fromPackage = false;
    bool originKnown = false;  // false: no package database, or the file could not be looked at
    // The process's effective set with what the file grants in this program's user namespace; absent
    // when unreadable.
    std::optional<QStringList> capabilities;
    bool fileTimedOut = false;  // the file did not answer in time: no package named is no answer
    std::optional<CapabilitiesElsewhere> capabilitiesElsewhere;  // absent when the file's set holds here
};

class SigningInformationSource {
public:
    virtual ~SigningInformationSource() = default;
    // `pid` > 0: the file that process runs, known by `executablePath`; a package is named only when it
    // is the file installed there. That process's effective capabilities are added to what the file
    // grants here.
    virtual SigningInformation read(const QString &executablePath, int32_t pid) const = 0;
};

class NativeSigningInformationSource final : public SigningInformationSource {
public:
    SigningInformation read(const QString &executablePath, int32_t pid) const override;
};

}  // namespace quillmoor::core
