/*
 * Shows a list of lines as a column of row widgets under an optional heading. Each refresh is
 * compared with the lines kept from the last call, and the row widgets are then rewritten, added
 * or deleted to match. The heading helpers are static so that other owners can use them, but a
 * heading keeps its colour until its owner styles it again.
 */
#include "Inspector/InspectorFieldSection.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "Inspector/AppInspectorFieldRow.h"
#include "Tokens/SpaceTokens.h"
#include "Views/TextStyle.h"

namespace quillmoor::appkit {

namespace {
const char *const kHeadingProperty = "qlmInspectorHeading";
}

QLabel *InspectorFieldSection::makeHeading(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setProperty(kHeadingProperty, true);
    label->setAccessibleName(text);
    styleHeading(label, parent);
    return label;
}

void InspectorFieldSection::styleHeading(QLabel *heading, const QWidget *owner) {
    design::applyTextStyle(heading, {design::TypeTokens::caption, design::ColorTokens::Content::secondary}, owner);
}

InspectorFieldSection::InspectorFieldSection(const std::optional<QString> &title, QWidget *parent) : QWidget(parent) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(design::SpaceTokens::s3);
    if (title) {
        heading_ = makeHeading(*title, this);
        column->addWidget(heading_);
    }
    rows_ = new QVBoxLayout;
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(design::SpaceTokens::s1);
    column->addLayout(rows_);
}

// Rows are matched by position, not by key. Going from A, B, C to A, B2 skips row 0, rewrites row
// 1 and deletes row 2, while a line put in at the front rewrites each later row that now differs.
// Between calls rowWidgets_ and lines_ have the same length and order.
void InspectorFieldSection::setLines(const InspectorLines &lines) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const InspectorLine &line = lines[i];
        if (i < lines_.size() && lines_[i] == line) {
            continue;
        }
        if (i < rowWidgets_.size()) {
            rowWidgets_[i]->setLine(line);
        } else {
            auto *row = new AppInspectorFieldRow(line, this);
            rows_->addWidget(row);
            rowWidgets_.push_back(row);
        }
    }
    while (rowWidgets_.size() > lines.size()) {
        // Deleting the widget also takes it out of rows_ and off this section's children.
        delete rowWidgets_.back();
        rowWidgets_.pop_back();
    }
    // Stored last, because the loop above needs the old lines to compare with.
    lines_ = lines;
}

void InspectorFieldSection::changeEvent(QEvent *event) {
    if (event->type() == QEvent::PaletteChange && heading_ != nullptr) {
        styleHeading(heading_, this);
    }
    QWidget::changeEvent(event);
}

}  // namespace quillmoor::appkit
