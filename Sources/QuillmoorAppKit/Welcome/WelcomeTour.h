// The welcome tour's pages and what the footer offers on each.
#pragma once

#include <array>

namespace quillmoor::appkit {

struct WelcomePageContent {
    const char *titleKey;
    const char *bodyKey;
    const char *symbol;  // none: the brand mark with its entrance
};

struct WelcomeFooter {
    bool back;
    bool next;
    bool getStarted;  // alone in the action area, on the last page
    int filledDot;
    bool operator==(const WelcomeFooter &) const = default;
};

struct WelcomeTour {
    static constexpr int pageCount = 4;
    static const std::array<WelcomePageContent, pageCount> &pages();
    // Skip shows on every page.
    static WelcomeFooter footer(int page);
};

}  // namespace quillmoor::appkit
