#include "MainWindow/MainWindow.h"

#include <algorithm>

#include <QScreen>
#include <QSplitter>

#include "Accessibility/QlmAccessibilityID.h"
#include "Environment/DesignEnvironment.h"
#include "MainWindow/KeyboardPlacementWatch.h"
#include "MainWindow/MainWindowLayoutRules.h"
#include "MainWindow/MainWindowPresentationObserver.h"
#include "MainWindow/MainWindowSession.h"
#include "Localization/LocalizedText.h"
#include "MainWindow/MainWindowToolbar.h"
#include "MainWindow/SidebarView.h"
#include "MainWindow/WindowPlacement.h"
#include "Persistence/AppPreferences.h"
#include "Platform/ActivationToken.h"
#include "Store/ProcessStore.h"
#include "Support/NextTurn.h"
#include "RunModes/UITestRuntime.h"

namespace quillmoor::appkit {

namespace Rules = MainWindowLayoutRules;

namespace {

using StoreChange = core::ProcessStore::Change;

// What the toolbar, the sidebar and the inspector's selection sync read of the store: pinned rows' names and
// the focused process's name, the selection, focus, pins, search text, the freeze and its held-back count,
// and the browsed snapshot with its comparison.
constexpr core::ProcessStore::Changes kShownStoreAspects =
    StoreChange::rows | StoreChange::selection | StoreChange::focus | StoreChange::pins | StoreChange::search |
    StoreChange::frozen | StoreChange::browsing;

}  // namespace

MainWindow::MainWindow(MainWindowSession &session, MainWindowParts parts, QWidget *parent)
    : QMainWindow(parent), session_(session), inspectorSync_(session) {
    setObjectName(QString::fromLatin1(core::QlmAccessibilityID::mainWindow));
    setWindowTitle(core::text("app.title", "Quillmoor Explorer"));
    setAccessibleName(windowTitle());
    setMinimumSize(Rules::minimumSize);
    resize(Rules::defaultSize);
    setUnifiedTitleAndToolBarOnMac(true);

    toolbar_ = new MainWindowToolbar(session_, this);
    addToolBar(Qt::TopToolBarArea, toolbar_);

    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setObjectName(QStringLiteral("qlm.mainWindow.split"));
    splitter_->setChildrenCollapsible(false);
    splitter_->setHandleWidth(Rules::dividerWidth);
    sidebar_ = new SidebarView(session_, parts.processMenu, splitter_);

    tree_ = parts.treeContainer ? parts.treeContainer : new QWidget();
    if (tree_->objectName().isEmpty()) {
        tree_->setObjectName(QString::fromLatin1(core::QlmAccessibilityID::processTree));
    }
    treeLeastWidth_ = std::max(tree_->minimumWidth(), Rules::treeMinimumWidth);
    tree_->setMinimumWidth(treeLeastWidth_);

    if (parts.inspectorPane) {
        inspector_ = parts.inspectorPane;
    } else {
        inspector_ = new QWidget();
        inspector_->setObjectName(QString::fromLatin1(core::QlmAccessibilityID::inspectorPane));
    }
    // No narrower than what the pane shows needs in the font in use: its tab titles read whole.
    inspector_->setMinimumWidth(std::max(
        {inspector_->minimumWidth(), inspector_->minimumSizeHint().width(), Rules::inspectorMinimumWidth}));

    splitter_->addWidget(sidebar_);
    splitter_->addWidget(tree_);
    splitter_->addWidget(inspector_);
    splitter_->setCollapsible(0, true);  // dragging the sidebar shut hides it, as its switch does
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    splitter_->setStretchFactor(2, 0);
    splitter_->setSizes(Rules::initialSplit(tree_->sizeHint().width(), splitter_->handleWidth()));
    connect(splitter_, &QSplitter::splitterMoved, this, &MainWindow::onSplitterMoved);
    setCentralWidget(splitter_);

    design::DesignEnvironment::setUITestMode(this, core::UITestRuntime::isActive());

    deferred_ = new core::NextTurn([this] { refresh(); }, this);
    connect(&session_, &MainWindowSession::changed, deferred_, &core::NextTurn::schedule);
    connect(&session_, &ProcessTreeSession::sessionChanged, deferred_, &core::NextTurn::schedule);
    connect(&session_.processStore(), &core::ProcessStore::changed, deferred_,
            [deferred = deferred_](core::ProcessStore::Changes what) {
                if (what & kShownStoreAspects) deferred->schedule();
            });
    presentation_ = new MainWindowPresentationObserver(this, this);
    keyboardWatch_ = new KeyboardPlacementWatch(*this, [this] { session_.userPlacedKeyboard(); }, this);
    connect(presentation_, &MainWindowPresentationObserver::presentationReported, &session_,
            &MainWindowSession::setPollingPresentationState);
    refresh();
}

// The observer and the watch see this window's own events, which still arrive while its base class tears the
// window down, after the session they report to is gone.
MainWindow::~MainWindow() {
    delete presentation_;
    delete keyboardWatch_;
}

void MainWindow::refresh() {
    const core::AppPreferences &preferences = session_.preferences();
    // No text-size category is read on Linux; the ordinary size leaves the preference as it is.
    const design::QlmDensity density =
        Rules::environmentDensity(preferences.density, design::ContentSizeCategory::large);
    if (design::DesignEnvironment::density(this) != density) {
        design::DesignEnvironment::setDensity(this, density);
    }
    const int rowHeight = Rules::treeRowHeight(preferences.density);
    if (rowHeight != treeRowHeight_) {
        treeRowHeight_ = rowHeight;
        emit treeRowHeightChanged(rowHeight);
    }

    toolbar_->refresh();
    sidebar_->refresh();
    const Rules::SidePanes asked{session_.sidebarVisible(), session_.inspectorVisible()};
    const bool sidebarAsked = asked.sidebar && sidebar_->isHidden();
    const bool inspectorAsked = asked.inspector && inspector_->isHidden();
    // A switch the user presses shows what it names: where the window cannot hold both side panes, the one
    // just switched on stays and the other gives way.
    const Rules::SidePane kept = sidebarAsked && !inspectorAsked ? Rules::SidePane::sidebar : Rules::SidePane::inspector;
    if (switchedOn_ && !(*switchedOn_ == Rules::SidePane::sidebar ? asked.sidebar : asked.inspector)) {
        switchedOn_.reset();
    }
    if (sidebarAsked || inspectorAsked) {
        // Before the window first shows, its panes read as hidden: what it opens with was not switched on.
        if (onScreen_) switchedOn_ = kept;
        makeRoomFor(asked, kept);
    }
    showPanesThatFit(kept);
    inspectorSync_.update(onScreen_ && session_.inspectorVisible(), session_.processStore().selectedIdentity());
}

void MainWindow::showPanesThatFit(Rules::SidePane kept) {
    const Rules::SidePanes asked{session_.sidebarVisible(), session_.inspectorVisible()};
    const Rules::PaneArrangement arrangement = Rules::arrangePanes(
        std::max(width(), pendingWidth_), asked, kept, splitter_->handleWidth(), paneMinimums(), treeYieldFor(kept));
    const Rules::SidePanes shown = arrangement.shown;
    tree_->setMinimumWidth(arrangement.treeMinimum);
    if (sidebar_->isHidden() == shown.sidebar) {
        sidebar_->setVisible(shown.sidebar);
        applySidebarSplit();
    }
    if (inspector_->isHidden() == shown.inspector) {
        inspector_->setVisible(shown.inspector);
    }
    // A pane that gave way is off, as its switch says, until the user asks for it again.
    if (asked.sidebar && !shown.sidebar) session_.setSidebarVisible(false);
    if (asked.inspector && !shown.inspector) session_.toggleInspector();
}

MainWindowLayoutRules::SidePane MainWindow::keptPane() const { return switchedOn_.value_or(Rules::SidePane::inspector); }

MainWindowLayoutRules::TreeYield MainWindow::treeYieldFor(Rules::SidePane kept) const {
    return switchedOn_ == kept ? Rules::TreeYield::whole : Rules::TreeYield::downToNarrowest;
}

MainWindowLayoutRules::PaneMinimums MainWindow::paneMinimums() const {
    return {.sidebar = sidebar_->minimumWidth(), .tree = treeLeastWidth_, .inspector = inspector_->minimumWidth()};
}

void MainWindow::makeRoomFor(Rules::SidePanes asked, Rules::SidePane kept) {
    const Rules::PaneMinimums minimums = paneMinimums();
    const int handle = splitter_->handleWidth();
    if (width() >= Rules::neededWidth(asked, handle, minimums)) return;
    const QScreen *screen = this->screen();
    if (screen == nullptr) return;
    // As wide as the panes that the screen's available area can show need, as far as the area allows, kept
    // inside it: the window grows for the panes and then for the tree's own least width beside them.
    const QRect available = screen->availableGeometry();
    const QRect frame = frameGeometry();
    const QMargins decorations = WindowPlacement::decorationsOf(*this);
    const int room = available.width() - decorations.left() - decorations.right();
    const Rules::SidePanes shown = Rules::arrangePanes(room, asked, kept, handle, minimums, treeYieldFor(kept)).shown;
    const int wider = std::min({Rules::neededWidth(shown, handle, minimums), room, maximumWidth()});
    if (wider <= width()) return;
    const QRect grown = WindowPlacement::keepInside(QRect(frame.topLeft(), QSize(wider, height()).grownBy(decorations)),
                                                    minimumSize().grownBy(decorations), available);
    pendingWidth_ = wider;
    setGeometry(grown.marginsRemoved(decorations));
}

void MainWindow::showIfHidden() {
    if (!isVisible()) show();
}

void MainWindow::bringForward() {
    if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    // The window manager decides; with focus-stealing prevention it may only mark the window urgent, unless
    // the request carried the launcher's activation token.
    ActivationToken::activate(this);
}

void MainWindow::placeOnScreen() {
    const QScreen *screen = this->screen();
    if (screen == nullptr) return;
    const QMargins decorations = WindowPlacement::expectedDecorations(*this);
    const WindowPlacement::Placement placement = WindowPlacement::place(
        screen->availableGeometry(), decorations, Rules::defaultSize, Rules::minimumSize, 0);
    setMinimumSize(placement.minimum);
    resize(placement.geometry.size());
    // A top level's position is its frame's: the window manager puts its decorations inside the area.
    move(placement.geometry.topLeft() - QPoint(decorations.left(), decorations.top()));
}

void MainWindow::applySidebarSplit() {
    if (!session_.sidebarVisible()) {
        return;
    }
    QList<int> sizes = splitter_->sizes();
    if (sizes.size() == 3 && sizes[0] < SidebarView::kMinimumWidth) {
        const int take = SidebarView::kIdealWidth - sizes[0];
        sizes[0] = SidebarView::kIdealWidth;
        sizes[1] = std::max(tree_->minimumWidth(), sizes[1] - take);
        splitter_->setSizes(sizes);
    }
}

void MainWindow::onSplitterMoved() {
    const QList<int> sizes = splitter_->sizes();
    if (!sizes.isEmpty() && sizes[0] == 0 && session_.sidebarVisible()) {
        session_.setSidebarVisible(false);
    }
}

void MainWindow::resizeEvent(QResizeEvent *event) {
    QMainWindow::resizeEvent(event);
    // The window manager may have granted less than was asked for: what it gave is what the panes share.
    pendingWidth_ = 0;
    showPanesThatFit(keptPane());
}

void MainWindow::showEvent(QShowEvent *event) {
    QMainWindow::showEvent(event);
    if (!onScreen_) {
        onScreen_ = true;
        refresh();
        emit appeared();
    }
}

void MainWindow::hideEvent(QHideEvent *event) {
    QMainWindow::hideEvent(event);
    // A minimised window stays on screen as far as the content is concerned; only closing or hiding ends it.
    if (onScreen_ && !isMinimized()) {
        onScreen_ = false;
        refresh();
        emit disappeared();
    }
}

}  // namespace quillmoor::appkit
