// Turns one row's figures and the session's display settings into the texts of the data cells and the
// content of the name cell. Pure: the model answers every cell through it, and the visible refresh compares
// what it gives with what it last handed out, so a row is repainted only for a changed text.
#pragma once

#include <QList>
#include <QLocale>
#include <QString>

#include <cstdint>
#include <optional>

#include "Model/NetworkThroughputStatus.h"
#include "Model/ProcessNetworkMetrics.h"
#include "Model/ProcessSummary.h"
#include "Model/RowPresentationState.h"
#include "Outline/Cells/ProcessCellContent.h"
#include "Outline/Cells/ProcessColumnLayout.h"
#include "Tree/SubtreeMetrics.h"

namespace quillmoor::appkit {

// One row as the store knows it. The subtree figures start as the summary's; the store's own values, when it
// keeps them apart, are written over them.
struct ProcessCellInputs {
    core::ProcessSummary summary;
    core::RowPresentationState rowState = core::RowPresentationState::live;
    bool pinned = false;
    bool restricted = false;  // another user's executable we cannot read; the figures are still there
    bool selected = false;
    core::SubtreeMetrics subtree;  // its descendant count is not read: descendantCount below is
    std::optional<core::ProcessNetworkMetrics> network;
    int64_t descendantCount = 0;
    QList<double> cpuHistory;
    core::NetworkThroughputStatus throughputStatus = core::NetworkThroughputStatus::disabled;

    static ProcessCellInputs fromSummary(core::ProcessSummary summary);
};

// What a figure's text depends on besides its value: the own network rates follow the throughput state.
struct FigureContext {
    bool throughputEnabled = false;
    core::NetworkThroughputStatus throughputStatus = core::NetworkThroughputStatus::disabled;
    bool operator==(const FigureContext &) const = default;
};

struct ProcessCellSessionValues {
    bool activityGutter = false;
    bool showSubprocessCount = false;
    bool networkThroughputEnabled = false;
};

class ProcessCellConfiguration {
public:
    static QString dash();  // U+2014, the text of a value that cannot be shown
    // One decimal and a per-cent sign, in the locale's digits.
    static QString percentText(double percent, const QLocale &locale = QLocale());
    static QString bytesText(uint64_t bytes, const QLocale &locale = QLocale());
    static QString rateText(double bytesPerSecond, const QLocale &locale = QLocale());
    static QString statusWord(core::ProcessStatus status);

    // A present rate is always shown; without one: "—" while throughput is off, the default's text when
    // given, else the text of 0 while sampling is active and "—" for any other sampling state.
    static QString networkRateText(std::optional<double> bytesPerSecond, bool throughputEnabled,
                                   std::optional<double> defaultWhenMissing, core::NetworkThroughputStatus status,
                                   const QLocale &locale = QLocale());

    // The text of a column's cell from its value, in the column's format (the name column has no figure).
    static QString figureText(ProcessColumn column, const core::ColumnValue &value, const FigureContext &context,
                              const QLocale &locale = QLocale());
    // The text of a column's cell; a restricted row keeps its figures.
    static QString dataText(ProcessColumn column, const ProcessCellInputs &inputs, const ProcessCellSessionValues &session,
                            const QLocale &locale = QLocale());
    static NameCellContent nameCell(const ProcessCellInputs &inputs, const ProcessCellSessionValues &session,
                                    const QLocale &locale = QLocale());
    // The same for a row kept elsewhere; `inputs.summary` is not read.
    static NameCellContent nameCell(const core::ProcessSummary &row, const ProcessCellInputs &inputs,
                                    const ProcessCellSessionValues &session, const QLocale &locale = QLocale());
};

}  // namespace quillmoor::appkit
