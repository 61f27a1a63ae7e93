/*
 * Keeps the tour as a fixed table and derives the footer from the page index alone, so a page's
 * content and its buttons follow from the same zero-based number.
 */
#include "Welcome/WelcomeTour.h"

#include "Tokens/QlmSymbols.h"

namespace quillmoor::appkit {

const std::array<WelcomePageContent, WelcomeTour::pageCount> &WelcomeTour::pages() {
    static const std::array<WelcomePageContent, pageCount> pages{{
        {"welcome.page1.title", "welcome.page1.body", nullptr},
        {"welcome.page2.title", "welcome.page2.body", design::QlmSymbols::freeze},
        {"welcome.page3.title", "welcome.page3.body", "sidebar.right"},
        {"welcome.page4.title", "welcome.page4.body", design::QlmSymbols::security},
    }};
    return pages;
}

WelcomeFooter WelcomeTour::footer(int page) {
    // Page 0 offers next only, page 1 back and next, page 3 getStarted alone.
    const bool last = page >= pageCount - 1;
    return {!last && page >= 1, !last, last, page};
}

}  // namespace quillmoor::appkit
