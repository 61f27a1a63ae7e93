/*
 * Shows the sidebar's sections as a two-column tree and turns clicks, keys and context menus into
 * calls on the session and the store. refresh() works out the content and rebuilds the items only
 * when it differs from shown_. Items hold just a section and a row number, which rowOf() turns
 * back into a row of shown_; the two must therefore change together. Actions go through that row
 * and look up the live process or saved entry when they need it.
 */
#include "MainWindow/SidebarView.h"

#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>

#include "Accessibility/QlmAccessibilityID.h"
#include "MainWindow/MainWindowSession.h"
#include "Localization/LocalizedText.h"
#include "MainWindow/ProcessMenuModel.h"
#include "Persistence/AppPreferences.h"
#include "Store/ProcessStore.h"
#include "Symbols/SymbolImages.h"
#include "Tokens/ColorTokens.h"
#include "Tokens/QlmSymbols.h"
#include "Tokens/TypeTokens.h"

namespace quillmoor::appkit {

using design::ColorToken;
using design::ColorTokens::color;

namespace {

// Both numbers are kept in column 0, whichever column was clicked.
constexpr int kSectionRole = Qt::UserRole + 1;
constexpr int kRowRole = Qt::UserRole + 2;
constexpr int kIconSize = 14;

QIcon tinted(const char *symbol, const QColor &tint, qreal dpr) {
    return QIcon(design::SymbolImages::pixmap(QString::fromLatin1(symbol), kIconSize, tint, dpr));
}

}  // namespace

SidebarView::SidebarView(MainWindowSession &session, const ProcessMenuModel *menuModel, QWidget *parent)
    : QTreeWidget(parent), session_(session), menuModel_(menuModel) {
    setObjectName(QString::fromLatin1(core::QlmAccessibilityID::sidebar));
    setAccessibleName(core::text("sidebar.accessibilityLabel", "Sidebar"));
    setColumnCount(2);
    header()->hide();
    // Without this the last column would take the spare width; here the titles in column 0 get it,
    // and column 1 is as wide as its contents.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::Stretch);
    header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    setRootIsDecorated(false);
    setIndentation(12);
    setItemsExpandable(false);
    // The tree has no selection of its own. What counts as chosen is decided by the store and
    // drawn as a background in rebuild().
    setSelectionMode(QAbstractItemView::NoSelection);
    setFrameShape(QFrame::NoFrame);
    setIconSize(QSize(kIconSize, kIconSize));
    setContextMenuPolicy(Qt::CustomContextMenu);
    setMinimumWidth(kMinimumWidth);
    setMaximumWidth(kMaximumWidth);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    viewport()->setAutoFillBackground(false);

    connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) { activate(item); });
    connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) { activateTwice(item); });
    // A scroll area reports this position in viewport coordinates, which is what itemAt() and the
    // mapping to the screen both expect.
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        if (QMenu *menu = contextMenuFor(itemAt(at))) {
            // popup() returns at once, so the menu must outlive this handler. It is a child of the
            // sidebar, and without this attribute closed menus would pile up until the sidebar is
            // destroyed.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(viewport()->mapToGlobal(at));
        }
    });
    // Fills the tree for the first time. The connections above cover only the widget's own
    // signals, so later changes in the store or the preferences show after another call to
    // refresh().
    refresh();
}

QSize SidebarView::sizeHint() const {
    return {kIdealWidth, QTreeWidget::sizeHint().height()};
}

void SidebarView::refresh() {
    std::vector<SidebarSection> content = sidebarContent(session_.processStore(), session_.preferences());
    // Leaving the items alone when nothing changed keeps the current item and the scroll position,
    // which rebuild() loses by clearing the tree.
    if (content == shown_ && topLevelItemCount() > 0) {
        return;
    }
    shown_ = std::move(content);
    rebuild();
}

// Creates the items anew from shown_, with colours, fonts and icons resolved for the present
// palette, base font and pixel ratio. Nothing in an item follows a later change of these by
// itself.
void SidebarView::rebuild() {
    const QPalette &p = palette();
    const qreal dpr = devicePixelRatioF();
    const QColor tertiary = color(ColorToken::contentTertiary, p);
    const QColor secondary = color(ColorToken::contentSecondary, p);
    const QColor accent = color(ColorToken::accentPrimary, p);
    const QBrush highlight(design::ColorTokens::withOpacity(accent, 0.12));
    QFont headerFont = design::TypeTokens::font(design::TypeTokens::caption, this->font());
    headerFont.setWeight(QFont::DemiBold);

    // This deletes the items, so a QTreeWidgetItem pointer or a current item from before must not
    // be used afterwards.
    clear();
    for (std::size_t s = 0; s < shown_.size(); ++s) {
        const SidebarSection &section = shown_[s];
        auto *header = new QTreeWidgetItem(this);
        header->setText(0, section.title);
        // The temporary byte array lives until the end of this statement, long enough for tinted()
        // to make its own string from it.
        header->setIcon(0, tinted(section.symbol.toLatin1().constData(), secondary, dpr));
        header->setFont(0, headerFont);
        header->setForeground(0, secondary);
        header->setFlags(Qt::ItemIsEnabled);
        // Spanning is a property of the view, so it takes effect only once the item is in the
        // tree; passing the parent to the constructor sees to that.
        header->setFirstColumnSpanned(true);
        header->setData(0, kSectionRole, static_cast<int>(s));
        // The -1 marks a header as no row. If the value were left unset it would read as 0, and
        // clicking the header would act on the section's first row.
        header->setData(0, kRowRole, -1);
        for (std::size_t r = 0; r < section.rows.size(); ++r) {
            const SidebarRow &row = section.rows[r];
            auto *item = new QTreeWidgetItem(header);
            item->setData(0, kSectionRole, static_cast<int>(s));
            item->setData(0, kRowRole, static_cast<int>(r));
            item->setText(0, row.title);
            item->setFlags(Qt::ItemIsEnabled);
            switch (row.kind) {
            case SidebarRow::Kind::note:
                item->setFont(0, design::TypeTokens::font(design::TypeTokens::caption, this->font()));
                item->setForeground(0, tertiary);
                item->setFirstColumnSpanned(true);
                // Notes stay enabled, and activate() ignores them.
                item->setFlags(Qt::NoItemFlags | Qt::ItemIsEnabled);
                break;
            case SidebarRow::Kind::pinnedProcess:
                item->setIcon(0, tinted(design::QlmSymbols::pin, accent, dpr));
                item->setText(1, row.detail);
                item->setFont(1, design::TypeTokens::font(design::TypeTokens::mono, this->font()));
                item->setForeground(1, tertiary);
                item->setToolTip(0, row.title);
                break;
            case SidebarRow::Kind::returnToLive:
                item->setIcon(0, tinted(design::QlmSymbols::live, color(ColorToken::contentPrimary, p), dpr));
                item->setFirstColumnSpanned(true);
                break;
            case SidebarRow::Kind::savedSnapshot:
                item->setText(1, row.detail);
                item->setFont(1, design::TypeTokens::font(design::TypeTokens::mono, this->font()));
                item->setForeground(1, tertiary);
                break;
            case SidebarRow::Kind::liveQuery:
                item->setFont(0, design::TypeTokens::font(design::TypeTokens::caption, this->font()));
                item->setForeground(0, secondary);
                item->setText(1, row.detail);
                item->setFont(1, design::TypeTokens::font(design::TypeTokens::mono, this->font()));
                break;
            case SidebarRow::Kind::savedFilter:
                item->setIcon(1, tinted(design::QlmSymbols::search, tertiary, dpr));
                // Column 1 shows only an icon here, so assistive tools are given the filter's name
                // for that cell.
                item->setData(1, Qt::AccessibleTextRole, row.title);
                break;
            }
            // Both columns are painted so that the highlight runs across the row.
            if (row.highlighted) {
                item->setBackground(0, highlight);
                item->setBackground(1, highlight);
            }
        }
        // The user cannot expand or collapse items in this tree, so each rebuild has to open the
        // sections itself.
        header->setExpanded(true);
    }
}

// Gives null for no item, for a header with its row of -1, and for numbers outside shown_. The
// pointer leads into shown_ and is valid only until the next refresh() that replaces it.
const SidebarRow *SidebarView::rowOf(const QTreeWidgetItem *item) const {
    if (!item) {
        return nullptr;
    }
    const int s = item->data(0, kSectionRole).toInt();
    const int r = item->data(0, kRowRole).toInt();
    if (s < 0 || s >= static_cast<int>(shown_.size()) || r < 0 ||
        r >= static_cast<int>(shown_[static_cast<std::size_t>(s)].rows.size())) {
        return nullptr;
    }
    return &shown_[static_cast<std::size_t>(s)].rows[static_cast<std::size_t>(r)];
}

// Numbers outside the tree give null, as topLevelItem() and child() both do for an index they
// don't have.
QTreeWidgetItem *SidebarView::itemFor(int section, int row) const {
    QTreeWidgetItem *header = topLevelItem(section);
    return header ? header->child(row) : nullptr;
}

// The single-click action, also used by the keyboard. Headers and a missing item end at the null
// row.
void SidebarView::activate(QTreeWidgetItem *item) {
    const SidebarRow *row = rowOf(item);
    if (!row) {
        return;
    }
    core::ProcessStore &store = session_.processStore();
    const core::AppPreferences &preferences = session_.preferences();
    // Copies: every call below may announce a change that rebuilds the rows.
    const SidebarRow chosen = *row;
    switch (chosen.kind) {
    case SidebarRow::Kind::pinnedProcess:
        // The selection is set before the session calls, so the inspector is reloaded with the new
        // identity already handed to the store.
        store.select(chosen.identity);
        session_.reloadInspectorSelection();
        session_.requestTreeFocus();
        break;
    case SidebarRow::Kind::returnToLive:
        store.exitBrowsingSavedSnapshot();
        break;
    case SidebarRow::Kind::savedSnapshot:
        // The rows can be older than the preferences. If index 2 was the last of three snapshots
        // and one has gone since, the size is 2 and the click does nothing.
        if (chosen.index < static_cast<int>(preferences.savedTreeSnapshots.size())) {
            const core::SavedTreeSnapshot snapshot = preferences.savedTreeSnapshots[static_cast<std::size_t>(chosen.index)];
            session_.openSavedSnapshotWindow(snapshot);
        }
        break;
    case SidebarRow::Kind::savedFilter:
        if (chosen.index < static_cast<int>(preferences.savedFilters.size())) {
            const QString query = preferences.savedFilters[static_cast<std::size_t>(chosen.index)].query;
            store.setSearchQuery(query);
        }
        break;
    case SidebarRow::Kind::note:
    case SidebarRow::Kind::liveQuery:
        break;
    }
}

// A double click follows a first click that has already run activate(), so this adds the subtree
// focus to the selection made there.
void SidebarView::activateTwice(QTreeWidgetItem *item) {
    const SidebarRow *row = rowOf(item);
    if (!row || row->kind != SidebarRow::Kind::pinnedProcess || !row->identity) {
        return;
    }
    const core::ProcessMap &rows = session_.processStore().processesByIdentity();
    // The row knows only the identity, so the summary is fetched from the current processes; if
    // the process has ended meanwhile, nothing happens.
    if (const auto it = rows.find(*row->identity); it != rows.end()) {
        // Copied because focusing may change the store, and a reference into its map might not
        // survive that.
        const core::ProcessSummary summary = it->second;
        session_.focusSubtree(summary);
    }
}

// Adds the model's sections to the menu. Without a model it adds nothing, and contextMenuFor()
// then gives no menu at all.
void SidebarView::addProcessMenu(QMenu &menu, const core::ProcessSummary &summary) {
    if (!menuModel_) {
        return;
    }
    bool first = true;
    for (const ProcessMenuSection &section : menuModel_->sections(summary)) {
        const bool anyVisible = std::any_of(section.entries.begin(), section.entries.end(),
                                            [](const ProcessMenuEntry &e) { return e.visible; });
        if (!anyVisible) {
            continue;
        }
        // Separators go only between sections that show something: visible, hidden, visible gives
        // one separator, and none at the top or the bottom.
        if (!first) {
            menu.addSeparator();
        }
        first = false;
        // A titled section becomes a submenu, while the entries of an untitled one go straight
        // into the menu.
        QMenu *target = section.title ? menu.addMenu(*section.title) : &menu;
        for (const ProcessMenuEntry &entry : section.entries) {
            if (!entry.visible) {
                continue;
            }
            QAction *action = target->addAction(entry.title);
            action->setEnabled(entry.enabled);
            const core::ProcessContextAction which = entry.action;
            // The summary is captured by value, since the menu stays open while the process rows
            // may be replaced. With the sidebar as context, the connection ends when the sidebar
            // is destroyed.
            connect(action, &QAction::triggered, this,
                    [this, which, summary] { session_.performProcessAction(which, summary); });
        }
    }
}

// Builds the menu for a row, or gives null where there is nothing to offer, such as headers, notes
// and pinned processes that have ended. The caller has to show the menu and arrange for its
// deletion.
QMenu *SidebarView::contextMenuFor(QTreeWidgetItem *item) {
    const SidebarRow *row = rowOf(item);
    if (!row) {
        return nullptr;
    }
    // Held by a unique_ptr so that the empty case below deletes it at once, instead of leaving it
    // as a child of the sidebar.
    auto menu = std::make_unique<QMenu>(this);
    const core::AppPreferences &preferences = session_.preferences();
    switch (row->kind) {
    case SidebarRow::Kind::pinnedProcess: {
        const core::ProcessMap &rows = session_.processStore().processesByIdentity();
        const auto it = row->identity ? rows.find(*row->identity) : rows.end();
        if (it != rows.end()) {
            addProcessMenu(*menu, it->second);
        }
        break;
    }
    case SidebarRow::Kind::savedSnapshot: {
        if (row->index >= static_cast<int>(preferences.savedTreeSnapshots.size())) {
            break;
        }
        // The actions keep a copy of the snapshot, not its index, so they still mean the same one
        // if the list changes while the menu is open.
        const core::SavedTreeSnapshot snapshot = preferences.savedTreeSnapshots[static_cast<std::size_t>(row->index)];
        connect(menu->addAction(core::text("sidebar.snapshots.export")), &QAction::triggered, this,
                [this, snapshot] { session_.exportSavedSnapshot(snapshot); });
        connect(menu->addAction(core::text("sidebar.snapshots.delete")), &QAction::triggered, this,
                [this, snapshot] { session_.deleteSnapshot(snapshot); });
        break;
    }
    case SidebarRow::Kind::savedFilter: {
        if (row->index >= static_cast<int>(preferences.savedFilters.size())) {
            break;
        }
        const core::SavedFilter filter = preferences.savedFilters[static_cast<std::size_t>(row->index)];
        connect(menu->addAction(core::text("sidebar.filters.delete")), &QAction::triggered, this,
                [this, filter] { session_.deleteFilter(filter); });
        break;
    }
    default:
        break;
    }
    if (menu->actions().isEmpty()) {
        return nullptr;
    }
    return menu.release();
}

// Return, Enter and Space do what a single click does. There may be no current item, which
// activate() accepts, and other keys keep the tree's own handling.
void SidebarView::keyPressEvent(QKeyEvent *event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        activate(currentItem());
        event->accept();
        return;
    default:
        QTreeWidget::keyPressEvent(event);
    }
}

// Colours and fonts are fixed in the items when they are built. refresh() would not help here,
// because the content is unchanged and it would return early, so the items are rebuilt directly.
void SidebarView::changeEvent(QEvent *event) {
    QTreeWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) {
        rebuild();
    }
}

}  // namespace quillmoor::appkit
