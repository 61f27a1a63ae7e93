// A small process tree in a QStandardItemModel, answered through the cell roles the delegates read:
// pinned, pending-spawn, stale-dead, restricted, stopped and zombie rows among ordinary ones.
#pragma once

#include <QStandardItemModel>

#include "Accessibility/ProcessRowAccessibility.h"
#include "Outline/Cells/ProcessTreeRoles.h"
#include "Outline/Cells/ProcessCellConfiguration.h"

namespace quillmoor::appkit::testing {

// Turns a flat list of process descriptions into an item tree that tests can paint or read without
// a live process source. fillModel goes through the list once and has fixtureRow build a summary,
// derive the cell inputs from it and fill one item per column with text and role data. The row
// then hangs under the item recorded for its parent pid, so list order decides both nesting and
// row numbers.
struct FixtureProcess {
    int32_t pid;
    int32_t ppid;
    const char *name;
    const char *path;
    core::ProcessStatus status = core::ProcessStatus::sleeping;
    double cpu = 0.4;
    uint64_t rssMB = 24;
    core::RowPresentationState state = core::RowPresentationState::live;
    bool pinned = false;
    bool restricted = false;
    const char *application = "";
    std::optional<QString> iconURI;
    int64_t descendants = 0;
};

inline QList<QStandardItem *> fixtureRow(const FixtureProcess &p, const ProcessCellSessionValues &session) {
    // Tree totals come from the process's own figures, not from its child rows: 18.4 % CPU with 3
    // descendants gives 73.6 %. Shifting by 20 turns megabytes into bytes.
    core::ProcessSummary summary = core::ProcessSummary::make({
        .identity = {p.pid, 1'704'061'200'000ull + static_cast<uint64_t>(p.pid) * 1000},
        .ppid = p.ppid,
        .uid = p.restricted ? 0u : 1000u,
        .status = p.status,
        .cpuPercent = p.cpu,
        .rssBytes = p.rssMB << 20,
        .treeCPUPercent = p.cpu * (1 + static_cast<double>(p.descendants)),
        .treeRSSBytes = (p.rssMB << 20) * static_cast<uint64_t>(1 + p.descendants),
        .descendantCount = p.descendants,
        .name = QString::fromUtf8(p.name),
        .executablePath = QString::fromLatin1(p.path),
        .appBundlePath = QString::fromLatin1(p.application),
        .iconURI = p.iconURI,
    });
    ProcessCellInputs inputs = ProcessCellInputs::fromSummary(summary);
    inputs.rowState = p.state;
    inputs.pinned = p.pinned;
    inputs.restricted = p.restricted;
    // Gives 20 repeatable samples between 1.0 and 1.6 times the CPU figure, shifted by the pid:
    // pid 4100 at 18.4 starts with 18.4, then 23.92.
    for (int i = 0; i < 20; ++i) inputs.cpuHistory.append(p.cpu * (1.0 + 0.6 * ((i * 7 + p.pid) % 5) / 4.0));
    const QLocale locale(QLocale::C);
    QList<QStandardItem *> row;
    for (ProcessColumn column : ProcessColumnLayout::allColumns()) {
        auto *item = new QStandardItem(ProcessCellConfiguration::dataText(column, inputs, session, locale));
        item->setEditable(false);
        item->setData(static_cast<int>(p.state), RowStateRole);
        if (column == ProcessColumn::name) {
            item->setData(QVariant::fromValue(ProcessCellConfiguration::nameCell(inputs, session, locale)), NameCellRole);
            item->setData(core::ProcessRowAccessibility::voiceOverLabel(summary, p.state, p.pinned, p.restricted, locale),
                          Qt::AccessibleTextRole);
        }
        if (column == ProcessColumn::state) item->setData(core::rawValue(p.status), StatusRole);
        row.append(item);
    }
    // The items have no owner yet; the caller must append them to a model or parent item, which
    // then deletes them.
    return row;
}

// Rows are appended under the row of their parent pid, which must come earlier in the list.
inline void fillModel(QStandardItemModel &model, const std::vector<FixtureProcess> &processes,
                      const ProcessCellSessionValues &session) {
    model.clear();
    model.setColumnCount(kProcessColumnCount);
    QHash<int32_t, QStandardItem *> byPid;
    for (const FixtureProcess &p : processes) {
        QList<QStandardItem *> row = fixtureRow(p, session);
        QStandardItem *parent = byPid.value(p.ppid, nullptr);
        if (parent != nullptr) {
            parent->appendRow(row);
        } else {
            model.appendRow(row);
        }
        // Children attach to the first column's item, where tree views look for them. A pid listed
        // twice would send later children to its latest row.
        byPid.insert(p.pid, row.first());
    }
}


}  // namespace quillmoor::appkit::testing
