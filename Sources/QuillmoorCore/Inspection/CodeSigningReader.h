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
        // The file did not answer in time: what is empty here was not found out, not found missing.
        bool fileTimedOut = false;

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

// One look for an executable's identity. A file that did not answer in time gave no answer, which is
// not "no identity": whoever keeps answers asks again later.
struct Lookup {
    std::optional<QString> identity;
    bool answered = true;

    Lookup(std::optional<QString> found = std::nullopt) : identity(std::move(found)) {}  // NOLINT: an answer
    static Lookup unanswered() {
        Lookup lookup;
        lookup.answered = false;
        return lookup;
    }
    bool operator==(const Lookup &) const = default;
};

// The one-line signing identity to copy: the authority, else the team; none when neither is known.
std::optional<QString> signingIdentity(const QString &executablePath,
                                       const CodeSigningReader &reader = CodeSigningReader::system());
// The same, telling a file that did not answer from one that has no identity. With a pid, of the file that
// process runs, credited to a package only when it is the file installed at `executablePath`.
Lookup lookUp(const QString &executablePath, int32_t pid,
              const CodeSigningReader &reader = CodeSigningReader::system());

}  // namespace ProcessSigningSummary

}  // namespace quillmoor::core
