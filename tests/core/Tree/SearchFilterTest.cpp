// The search grammar and the filter that keeps ancestors of matches.
#include <gtest/gtest.h>

#include "../support/ProcessFixtures.h"
#include "Tree/SearchFilter.h"

namespace quillmoor::core {
namespace {

using testing::id;
using testing::mapOf;
using testing::row;
using K = SearchToken::Kind;

// Rules are tried in order, and a word that a rule can't read falls through to plain text: pid:x
// and a bare pid: both stay text. The prefix is case-sensitive, so PID:42 is text as well. path:
// and user: differ from pid: in that they accept an empty remainder.
TEST(SearchFilter, ParsesEachWordByTheFirstRuleThatApplies) {
    struct Case {
        const char *query;
        std::vector<SearchToken> tokens;
    };
    // A bare number becomes a pid only if it fits int32_t: -2147483648 does, while 2147483648 is
    // one too many and turns into text. Words split at spaces alone, so a tab inside a word stays
    // part of it, yet tabs and newlines at the ends of the query are dropped.
    const std::vector<Case> cases = {
        {"pid:42", {SearchToken::makePid(42)}},
        {"pid:x", {SearchToken::makeText("pid:x")}},
        {"PID:42", {SearchToken::makeText("PID:42")}},
        {"42", {SearchToken::makePid(42)}},
        {"-3", {SearchToken::makePid(-3)}},
        {"+7", {SearchToken::makePid(7)}},
        {"-2147483648", {SearchToken::makePid(-2147483647 - 1)}},
        {"2147483648", {SearchToken::makeText("2147483648")}},
        {"99999999999", {SearchToken::makeText("99999999999")}},
        {"-", {SearchToken::makeText("-")}},
        {"/usr/lib", {SearchToken::makePath("/usr/lib")}},
        {"path:/Applications", {SearchToken::makePath("/Applications")}},
        {"path:", {SearchToken::makePath("")}},
        {"user:", {SearchToken::makeUser("")}},
        {"user:501", {SearchToken::makeUser("501")}},
        {"pid:", {SearchToken::makeText("pid:")}},
        {"  foo   bar \n", {SearchToken::makeText("foo"), SearchToken::makeText("bar")}},
        {"a\tb", {SearchToken::makeText("a\tb")}},
        {" \n\t ", {}},
        {"", {}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(SearchFilter::parse(QString::fromUtf8(c.query)), c.tokens) << c.query;
    }
}

TEST(SearchFilter, MatchesNamePidUserAndPath) {
    ProcessSummary r = row(501, 1, "RootHelper");
    r.uid = 501;
    r.executablePath = QStringLiteral("/Applications/Tool/bin/helper");
    ProcessSummary noPath = row(7, 1, "other");
    noPath.uid = 0;
    struct Case {
        const char *query;
        bool matchesR;
        bool matchesNoPath;
    };
    // Each word of a query must match, so "helper other" finds neither row although each word fits
    // one of them. Text and paths ignore case. An empty path matches the row given an executable
    // path and not the other, whereas an empty user matches neither.
    const std::vector<Case> cases = {
        {"helper", true, false},   {"HELPER root", true, false}, {"helper other", false, false},
        {"501", true, false},      {"pid:7", false, true},       {"-3", false, false},
        {"user:501", true, false}, {"user:root", true, false},   {"user:0", false, true},
        {"user:", false, false},   {"path:", true, false},       {"/applications/tool", true, false},
        {"path:/APPLICATIONS", true, false}, {"/usr", false, false},
    };
    for (const auto &c : cases) {
        const auto tokens = SearchFilter::parse(QString::fromUtf8(c.query));
        EXPECT_EQ(SearchFilter::matches(r, tokens), c.matchesR) << c.query;
        EXPECT_EQ(SearchFilter::matches(noPath, tokens), c.matchesNoPath) << c.query;
    }
}

TEST(SearchFilter, KeepsAncestorsOfMatchesButNotTheirOtherChildren) {
    // 1 → 10 → 100 → 1000 (match); 10 → 101; 1 → 11
    const auto map = mapOf({row(1, 0, "init"), row(10, 1, "session"), row(100, 10, "shell"),
                            row(1000, 100, "needle"), row(101, 10, "sibling"), row(11, 1, "other")});
    const IdentityList order = {id(1), id(10), id(100), id(1000), id(101), id(11)};
    // The match brings in its parents 100, 10 and 1. Row 101 shares parent 10 with the kept line
    // but does not lead to the match, so it goes, as does 11.
    EXPECT_EQ(SearchFilter::filter(order, map, QStringLiteral("needle")),
              (IdentityList{id(1), id(10), id(100), id(1000)}));
    // A query of blanks parses to no tokens, which means no filtering: the input comes back
    // unchanged.
    EXPECT_EQ(SearchFilter::filter(order, map, QStringLiteral("  ")), order);
    // An ancestor missing from the input list is not added.
    EXPECT_EQ(SearchFilter::filter({id(1000), id(1)}, map, QStringLiteral("needle")), (IdentityList{id(1000), id(1)}));
}

TEST(SearchFilter, AncestorWalksEndOnLoopsAndSelfParents) {
    const auto map = mapOf({row(5, 6, "loop-a"), row(6, 5, "loop-b"), row(7, 7, "self"), row(8, 6, "x")});
    const IdentityList order = {id(5), id(6), id(7), id(8)};
    // Row 8 leads to 6, then 5, then back to 6. The walk must stop at a pid it has already passed,
    // and both rows of the loop count as ancestors.
    EXPECT_EQ(SearchFilter::filter(order, map, QStringLiteral("x")), (IdentityList{id(5), id(6), id(8)}));
    EXPECT_EQ(SearchFilter::filter(order, map, QStringLiteral("self")), (IdentityList{id(7)}));
}

// Row 1 is the only one that doesn't match; it stays as the ancestor of the rest. Walking to the
// root afresh from each match would cost 199,990,000 steps, so a filter that does not stop at
// ancestors already kept shows up here as a slow test, not a failed one.
TEST(SearchFilter, EveryRowOfADeepChainMatchingKeepsTheWholeChain) {
    std::vector<ProcessSummary> rows = {row(1, 0, "init")};
    IdentityList order = {id(1)};
    for (int32_t pid = 2; pid <= 20000; ++pid) {
        rows.push_back(row(pid, pid - 1, "worker"));
        order.push_back(id(pid));
    }
    const IdentityList result = SearchFilter::filter(order, mapOf(rows), QStringLiteral("worker"));
    EXPECT_EQ(result, order);
}

TEST(SearchFilter, AReusedPidResolvesToItsNewestHolder) {
    const auto map = mapOf({row(20, 0, "old-parent", 0, 0, 100), row(20, 0, "new-parent", 0, 0, 200),
                            row(30, 20, "child", 0, 0, 300)});
    // A parent link holds just a pid, and two rows hold pid 20. The child resolves to the one that
    // started at 200, so the holder from 100 is neither a match nor an ancestor.
    const IdentityList order = {id(20, 100), id(20, 200), id(30, 300)};
    EXPECT_EQ(SearchFilter::filter(order, map, QStringLiteral("child")), (IdentityList{id(20, 200), id(30, 300)}));
}

}  // namespace
}  // namespace quillmoor::core
