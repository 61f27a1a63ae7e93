// Full repaint of a 1200 x 720 outline of 2,000 processes through the cell delegates and the row chrome,
// over a model that answers from prepared values as the real outline's node cache does.
#include <benchmark/benchmark.h>

#include <QAbstractItemModel>
#include <QImage>
#include <QPainter>

#include <vector>

#include "ChromeTreeView.h"
#include "Outline/ProcessTreeRoles.h"
#include "OutlineCells/ProcessCellConfiguration.h"
#include "OutlineCells/ProcessDataCellDelegate.h"
#include "OutlineCells/ProcessHeaderView.h"
#include "OutlineCells/ProcessIconCache.h"
#include "OutlineCells/ProcessNameCellDelegate.h"

namespace {

using namespace quillmoor;
using namespace quillmoor::appkit;

// Twenty parents with a hundred children each, every value formatted once up front.
class PreparedModel final : public QAbstractItemModel {
public:
    struct Row {
        NameCellContent name;
        QVariant nameVariant;
        std::array<QString, kProcessColumnCount> texts;
        int presentation = 0;
        uint32_t status = 0;
    };

    PreparedModel() {
        const ProcessCellSessionValues session{.activityGutter = true, .showSubprocessCount = true};
        const QLocale locale(QLocale::C);
        for (int i = 0; i < 2000; ++i) {
            const bool parent = i < 20;
            core::ProcessSummary summary = core::ProcessSummary::make({
                .identity = {1000 + i, 1'700'000'000'000ull + static_cast<uint64_t>(i)},
                .ppid = parent ? 1 : 1000 + (i % 20),
                .status = i % 97 == 0 ? core::ProcessStatus::stopped : core::ProcessStatus::sleeping,
                .cpuPercent = (i % 13) * 1.7,
                .rssBytes = static_cast<uint64_t>(i + 1) << 20,
                .descendantCount = parent ? 99 : 0,
                .name = QStringLiteral("process-%1").arg(i),
                .executablePath = QStringLiteral("/usr/bin/process-%1").arg(i % 40),
            });
            ProcessCellInputs inputs = ProcessCellInputs::fromSummary(summary);
            inputs.pinned = i % 50 == 0;
            inputs.rowState = i % 150 == 0 ? core::RowPresentationState::pendingSpawned : core::RowPresentationState::live;
            for (int s = 0; s < 30; ++s) inputs.cpuHistory.append((s * 7 + i) % 11);
            Row row;
            row.name = ProcessCellConfiguration::nameCell(inputs, session, locale);
            row.nameVariant = QVariant::fromValue(row.name);
            for (ProcessColumn column : ProcessColumnLayout::allColumns()) {
                row.texts[static_cast<std::size_t>(column)] = ProcessCellConfiguration::dataText(column, inputs, session, locale);
            }
            row.presentation = static_cast<int>(inputs.rowState);
            row.status = core::rawValue(summary.status);
            rows_.push_back(std::move(row));
        }
    }

    // Internal id 0 is a top-level row; id p + 1 marks a child of parent p.
    QModelIndex index(int row, int column, const QModelIndex &parent) const override {
        if (!parent.isValid()) return createIndex(row, column, quintptr(0));
        return createIndex(row, column, quintptr(parent.row() + 1));
    }
    QModelIndex parent(const QModelIndex &child) const override {
        if (!child.isValid() || child.internalId() == 0) return {};
        return createIndex(static_cast<int>(child.internalId() - 1), 0, quintptr(0));
    }
    int rowCount(const QModelIndex &parent) const override {
        if (!parent.isValid()) return 20;
        if (parent.internalId() == 0 && parent.column() == 0) return 99;
        return 0;
    }
    int columnCount(const QModelIndex &) const override { return kProcessColumnCount; }
    QVariant data(const QModelIndex &index, int role) const override {
        const Row &row = rows_[static_cast<std::size_t>(rowNumber(index))];
        switch (role) {
        case Qt::DisplayRole:
            return row.texts[static_cast<std::size_t>(index.column())];
        case NameCellRole:
            return index.column() == 0 ? row.nameVariant : QVariant();
        case RowStateRole:
            return row.presentation;
        case StatusRole:
            return row.status;
        default:
            return {};
        }
    }

private:
    int rowNumber(const QModelIndex &index) const {
        if (index.internalId() == 0) return index.row();
        return 20 + static_cast<int>(index.internalId() - 1) * 99 + index.row();
    }
    std::vector<Row> rows_;
};

void BM_OutlineFullRepaint(benchmark::State &state) {
    PreparedModel model;
    testing::ChromeTreeView view;
    auto *header = new ProcessHeaderView(&view);
    view.setHeader(header);
    view.setModel(&model);
    view.setUniformRowHeights(true);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    auto *names = new ProcessNameCellDelegate(&view);
    view.setItemDelegate(new ProcessDataCellDelegate(&view));
    view.setItemDelegateForColumn(0, names);
    header->applyColumns(ProcessColumnLayout::resolvedColumns(true, true, {}, {}));
    header->updateTitles(core::TreeSortMode::treeCPU, core::TreeSortDirection::descending);
    view.expandAll();
    view.resize(1200, 720);
    view.show();
    view.scrollTo(model.index(40, 0, model.index(3, 0, {})));
    QImage target(view.size(), QImage::Format_ARGB32_Premultiplied);
    view.render(&target);  // warms fonts, symbols and layout

    for (auto _ : state) {
        view.viewport()->update();
        view.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["rows"] = 2000;
}
BENCHMARK(BM_OutlineFullRepaint)->Unit(benchmark::kMillisecond);

}  // namespace
