#include "Views/InspectorFieldRow.h"

#include "Localization/TextLookup.h"
#include "Tokens/SpaceTokens.h"
#include "Views/TextStyle.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

namespace quillmoor::design {

namespace {
constexpr int kRowHeight = 22;
constexpr int kLabelWidth = 90;
} // namespace

InspectorFieldRow::InspectorFieldRow(LocalizationKey label, const QString &value, bool mono, QWidget *parent)
    : QWidget(parent), fullValue_(value), mono_(mono) {
    label_ = new QLabel(DesignTexts::application().text(label.key), this);
    label_->setFixedWidth(kLabelWidth);
    label_->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    value_ = new QLabel(value, this);
    value_->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    value_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long value must not widen the row: it is elided in the middle to the width it gets, and stays whole
    // in the tool tip and the accessible name.
    value_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    value_->setAccessibleName(fullValue_);
    value_->installEventFilter(this);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(SpaceTokens::s4);
    layout->addWidget(label_);
    layout->addWidget(value_, 1);
    setFixedHeight(kRowHeight);
    applyStyles();
}

InspectorFieldRow::InspectorFieldRow(const QString &label, const QString &value, bool mono, QWidget *parent)
    : InspectorFieldRow(LocalizationKey{label}, value, mono, parent) {}

QString InspectorFieldRow::labelText() const {
    return label_->text();
}

QString InspectorFieldRow::valueText() const {
    return fullValue_;
}

void InspectorFieldRow::fitValue() {
    const QString shown = value_->fontMetrics().elidedText(fullValue_, Qt::ElideMiddle, value_->contentsRect().width());
    value_->setText(shown);
    value_->setToolTip(shown == fullValue_ ? QString() : fullValue_);
}

bool InspectorFieldRow::eventFilter(QObject *watched, QEvent *event) {
    if (watched == value_ && event->type() == QEvent::Resize) {
        fitValue();
    }
    return QWidget::eventFilter(watched, event);
}

void InspectorFieldRow::setValueSubdued(bool subdued) {
    if (subdued_ != subdued) {
        subdued_ = subdued;
        applyStyles();
    }
}

void InspectorFieldRow::applyStyles() {
    applyTextStyle(label_, {TypeTokens::caption, ColorTokens::Content::secondary}, this);
    applyTextStyle(value_, {mono_ ? TypeTokens::mono : TypeTokens::body,
                            subdued_ ? ColorTokens::Content::tertiary : ColorTokens::Content::primary},
                   this);
    fitValue();
}

void InspectorFieldRow::changeEvent(QEvent *event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) {
        applyStyles();
    }
    QWidget::changeEvent(event);
}

} // namespace quillmoor::design
