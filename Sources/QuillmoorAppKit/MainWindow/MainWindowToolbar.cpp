/*
 * Builds the toolbar's controls and keeps them in step with the session and the process store.
 * User actions go straight to those two; nothing is kept here as the truth, and refresh() copies
 * their values back into the widgets. The status and focus chips are replaced rather than updated,
 * each guarded by a remembered value so that an unchanged one stays in place. Icons and chips
 * carry palette colours, so a palette change redraws both.
 */
#include "MainWindow/MainWindowToolbar.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLocale>
#include <QSignalBlocker>
#include <QToolButton>

#include "Accessibility/QlmAccessibilityID.h"
#include "Chips/ChipView.h"
#include "Chips/SubtreeFocusChip.h"
#include "MainWindow/MainWindowSession.h"
#include "Localization/LocalizedText.h"
#include "MainWindow/PaneToggleIcon.h"
#include "MainWindow/ToolbarSearchField.h"
#include "Persistence/AppPreferences.h"
#include "Store/ProcessStore.h"
#include "Symbols/SymbolImages.h"
#include "Tokens/ColorTokens.h"
#include "Tokens/QlmSymbols.h"

namespace quillmoor::appkit {

using core::QlmAccessibilityID;
using design::ColorToken;
using design::ColorTokens::color;
using design::ColorTokens::withOpacity;

namespace {

// Says that polling rests; the tree shows the last poll until the window is in sight again.
class PollingPausedChip final : public design::ChipView {
public:
    PollingPausedChip(QColor foreground, QColor background, QColor border, QWidget *parent)
        : ChipView(design::ChipContents::colored({QStringLiteral("pause.fill"),
                                                  core::text("toolbar.pollingPaused")},
                                                 foreground, background, border),
                   parent) {
        setAccessibleName(content().text);
    }
};

// One spacer stands on each side of the search row, so the two share the spare width and the row
// floats between the left and right controls.
QWidget *expandingSpacer(QWidget *parent) {
    auto *spacer = new QWidget(parent);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return spacer;
}

QToolButton *toolButton(const char *identifier, QWidget *parent) {
    auto *button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(identifier));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setAutoRaise(true);
    return button;
}

}  // namespace

MainWindowToolbar::MainWindowToolbar(MainWindowSession &session, QWidget *parent)
    : QToolBar(parent), session_(session) {
    setObjectName(QStringLiteral("qlm.toolbar"));
    setMovable(false);
    setFloatable(false);
    // Keeps a right click from reaching the main window, whose standard menu could hide the
    // toolbar.
    setContextMenuPolicy(Qt::PreventContextMenu);
    setIconSize(QSize(18, 18));

    // Stands in for the split view's own sidebar control.
    sidebar_ = toolButton(QlmAccessibilityID::toolbarSidebar, this);
    sidebar_->setCheckable(true);
    sidebar_->setAccessibleName(core::text("toolbar.sidebar"));
    sidebar_->setToolTip(sidebar_->accessibleName());
    // clicked() comes from the user's action and not from setChecked(), so the value refresh()
    // writes is not sent back to the session as a request.
    connect(sidebar_, &QToolButton::clicked, this, [this](bool checked) { session_.setSidebarVisible(checked); });
    addWidget(sidebar_);

    polling_ = new QComboBox(this);
    polling_->setObjectName(QString::fromLatin1(QlmAccessibilityID::toolbarPolling));
    polling_->setAccessibleName(core::text("toolbar.polling"));
    polling_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // activated() is emitted for a choice by the user only, not when refreshPollingPicker()
    // refills the list or sets the index.
    connect(polling_, &QComboBox::activated, this, &MainWindowToolbar::choosePollingInterval);
    addWidget(polling_);

    freeze_ = toolButton(QlmAccessibilityID::toolbarFreeze, this);
    freeze_->setCheckable(true);
    freeze_->setAutoRaise(false);
    freeze_->setToolTip(core::text("toolbar.freeze"));
    freeze_->setAccessibleName(freeze_->toolTip());
    connect(freeze_, &QToolButton::clicked, this,
            [this](bool checked) { session_.processStore().setFrozen(checked); });
    addWidget(freeze_);

    // A fixed place for the status chip: chips come and go in this holder's layout while the
    // toolbar's own order of widgets stays the same.
    statusHolder_ = new QWidget(this);
    statusLayout_ = new QHBoxLayout(statusHolder_);
    statusLayout_->setContentsMargins(8, 0, 0, 0);
    addWidget(statusHolder_);

    addWidget(expandingSpacer(this));
    auto *searchRow = new QWidget(this);
    searchLayout_ = new QHBoxLayout(searchRow);
    searchLayout_->setContentsMargins(0, 3, 0, 3);
    searchLayout_->setSpacing(12);
    search_ = new ToolbarSearchField(core::text("search.placeholder", "Search by name, pid, or path"),
                                     QString::fromLatin1(QlmAccessibilityID::toolbarSearch),
                                     session_.searchFocusToken(), searchRow);
    connect(search_, &ToolbarSearchField::textChangedByUser, this,
            [this](const QString &text) { session_.processStore().setSearchQuery(text); });
    connect(search_, &ToolbarSearchField::escapedWhileEmpty, this, [this] { session_.requestTreeFocus(); });
    searchLayout_->addWidget(search_);
    addWidget(searchRow);
    addWidget(expandingSpacer(this));

    inspector_ = toolButton(QlmAccessibilityID::toolbarInspector, this);
    inspector_->setAccessibleName(core::text("toolbar.inspector"));
    // Not checkable, unlike the sidebar button: it asks for a toggle and shows no state, so
    // refresh() has nothing to write to it.
    connect(inspector_, &QToolButton::clicked, this, [this] { session_.toggleInspector(); });
    addWidget(inspector_);

    // Comes before refresh(), as it draws `liveIcon_` for the polling entries and records the
    // frozen state the freeze icon stands for, which refresh() then compares.
    refreshIcons();
    refresh();
}

void MainWindowToolbar::refresh() {
    // Updating the widgets can set off another call. Such a nested call is dropped, not queued,
    // and the outer pass carries on.
    if (refreshing_) {
        return;
    }
    refreshing_ = true;
    core::ProcessStore &store = session_.processStore();
    {
        // setChecked() emits toggled() when the value changes; the blocker keeps that from any
        // listener, and its scope ends right after the write.
        const QSignalBlocker blockSidebar(sidebar_);
        sidebar_->setChecked(session_.sidebarVisible());
    }
    refreshPollingPicker();
    {
        const QSignalBlocker blockFreeze(freeze_);
        freeze_->setChecked(store.isFrozen());
        // A saved snapshot is not live, so the button is disabled while one is browsed, though it
        // still shows the store's frozen state.
        freeze_->setEnabled(!store.isBrowsingSavedSnapshot());
        // Compared with what the icon was drawn for, not with the button's checked state: a click has
        // already toggled that by the time the store reports the freeze.
        if (iconShowsFrozen_ != store.isFrozen()) {
            refreshIcons();
        }
    }
    refreshStatusChip();
    search_->showText(store.searchQuery());
    search_->setFocusRequestToken(session_.searchFocusToken(), session_.searchFocusKeepsText());
    refreshFocusChip();
    refreshing_ = false;
}

// Refills the list from nothing each time, so entries take the current `liveIcon_` and an interval
// that is no longer set drops out. Rows follow the order of pollingChoices(), which
// choosePollingInterval() relies on to turn a row back into a choice.
void MainWindowToolbar::refreshPollingPicker() {
    const int64_t interval = session_.preferences().pollingIntervalMs;
    // Clearing, adding and selecting each can change the current index; without the blocker these
    // would look like changes of selection.
    const QSignalBlocker block(polling_);
    polling_->clear();
    int selected = -1;
    for (const PollingChoice &choice : pollingChoices()) {
        if (choice.milliseconds == interval) {
            selected = polling_->count();
        }
        polling_->addItem(liveIcon_, core::text(choice.textKey), QVariant::fromValue<qlonglong>(choice.milliseconds));
    }
    if (selected < 0) {
        // An interval set elsewhere (the settings window) is shown as it is until a choice is made here.
        selected = polling_->count();
        // Added after the offered choices, so its row equals their number. An interval of 1500
        // that is not among them reads "1,500 ms" in an English locale.
        polling_->addItem(liveIcon_, QLocale().toString(static_cast<qlonglong>(interval)) + QStringLiteral(" ms"),
                          QVariant::fromValue<qlonglong>(interval));
    }
    polling_->setCurrentIndex(selected);
}

void MainWindowToolbar::choosePollingInterval(int index) {
    // Choosing the extra row leaves the interval as it is; the row already shows the value in
    // force.
    if (index < 0 || index >= static_cast<int>(pollingChoices().size())) {
        return;  // the entry of an interval the toolbar does not offer
    }
    session_.setPollingIntervalMs(pollingChoices()[static_cast<std::size_t>(index)].milliseconds);
}

void MainWindowToolbar::refreshStatusChip() {
    const ToolbarStatusChip status = toolbarStatusChip(session_.processStore(), session_.isPollingPaused());
    // refresh() runs for any announced change, so an equal status keeps its chip instead of
    // building it anew. `shownStatus_` is empty before the first call and after a palette change,
    // which forces the build.
    if (shownStatus_ == status) {
        return;
    }
    shownStatus_ = status;
    // Deleting the widget also takes it out of `statusLayout_`. The pointer is cleared at once
    // because the `none` case builds no successor.
    delete statusChip_;
    statusChip_ = nullptr;
    const QColor accent = color(ColorToken::accentPrimary, palette());
    switch (status.kind) {
    case ToolbarStatusChip::Kind::snapshot:
        statusChip_ = new design::SnapshotChip(status.snapshotName, status.spawnedCount, status.endedCount, accent,
                                               withOpacity(accent, 0.12), withOpacity(accent, 0.55), statusHolder_);
        break;
    case ToolbarStatusChip::Kind::pollingPaused:
        statusChip_ = new PollingPausedChip(accent, withOpacity(accent, 0.12), withOpacity(accent, 0.55), statusHolder_);
        break;
    case ToolbarStatusChip::Kind::frozen:
        statusChip_ = new design::FrozenChip(status.pendingCount, accent, withOpacity(accent, 0.12),
                                             withOpacity(accent, 0.55), statusHolder_);
        break;
    case ToolbarStatusChip::Kind::none:
        break;
    }
    if (statusChip_) {
        statusChip_->setObjectName(QStringLiteral("qlm.toolbar.status"));
        statusLayout_->addWidget(statusChip_);
    }
}

void MainWindowToolbar::refreshFocusChip() {
    const std::optional<QString> name = subtreeFocusChipName(session_.processStore());
    // An equal name is not enough: the chip must exist exactly when there is a name. After a
    // palette change both are cleared, so a focus still in force gets a new chip, while no focus
    // and no chip returns here.
    if (shownFocusName_ == name && (focusChip_ != nullptr) == name.has_value()) {
        return;
    }
    shownFocusName_ = name;
    delete focusChip_;
    focusChip_ = nullptr;
    if (!name) {
        return;
    }
    const QPalette &p = palette();
    // The chip's parent is the search row, so it sits beside the field, 12 pixels from it, and
    // both stay together between the spacers.
    focusChip_ = new design::SubtreeFocusChip(
        *name, core::text("tree.subtreeFocus.exit"), color(ColorToken::contentSecondary, p),
        withOpacity(color(ColorToken::surfaceDivider, p), 0.6), Qt::transparent,
        color(ColorToken::contentTertiary, p), [this] { exitSubtreeFocus(); }, search_->parentWidget());
    focusChip_->setObjectName(QStringLiteral("qlm.toolbar.subtreeFocus"));
    searchLayout_->addWidget(focusChip_);
}

void MainWindowToolbar::exitSubtreeFocus() {
    core::ProcessStore &store = session_.processStore();
    if (!store.focusedIdentity()) {
        return;  // the focus ended between showing the chip and the click
    }
    store.clearSubtreeFocus();
    // Comes after the focus is cleared, so the inspector reloads against the store without the
    // subtree focus.
    session_.reloadInspectorSelection();
}

// Redraws what depends on the palette or the frozen state. It is called on construction, on a
// palette change, and from refresh() when the frozen state differs from the one drawn.
void MainWindowToolbar::refreshIcons() {
    const QPalette &p = palette();
    const QColor primary = color(ColorToken::contentPrimary, p);
    const bool frozen = session_.processStore().isFrozen();
    // Recorded together with the colour chosen from it. If the two parted, refresh() would either
    // keep a stale icon or redraw it on every pass.
    iconShowsFrozen_ = frozen;
    const QColor freezeColor = frozen ? color(ColorToken::accentPrimary, p) : primary;
    QIcon freezeIcon;
    // Drawn once per size at the current pixel ratio, so that the icon has a pixmap near the size
    // asked for instead of scaling one.
    for (const int size : {16, 18, 24, 32}) {
        freezeIcon.addPixmap(design::SymbolImages::pixmap(QString::fromLatin1(design::QlmSymbols::freeze), size,
                                                          freezeColor, devicePixelRatioF()));
    }
    freeze_->setIcon(freezeIcon);
    liveIcon_ = design::SymbolImages::icon(QString::fromLatin1(design::QlmSymbols::live));
    // Combo entries hold the icon they were added with, so the list is refilled after `liveIcon_`
    // is replaced.
    refreshPollingPicker();
    sidebar_->setIcon(paneToggleIcon(PaneSide::left, primary));
    inspector_->setIcon(paneToggleIcon(PaneSide::right, primary));
}

void MainWindowToolbar::changeEvent(QEvent *event) {
    QToolBar::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && freeze_) {
        refreshIcons();
        // An empty value matches no status, so the refresh() below builds the chip again in the
        // new colours even when the status itself is the same.
        shownStatus_.reset();  // chip colours come from the palette
        shownFocusName_.reset();
        delete focusChip_;
        focusChip_ = nullptr;
        refresh();
    }
}

}  // namespace quillmoor::appkit
