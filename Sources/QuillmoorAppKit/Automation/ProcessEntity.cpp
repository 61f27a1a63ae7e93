/*
 * Converts process rows into entities and identifiers into identities, and looks entities up in
 * the live map. from() writes the id with identifier(), and identity() reverses it, accepting
 * exactly the text identifier() would write. Lookups use pid and start time together as the key,
 * so both must match a live row.
 */
#include "Automation/ProcessEntity.h"

#include "Inspection/InspectorOverview.h"
#include "Inspection/ProcessLookupService.h"

namespace quillmoor::appkit {

ProcessEntity ProcessEntity::from(const core::ProcessSummary &summary) {
    ProcessEntity entity;
    entity.id = identifier(summary.identity);
    entity.pid = summary.identity.pid;
    entity.startTimeUnixMs = static_cast<int64_t>(summary.identity.startTimeUnixMs);
    entity.name = summary.name;
    // An empty path stays unset rather than becoming an empty string, which keeps its key out of
    // the D-Bus map.
    if (!summary.executablePath.isEmpty()) {
        entity.executablePath = summary.executablePath;
    }
    entity.bundleIdentifier = core::ProcessBundleResolver::bundleIdentifier(summary);
    entity.user = core::InspectorOverview::accountName(summary.uid);
    return entity;
}

QString ProcessEntity::identifier(const core::ProcessIdentity &identity) {
    return QString::number(identity.pid) + QLatin1Char('-') + QString::number(identity.startTimeUnixMs);
}

// Parses the text, then writes the result again and compares. "007-5" parses as pid 7 and start 5,
// but identifier() gives "7-5", so it is rejected. "-5-100" splits at the second dash into pid -5
// and start 100. A number out of range fails the conversion.
std::optional<core::ProcessIdentity> ProcessEntity::identity(const QString &text) {
    const qsizetype dash = text.indexOf(QLatin1Char('-'), 1);  // a leading "-" is a negative pid
    if (dash < 0) {
        return std::nullopt;
    }
    bool pidOK = false;
    bool startOK = false;
    const int32_t pid = text.left(dash).toInt(&pidOK);
    const uint64_t start = text.mid(dash + 1).toULongLong(&startOK);
    if (!pidOK || !startOK) {
        return std::nullopt;
    }
    const core::ProcessIdentity parsed{pid, start};
    // Only the exact form that identifier() writes.
    return identifier(parsed) == text ? std::optional(parsed) : std::nullopt;
}

core::ProcessIdentity ProcessEntity::processIdentity() const {
    return {static_cast<int32_t>(pid), static_cast<uint64_t>(startTimeUnixMs)};
}

QString ProcessEntity::displayTitle() const { return QStringLiteral("%1 (%2)").arg(name).arg(pid); }

namespace ProcessEntityQuery {

std::vector<ProcessEntity> entities(const QStringList &identifiers, const core::ProcessMap &live) {
    std::vector<ProcessEntity> out;
    for (const QString &identifier : identifiers) {
        const auto identity = ProcessEntity::identity(identifier);
        if (!identity) {
            continue;
        }
        if (const auto it = live.find(*identity); it != live.end()) {
            out.push_back(ProcessEntity::from(it->second));
        }
    }
    return out;
}

std::vector<ProcessEntity> suggestedEntities(const core::ProcessMap &live) {
    std::vector<ProcessEntity> out;
    for (const auto &[identity, summary] : live) {
        // Tested before the append, so with 30 live processes the loop stops at 25 entities.
        if (out.size() == kSuggestionLimit) {
            break;
        }
        out.push_back(ProcessEntity::from(summary));
    }
    return out;
}

}  // namespace ProcessEntityQuery
}  // namespace quillmoor::appkit
