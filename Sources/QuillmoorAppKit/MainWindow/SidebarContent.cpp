/*
 * Turns the process store and the preferences into plain sections and rows that can be compared
 * and drawn without asking the store again. Each section has its own builder, which reads the
 * current values and keeps nothing between calls. Pinned rows carry the process identity, while
 * saved snapshots and filters carry their position in the preferences' lists, so such a row is
 * only meaningful together with the list it was built from.
 */
#include "MainWindow/SidebarContent.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>

#include "Localization/LocalizedText.h"
#include "Persistence/AppPreferences.h"
#include "Store/ProcessStore.h"
#include "Tokens/QlmSymbols.h"

namespace quillmoor::appkit {

using core::ProcessIdentity;

namespace {

SidebarRow note(const char *key) {
    return {.kind = SidebarRow::Kind::note, .title = core::text(key)};
}

SidebarSection pinnedSection(const core::ProcessStore &store) {
    SidebarSection section{.kind = SidebarSection::Kind::pinned,
                           .title = core::text("sidebar.pinned", "Pinned"),
                           .symbol = QString::fromLatin1(design::QlmSymbols::sidebarPinned)};
    if (store.pinnedIdentities().empty()) {
        section.rows.push_back(note("sidebar.pinned.empty"));
        return section;
    }
    const core::ProcessMap &rows = store.processesByIdentity();
    const std::optional<ProcessIdentity> &selected = store.selectedIdentity();
    // The order comes from the sorted list, not from the store's own collection of pins, so the
    // rows stay put while processes come and go elsewhere.
    for (const ProcessIdentity &identity : sortedPinnedIdentities(store)) {
        const auto it = rows.find(identity);
        // A pin can outlive its process. It keeps its place as a note without an identity, so
        // nothing can be selected through it.
        if (it == rows.end()) {
            section.rows.push_back(note("sidebar.pinned.stale"));
            continue;
        }
        // The selected identity is optional; when it is empty the comparison is false and no row
        // is highlighted.
        section.rows.push_back({.kind = SidebarRow::Kind::pinnedProcess,
                                .title = it->second.name,
                                .detail = QString::number(identity.pid),
                                .highlighted = selected == identity,
                                .identity = identity});
    }
    return section;
}

SidebarSection snapshotsSection(const core::ProcessStore &store, const core::AppPreferences &preferences) {
    SidebarSection section{.kind = SidebarSection::Kind::snapshots,
                           .title = core::text("sidebar.snapshots", "Snapshots"),
                           .symbol = QString::fromLatin1(design::QlmSymbols::sidebarSnapshots)};
    // This comes before the check for an empty list, so the way back to live is offered even when
    // no snapshot is saved any more.
    if (store.isBrowsingSavedSnapshot()) {
        section.rows.push_back(
            {.kind = SidebarRow::Kind::returnToLive, .title = core::text("sidebar.snapshots.returnLive")});
    }
    if (preferences.savedTreeSnapshots.empty()) {
        section.rows.push_back(note("sidebar.snapshots.empty"));
        return section;
    }
    const auto &browsed = store.browsingSavedSnapshot();
    const QLocale locale;
    for (std::size_t i = 0; i < preferences.savedTreeSnapshots.size(); ++i) {
        const core::SavedTreeSnapshot &snapshot = preferences.savedTreeSnapshots[i];
        // The highlight goes by id, so two snapshots with the same name are not both marked.
        section.rows.push_back({.kind = SidebarRow::Kind::savedSnapshot,
                                .title = snapshot.name,
                                .detail = locale.toString(static_cast<qlonglong>(snapshot.processCount())),
                                .highlighted = browsed && browsed->id == snapshot.id,
                                .index = static_cast<int>(i)});
    }
    return section;
}

SidebarSection filtersSection(const core::ProcessStore &store, const core::AppPreferences &preferences) {
    SidebarSection section{.kind = SidebarSection::Kind::filters,
                           .title = core::text("sidebar.filters", "Filters"),
                           .symbol = QString::fromLatin1(design::QlmSymbols::sidebarFilters)};
    // The current search is listed first, and also when no filter is saved; the section then holds
    // this row followed by the note.
    if (!store.searchQuery().isEmpty()) {
        section.rows.push_back({.kind = SidebarRow::Kind::liveQuery,
                                .title = core::text("sidebar.filters.live"),
                                .detail = store.searchQuery()});
    }
    if (preferences.savedFilters.empty()) {
        section.rows.push_back(note("sidebar.filters.empty"));
        return section;
    }
    for (std::size_t i = 0; i < preferences.savedFilters.size(); ++i) {
        section.rows.push_back({.kind = SidebarRow::Kind::savedFilter,
                                .title = preferences.savedFilters[i].name,
                                .index = static_cast<int>(i)});
    }
    return section;
}

}  // namespace

// Looks up each name once before sorting, so the comparison needs no map lookups and works on a
// fixed set of names.
std::vector<ProcessIdentity> sortedPinnedIdentities(const core::ProcessStore &store) {
    const core::ProcessMap &rows = store.processesByIdentity();
    struct Entry {
        ProcessIdentity identity;
        QString name;
    };
    std::vector<Entry> entries;
    entries.reserve(store.pinnedIdentities().size());
    for (const ProcessIdentity &identity : store.pinnedIdentities()) {
        const auto it = rows.find(identity);
        entries.push_back({identity, it == rows.end() ? QString() : it->second.name});
    }
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Names that differ only in case count as equal here: "Bash" with pid 40 and "bash" with pid 7
    // fall through to the pid, and 7 comes first.
    std::sort(entries.begin(), entries.end(), [&](const Entry &a, const Entry &b) {
        if (const int order = collator.compare(a.name, b.name); order != 0) {
            return order < 0;
        }
        if (a.identity.pid != b.identity.pid) {
            return a.identity.pid < b.identity.pid;
        }
        // Pins for a reused pid can share both name and pid, most easily when both lack a row and
        // have the empty name. The start time then settles the order, which would otherwise be
        // left open by std::sort.
        return a.identity.startTimeUnixMs < b.identity.startTimeUnixMs;
    });
    std::vector<ProcessIdentity> sorted;
    sorted.reserve(entries.size());
    for (const Entry &entry : entries) {
        sorted.push_back(entry.identity);
    }
    return sorted;
}

// The position in this list is also the section number that the view stores on its items, so a new
// section changes the numbers of those after it.
std::vector<SidebarSection> sidebarContent(const core::ProcessStore &store, const core::AppPreferences &preferences) {
    return {pinnedSection(store), snapshotsSection(store, preferences), filtersSection(store, preferences)};
}

}  // namespace quillmoor::appkit
