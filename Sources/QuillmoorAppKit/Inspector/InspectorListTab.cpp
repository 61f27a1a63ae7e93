/*
 * Switches a list tab between its lines, a lone dash and an empty state. Two levels decide what is
 * seen: pages_ chooses the list or the dash, and host_ chooses between those pages and the empty
 * state. The show methods therefore set the inner page first and then tell the host.
 */
#include "Inspector/InspectorListTab.h"

#include <QEvent>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "Inspector/InspectorNotedList.h"
#include "Tokens/SpaceTokens.h"
#include "Views/TextStyle.h"

namespace quillmoor::appkit {

InspectorListTab::InspectorListTab(const QString &accessibleName, QWidget *parent)
    : QWidget(parent) {
    pages_ = new QStackedWidget;
    list_ = new InspectorNotedList(accessibleName);
    // No bottom margin, so the list can scroll right to the tab's lower edge.
    list_->setContentsMargins(design::SpaceTokens::s5, design::SpaceTokens::s5, design::SpaceTokens::s5, 0);
    dash_ = new QLabel(QStringLiteral("\u2014"));
    dash_->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    dash_->setContentsMargins(design::SpaceTokens::s5, design::SpaceTokens::s5, design::SpaceTokens::s5,
                              design::SpaceTokens::s5);
    dash_->setAccessibleName(QStringLiteral("\u2014"));
    pages_->addWidget(list_);
    pages_->addWidget(dash_);
    host_ = new InspectorStateHost(pages_, this);
    // Passes the empty state's button on; the tab itself does not act on it.
    connect(host_, &InspectorStateHost::actionChosen, this, &InspectorListTab::emptyStateActionChosen);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(host_);
    applyStyles();
}

InspectorLinesModel &InspectorListTab::model() { return list_->model(); }

void InspectorListTab::showLines(InspectorLines lines, const std::optional<QString> &note) {
    list_->setLines(std::move(lines), note);
    pages_->setCurrentWidget(list_);
    host_->showContent();
}

void InspectorListTab::showDash() {
    // Clears the old lines and note, so that the model does not go on holding data that is no
    // longer shown.
    list_->setLines({}, std::nullopt);
    pages_->setCurrentWidget(dash_);
    host_->showContent();
}

void InspectorListTab::showEmpty(const InspectorEmptyState &state) {
    list_->setLines({}, std::nullopt);
    // pages_ is left as it was, which does no harm because showLines and showDash both choose
    // their page again.
    host_->showEmpty(state);
}

void InspectorListTab::applyStyles() {
    design::applyTextStyle(dash_, {design::TypeTokens::body, design::ColorTokens::Content::tertiary}, this);
}

void InspectorListTab::changeEvent(QEvent *event) {
    // The dash's font and colour are set from this widget, so both have to be applied again when
    // either source changes.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) applyStyles();
    QWidget::changeEvent(event);
}

}  // namespace quillmoor::appkit
