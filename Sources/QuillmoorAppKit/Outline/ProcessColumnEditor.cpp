/*
 * Keeps the header's columns and the session's column settings in step, with the session as the
 * authority. Edits made in the header are written to the session first, and the header is then
 * rebuilt from what the session holds; a dragged order is the exception, since the header already
 * shows it. The last order, hidden list and network setting installed are remembered, so that an
 * announcement which changes none of them costs no rebuild. Two flags keep the editor from
 * answering changes it is making itself.
 */
#include "Outline/ProcessColumnEditor.h"

#include "Outline/ProcessTreeHeaderDiagnostics.h"
#include "Outline/ProcessTreeSession.h"
#include "Outline/Cells/ProcessColumnLayout.h"
#include "Outline/ProcessHeaderView.h"

namespace quillmoor::appkit {

ProcessColumnEditor::ProcessColumnEditor(ProcessTreeSession *session, ProcessHeaderView *header, bool gpuMetricsAvailable,
                                         QObject *parent)
    : QObject(parent), session_(session), header_(header), gpuMetricsAvailable_(gpuMetricsAvailable) {
    connect(header, &ProcessHeaderView::columnClicked, this,
            [this](ProcessColumn column) { emit sortRequested(ProcessColumnLayout::sortMode(column)); });
    connect(header, &ProcessHeaderView::columnsReordered, this, &ProcessColumnEditor::persistColumnOrderFromHeader);
    connect(header, &ProcessHeaderView::columnVisibilityToggleRequested, this,
            &ProcessColumnEditor::toggleColumnVisibility);
    connect(header, &ProcessHeaderView::columnsResetRequested, this, &ProcessColumnEditor::resetColumns);
    // Asked each time a menu is built, so the ticks follow the session's current lists. An empty
    // result makes the header build no column menu at all.
    header->columnMenuProvider = [this]() -> std::vector<ColumnMenuEntry> {
        if (session_ == nullptr) return {};
        return ProcessColumnLayout::menuEntries(gpuMetricsAvailable_, session_->networkThroughputEnabled(),
                                                session_->hiddenProcessColumns());
    };
    // Both are plain pointers, so they are cleared by hand here; the other methods test them
    // before use.
    connect(session, &QObject::destroyed, this, [this] { session_ = nullptr; });
    connect(header, &QObject::destroyed, this, [this] { header_ = nullptr; });
    connect(session, &ProcessTreeSession::columnsChanged, this, &ProcessColumnEditor::syncWithSession);
    rebuildColumns();
}

ProcessColumnEditor::~ProcessColumnEditor() {
    // The provider captures this editor and would otherwise be called on a destroyed object.
    if (header_ != nullptr) header_->columnMenuProvider = {};
}

void ProcessColumnEditor::setGpuMetricsAvailable(bool available) {
    if (gpuMetricsAvailable_ == available) return;
    gpuMetricsAvailable_ = available;
    // syncWithSession() does not compare this setting, so the rebuild has to be started here.
    rebuildColumns();
}

void ProcessColumnEditor::syncWithSession() {
    if (session_ == nullptr || editing_) return;
    if (session_->processColumnOrder() != lastOrder_ || session_->hiddenProcessColumns() != lastHidden_ ||
        session_->networkThroughputEnabled() != lastNetwork_) {
        rebuildColumns();
    }
}

void ProcessColumnEditor::rebuildColumns() {
    if (session_ == nullptr) return;
    const QStringList order = session_->processColumnOrder();
    const QStringList hidden = session_->hiddenProcessColumns();
    const bool network = session_->networkThroughputEnabled();
    if (header_ != nullptr) {
        rebuilding_ = true;
        header_->applyColumns(ProcessColumnLayout::resolvedColumns(gpuMetricsAvailable_, network,
                                                                   ProcessColumnLayout::deduplicated(order),
                                                                   ProcessColumnLayout::deduplicated(hidden)));
        rebuilding_ = false;
        logInstalledColumns();
    }
    // The lists are kept as the session gave them, not deduplicated. If the session held "a, a"
    // and "a" were kept, syncWithSession() would find a difference at every announcement and
    // rebuild each time.
    lastOrder_ = order;
    lastHidden_ = hidden;
    lastNetwork_ = network;
    // Emitted after the values above are stored, so a listener that calls syncWithSession() finds
    // nothing to do.
    if (header_ != nullptr) emit columnsRebuilt();
}

// Needs a header: the line is composed from header_ without a test, and rebuildColumns() calls
// this only when there is one.
void ProcessColumnEditor::logInstalledColumns() const {
    namespace Diagnostics = ProcessTreeHeaderDiagnostics;
    Diagnostics::emitLine([this] {
        QStringList columns;
        for (ProcessColumn column : header_->visibleColumns()) {
            columns.append(ProcessColumnLayout::identifier(column) + QLatin1Char(':') +
                           Diagnostics::number(header_->sectionSize(ProcessColumnLayout::logicalIndex(column))));
        }
        const QWidget *outline = header_->parentWidget();
        return QLatin1String("installColumns columns=") + Diagnostics::list(columns) + QLatin1String(" outlineFrame=") +
               Diagnostics::rect(outline ? outline->geometry() : QRect()) + QLatin1String(" header=") +
               Diagnostics::describe(header_);
    });
}

void ProcessColumnEditor::persistColumnOrderFromHeader() {
    if (header_ == nullptr || session_ == nullptr || rebuilding_) return;
    const QStringList order = header_->persistedColumnOrder();
    // Noted before the session announces the change, so the announcement does not rebuild what was dragged.
    lastOrder_ = order;
    session_->setProcessColumnOrder(order);
    // Read back because the session's own list, not the dragged one, is what later announcements
    // are compared with.
    lastOrder_ = session_->processColumnOrder();
    lastHidden_ = session_->hiddenProcessColumns();
}

void ProcessColumnEditor::toggleColumnVisibility(const QString &identifier) {
    if (session_ == nullptr) return;
    editing_ = true;  // the session's announcement is followed once, below
    session_->toggleProcessColumnVisibility(identifier);
    editing_ = false;
    // Runs even if the toggle changed nothing. The flag covers only announcements made during the
    // call above.
    rebuildColumns();
}

void ProcessColumnEditor::resetColumns() {
    if (session_ == nullptr) return;
    editing_ = true;
    session_->resetProcessColumns();
    editing_ = false;
    // Also runs when the session's lists were unchanged: applyColumns() gives the shown columns
    // other than the name their default widths again, which drops widths set by hand.
    rebuildColumns();
}

}  // namespace quillmoor::appkit
