/*
 * Derives package origin, authority and a capability summary from what a signing source reports
 * for an executable. loadEnrichment() does the one read and the wording; enrich() merges its
 * result into an existing detail, and ProcessSigningSummary reduces it to one identity. Only the
 * latter turns a timed-out read into a separate answer.
 */
#include "Inspection/CodeSigningReader.h"

#include <algorithm>

#include "Localization/CoreL10n.h"

namespace quillmoor::core {
namespace {

// A set that holds only in other user namespaces is said apart, with where it holds, so that it is never
// read as the process's.
QString withCapabilitiesElsewhere(const QString &summary, const CapabilitiesElsewhere &elsewhere) {
    const QLocale locale;
    // Without a known root uid the text can only say that the set holds elsewhere; with one, it
    // also lists that set and names the uid.
    if (!elsewhere.rootUid) {
        return CoreL10n::formatted(QStringLiteral("inspector.security.capabilitiesInOtherNamespaces"), locale, {summary});
    }
    return CoreL10n::formatted(QStringLiteral("inspector.security.capabilitiesInNamespacesOf"), locale,
                               {summary, CodeSigningReader::entitlementsSummary(elsewhere.capabilities),
                                QString::number(*elsewhere.rootUid)});
}

}  // namespace

const CodeSigningReader &CodeSigningReader::system() {
    // The reader keeps a reference to the source, so the source is declared first and, as statics
    // are destroyed in reverse order, outlives it.
    static const NativeSigningInformationSource source;
    static const CodeSigningReader reader(source);
    return reader;
}

QString CodeSigningReader::entitlementsSummary(QStringList keys) {
    if (keys.isEmpty()) {
        return QStringLiteral("none");
    }
    // Plain code-unit order: the same on every locale.
    std::sort(keys.begin(), keys.end(), [](const QString &a, const QString &b) { return a.compare(b) < 0; });
    // The count covers all keys but at most six are listed; the ellipsis appears from the seventh
    // on.
    const qsizetype shown = std::min<qsizetype>(keys.size(), 6);
    return QString::number(keys.size()) + QStringLiteral(" keys (") + keys.mid(0, shown).join(QStringLiteral(", ")) +
           (keys.size() > 6 ? QStringLiteral("\u2026)") : QStringLiteral(")"));
}

CodeSigningReader::Enrichment CodeSigningReader::loadEnrichment(const QString &executablePath, int32_t pid) const {
    Enrichment e;
    if (executablePath.isEmpty()) {
        return e;
    }
    const SigningInformation info = source_.read(executablePath, pid);
    e.fileTimedOut = info.fileTimedOut;
    if (info.fromPackage) {
        // Trimming removes the trailing space left when the version is empty.
        e.signingAuthority = (info.package + QLatin1Char(' ') + info.version).trimmed();
        e.gatekeeperOrigin = QStringLiteral("Debian package ") + info.package;
    } else if (info.originKnown) {
        e.gatekeeperOrigin = QStringLiteral("not from a package");
    }
    // Absent capabilities leave the summary empty, whereas a present but empty list gives "none".
    if (info.capabilities) {
        e.entitlementsSummary = entitlementsSummary(*info.capabilities);
        if (info.capabilitiesElsewhere) {
            e.entitlementsSummary = withCapabilitiesElsewhere(e.entitlementsSummary, *info.capabilitiesElsewhere);
        }
        e.entitlementsApproximate = true;
    }
    return e;
}

void CodeSigningReader::enrich(const QString &executablePath, SecurityDetail &detail, int32_t pid) const {
    const Enrichment e = loadEnrichment(executablePath, pid);
    // Pairs each target field with its candidate, so that a value the detail already holds wins
    // over the one just read.
    for (auto [field, value] : {std::pair{&detail.teamID, &e.teamID}, std::pair{&detail.bundleID, &e.bundleID},
                                std::pair{&detail.signingAuthority, &e.signingAuthority},
                                std::pair{&detail.gatekeeperOrigin, &e.gatekeeperOrigin}}) {
        if (field->isEmpty()) {
            *field = *value;
        }
    }
    // Text and approximate flag are taken together, so the flag always describes the summary it
    // stands beside.
    if (detail.entitlementsSummary.isEmpty()) {
        detail.entitlementsSummary = e.entitlementsSummary;
        detail.entitlementsApproximate = e.entitlementsApproximate;
    }
}

namespace ProcessSigningSummary {

// Drops the answered flag: a file that timed out looks the same here as one without an identity.
// Callers that must tell them apart use lookUp().
std::optional<QString> signingIdentity(const QString &executablePath, const CodeSigningReader &reader) {
    return lookUp(executablePath, 0, reader).identity;
}

Lookup lookUp(const QString &executablePath, int32_t pid, const CodeSigningReader &reader) {
    const QString path = executablePath.trimmed();
    if (path.isEmpty()) {
        // An empty path counts as answered, with no identity.
        return {};
    }
    // The members an empty detail would take from enriching it.
    const CodeSigningReader::Enrichment found = reader.loadEnrichment(path, pid);
    // Tested before the identity fields, since after a time-out their being empty proves nothing.
    if (found.fileTimedOut) {
        return Lookup::unanswered();
    }
    if (!found.signingAuthority.isEmpty()) {
        return Lookup(found.signingAuthority);
    }
    if (!found.teamID.isEmpty()) {
        return Lookup(found.teamID);
    }
    return {};
}

}  // namespace ProcessSigningSummary
}  // namespace quillmoor::core
