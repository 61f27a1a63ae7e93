// The search field's grammar (pid, user:, path:, /path, text) and the filter that keeps matches and their ancestors.
#pragma once

#include <QString>

#include <variant>
#include <vector>

#include "Tree/TreeTypes.h"

namespace quillmoor::core {

struct SearchToken {
    enum class Kind { pid, user, path, text };

    Kind kind = Kind::text;
    int32_t pid = 0;  // for pid
    QString value;    // for user, path and text

    static SearchToken makePid(int32_t pid) { return {Kind::pid, pid, {}}; }
    static SearchToken makeUser(QString v) { return {Kind::user, 0, std::move(v)}; }
    static SearchToken makePath(QString v) { return {Kind::path, 0, std::move(v)}; }
    static SearchToken makeText(QString v) { return {Kind::text, 0, std::move(v)}; }

    bool operator==(const SearchToken &) const = default;
};

namespace SearchFilter {

std::vector<SearchToken> parse(const QString &query);
bool matches(const ProcessSummary &summary, const std::vector<SearchToken> &tokens);
// The identities that match or are ancestors (by their own ppid) of a match, in input order.
IdentityList filter(const IdentityList &identities, const ProcessMap &summaries, const QString &query);

// The query trimmed of white space and line breaks at both ends.
QString trimmed(const QString &query);

}  // namespace SearchFilter
}  // namespace quillmoor::core
