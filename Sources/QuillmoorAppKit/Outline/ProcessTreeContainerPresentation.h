// What the tree container shows for a given store state: the live tree or the start-up placeholder, which
// message over it, and which of the frozen, browsing and held-order marks. Pure, so every case is a table row.
#pragma once

#include <QString>

#include <optional>

namespace quillmoor::appkit {

// The store's values the container reads, copied out whenever the store announces a change.
struct ProcessTreeContainerState {
    bool isLiveTreeReady = false;
    std::optional<QString> lastPollError;
    bool liveProcessesEmpty = true;
    bool visibleRootsEmpty = true;
    QString searchQuery;
    bool isFrozen = false;
    bool isBrowsingSavedSnapshot = false;
    bool isReorderHeldForPointer = false;
    bool isPollingStopped = false;
    bool operator==(const ProcessTreeContainerState &) const = default;
};

struct ProcessTreeContainerPresentation {
    enum class Page { liveTree, placeholder };
    enum class Message { none, unavailable, noMatches, loading, pollingStopped };

    Page page = Page::placeholder;
    Message message = Message::none;
    QString messageBody;  // the poll error or the search query, as they stand
    bool frozenScrim = false;
    bool frozenBorder = false;
    bool browsingHairline = false;
    bool reorderPill = false;
    bool operator==(const ProcessTreeContainerPresentation &) const = default;

    static ProcessTreeContainerPresentation compute(const ProcessTreeContainerState &state, bool revealLoadingPlaceholder);
};

}  // namespace quillmoor::appkit
