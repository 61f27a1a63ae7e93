#include "Views/InspectorFieldRow.h"
#include "Views/TextEnds.h"

#include "Localization/TextLookup.h"
#include "Tokens/SpaceTokens.h"
#include "Views/TextStyle.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>

#include <algorithm>

namespace quillmoor::design {

namespace {
constexpr int kRowHeight = 22;
constexpr int kLabelWidth = 90;
// A tool tip lays out its whole text when it appears; past this many characters it shows a cut value.
constexpr qsizetype kToolTipMaxLength = 4096;
constexpr QChar kEllipsis(0x2026);

// What eliding in the middle to `width` pixels needs to see of `text`. Laying text out costs its length, so a
// value far longer than the row could show is first cut to its two ends with the ellipsis between them; each
// end is given one character per pixel, more than a row of that width ever shows of real glyphs.
QString elisionWindow(const QString &text, int width) {
    const qsizetype end = std::max(width, 0) + 8;
    if (text.size() <= 2 * end + 1) return text;
    QString window;
    window.reserve(2 * end + 1);
    window.append(textHead(text, end));
    window.append(kEllipsis);
    window.append(textTail(text, end));
    return window;
}

QString toolTipText(const QString &text) {
    if (text.size() <= kToolTipMaxLength) return text;
    QString cut = textHead(text, kToolTipMaxLength - 1).toString();
    cut.append(kEllipsis);
    return cut;
}
} // namespace

InspectorFieldRow::InspectorFieldRow(LocalizationKey label, const QString &value, bool mono, QWidget *parent)
    : QWidget(parent), fullValue_(value), mono_(mono) {
    label_ = new QLabel(DesignTexts::application().text(label.key), this);
    label_->setFixedWidth(kLabelWidth);
    label_->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    value_ = new QLabel(this);  // the text is set by fitValue(), elided, never whole: a label sizes its text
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
    const int width = value_->contentsRect().width();
    const QString shown = value_->fontMetrics().elidedText(elisionWindow(fullValue_, width), Qt::ElideMiddle, width);
    value_->setText(shown);
    value_->setToolTip(shown == fullValue_ ? QString() : toolTipText(fullValue_));
}

bool InspectorFieldRow::isElided() const { return value_->text() != fullValue_; }

void InspectorFieldRow::copyWholeValue() const { QGuiApplication::clipboard()->setText(fullValue_); }

// What is copied from a shortened value is the whole value: the shown text has an ellipsis in place of part of it.
bool InspectorFieldRow::eventFilter(QObject *watched, QEvent *event) {
    if (watched != value_) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Resize:
        fitValue();
        break;
    case QEvent::KeyPress:
        if (isElided() && value_->hasSelectedText() && static_cast<QKeyEvent *>(event)->matches(QKeySequence::Copy)) {
            copyWholeValue();
            return true;
        }
        break;
    case QEvent::ContextMenu:
        if (isElided()) {
            // The label's own menu would copy the shown text; Qt's own words keep its translations.
            QMenu menu;
            menu.addAction(QCoreApplication::translate("QWidgetTextControl", "&Copy"), this,
                           &InspectorFieldRow::copyWholeValue);
            menu.addAction(QCoreApplication::translate("QWidgetTextControl", "Select All"), value_,
                           [this] { value_->setSelection(0, static_cast<int>(value_->text().size())); });
            menu.exec(static_cast<QContextMenuEvent *>(event)->globalPos());
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void InspectorFieldRow::applyStyles() {
    applyTextStyle(label_, {TypeTokens::caption, ColorTokens::Content::secondary}, this);
    applyTextStyle(value_, {mono_ ? TypeTokens::mono : TypeTokens::body, ColorTokens::Content::primary}, this);
    fitValue();
}

void InspectorFieldRow::changeEvent(QEvent *event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) {
        applyStyles();
    }
    QWidget::changeEvent(event);
}

} // namespace quillmoor::design
