// One process as automation sees it, as a parameter or a result: a snapshot of the row, identified by
// "pid-startTimeMs", so an identifier never names a later process that reuses the pid.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

#include "Model/ProcessSummary.h"
#include "Tree/TreeTypes.h"

namespace quillmoor::appkit {

struct ProcessEntity {
    QString id;
    int64_t pid = 0;
    int64_t startTimeUnixMs = 0;
    QString name;
    std::optional<QString> executablePath;    // none when the path is empty
    std::optional<QString> bundleIdentifier;  // the desktop-file id of the process's application
    std::optional<QString> user;              // the account name, as the inspector shows it (root's too)

    static ProcessEntity from(const core::ProcessSummary &summary);
    static QString identifier(const core::ProcessIdentity &identity);
    // The identity an identifier was made from; none for any other text (signs, spaces, leading zeros).
    static std::optional<core::ProcessIdentity> identity(const QString &identifier);

    core::ProcessIdentity processIdentity() const;
    // "name (pid)".
    QString displayTitle() const;

    bool operator==(const ProcessEntity &) const = default;
};

namespace ProcessEntityQuery {

inline constexpr size_t kSuggestionLimit = 25;

// In the order of the identifiers; an identifier given twice gives its entity twice, one that matches
// no live process gives nothing.
std::vector<ProcessEntity> entities(const QStringList &identifiers, const core::ProcessMap &live);
// The first 25 live processes in the map's own order, neither sorted nor filtered.
std::vector<ProcessEntity> suggestedEntities(const core::ProcessMap &live);

}  // namespace ProcessEntityQuery
}  // namespace quillmoor::appkit
