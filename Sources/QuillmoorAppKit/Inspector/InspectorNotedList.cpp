/*
 * Stacks a wrapping note label over a view of the widget's own model. setLines refills both in one
 * call, so the note and the rows come from the same answer.
 */
#include "Inspector/InspectorNotedList.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "Inspector/InspectorLinesView.h"
#include "Tokens/SpaceTokens.h"
#include "Views/TextStyle.h"

namespace quillmoor::appkit {

InspectorNotedList::InspectorNotedList(const QString &accessibleName, QWidget *parent)
    : QWidget(parent), model_(this) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(design::SpaceTokens::s3);
    note_ = new QLabel(this);
    note_->setWordWrap(true);
    // Stays hidden until setLines brings a note.
    note_->hide();
    view_ = new InspectorLinesView(model_, this);
    view_->setAccessibleName(accessibleName);
    column->addWidget(note_);
    // The stretch gives spare height to the rows, not to the note.
    column->addWidget(view_, 1);
    applyStyles();
}

void InspectorNotedList::setLines(InspectorLines lines, const std::optional<QString> &note) {
    model_.setLines(std::move(lines));
    note_->setVisible(note.has_value());
    // A missing note empties the text and the accessible name as well, so no earlier note lingers
    // on the hidden label.
    note_->setText(note.value_or(QString()));
    note_->setAccessibleName(note_->text());
}

void InspectorNotedList::applyStyles() {
    design::applyTextStyle(note_, {design::TypeTokens::caption, design::ColorTokens::Content::tertiary}, this);
}

void InspectorNotedList::changeEvent(QEvent *event) {
    // The note is styled with this widget as the reference, so the style is applied again when the
    // widget's palette or font changes.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) applyStyles();
    QWidget::changeEvent(event);
}

}  // namespace quillmoor::appkit
