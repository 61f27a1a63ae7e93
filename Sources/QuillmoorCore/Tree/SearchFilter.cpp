// Parsing, matching and ancestor-keeping filtering of the tree's search text.
#include "Tree/SearchFilter.h"

#include <QLocale>

#include <limits>
#include <optional>

#include "Tree/TreeStructure.h"

namespace quillmoor::core::SearchFilter {
namespace {

// An optional sign and one or more ASCII digits whose value fits 32 bits.
std::optional<int32_t> parseNumber(QStringView text) {
    qsizetype i = 0;
    bool negative = false;
    if (!text.isEmpty() && (text[0] == u'+' || text[0] == u'-')) {
        negative = text[0] == u'-';
        i = 1;
    }
    // Catches empty text and a lone sign, so "pid:" or "-" is not a number.
    if (i == text.size()) {
        return std::nullopt;
    }
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        value = value * 10 + (c - u'0');
        // Allows one more than the 32-bit maximum, because the sign is applied later:
        // "-2147483648" parses, while "2147483648" passes here and is refused after the loop.
        // Testing at each digit also keeps a long run of digits from overflowing the 64-bit value.
        if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) {
            return std::nullopt;
        }
    }
    if (negative) {
        value = -value;
    }
    if (value > std::numeric_limits<int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<int32_t>(value);
}

// Locale-aware case-insensitive containment: both sides lower-cased by the user's locale.
class NameMatcher {
public:
    // An empty needle is contained nowhere, so "user:" alone matches no row.
    bool contains(const QString &name, const QString &needle) const {
        return !needle.isEmpty() && locale_.toLower(name).contains(locale_.toLower(needle));
    }

private:
    QLocale locale_;
};

bool tokenMatches(const ProcessSummary &s, const SearchToken &t, const NameMatcher &names) {
    switch (t.kind) {
    case SearchToken::Kind::pid:
        return s.identity.pid == t.pid;
    case SearchToken::Kind::user:
        // The value is either the exact decimal uid or a part of the process name, so "user:50"
        // matches uid 50 but not uid 501, unless the name contains "50".
        return QString::number(s.uid) == t.value || names.contains(s.name, t.value);
    case SearchToken::Kind::path:
        // A prefix test that ignores case; a row without a path never matches.
        return !s.executablePath.isEmpty() && s.executablePath.toLower().startsWith(t.value.toLower());
    case SearchToken::Kind::text:
        break;
    }
    return names.contains(s.name, t.value);
}

// Tokens combine with AND, so each further word narrows the result; an empty token list matches
// any row.
bool matchesWith(const ProcessSummary &summary, const std::vector<SearchToken> &tokens, const NameMatcher &names) {
    for (const auto &token : tokens) {
        if (!tokenMatches(summary, token, names)) {
            return false;
        }
    }
    return true;
}

}  // namespace

QString trimmed(const QString &query) {
    // QString::trimmed covers the Unicode white space and line break characters.
    return query.trimmed();
}

// Turns each space-separated word into one token, testing the prefixes before the bare forms.
// Blank text gives no tokens.
std::vector<SearchToken> parse(const QString &query) {
    std::vector<SearchToken> tokens;
    const QString text = trimmed(query);
    if (text.isEmpty()) {
        return tokens;
    }
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (word.startsWith(QLatin1String("pid:"))) {
            // When the rest is not a number, the word falls through to the tests below and ends as
            // text: "pid:abc" is searched for in names.
            if (const auto pid = parseNumber(QStringView(word).mid(4))) {
                tokens.push_back(SearchToken::makePid(*pid));
                continue;
            }
        }
        if (word.startsWith(QLatin1String("user:"))) {
            tokens.push_back(SearchToken::makeUser(word.mid(5)));
        } else if (word.startsWith(QLatin1String("path:"))) {
            tokens.push_back(SearchToken::makePath(word.mid(5)));
        } else if (word.startsWith(QLatin1Char('/'))) {
            // The slash stays in the value, since it is part of the path prefix to compare.
            tokens.push_back(SearchToken::makePath(word));
        } else if (const auto pid = parseNumber(word)) {
            // A bare number means a pid, so "80" does not look for names containing 80; digits too
            // large for 32 bits become text.
            tokens.push_back(SearchToken::makePid(*pid));
        } else {
            tokens.push_back(SearchToken::makeText(word));
        }
    }
    return tokens;
}

bool matches(const ProcessSummary &summary, const std::vector<SearchToken> &tokens) {
    return matchesWith(summary, tokens, NameMatcher());
}

// Marks the matches and their ancestors first, then picks the marked rows from the input. The
// second pass is needed because an ancestor may come before or after its match.
IdentityList filter(const IdentityList &identities, const ProcessMap &summaries, const QString &query) {
    const std::vector<SearchToken> tokens = parse(query);
    // A blank query returns the input untouched, including identities that have no summary.
    if (tokens.empty()) {
        return identities;
    }
    const NameMatcher names;
    // Rows name their parent by pid only, so the upward walk needs this map to reach the parent's
    // identity.
    const auto byPid = TreeStructure::identityByPid(summaries);
    IdentitySet marked;
    PidSet seen;
    for (const auto &identity : identities) {
        const auto row = summaries.find(identity);
        if (row == summaries.end() || !matchesWith(row->second, tokens, names)) {
            continue;
        }
        marked.insert(identity);
        seen.clear();
        // With 300 under 20 under 1, a match on 300 marks 300, 20 and 1, then stops at parent pid
        // 0. A later match on 301, also under 20, stops at 20.
        int32_t p = row->second.ppid;
        while (p >= 1 && seen.insert(p).second) {
            const auto holder = byPid.find(p);
            if (holder == byPid.end()) {
                break;
            }
            // A row marked before has had its own ancestors marked by the same upward chain.
            if (!marked.insert(holder->second).second) {
                break;
            }
            const auto parentRow = summaries.find(holder->second);
            if (parentRow == summaries.end()) {
                break;
            }
            p = parentRow->second.ppid;
        }
    }
    IdentityList result;
    // Walking the input keeps its order and leaves out marked ancestors that it does not list.
    for (const auto &identity : identities) {
        if (marked.contains(identity)) {
            result.push_back(identity);
        }
    }
    return result;
}

}  // namespace quillmoor::core::SearchFilter
