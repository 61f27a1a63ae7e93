/*
 * Joins the inspector store, the process store and the optional helper to five tab bodies under a
 * shared header. Store signals lead to the update method of the part they concern, which reads the
 * current answer and pushes it into its widget. Figures of the selected row travel apart from
 * that, as `inputs_`, which refreshInputs rebuilds and compares before anything is redrawn. The
 * selected tab lives in the store: the tab controls write to it, and the page switches when its
 * signal comes back to syncSelectedTab. Helper progress and errors are kept here and passed to the
 * tabs for their empty states.
 */
#include "Inspector/InspectorPane.h"

#include <QHBoxLayout>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "Inspection/InspectorStore.h"
#include "Inspector/InspectorHeader.h"
#include "Inspector/InspectorHelperActions.h"
#include "Inspector/InspectorListTab.h"
#include "Inspector/InspectorNetworkTab.h"
#include "Inspector/InspectorOverviewTab.h"
#include "Inspector/InspectorSecurityTab.h"
#include "Inspector/InspectorTabBar.h"
#include "Inspector/InspectorTabContent.h"
#include "Store/ProcessStore.h"
#include "Support/GuiReceiver.h"
#include "Tokens/SpaceTokens.h"

namespace quillmoor::appkit {

using InspectorTabContent::text;

namespace {

// The strings are kept as plain pointers, so they must be literals or otherwise live as long as
// the program. `identifier` is used only for the buttons of the UI test mode.
struct TabItem {
    core::InspectorTab tab;
    const char *titleKey;
    const char *fallback;
    const char *identifier;
};
// The position in this table is also the index of the tab, the button and the page in `bodies_`. A
// tab that is added or moved has to change here, in the list of bodies in the constructor and in
// the bounds of 5 used in this code.
constexpr TabItem kTabs[] = {
    {core::InspectorTab::overview, "inspector.tab.overview", "Overview", "qlm.inspector.tab.overview"},
    {core::InspectorTab::files, "inspector.tab.files", "Files", "qlm.inspector.tab.files"},
    {core::InspectorTab::network, "inspector.tab.network", "Network", "qlm.inspector.tab.network"},
    {core::InspectorTab::security, "inspector.tab.security", "Security", "qlm.inspector.tab.security"},
    {core::InspectorTab::threads, "inspector.tab.threads", "Threads", "qlm.inspector.tab.threads"},
};

using StoreChanges = core::ProcessStore::Changes;
using StoreChange = core::ProcessStore::Change;

// What the inputs are made of: the selected row with its histories, children and mark, its subtree's
// figures, the network and GPU state, and whether a saved snapshot is browsed.
constexpr StoreChanges kInputAspects = StoreChange::rows | StoreChange::selection | StoreChange::rowStates |
                                       StoreChange::browsing | StoreChange::networkFigures |
                                       StoreChange::gpuAvailability;

// Falls back to 0, the overview, for a tab that is not in the table, so the result is always a
// valid page index.
int indexOf(core::InspectorTab tab) {
    for (int i = 0; i < 5; ++i) {
        if (kTabs[i].tab == tab) return i;
    }
    return 0;
}

}  // namespace

// `store` and `processes` are used through references for the pane's whole life and have to
// outlive it. `helper` may be null: the pane then offers no install and ignores helper actions.
InspectorPane::InspectorPane(core::InspectorStore &store, core::ProcessStore &processes, InspectorHelperActions *helper,
                             InspectorPaneOptions options, QWidget *parent)
    : QWidget(parent), store_(store), processes_(processes), helper_(helper), options_(options) {
    setObjectName(QStringLiteral("qlm.inspector"));
    setAccessibleName(text("inspector.accessibility", "Inspector"));
    header_ = new InspectorHeader(this);
    overview_ = new InspectorOverviewTab();
    files_ = new InspectorListTab(text("inspector.tab.files", "Files"));
    network_ = new InspectorNetworkTab();
    security_ = new InspectorSecurityTab();
    threads_ = new InspectorListTab(text("inspector.tab.threads", "Threads"));
    connect(overview_, &InspectorOverviewTab::emptyStateActionChosen, this, &InspectorPane::runHelperAction);
    connect(files_, &InspectorListTab::emptyStateActionChosen, this, &InspectorPane::runHelperAction);
    connect(network_, &InspectorNetworkTab::emptyStateActionChosen, this, &InspectorPane::runHelperAction);
    connect(security_, &InspectorSecurityTab::emptyStateActionChosen, this, &InspectorPane::runHelperAction);
    connect(threads_, &InspectorListTab::emptyStateActionChosen, this, &InspectorPane::runHelperAction);
    bodies_ = new QStackedWidget(this);
    // Must follow the order of `kTabs`, since pages are selected by the index found there.
    for (QWidget *body : std::initializer_list<QWidget *>{overview_, files_, network_, security_, threads_}) {
        bodies_->addWidget(body);
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header_);
    // Without detail tabs no bar is made, `tabBar_` stays null and the button list stays empty.
    // The other four bodies still exist and are updated, but syncSelectedTab keeps the overview in
    // front.
    if (options_.showsDetailTabs) {
        auto *bar = new QWidget(this);
        bar->setObjectName(QStringLiteral("qlm.inspector.tabs"));
        auto *barRow = new QHBoxLayout(bar);
        barRow->setContentsMargins(design::SpaceTokens::s4, design::SpaceTokens::s4, design::SpaceTokens::s4,
                                   design::SpaceTokens::s4);
        // Test mode replaces the tab bar with separate buttons, so each tab is a widget with its
        // own object name.
        if (options_.uiTestMode) {
            barRow->setSpacing(design::SpaceTokens::s2);
            barRow->addStretch(1);
            for (const TabItem &item : kTabs) {
                auto *button = new QToolButton(bar);
                button->setText(text(item.titleKey, item.fallback));
                button->setAccessibleName(button->text());
                button->setObjectName(QString::fromLatin1(item.identifier));
                button->setCheckable(true);
                button->setAutoRaise(true);
                // Only writes to the store; the page itself changes in syncSelectedTab.
                connect(button, &QToolButton::clicked, this, [this, tab = item.tab] { store_.setSelectedTab(tab); });
                barRow->addWidget(button);
                tabButtonList_.append(button);
            }
            barRow->addStretch(1);
        } else {
            tabBar_ = new InspectorTabBar(bar);
            tabBar_->setAccessibleName(text("inspector.tabs.accessibility", "Inspector tabs"));
            for (const TabItem &item : kTabs) {
                const int index = tabBar_->addTab(text(item.titleKey, item.fallback));
                tabBar_->setTabToolTip(index, tabBar_->tabText(index));
            }
            barRow->addStretch(1);
            barRow->addWidget(tabBar_);
            barRow->addStretch(1);
            // Connected after the tabs are added, because QTabBar makes the first one current and
            // would otherwise overwrite the store's tab with the overview. The index is -1 when no
            // tab is current, and the comparison with the store stops the echo when
            // syncSelectedTab moves the bar.
            connect(tabBar_, &QTabBar::currentChanged, this, [this](int index) {
                if (index >= 0 && index < 5 && kTabs[index].tab != store_.selectedTab()) {
                    store_.setSelectedTab(kTabs[index].tab);
                }
            });
        }
        layout->addWidget(bar);
    }
    layout->addWidget(bodies_, 1);

    connect(&store_, &core::InspectorStore::selectedTabChanged, this, &InspectorPane::syncSelectedTab);
    // The header and the network tab also depend on whether the overview says the process has
    // ended, so they are redone with it.
    connect(&store_, &core::InspectorStore::overviewChanged, this, [this] {
        updateHeader();
        updateOverview();
        updateNetwork();
    });
    connect(&store_, &core::InspectorStore::filesChanged, this, &InspectorPane::updateFiles);
    connect(&store_, &core::InspectorStore::networkChanged, this, &InspectorPane::updateNetwork);
    connect(&store_, &core::InspectorStore::securityChanged, this, &InspectorPane::updateSecurity);
    connect(&store_, &core::InspectorStore::threadsChanged, this, &InspectorPane::updateThreads);
    // Read again once the changes of a turn are done, when they touch what the inputs are made of.
    connect(&processes_, &core::ProcessStore::changed, inputsTurn_, [turn = inputsTurn_](StoreChanges what) {
        // A bit test: one shared aspect is enough, and changes outside the mask schedule nothing.
        if (what & kInputAspects) turn->schedule();
    });
    if (helper_ != nullptr) {
        // Reachability is part of the helper task given to all five tabs, so all of them are
        // redone.
        connect(helper_, &InspectorHelperActions::reachabilityChanged, this, &InspectorPane::updateAll);
    }

    inputs_ = InspectorPaneInputs::from(processes_, options_.networkThroughputPreference);
    // The first key is stored without a signal; selectionKeyChanged reports only later changes.
    selectionKey_ = selectionKey(inputs_.selectedSummary);
    // The store signals changes, not its present state, so the starting tab and answers are read
    // once by hand.
    syncSelectedTab();
    updateAll();
}

InspectorPane::~InspectorPane() = default;

// Pairs the pid with the start time, because a system can reuse a pid: pid 412 started at
// 1700000000000 gives "412-1700000000000", and a later process with pid 412 gets another key. No
// selection gives "none".
QString InspectorPane::selectionKey(const std::optional<core::ProcessSummary> &summary) {
    if (!summary) return QStringLiteral("none");
    return QString::number(summary->identity.pid) + QLatin1Char('-') + QString::number(summary->identity.startTimeUnixMs);
}

void InspectorPane::setNetworkThroughputPreference(bool enabled) {
    if (options_.networkThroughputPreference != enabled) {
        options_.networkThroughputPreference = enabled;
        refreshInputs();
    }
}

// Rebuilds the inputs and redraws only the header, overview and network tab, as the other tabs
// read nothing from `inputs_`.
void InspectorPane::refreshInputs() {
    InspectorPaneInputs next = InspectorPaneInputs::from(processes_, options_.networkThroughputPreference);
    // Done before the comparison, so a change of this flag in the process store alone causes no
    // redraw when the detail tabs are off.
    if (!options_.showsDetailTabs) {
        next.showsMetricHistory = false;
    }
    if (next == inputs_) return;
    // Has to be stored before the updates, which read `inputs_` and take no arguments.
    inputs_ = std::move(next);
    updateHeader();
    updateOverview();
    updateNetwork();
    const QString key = selectionKey(inputs_.selectedSummary);
    // New figures for the same process leave the key as it is and emit nothing. The signal goes
    // out last, so listeners find the pane already showing the new selection.
    if (key != selectionKey_) {
        selectionKey_ = key;
        emit selectionKeyChanged(key);
    }
}

// Built afresh on each call, so every update sees the current reachability, progress and last
// error. Without a helper the reachability keeps its default.
InspectorEmptyState::HelperTask InspectorPane::helperTask() const {
    InspectorEmptyState::HelperTask task;
    if (helper_ != nullptr) task.reachability = helper_->reachability();
    task.canInstall = helper_ != nullptr;
    task.running = helperRunning_;
    task.lastError = helperError_;
    return task;
}

void InspectorPane::runHelperAction(InspectorEmptyState::Action action) {
    // One task at a time: further clicks are ignored until the running one reports back.
    if (helper_ == nullptr || helperRunning_ || action == InspectorEmptyState::Action::none) return;
    // Set before the helper is called, so that even a completion arriving during the call would
    // leave the flag cleared. The updateAll below shows the running state and removes the previous
    // error.
    helperRunning_ = true;
    helperError_.reset();
    updateAll();
    // The task may end after the pane is gone.
    auto done = [pane = core::GuiReceiver<InspectorPane>(this)](std::optional<QString> error) {
        InspectorPane *self = pane.get();
        if (self == nullptr) return;
        self->helperRunning_ = false;
        // Success arrives as an empty optional, which leaves no error to show.
        self->helperError_ = std::move(error);
        self->updateAll();
    };
    // With none ruled out at the top, every action other than reinstall is treated as install.
    if (action == InspectorEmptyState::Action::reinstall) {
        helper_->reinstall(std::move(done));
    } else {
        helper_->install(std::move(done));
    }
}

// Brings the page, the tab bar and the test buttons in line with the store. The bar is null in
// test mode and without detail tabs, and the button list is empty outside test mode.
void InspectorPane::syncSelectedTab() {
    const int index = options_.showsDetailTabs ? indexOf(store_.selectedTab()) : 0;
    bodies_->setCurrentIndex(index);
    if (tabBar_ != nullptr && tabBar_->currentIndex() != index) tabBar_->setCurrentIndex(index);
    for (int i = 0; i < tabButtonList_.size(); ++i) tabButtonList_[i]->setChecked(i == index);
}


void InspectorPane::updateHeader() {
    header_->show(inputs_.selectedSummary, inputs_.rowPresentation,
                  store_.overview().state.kind() == core::CapabilityState::Kind::terminated);
}

void InspectorPane::updateOverview() { overview_->update(store_.overview(), inputs_, helperTask()); }

// Three outcomes: an empty state when there is no answer, a dash when the answer has no rows,
// otherwise the rows with a note based on the full total. If the answer gives no total, the number
// of rows in hand is used.
void InspectorPane::updateFiles() {
    const auto &result = store_.files();
    if (!result.state.isAvailable()) {
        files_->showEmpty(InspectorEmptyState::forState(result.state, helperTask()));
    } else if (!result.data || result.data->empty()) {
        files_->showDash();
    } else {
        files_->showLines(InspectorTabContent::fileLines(*result.data),
                          InspectorTabContent::truncationNote("inspector.files.truncated",
                                                              result.totalRows.value_or(result.data->size())));
    }
}

// Called for changes to the network answer, the overview and the inputs, as the tab combines all
// three.
void InspectorPane::updateNetwork() {
    network_->update(store_.network(), inputs_,
                     store_.overview().state.kind() == core::CapabilityState::Kind::terminated, helperTask());
}

void InspectorPane::updateSecurity() { security_->update(store_.security(), helperTask()); }

void InspectorPane::updateThreads() {
    const auto &result = store_.threads();
    if (!result.state.isAvailable()) {
        threads_->showEmpty(InspectorEmptyState::forState(result.state, helperTask()));
    } else if (!result.data) {
        threads_->showDash();
    } else {
        // Threads are listed without a truncation note.
        threads_->showLines(InspectorTabContent::threadLines(*result.data), std::nullopt);
    }
}

// Used where the helper task changes, since it goes into every tab, and for the first fill.
void InspectorPane::updateAll() {
    updateHeader();
    updateOverview();
    updateFiles();
    updateNetwork();
    updateSecurity();
    updateThreads();
}

// Qt also sends show and hide events when a parent is shown or hidden or the window is minimised,
// and these are reported as well, not just direct calls on the pane.
void InspectorPane::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    emit paneVisibilityChanged(true);
}

void InspectorPane::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    emit paneVisibilityChanged(false);
}

}  // namespace quillmoor::appkit
