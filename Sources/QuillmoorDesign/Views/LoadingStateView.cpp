/*
 * Puts a spinner and a still symbol above the title and, once built, keeps exactly one of them
 * unhidden. Both exist from construction on, so a switch only flips which one is hidden. The
 * choice is made again when the accessibility settings signal a change and on the events picked
 * out in event(); colours follow the base class's changeEvent() through applyStyles().
 */
#include "Views/LoadingStateView.h"

#include "Environment/AccessibilitySettings.h"
#include "Environment/DesignEnvironment.h"
#include "Tokens/ColorTokens.h"
#include "Views/ActivityIndicator.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace quillmoor::design {

namespace {
const QString kStillSymbol = QStringLiteral("circle.dotted");
}

LoadingStateView::LoadingStateView(const QString &title, const std::optional<QString> &bodyText, QWidget *parent)
    : StatePlaceholder(title, bodyText, parent) {
    spinner_ = new ActivityIndicator(largeSymbolSize(font()), this);
    still_ = makeSymbolLabel(kStillSymbol);
    column()->insertWidget(0, spinner_, 0, Qt::AlignHCenter);
    column()->insertWidget(0, still_, 0, Qt::AlignHCenter);
    connect(&AccessibilitySettings::shared(), &AccessibilitySettings::changed, this,
            &LoadingStateView::refreshIndicator);
    // The base constructor applies no styles, since a virtual call there could not reach this
    // override, which needs spinner_ and still_ to exist.
    applyStyles();
    refreshIndicator();
}

bool LoadingStateView::showsStillIndicator() const {
    // isHidden() reads the widget's own flag, so the answer holds before the window is on screen,
    // when isVisible() would be false.
    return !still_->isHidden();
}

void LoadingStateView::refreshIndicator() {
    const bool still =
        usesStillIndicator(AccessibilitySettings::shared().reduceMotion(), DesignEnvironment::uiTestMode(this));
    still_->setHidden(!still);
    spinner_->setHidden(still);
}

bool LoadingStateView::event(QEvent *event) {
    // The UI-test flag lives on an ancestor: re-read it when announced and when placed in a new window.
    if (event->type() == DesignEnvironment::changeEventType() || event->type() == QEvent::ParentChange ||
        event->type() == QEvent::Show) {
        refreshIndicator();
    }
    return StatePlaceholder::event(event);
}

void LoadingStateView::applyStyles() {
    StatePlaceholder::applyStyles();
    paintSymbol(still_, kStillSymbol);
    spinner_->setColor(ColorTokens::color(ColorTokens::Content::tertiary, palette()));
}

} // namespace quillmoor::design
