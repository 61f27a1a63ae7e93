#include "Inspector/InspectorListTab.h"

#include <QEvent>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "Inspector/InspectorLinesView.h"
#include "Tokens/SpaceTokens.h"
#include "Views/TextStyle.h"

namespace quillmoor::appkit {

InspectorListTab::InspectorListTab(const QString &accessibleName, InspectorStateHost::ActionHandler onAction,
                                   QWidget *parent)
    : QWidget(parent), model_(this) {
    pages_ = new QStackedWidget;
    listPage_ = new QWidget;
    auto *column = new QVBoxLayout(listPage_);
    column->setContentsMargins(design::SpaceTokens::s5, design::SpaceTokens::s5, design::SpaceTokens::s5, 0);
    column->setSpacing(design::SpaceTokens::s3);
    note_ = new QLabel(listPage_);
    note_->setWordWrap(true);
    note_->hide();
    view_ = new InspectorLinesView(model_, listPage_);
    view_->setAccessibleName(accessibleName);
    column->addWidget(note_);
    column->addWidget(view_, 1);
    dash_ = new QLabel(QStringLiteral("\u2014"));
    dash_->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    dash_->setContentsMargins(design::SpaceTokens::s5, design::SpaceTokens::s5, design::SpaceTokens::s5,
                              design::SpaceTokens::s5);
    dash_->setAccessibleName(QStringLiteral("\u2014"));
    pages_->addWidget(listPage_);
    pages_->addWidget(dash_);
    host_ = new InspectorStateHost(pages_, std::move(onAction), this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(host_);
    applyStyles();
}

void InspectorListTab::showLines(InspectorLines lines, const std::optional<QString> &note) {
    model_.setLines(std::move(lines));
    note_->setVisible(note.has_value());
    note_->setText(note.value_or(QString()));
    note_->setAccessibleName(note_->text());
    pages_->setCurrentWidget(listPage_);
    host_->showContent();
}

void InspectorListTab::showDash() {
    model_.setLines({});
    pages_->setCurrentWidget(dash_);
    host_->showContent();
}

void InspectorListTab::showEmpty(const InspectorEmptyState &state) {
    model_.setLines({});
    host_->showEmpty(state);
}

bool InspectorListTab::showsDash() const { return host_->showsContent() && pages_->currentWidget() == dash_; }

QString InspectorListTab::noteText() const { return note_->isVisibleTo(listPage_) ? note_->text() : QString(); }

void InspectorListTab::applyStyles() {
    design::applyTextStyle(note_, {design::TypeTokens::caption, design::ColorTokens::Content::tertiary}, this);
    design::applyTextStyle(dash_, {design::TypeTokens::body, design::ColorTokens::Content::tertiary}, this);
}

void InspectorListTab::changeEvent(QEvent *event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) applyStyles();
    QWidget::changeEvent(event);
}

}  // namespace quillmoor::appkit
