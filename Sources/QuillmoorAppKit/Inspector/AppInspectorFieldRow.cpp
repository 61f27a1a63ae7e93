#include "Inspector/AppInspectorFieldRow.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>

#include "Inspector/InspectorWrappedText.h"
#include "Tokens/SpaceTokens.h"
#include "Views/TextStyle.h"

namespace quillmoor::appkit {

namespace {

// A value at most this wide fits beside the label column however narrow the pane may be (320, less its
// margins, the label column and the gap): such a row needs no wrapping, whose layout costs more.
constexpr int kAlwaysFitsWidth = 160;

QLabel *wrappingLabel(Qt::Alignment alignment, QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(alignment | Qt::AlignTop);
    return label;
}

// Wraps the label's text when it is wider than `room`; a label that fits keeps the cheaper single-line layout.
void wrapBeyond(QLabel *label, int room) {
    const bool wraps = label->fontMetrics().horizontalAdvance(label->text()) > room;
    label->setWordWrap(wraps);
    QSizePolicy policy = label->sizePolicy();
    policy.setHeightForWidth(wraps);
    label->setSizePolicy(policy);
}

}  // namespace

AppInspectorFieldRow::AppInspectorFieldRow(const InspectorLine &line, QWidget *parent) : QWidget(parent), line_(line) {
    label_ = wrappingLabel(Qt::AlignTrailing, this);
    label_->setFixedWidth(kLabelWidth);
    value_ = wrappingLabel(Qt::AlignLeading, this);
    value_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    showTexts();
    // However long the value, it never widens the pane: it takes the width it is given and wraps in it.
    value_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    value_->installEventFilter(this);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(design::SpaceTokens::s3);
    layout->addWidget(label_, 0, Qt::AlignTop);
    layout->addWidget(value_, 1);
    applyStyles();
}

void AppInspectorFieldRow::setLine(const InspectorLine &line) {
    if (line == line_) return;
    const bool restyle = line.mono != line_.mono || line.subdued != line_.subdued;
    line_ = line;
    showTexts();
    if (restyle) {
        applyStyles();
    } else {
        wrapBeyond(label_, kLabelWidth);
        wrapBeyond(value_, kAlwaysFitsWidth);
    }
}

void AppInspectorFieldRow::showTexts() {
    setAccessibleName(line_.spoken());
    label_->setText(InspectorWrappedText::shown(line_.label));
    label_->setAccessibleName(line_.label);
    value_->setText(InspectorWrappedText::shown(line_.value));
    value_->setAccessibleName(line_.value);
}

void AppInspectorFieldRow::applyStyles() {
    using namespace design;
    applyTextStyle(label_, {TypeTokens::caption, ColorTokens::Content::secondary}, this);
    applyTextStyle(value_, {line_.mono ? TypeTokens::mono : TypeTokens::body,
                            line_.subdued ? ColorTokens::Content::tertiary : ColorTokens::Content::primary},
                   this);
    // The label's first line sits on the value's first baseline.
    const int drop = std::max(0, value_->fontMetrics().ascent() - label_->fontMetrics().ascent());
    label_->setContentsMargins(0, drop, 0, 0);
    wrapBeyond(label_, kLabelWidth);
    wrapBeyond(value_, kAlwaysFitsWidth);
}

QString AppInspectorFieldRow::copiedText() const {
    if (InspectorWrappedText::isCut(line_.value) && value_->selectedText().contains(QChar(0x2026))) return line_.value;
    return InspectorWrappedText::plain(value_->selectedText());
}

// The shown value may carry invisible break opportunities, or leave out the middle of a huge value: a copy
// gives what the user reads, or the whole value.
bool AppInspectorFieldRow::eventFilter(QObject *watched, QEvent *event) {
    if (watched != value_) return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress && value_->hasSelectedText() &&
        static_cast<QKeyEvent *>(event)->matches(QKeySequence::Copy)) {
        QGuiApplication::clipboard()->setText(copiedText());
        return true;
    }
    if (event->type() == QEvent::ContextMenu) {
        // Qt's own words keep its translations.
        QMenu menu;
        QAction *copy = menu.addAction(QCoreApplication::translate("QWidgetTextControl", "&Copy"), this,
                                       [this] { QGuiApplication::clipboard()->setText(copiedText()); });
        copy->setEnabled(value_->hasSelectedText());
        menu.addAction(QCoreApplication::translate("QWidgetTextControl", "Select All"), value_,
                       [this] { value_->setSelection(0, static_cast<int>(value_->text().size())); });
        menu.exec(static_cast<QContextMenuEvent *>(event)->globalPos());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void AppInspectorFieldRow::changeEvent(QEvent *event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) applyStyles();
    QWidget::changeEvent(event);
}

}  // namespace quillmoor::appkit
