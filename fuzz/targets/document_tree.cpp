// What comes after the reader: a decoded snapshot document browsed as a snapshot window browses it (sort,
// search, subtree focus, expansion, selection), its display trees, and the outline's model following them by
// patch or reload with every row opened. After each step the display tree must reach each row from a shown root
// exactly once (every row of the document when nothing narrows the tree, every row of a focused subtree,
// every match of a search), and the model must hold exactly that tree as the outline nests it.
//
// An input that starts with "{" is a document's text; any other input builds a document from its bytes (parent
// loops, long chains, reused and odd pids, repeated rows, extreme figures), written and read back. Either way
// the bytes left over choose the steps. The model runs without a view, on the offscreen platform.
#include <QApplication>
#include <QAbstractItemModelTester>
#include <QTimeZone>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../../tests/core/support/DisplayTreeWalk.h"
#include "Diff/TreeDiffEngine.h"
#include "Documents/SnapshotDocumentCodec.h"
#include "FuzzSupport.h"
#include "Outline/Cells/ProcessTreeRoles.h"
#include "Outline/OutlineNesting.h"
#include "Outline/OutlinePatchApplier.h"
#include "Outline/ProcessTreeModel.h"
#include "SnapshotWindow/SnapshotReadOnlyHelper.h"
#include "Store/ProcessStore.h"
#include "Tree/SearchFilter.h"

using namespace quillmoor;
using core::IdentityList;
using core::IdentitySet;
using core::ProcessIdentity;
using core::ProcessSummary;
using fuzz::ByteReader;

namespace {

constexpr size_t kMaxRows = 600;
constexpr int kMaxSteps = 24;

void ensureApplication() {
    static std::unique_ptr<QApplication> application = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "fuzz-document_tree";
        static char *argv[] = {name, nullptr};
        return std::make_unique<QApplication>(argc, argv);
    }();
}

// Rows from bytes: small pid pools, so that pids repeat and parents point back; figures from the ends of
// their ranges as often as from the middle. Bytes are read in statement order, never as two arguments of
// one call (compilers order those differently), so an input builds the same rows in every build.
class RowBuilder {
public:
    explicit RowBuilder(ByteReader &in) : in_(in) {}

    std::vector<ProcessSummary> rows() {
        if (in_.value<uint8_t>() % 2 == 0) add(1, 0);
        const size_t limit = 1 + in_.value<uint16_t>() % kMaxRows;
        while (rows_.size() < limit && !in_.empty()) {
            switch (in_.value<uint8_t>() % 6) {
            case 0: {  // a loop through one to eight pids
                const size_t length = 1 + in_.value<uint8_t>() % 8;
                std::vector<int32_t> pids;
                for (size_t i = 0; i < length; ++i) pids.push_back(poolPid());
                for (size_t i = 0; i < length; ++i) add(pids[i], pids[(i + 1) % length]);
                break;
            }
            case 1: {  // a chain of up to 300 rows, long enough to pass the outline's nesting depth
                const int32_t base = 2 + in_.value<uint8_t>() * 3;
                int32_t parent = in_.value<uint8_t>() % 2 == 0 ? 1 : poolPid();
                const size_t length = 1 + in_.value<uint16_t>() % 300;
                for (size_t i = 0; i < length && rows_.size() < kMaxRows; ++i) {
                    parent = add(base + static_cast<int32_t>(i), parent);
                }
                break;
            }
            case 2:  // a row written again, perhaps with another parent
                if (!rows_.empty()) {
                    ProcessSummary again = rows_[in_.value<uint16_t>() % rows_.size()];
                    if (in_.value<uint8_t>() % 2 == 0) again.ppid = poolPid();
                    rows_.push_back(again);
                }
                break;
            case 3: {
                const int32_t pid = oddPid();
                add(pid, oddPid());
                break;
            }
            default: {
                const int32_t pid = poolPid();
                add(pid, in_.value<uint8_t>() % 3 == 0 ? 1 : poolPid());
                break;
            }
            }
        }
        return rows_;
    }

private:
    int32_t poolPid() { return 2 + in_.value<uint8_t>() % 24; }

    int32_t oddPid() {
        static constexpr int32_t pids[] = {0, 1, -1, 7, 100000, std::numeric_limits<int32_t>::max(),
                                           std::numeric_limits<int32_t>::min()};
        return pids[in_.value<uint8_t>() % std::size(pids)];
    }

    double share() {
        static constexpr double values[] = {0, 0.5, 12.5, 100, 3200, 1e15, 1e308, std::numeric_limits<double>::max(),
                                            std::numeric_limits<double>::denorm_min(), -1, -1e308};
        return values[in_.value<uint8_t>() % std::size(values)];
    }

    uint64_t bytes() {
        static constexpr uint64_t values[] = {0, 1 << 20, 1ull << 40, std::numeric_limits<int64_t>::max(),
                                              std::numeric_limits<uint64_t>::max() / 2 + 1,
                                              std::numeric_limits<uint64_t>::max()};
        return values[in_.value<uint8_t>() % std::size(values)];
    }

    int32_t add(int32_t pid, int32_t ppid) {
        static constexpr uint64_t starts[] = {1000, 1001, 0, std::numeric_limits<uint64_t>::max()};
        static constexpr int64_t descendants[] = {0, 0, 3, -1, std::numeric_limits<int64_t>::max()};
        const uint8_t shape = in_.value<uint8_t>();
        const bool ownFigures = shape & 1;  // else subtree figures of their own, as a capture records them
        const double cpu = share();
        const uint64_t rss = bytes();
        ProcessSummary::Fields fields{.identity = {pid, starts[(shape >> 1) % std::size(starts)]},
                                      .ppid = ppid,
                                      .uid = 1000,
                                      .status = static_cast<core::ProcessStatus>((shape >> 3) % 5),
                                      .cpuPercent = cpu,
                                      .gpuPercent = share(),
                                      .rssBytes = rss,
                                      .name = QStringLiteral("p%1").arg(pid % 5)};
        if (in_.value<uint8_t>() % 4 == 0) {
            fields.network = core::ProcessNetworkSnapshot{share(), share(), share(), share(), bytes(), bytes(), false};
        }
        if (!ownFigures) {
            fields.treeCPUPercent = share();
            fields.treeRSSBytes = bytes();
            fields.descendantCount = descendants[(shape >> 5) % std::size(descendants)];
        }
        rows_.push_back(ProcessSummary::make(std::move(fields)));
        return pid;
    }

    ByteReader &in_;
    std::vector<ProcessSummary> rows_;
};

std::optional<core::QlmSnapshotDocument> documentFrom(const uint8_t *data, size_t size, ByteReader &in) {
    QByteArray bytes;
    if (size > 0 && data[0] == '{') {
        bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    } else {
        core::QlmSnapshotDocument built;
        built.capturedAt = QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc());
        built.appVersion = QStringLiteral("1.0");
        built.hostSummary = {QStringLiteral("fuzz"), QStringLiteral("6.1.0"), QStringLiteral("x86_64")};
        built.capture.name = QStringLiteral("fuzz");
        built.capture.processes = RowBuilder(in).rows();
        built.capture.processCount = static_cast<int64_t>(built.capture.processes.size());
        const auto encoded = core::SnapshotDocumentCodec::encode(built);
        if (!std::holds_alternative<QByteArray>(encoded)) return std::nullopt;
        bytes = std::get<QByteArray>(encoded);
    }
    auto decoded = core::SnapshotDocumentCodec::decode(bytes);
    if (auto *document = std::get_if<core::QlmSnapshotDocument>(&decoded)) return std::move(*document);
    return std::nullopt;
}

void fail(const std::string &what) {
    std::fprintf(stderr, "document_tree: %s\n", what.c_str());
    std::abort();
}

// The rows the outline must hold for `tree`, in order: the display tree's pre-order, each row under its parent,
// except that a row deeper than the nested levels hangs under its ancestor on the last nested level and says
// its true level.
struct ExpectedRow {
    ProcessIdentity identity;
    std::optional<ProcessIdentity> parent;
    std::optional<int> deepLevel;
    bool operator==(const ExpectedRow &) const = default;
};

std::vector<ExpectedRow> expectedRows(const core::DisplayTreeSnapshot &tree) {
    constexpr int nested = appkit::OutlineNesting::kNestedLevels;
    std::vector<ExpectedRow> rows;
    IdentityList path;  // the rows above the one being visited, the root first
    std::vector<std::pair<const IdentityList *, size_t>> stack{{&tree.roots, 0}};
    while (!stack.empty()) {
        auto &[list, next] = stack.back();
        if (next >= list->size()) {
            stack.pop_back();
            if (!path.empty()) path.pop_back();
            continue;
        }
        const ProcessIdentity row = (*list)[next++];
        const int level = static_cast<int>(path.size()) + 1;
        std::optional<ProcessIdentity> parent;
        if (!path.empty()) parent = level <= nested ? path.back() : path[nested - 1];
        rows.push_back({row, parent, level > nested ? std::optional(level) : std::nullopt});
        path.push_back(row);
        stack.emplace_back(&tree.children(std::optional(row)), 0);
    }
    return rows;
}

// The model's rows in order, read through the item model interface as a view reads them; every cell of
// every row is asked for what it shows.
std::vector<ExpectedRow> modelRows(const appkit::ProcessTreeModel &model) {
    std::vector<ExpectedRow> rows;
    std::vector<std::pair<QModelIndex, int>> stack{{QModelIndex(), 0}};
    while (!stack.empty()) {
        auto &[parent, next] = stack.back();
        if (next >= model.rowCount(parent)) {
            stack.pop_back();
            continue;
        }
        const QModelIndex index = model.index(next++, 0, parent);
        if (!index.isValid()) fail("an index within the row count is invalid");
        const QModelIndex up = model.parent(index);
        std::optional<ProcessIdentity> parentIdentity;
        if (up.isValid()) parentIdentity = up.data(appkit::IdentityRole).value<ProcessIdentity>();
        const QVariant level = index.data(appkit::DeepLevelRole);
        rows.push_back({index.data(appkit::IdentityRole).value<ProcessIdentity>(), parentIdentity,
                        level.isValid() ? std::optional(level.toInt()) : std::nullopt});
        for (int column = 0; column < model.columnCount(index.parent()); ++column) {
            const QModelIndex cell = index.siblingAtColumn(column);
            for (const int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole), int(Qt::AccessibleTextRole),
                                   int(appkit::NameCellRole), int(appkit::DescendantCountRole)}) {
                (void)cell.data(role);
            }
        }
        stack.emplace_back(index, 0);
    }
    return rows;
}

class Browsing {
public:
    Browsing(const core::SavedTreeSnapshot &snapshot, ByteReader &in)
        : snapshot_(snapshot), in_(in), model_(store_, helper_),
          tester_(&model_, QAbstractItemModelTester::FailureReportingMode::Fatal) {
        store_.setFreezeOnSelection(false);
        store_.enterBrowsingSavedSnapshot(snapshot_, false);
        for (const auto &entry : store_.processesByIdentity()) identities_.push_back(entry.first);
        std::sort(identities_.begin(), identities_.end(), [](const ProcessIdentity &a, const ProcessIdentity &b) {
            return a.pid != b.pid ? a.pid < b.pid : a.startTimeUnixMs < b.startTimeUnixMs;
        });
    }

    void run() {
        follow();
        for (int step = 0; step < kMaxSteps && !in_.empty(); ++step) {
            act();
            follow();
        }
    }

private:
    ProcessIdentity anyRow() { return identities_[in_.value<uint16_t>() % identities_.size()]; }

    void act() {
        switch (in_.value<uint8_t>() % 8) {
        case 0:
            store_.applyColumnSort(core::kAllTreeSortModes[in_.value<uint8_t>() % core::kAllTreeSortModes.size()]);
            break;
        case 1: {
            const ProcessIdentity target = anyRow();
            const QString queries[] = {QString(),          QStringLiteral("p1"),      QStringLiteral("p"),
                                       QStringLiteral(" "), QStringLiteral("user:1000"), QStringLiteral("/usr"),
                                       QStringLiteral("zzz"), QString::number(target.pid),
                                       QStringLiteral("pid:%1 p").arg(target.pid)};
            store_.setSearchQuery(queries[in_.value<uint8_t>() % std::size(queries)]);
            break;
        }
        case 2: store_.enterSubtreeFocus(anyRow()); break;
        case 3: in_.value<uint8_t>() % 2 == 0 ? store_.popSubtreeFocus() : store_.clearSubtreeFocus(); break;
        case 4: {
            const ProcessIdentity target = anyRow();
            in_.value<uint8_t>() % 2 == 0 ? store_.expandSubtree(target) : store_.collapseSubtree(target);
            break;
        }
        case 5: store_.select(anyRow()); break;
        case 6:
            store_.exitBrowsingSavedSnapshot();
            store_.enterBrowsingSavedSnapshot(snapshot_, false);
            break;
        default: {
            IdentitySet expanded = store_.expandedIdentities();
            const ProcessIdentity target = anyRow();
            if (!expanded.erase(target)) expanded.insert(target);
            store_.setExpandedIdentities(expanded);
        }
        }
    }

    // The outline's side of a change: the tree diff applied to the open rows as a patch, or a reload when the
    // diff or the patch asks for one; then every row opened, and the model compared with the tree.
    void follow() {
        (void)store_.consumeTreeDiff();
        const core::SharedDisplayTreeSnapshot &current = store_.currentDisplayTreeSnapshot();
        if (!current) fail("a browsed store has no display tree");
        checkTree(*current);

        model_.refreshItemCache();
        const core::SharedDisplayTreeSnapshot from = model_.appliedSnapshot();
        appkit::OutlineNesting to = model_.nestingOf(current);
        const core::TreeDiff diff =
            core::TreeDiffEngine::diff(from ? &*from : nullptr, *to.tree, model_.loadedParents(), {});
        if (diff.summary.requiresFullReload) {
            model_.reload();
        } else {
            model_.setAppliedTree(std::move(to));
            if (!diff.summary.isMetricOnly) {
                appkit::OutlinePatchApplier applier(&model_, nullptr);
                if (!applier.apply(diff, from ? &*from : nullptr, *model_.appliedSnapshot(), {}, false).applied) {
                    model_.reload();
                }
            }
        }
        openEveryRow();
        if (modelRows(model_) != expectedRows(*current)) fail("the model's rows are not the display tree's");
    }

    void openEveryRow() {
        std::vector<appkit::OutlineProcessItem *> open(model_.childrenOf(nullptr).begin(), model_.childrenOf(nullptr).end());
        while (!open.empty()) {
            appkit::OutlineProcessItem *item = open.back();
            open.pop_back();
            model_.loadChildren(*item);
            open.insert(open.end(), item->children.begin(), item->children.end());
        }
    }

    void checkTree(const core::DisplayTreeSnapshot &tree) {
        const auto walk = core::testing::DisplayTreeWalk::of(tree);
        if (walk.failure) fail(*walk.failure);
        const IdentitySet shown(walk.order.begin(), walk.order.end());
        const core::ProcessMap &rows = store_.processesByIdentity();
        const bool searching = !core::SearchFilter::trimmed(store_.searchQuery()).isEmpty();
        const auto &focus = store_.focusedIdentity();
        if (focus && rows.contains(*focus)) {
            if (searching) return;
            const auto subtree = core::testing::focusedSubtree(*focus, store_.childrenByParent(), rows);
            if (!subtree || *subtree != shown) fail("a focused tree does not show its subtree");
            return;
        }
        if (!searching) {
            if (shown.size() != rows.size()) fail("a tree shows " + std::to_string(shown.size()) + " of its rows");
            return;
        }
        const auto tokens = core::SearchFilter::parse(store_.searchQuery());
        for (const auto &[identity, summary] : rows) {
            if (core::SearchFilter::matches(summary, tokens) && !shown.contains(identity)) {
                fail("a search does not show its match " + core::testing::describe(identity));
            }
        }
    }

    core::SavedTreeSnapshot snapshot_;
    ByteReader &in_;
    core::ProcessStore store_;
    appkit::SnapshotReadOnlyHelper helper_;
    appkit::ProcessTreeModel model_;
    QAbstractItemModelTester tester_;
    IdentityList identities_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ensureApplication();
    ByteReader in(data, size);
    const auto document = documentFrom(data, size, in);
    if (!document) return 0;
    const core::SavedTreeSnapshot snapshot = core::SnapshotDocumentCodec::savedTreeSnapshot(*document);
    Browsing(snapshot, in).run();
    return 0;
}
