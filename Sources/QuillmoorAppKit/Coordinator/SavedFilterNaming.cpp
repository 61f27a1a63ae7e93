// Names count what a reader sees as one character, so a cut never splits an emoji sequence or a mark.
#include "Coordinator/SavedFilterNaming.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace quillmoor::appkit {

QString SavedFilterNaming::nameForQuery(const QString &query) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, query);
    qsizetype clusters = 0;
    qsizetype cut = 0;
    while (finder.toNextBoundary() >= 0) {
        ++clusters;
        if (clusters == maximumNameLength) cut = finder.position();
        if (clusters > maximumNameLength) return query.left(cut) + QChar(0x2026);
    }
    return query;
}

bool SavedFilterNaming::sameQuery(const QString &lhs, const QString &rhs) {
    return lhs.normalized(QString::NormalizationForm_C) == rhs.normalized(QString::NormalizationForm_C);
}

bool SavedFilterNaming::containsQuery(const std::vector<core::SavedFilter> &filters, const QString &query) {
    return std::any_of(filters.begin(), filters.end(),
                       [&](const core::SavedFilter &filter) { return sameQuery(filter.query, query); });
}

}  // namespace quillmoor::appkit
