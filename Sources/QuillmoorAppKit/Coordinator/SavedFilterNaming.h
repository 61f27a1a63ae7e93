// How a saved filter is named after its query, and when two queries are the same filter.
#pragma once

#include <QString>

#include <vector>

#include "Snapshots/SavedFilter.h"

namespace quillmoor::appkit {

struct SavedFilterNaming {
    static constexpr qsizetype maximumNameLength = 28;  // user-perceived characters

    // The query when it has at most 28 grapheme clusters, else its first 28 followed by "…".
    static QString nameForQuery(const QString &query);
    // Equal after canonical composition; letter case counts.
    static bool sameQuery(const QString &lhs, const QString &rhs);
    static bool containsQuery(const std::vector<core::SavedFilter> &filters, const QString &query);
};

}  // namespace quillmoor::appkit
