/*
 * Shows one process's name and main figures as a read-only form, or a note when nothing is
 * selected. The constructor builds both pages once in a stacked layout; after that, setInputs
 * fills the labels and picks the page. Each form row is found again by its label key, which
 * fields_ pairs with the value label, so addField has to run for a key before setField or
 * fieldText can reach it. The last inputs are kept to skip work when the same ones arrive again.
 */
#include "InspectorPlaceholderPane.h"

#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "Accessibility/QlmAccessibilityID.h"
#include "Localization/MemoryByteFormat.h"
#include "Localization/NetworkByteFormat.h"
#include "Localization/LocalizedText.h"
#include "Tokens/TypeTokens.h"
#include "Views/EmptyStateView.h"

namespace quillmoor::appkit {

namespace {

// Each key has two uses: core::text looks up the row's label with it, and fields_ finds the row's
// value by it. A key that the constructor does not pass to addField has no row.
constexpr const char *kPid = "inspector.placeholder.field.pid";
constexpr const char *kStatus = "inspector.placeholder.field.status";
constexpr const char *kCpu = "inspector.placeholder.field.cpu";
constexpr const char *kMemory = "inspector.placeholder.field.memory";
constexpr const char *kSubtreeCpu = "inspector.placeholder.field.treeCPU";
constexpr const char *kSubtreeMemory = "inspector.placeholder.field.treeMemory";
constexpr const char *kChildren = "inspector.placeholder.field.children";
constexpr const char *kNetwork = "inspector.placeholder.field.network";
constexpr const char *kPath = "inspector.placeholder.field.path";

// One decimal in the default locale's format: 12.34 gives "12.3 %" where the decimal sign is a
// point.
QString percent(double value) {
    return QLocale().toString(value, 'f', 1) + QStringLiteral(" %");
}

QString statusText(core::ProcessStatus status) {
    switch (status) {
    case core::ProcessStatus::running:
        return core::text("inspector.placeholder.status.running");
    case core::ProcessStatus::sleeping:
        return core::text("inspector.placeholder.status.sleeping");
    case core::ProcessStatus::stopped:
        return core::text("inspector.placeholder.status.stopped");
    case core::ProcessStatus::zombie:
        return core::text("inspector.placeholder.status.zombie");
    // Leaves the switch for the shared return below, which also catches a value outside the listed
    // cases.
    case core::ProcessStatus::unknown:
        break;
    }
    return core::text("inspector.placeholder.status.unknown");
}

}  // namespace

InspectorPlaceholderPane::InspectorPlaceholderPane(QWidget *parent) : QWidget(parent) {
    setObjectName(QString::fromLatin1(core::QlmAccessibilityID::inspectorPane));
    setAccessibleName(core::text("inspector.accessibilityLabel", "Inspector"));
    setMinimumWidth(kMinimumWidth);
    stack_ = new QStackedLayout(this);

    // The note keeps its natural height, centred in the pane.
    empty_ = new QWidget(this);
    auto *centre = new QVBoxLayout(empty_);
    auto *note = new design::EmptyStateView(QStringLiteral("cursorarrow.rays"),
                                            core::text("inspector.placeholder.empty.title"),
                                            core::text("inspector.placeholder.empty.body"), std::nullopt,
                                            nullptr, empty_);
    note->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    centre->addStretch(1);
    centre->addWidget(note);
    centre->addStretch(1);
    stack_->addWidget(empty_);

    details_ = new QWidget(this);
    auto *column = new QVBoxLayout(details_);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    name_ = new QLabel(details_);
    name_->setObjectName(QString::fromLatin1(core::QlmAccessibilityID::inspectorHeaderName));
    name_->setFont(design::TypeTokens::font(design::TypeTokens::display, font()));
    name_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    name_->setWordWrap(true);
    column->addWidget(name_);
    form_ = new QFormLayout();
    form_->setLabelAlignment(Qt::AlignLeft);
    form_->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // The order here is the order of the rows on screen. form_ and details_ must exist by now, as
    // addField uses both.
    for (const char *key : {kPid, kStatus, kCpu, kMemory, kSubtreeCpu, kSubtreeMemory, kChildren, kNetwork, kPath}) {
        addField(key);
    }
    column->addLayout(form_);
    column->addStretch(1);
    stack_->addWidget(details_);
    // Runs last because it needs the finished pages and labels. Default inputs carry no selection,
    // so the pane opens on the note.
    setInputs({});
}

// Only the width is fixed to the ideal one; the height still comes from the layout.
QSize InspectorPlaceholderPane::sizeHint() const {
    return {kIdealWidth, QWidget::sizeHint().height()};
}

void InspectorPlaceholderPane::addField(const char *labelKey) {
    auto *label = new QLabel(core::text(labelKey), details_);
    auto *value = new QLabel(details_);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    value->setWordWrap(true);
    // The value takes the label's text as its accessible name, and setField puts the figure itself
    // in the description, so assistive tools get both.
    value->setAccessibleName(label->text());
    label->setBuddy(value);
    form_->addRow(label, value);
    fields_.append({QByteArray(labelKey), value});
}

// Keys are compared by content, not by pointer. A key without a row changes nothing and gives no
// error.
void InspectorPlaceholderPane::setField(const char *labelKey, const QString &value) {
    for (const auto &[key, label] : std::as_const(fields_)) {
        if (key == labelKey) {
            label->setText(value);
            label->setAccessibleDescription(value);
        }
    }
}

QString InspectorPlaceholderPane::fieldText(const char *labelKey) const {
    for (const auto &[key, label] : fields_) {
        if (key == labelKey) {
            return label->text();
        }
    }
    return {};
}

void InspectorPlaceholderPane::setInputs(const InspectorPaneInputs &inputs) {
    // Without shownOnce_, the constructor's call would stop here, since its default inputs equal
    // the initial inputs_.
    if (shownOnce_ && inputs == inputs_) {
        return;
    }
    shownOnce_ = true;
    inputs_ = inputs;
    if (!inputs.selectedSummary) {
        // The form's labels are not cleared, so fieldText and headerName still give the previous
        // process's values while the note shows.
        stack_->setCurrentWidget(empty_);
        return;
    }
    const core::ProcessSummary &summary = *inputs.selectedSummary;
    const QLocale locale;
    name_->setText(summary.name.isEmpty() ? QStringLiteral("—") : summary.name);
    name_->setAccessibleName(name_->text());
    // The pid is written without digit grouping, 12345 staying "12345", while the child count
    // below follows the locale and may read "12,345".
    setField(kPid, QString::number(summary.identity.pid));
    setField(kStatus, statusText(summary.status));
    setField(kCpu, percent(summary.cpuPercent));
    setField(kMemory, core::MemoryByteFormat::string(summary.rssBytes));
    setField(kSubtreeCpu, percent(inputs.treeCPUPercent));
    setField(kSubtreeMemory, core::MemoryByteFormat::string(inputs.treeRSSBytes));
    setField(kChildren, locale.toString(static_cast<qlonglong>(inputs.childCount)));
    // The dash tells "not measured" apart from a measured rate of zero; otherwise the rate in
    // comes first, then the rate out.
    setField(kNetwork, inputs.networkThroughputEnabled
                           ? core::NetworkByteFormat::rateString(inputs.treeNetInRate) + QStringLiteral(" ↓  ") +
                                 core::NetworkByteFormat::rateString(inputs.treeNetOutRate) + QStringLiteral(" ↑")
                           : QStringLiteral("—"));
    setField(kPath, summary.executablePath.isEmpty() ? QStringLiteral("—") : summary.executablePath);
    stack_->setCurrentWidget(details_);
}

}  // namespace quillmoor::appkit
