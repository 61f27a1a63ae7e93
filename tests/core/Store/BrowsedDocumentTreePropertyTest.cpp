// Random snapshot documents (parent loops with and without pid 1, chains into loops, reused pids, missing and
// self parents, pid 0 and negative pids, repeated rows), written, read back and browsed as a snapshot window
// browses them: every row of the document must be reached from a shown root exactly once, under any sort, with
// totals that add up the rows shown under it; a search must show every row it matches, and a subtree focus every
// row of its subtree (the rows of a reused pid hang under its newest holder only), each once.
#include <gtest/gtest.h>

#include <QTimeZone>

#include <random>

#include "../support/DisplayTreeWalk.h"
#include "../support/ProcessFixtures.h"
#include "Documents/SnapshotDocumentCodec.h"
#include "PropertySeeds.h"
#include "Store/ProcessStore.h"
#include "Tree/SearchFilter.h"

using namespace quillmoor::core;
using namespace quillmoor::core::testing;

namespace {

// Seeds that once failed; they run first, before the random ones.
const std::vector<uint32_t> kRegressionSeeds{};

constexpr uint32_t kDocuments = 1000;

class RandomDocument {
public:
    explicit RandomDocument(std::mt19937 &random) : random_(random) {}

    std::vector<ProcessSummary> rows() {
        const size_t count = 1 + random_() % 60;
        // Few pids for many rows, so pids are often held twice and parents often point back.
        pidRange_ = 2 + static_cast<int32_t>(random_() % (count + 4));
        if (random_() % 2 == 0) add(1, 0);
        while (rows_.size() < count) {
            switch (random_() % 6) {
            case 0: {  // a loop through one to eight pids (one: a row that names itself)
                const size_t length = 1 + random_() % 8;
                std::vector<int32_t> pids;
                for (size_t i = 0; i < length; ++i) pids.push_back(anyPid());
                for (size_t i = 0; i < length; ++i) add(pids[i], pids[(i + 1) % length]);
                break;
            }
            case 1: {  // a chain, from pid 1 or from any pid (perhaps one on a loop)
                int32_t parent = random_() % 2 == 0 ? 1 : anyPid();
                for (size_t i = 0, length = 1 + random_() % 6; i < length; ++i) parent = add(anyPid(), parent);
                break;
            }
            case 2:  // a row written twice, perhaps with another parent
                if (!rows_.empty()) {
                    ProcessSummary again = rows_[random_() % rows_.size()];
                    if (random_() % 2 == 0) again.ppid = anyPid();
                    rows_.push_back(again);
                }
                break;
            case 3: {  // a missing parent, pid 0 or itself; or pid 0 or a negative pid, which only a document holds
                const int32_t pid = random_() % 4 == 0 ? static_cast<int32_t>(random_() % 2) - 1 : anyPid();
                const int32_t parents[] = {100000 + static_cast<int32_t>(random_() % 50), 0, pid, -1, anyPid()};
                add(pid, parents[random_() % 5]);
                break;
            }
            default: add(anyPid(), random_() % 3 == 0 ? 1 : anyPid()); break;
            }
        }
        return rows_;
    }

private:
    int32_t anyPid() { return 2 + static_cast<int32_t>(random_() % static_cast<uint32_t>(pidRange_)); }

    int32_t add(int32_t pid, int32_t ppid) {
        // Three start times per pid: the same identity now and then, a reused pid more often.
        const uint64_t start = 1000 + random_() % 3;
        const std::string name = "p" + std::to_string(pid % 5);
        rows_.push_back(row(pid, ppid, name.c_str(), static_cast<double>(random_() % 50), random_() % 4096, start));
        return pid;
    }

    std::mt19937 &random_;
    int32_t pidRange_ = 2;
    std::vector<ProcessSummary> rows_;
};

QlmSnapshotDocument documentOf(std::vector<ProcessSummary> rows) {
    QlmSnapshotDocument document;
    document.capturedAt = QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc());
    document.appVersion = QStringLiteral("1.0");
    document.hostSummary = {QStringLiteral("host"), QStringLiteral("6.1.0"), QStringLiteral("x86_64")};
    document.capture.name = QStringLiteral("random");
    document.capture.processCount = static_cast<int64_t>(rows.size());
    document.capture.processes = std::move(rows);
    return document;
}

// The shown tree is sound, and holds exactly `expected` when given.
std::optional<std::string> check(const DisplayTreeSnapshot &tree, const std::optional<IdentitySet> &expected) {
    const DisplayTreeWalk walk = DisplayTreeWalk::of(tree);
    if (walk.failure) return walk.failure;
    if (!expected) return std::nullopt;
    if (walk.order.size() != expected->size()) {
        return "the tree shows " + std::to_string(walk.order.size()) + " rows of " + std::to_string(expected->size());
    }
    for (const ProcessIdentity &identity : walk.order) {
        if (!expected->contains(identity)) return "row " + describe(identity) + " is shown but not expected";
    }
    return std::nullopt;
}

// Each row's totals are its own figures plus those of the rows shown under it.
std::optional<std::string> sumsFollowTheTree(const ProcessStore &store) {
    for (const auto &[identity, totals] : shownTreeTotals(*store.currentDisplayTreeSnapshot())) {
        if (store.treeCPUPercent(identity) != totals.treeCPU || store.treeRSSBytes(identity) != totals.treeRSS ||
            store.descendantCount(identity) != totals.descendantCount) {
            return "row " + describe(identity) + " has totals other than the rows shown under it give";
        }
    }
    return std::nullopt;
}

std::optional<std::string> browse(uint32_t seed) {
    std::mt19937 random(seed);
    const QlmSnapshotDocument written = documentOf(RandomDocument(random).rows());
    const auto read = SnapshotDocumentCodec::decode(std::get<QByteArray>(SnapshotDocumentCodec::encode(written)));
    if (!std::holds_alternative<QlmSnapshotDocument>(read)) return std::string("the document was refused");

    ProcessStore store;
    store.setSortMode(kAllTreeSortModes[random() % kAllTreeSortModes.size()]);
    store.setSortDirection(random() % 2 == 0 ? TreeSortDirection::ascending : TreeSortDirection::descending);
    store.enterBrowsingSavedSnapshot(SnapshotDocumentCodec::savedTreeSnapshot(std::get<QlmSnapshotDocument>(read)), false);
    const ProcessMap &rows = store.processesByIdentity();
    IdentitySet all;
    for (const auto &entry : rows) all.insert(entry.first);
    if (auto failure = check(*store.currentDisplayTreeSnapshot(), all)) return "browsed: " + *failure;
    if (auto failure = sumsFollowTheTree(store)) return "browsed: " + *failure;

    const auto anyRow = [&] {
        auto it = rows.begin();
        std::advance(it, static_cast<std::ptrdiff_t>(random() % rows.size()));
        return it->first;
    };
    const QString queries[] = {QStringLiteral("p1"), QStringLiteral("p3"), QStringLiteral("zzz"),
                               QString::number(anyRow().pid)};
    const QString query = queries[random() % 4];
    store.setSearchQuery(query);
    const auto tokens = SearchFilter::parse(query);
    IdentitySet matched;
    for (const auto &[identity, summary] : rows) {
        if (SearchFilter::matches(summary, tokens)) matched.insert(identity);
    }
    const DisplayTreeWalk searched = DisplayTreeWalk::of(*store.currentDisplayTreeSnapshot());
    if (searched.failure) return "searching " + query.toStdString() + ": " + *searched.failure;
    const IdentitySet shown(searched.order.begin(), searched.order.end());
    for (const ProcessIdentity &identity : matched) {
        if (!shown.contains(identity)) return "searching " + query.toStdString() + ": match " + describe(identity) + " is not shown";
    }
    store.setSearchQuery({});

    const ProcessIdentity focus = anyRow();
    store.enterSubtreeFocus(focus);
    const auto subtree = focusedSubtree(focus, store.childrenByParent(), rows);
    if (auto failure = check(*store.currentDisplayTreeSnapshot(), subtree)) return "focused on " + describe(focus) + ": " + *failure;
    // Focus and search together: whatever shows is sound.
    store.setSearchQuery(query);
    if (auto failure = check(*store.currentDisplayTreeSnapshot(), std::nullopt)) return "focused and searching: " + *failure;
    return std::nullopt;
}

TEST(BrowsedDocumentTreePropertyTest, EveryRowIsReachedFromAShownRootExactlyOnce) {
    for (uint32_t seed : quillmoor::testing::propertySeeds(kRegressionSeeds, 1, kDocuments)) {
        if (auto failure = browse(seed)) FAIL() << "seed " << seed << ": " << *failure << " (add it to kRegressionSeeds)";
    }
}

}  // namespace
