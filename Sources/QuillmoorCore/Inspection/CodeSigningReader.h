// Completes a security result with what the engine's query leaves empty: the package that vouches for
// the executable (authority and origin) and its capabilities (entitlements).
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

#include "Inspection/SecurityDetail.h"
#include "Inspection/SigningInformationSource.h"

namespace quillmoor::core {

class CodeSigningReader {
public:
    struct Enrichment {
        QString teamID;
        QString bundleID;
        QString signingAuthority;  // "package version"
        QString entitlementsSummary;
        bool entitlementsApproximate = false;
        QString gatekeeperOrigin;  // "Debian package NAME" or "not from a package"

        bool operator==(const Enrichment &) const = default;
    };

    explicit CodeSigningReader(const SigningInformationSource &source) : source_(source) {}

    // Never fails: what cannot be read stays empty. An empty path reads nothing. With a pid the file read is
    // the one that process runs, so a file shown under a packaged name is credited to no package.
    Enrichment loadEnrichment(const QString &executablePath, int32_t pid = 0) const;
    // Fills only the detail's empty members; status, flags and architecture are never touched.
    void enrich(const QString &executablePath, SecurityDetail &detail, int32_t pid = 0) const;

    // "2 keys (a, b)", "9 keys (a, b, c, d, e, f…)", "none" for no keys.
    static QString entitlementsSummary(QStringList keys);

    // The reader over the native library.
    static const CodeSigningReader &system();

private:
    const SigningInformationSource &source_;
};

namespace ProcessSigningSummary {

// The one-line signing identity to copy: the authority, else the team; none when neither is known.
std::optional<QString> signingIdentity(const QString &executablePath,
                                       const CodeSigningReader &reader = CodeSigningReader::system());

}  // namespace ProcessSigningSummary

}  // namespace quillmoor::core
