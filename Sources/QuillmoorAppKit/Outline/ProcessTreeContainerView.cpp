/*
 * Shows the process tree or its placeholder page, with messages, marks and the held-order pill
 * laid over the tree. New state comes in through setState(), is turned into a presentation by
 * refresh(), and from there goes to the page stack, the message, the chrome and the pill. The
 * overlays are in no layout, so placeOverlays() has to run whenever the page, the header or its
 * columns move. A single-shot timer holds the loading message back, so a tree that is ready soon
 * never flashes it.
 */
#include "Outline/ProcessTreeContainerView.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHeaderView>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTreeView>
#include <QVBoxLayout>

#include "Accessibility/QlmAccessibilityID.h"
#include "Chips/ChipView.h"
#include "Environment/AccessibilitySettings.h"
#include "Environment/DesignEnvironment.h"
#include "Localization/LocalizedText.h"
#include "Outline/ProcessHeaderView.h"
#include "Outline/ResumePollingHint.h"
#include "Outline/TreeOverlayChrome.h"
#include "Tokens/ColorTokens.h"
#include "Tokens/MotionTokens.h"
#include "Tokens/QlmSymbols.h"
#include "Views/EmptyStateView.h"
#include "Views/LoadingStateView.h"

namespace quillmoor::appkit {

using Message = ProcessTreeContainerPresentation::Message;
using Page = ProcessTreeContainerPresentation::Page;

namespace {

using core::text;

// An empty result means that the change is made at once; both callers treat it so. The
// reduced-motion setting is read anew for each change.
std::optional<design::Animation> changeAnimation() {
    return design::MotionTokens::animation(design::MotionTokens::shortDuration,
                                           design::AccessibilitySettings::shared().reduceMotion());
}

}  // namespace

ProcessTreeContainerView::ProcessTreeContainerView(QTreeView *outline, const ProcessTreeContainerState &initialState,
                                                   QWidget *parent)
    : QWidget(parent), outline_(outline), state_(initialState) {
    const QString treeID = QString::fromLatin1(core::QlmAccessibilityID::processTree);
    setObjectName(QStringLiteral("qlm.processTreeContainer"));

    livePage_ = new QWidget(this);
    livePage_->setObjectName(treeID);
    auto *liveLayout = new QVBoxLayout(livePage_);
    liveLayout->setContentsMargins(0, 0, 0, 0);
    // The layout makes the outline a child of the live page, so it is destroyed together with this
    // container.
    liveLayout->addWidget(outline);
    outline->setObjectName(treeID);
    if (outline->accessibleName().isEmpty()) outline->setAccessibleName(text("tree.accessibility"));
    chrome_ = new TreeOverlayChrome(livePage_);
    chrome_->hide();
    pill_ = new design::ReorderHoldPill(livePage_);
    // Clicks and hover pass through the pill to the header or the row underneath.
    pill_->setAttribute(Qt::WA_TransparentForMouseEvents);
    pillOpacity_ = new QGraphicsOpacityEffect(pill_);
    pillOpacity_->setOpacity(0);
    pill_->setGraphicsEffect(pillOpacity_);
    pill_->hide();

    placeholderPage_ = new QWidget(this);
    placeholderPage_->setObjectName(treeID);
    placeholderPage_->setAccessibleName(text("tree.accessibility"));
    placeholderLayout_ = new QVBoxLayout(placeholderPage_);
    placeholderLayout_->setContentsMargins(0, 0, 0, 0);

    pages_ = new QStackedLayout(this);
    pages_->setContentsMargins(0, 0, 0, 0);
    // One page is visible at a time, so switching the current widget hides the other page with
    // everything laid over it.
    pages_->setStackingMode(QStackedLayout::StackOne);
    pages_->addWidget(placeholderPage_);
    pages_->addWidget(livePage_);
    pages_->setCurrentWidget(placeholderPage_);

    revealTimer_.setSingleShot(true);
    revealTimer_.setInterval(loadingRevealDelayMs);
    connect(&revealTimer_, &QTimer::timeout, this, &ProcessTreeContainerView::revealDelayElapsed);
    // The stacked layout sizes the live page after this widget's own resize, so the page is
    // watched itself; resizeEvent() alone could place the overlays by its old size.
    livePage_->installEventFilter(this);
    // The pill follows the header's columns.
    QHeaderView *header = outline->header();
    connect(header, &QHeaderView::sectionResized, this, &ProcessTreeContainerView::placeOverlays);
    connect(header, &QHeaderView::sectionMoved, this, &ProcessTreeContainerView::placeOverlays);
    connect(header, &QHeaderView::geometriesChanged, this, &ProcessTreeContainerView::placeOverlays);
    connect(outline->horizontalScrollBar(), &QScrollBar::valueChanged, this, &ProcessTreeContainerView::placeOverlays);
    if (auto *titled = qobject_cast<ProcessHeaderView *>(header)) {
        connect(titled, &ProcessHeaderView::titlesChanged, this, &ProcessTreeContainerView::placeOverlays);
    }
    header->installEventFilter(this);

    // Must come before refresh(), which reads the reveal flag this sets. In UI-test mode the
    // loading message is therefore present from the first refresh.
    updateLoadingRevealState();
    refresh();
}

QSize ProcessTreeContainerView::sizeHint() const {
    QSize hint = QWidget::sizeHint();
    // The header's width alone would leave the last column partly under the vertical scroll bar,
    // so the scroll bar and the frame on both sides are added.
    const int chrome = 2 * outline_->frameWidth() + outline_->verticalScrollBar()->sizeHint().width();
    hint.setWidth(std::max(hint.width(), outline_->header()->sizeHint().width() + chrome));
    return hint;
}

void ProcessTreeContainerView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), design::ColorTokens::color(design::ColorTokens::Surface::canvas, palette()));
}

bool ProcessTreeContainerView::eventFilter(QObject *watched, QEvent *event) {
    if ((watched == livePage_ || watched == outline_->header()) &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move || event->type() == QEvent::Show ||
         event->type() == QEvent::Hide)) {
        placeOverlays();
    }
    // The events are only observed; the base class's answer lets them go on to the watched widget.
    return QWidget::eventFilter(watched, event);
}

void ProcessTreeContainerView::setState(const ProcessTreeContainerState &state) {
    const bool readinessChanged = state.isLiveTreeReady != state_.isLiveTreeReady;
    state_ = state;
    // The reveal timer is touched only when readiness flips. Restarting it at every state update
    // would put the loading message off for as long as updates arrive faster than the delay.
    if (readinessChanged) {
        if (state_.isLiveTreeReady) revealLoading_ = false;
        updateLoadingRevealState();
    }
    refresh();
}

void ProcessTreeContainerView::updateLoadingRevealState() {
    revealTimer_.stop();
    if (state_.isLiveTreeReady) {
        revealLoading_ = false;
        return;
    }
    // UI-test mode shows the loading message without waiting; otherwise it stays hidden until the
    // timer fires.
    revealLoading_ = design::DesignEnvironment::uiTestMode(this);
    if (!revealLoading_) revealTimer_.start();
}

void ProcessTreeContainerView::revealDelayElapsed() {
    revealTimer_.stop();
    if (state_.isLiveTreeReady) return;
    revealLoading_ = true;
    refresh();
}

void ProcessTreeContainerView::refresh() {
    const ProcessTreeContainerPresentation next = ProcessTreeContainerPresentation::compute(state_, revealLoading_);
    // Compared with the previous presentation, so this has to be read before presentation_ is
    // overwritten.
    const bool pageChanged = next.page != presentation_.page || pages_->currentWidget() == nullptr;
    presentation_ = next;
    QWidget *page = next.page == Page::liveTree ? livePage_ : placeholderPage_;
    if (pages_->currentWidget() != page) {
        pages_->setCurrentWidget(page);
        if (pageChanged) fadeIn(page);
    }
    showMessage(next.message, next.messageBody, next.page == Page::liveTree);
    chrome_->setMarks(next.frozenScrim, next.frozenBorder, next.browsingHairline);
    setPillVisible(next.reorderPill);
    // Comes last, because a message just made over the tree has no geometry yet and the raising
    // order must be restored.
    placeOverlays();
}

// Replaces the message widget when its kind, its text or its page changes. An unchanged message
// keeps its widget, so frequent state updates do not rebuild it. The page counts too: the same
// poll error shown first on the placeholder and then over the live tree needs a new widget with
// the other parent.
void ProcessTreeContainerView::showMessage(Message message, const QString &body, bool overTree) {
    QWidget *host = overTree ? livePage_ : placeholderPage_;
    if (message == shownMessage_ && body == shownBody_ && message_ != nullptr && message_->parentWidget() == host) return;
    if (message == Message::none && message_ == nullptr) return;
    // Deleting the widget also takes it out of the placeholder's layout, so messages do not pile
    // up there.
    delete message_;
    message_ = nullptr;
    shownMessage_ = message;
    shownBody_ = body;
    switch (message) {
    case Message::none:
        return;
    case Message::unavailable:
        message_ = new design::EmptyStateView(QStringLiteral("exclamationmark.triangle"),
                                              text("tree.unavailable.title"), body, std::nullopt, {}, host);
        break;
    case Message::noMatches:
        message_ = new design::EmptyStateView(QString::fromLatin1(design::QlmSymbols::search),
                                              text("tree.noMatches.title"), body, std::nullopt, {}, host);
        break;
    case Message::loading:
        message_ = new design::LoadingStateView(text("tree.loading.title"), text("tree.loading.body"), host);
        break;
    case Message::pollingStopped:
        message_ = new design::EmptyStateView(QString::fromLatin1(design::QlmSymbols::reorderHold),
                                              text("tree.pollingStopped.title"),
                                              ResumePollingHint::sentence("tree.pollingStopped.body"), std::nullopt,
                                              {}, host);
        break;
    }
    message_->setContentsMargins(16, 16, 16, 16);
    // Over the tree the message lets the pointer through to the rows and is positioned by
    // placeOverlays(); on the placeholder page the layout gives it its place.
    if (overTree) {
        message_->setAttribute(Qt::WA_TransparentForMouseEvents);
    } else {
        placeholderLayout_->addWidget(message_);
    }
    message_->show();
}

void ProcessTreeContainerView::setPillVisible(bool visible) {
    // pillShown_ is the wanted state, not the widget's visibility: during a fade-out it is already
    // false while the pill is still on screen.
    if (visible == pillShown_) return;
    pillShown_ = visible;
    if (visible) {
        pill_->show();
        pill_->raise();
    }
    const auto animation = changeAnimation();
    // An unseen container skips the fade and goes straight to the final opacity and visibility.
    if (!animation || !isVisible()) {
        pillOpacity_->setOpacity(visible ? 1 : 0);
        pill_->setVisible(visible);
        return;
    }
    auto *fade = new QPropertyAnimation(pillOpacity_, "opacity", this);
    animation->applyTo(*fade);
    // Starts from the opacity reached so far, so a change of mind at 0.4 does not jump to 0 or 1
    // first.
    fade->setStartValue(pillOpacity_->opacity());
    fade->setEndValue(visible ? 1.0 : 0.0);
    connect(fade, &QPropertyAnimation::finished, this, [this] {
        // Checked when the fade ends, not when it starts: the pill may have been wanted again in
        // the meantime and must then stay.
        if (!pillShown_) pill_->hide();
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void ProcessTreeContainerView::fadeIn(QWidget *page) {
    const auto animation = changeAnimation();
    if (!animation || !isVisible()) return;
    auto *effect = new QGraphicsOpacityEffect(page);
    effect->setOpacity(0);
    page->setGraphicsEffect(effect);
    auto *fade = new QPropertyAnimation(effect, "opacity", this);
    animation->applyTo(*fade);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    // The animation belongs to the container, not to the page, so the page is held by a guarded
    // pointer in case it is destroyed first.
    QPointer<QWidget> target(page);
    connect(fade, &QPropertyAnimation::finished, this, [target] {
        if (target) target->setGraphicsEffect(nullptr);  // the outline paints faster without an effect
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

// Lays the chrome over the whole live page, then the message, then the pill, raising each in turn
// so that the pill ends up on top. It can be called at any time and as often as needed, since it
// works everything out from the current geometry.
void ProcessTreeContainerView::placeOverlays() {
    const QRect bounds = livePage_->rect();
    chrome_->setGeometry(bounds);
    chrome_->raise();
    if (message_ != nullptr && message_->parentWidget() == livePage_) {
        // At its own height, centred: stretched over the page, its symbol, title and text would drift apart.
        const int height = std::min(bounds.height(), message_->hasHeightForWidth()
                                                         ? message_->heightForWidth(bounds.width())
                                                         : message_->sizeHint().height());
        // With a page 400 high and a message 100 high, the message starts 150 below the top. The
        // height was capped at the page's, so the offset is never negative.
        message_->setGeometry(bounds.left(), bounds.top() + (bounds.height() - height) / 2, bounds.width(), height);
        message_->raise();
    }
    pill_->setGeometry(pillGeometry());
    pill_->raise();
}

// Finds the pill's place in the live page's coordinates. The drawn titles are swept from left to
// right, and the last gap wide enough wins. For a pill 60 wide a gap must be at least 76: in a
// header 500 wide with titles at 10–60, 200–240 and 420–500, the gaps 60–200 and 240–420 both fit,
// the second is kept, and the pill spans 352 to 412.
QRect ProcessTreeContainerView::pillGeometry() const {
    constexpr int kInset = 8;
    const QSize size = pill_->sizeHint();
    const QRect bounds = livePage_->rect();
    const QHeaderView *header = outline_->header();
    // Below the header at the top trailing corner, over the first row's last figures: where it goes when the
    // header has no room between its titles.
    const int belowTop = header != nullptr && !header->isHidden() ? header->mapTo(livePage_, QPoint(0, 0)).y() +
                                                                         header->height() + 4
                                                                   : bounds.top() + 28;
    // QRect::right() is one less than the true edge, hence the added 1; the same holds for the
    // titles' right edges below.
    const QRect below(bounds.right() + 1 - kInset - size.width(), belowTop, size.width(), size.height());
    if (header == nullptr || header->isHidden()) return below;
    // On the header, which names columns but shows no figure, in the trailing-most stretch between two titles
    // that holds it with an inset on either side (in a wide tree, the trailing end of the names' column).
    const auto *titled = qobject_cast<const ProcessHeaderView *>(header);
    std::vector<std::pair<int, int>> titles;  // left and right edge of each drawn title, in the header
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (header->isSectionHidden(logical)) continue;
        // A header that cannot say where its titles are is taken to be titled across every section.
        const QRect title = titled != nullptr ? titled->titleRect(logical)
                                              : QRect(header->sectionViewportPosition(logical), 0,
                                                      header->sectionSize(logical), header->height());
        if (!title.isEmpty()) titles.emplace_back(title.left(), title.right() + 1);
    }
    // The sweep needs ascending left edges, and visual order does not give them in a right-to-left
    // layout, where positions fall as the visual index rises.
    std::sort(titles.begin(), titles.end());
    std::optional<int> right;  // the trailing edge of the chosen stretch
    int from = 0;
    const auto consider = [&](int to) {
        // Titles scrolled past the header's right edge are cut off at its width, so the pill is
        // not placed outside the visible part.
        to = std::min(to, header->width());
        // Each later gap that fits overwrites the earlier one, which makes the result the
        // trailing-most.
        if (to - from >= size.width() + 2 * kInset) right = to;
    };
    for (const auto &[titleLeft, titleRight] : titles) {
        consider(titleLeft);
        // The maximum keeps the sweep from moving back: a title scrolled out on the left, ending
        // at -30, leaves the start at 0, and a title lying within a longer one does not reopen
        // covered space.
        from = std::max(from, titleRight);
    }
    // The stretch after the last title counts as a gap too; with no titles at all, it is the whole
    // header.
    consider(header->width());
    if (!right) return below;
    const QPoint origin = header->mapTo(livePage_, QPoint(0, 0));
    return {origin.x() + *right - kInset - size.width(), origin.y() + (header->height() - size.height()) / 2,
            size.width(), size.height()};
}

void ProcessTreeContainerView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeOverlays();
}

void ProcessTreeContainerView::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        chrome_->update();
    }
}

}  // namespace quillmoor::appkit
