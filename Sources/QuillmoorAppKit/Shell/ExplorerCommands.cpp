/*
 * Builds the command list for a menu and carries out a command by its id. The ids tie the two
 * halves together: entries() hands them out and trigger() compares against the same strings, so an
 * id must change in both. The tab commands share one table for this, while the other ids are
 * written out in each function. Actions reach the program only through the pointers and the
 * callback in Handlers.
 */
#include "Shell/ExplorerCommands.h"

#include <QLocale>
#include <QUrlQuery>

#include "Localization/CoreL10n.h"
#include "Shell/AppUpdater.h"

namespace quillmoor::appkit::ExplorerCommands {

namespace {

struct TabCommand {
    const char *id;
    const char *title;
    core::InspectorTab tab;
};

// A row added here gets both its menu entry and its handling in trigger().
constexpr TabCommand kTabCommands[] = {
    {"inspector.tab.overview", "Overview", core::InspectorTab::overview},
    {"inspector.tab.files", "Files", core::InspectorTab::files},
    {"inspector.tab.network", "Net", core::InspectorTab::network},
    {"inspector.tab.security", "Sec", core::InspectorTab::security},
    {"inspector.tab.threads", "Threads", core::InspectorTab::threads},
};

}  // namespace

std::vector<CommandEntry> entries(bool uiTestActive) {
    std::vector<CommandEntry> out;
    if (!uiTestActive) {
        out.push_back({QStringLiteral("app.checkForUpdates"), QStringLiteral("menu.checkForUpdates"), false,
                       CommandPlacement::applicationMenuAfterAbout});
    } else {
        for (const TabCommand &command : kTabCommands) {
            // The true marks a fixed title, so title() returns "Net" as it stands instead of
            // looking it up as a key.
            out.push_back({QString::fromLatin1(command.id), QString::fromLatin1(command.title), true,
                           CommandPlacement::inspectorTabsMenu});
        }
    }
    out.push_back({QStringLiteral("help.showWelcome"), QStringLiteral("menu.showWelcome"), false,
                   CommandPlacement::helpMenu});
    out.push_back({QStringLiteral("help.sendFeedback"), QStringLiteral("menu.sendFeedback"), false,
                   CommandPlacement::helpMenu});
    return out;
}

QString title(const CommandEntry &entry) {
    return entry.fixedTitle ? entry.titleKey : core::CoreL10n::string(entry.titleKey, QLocale());
}

QUrl feedbackMailUrl() {
    QUrl url;
    // A mailto URL has no host: the address is its path, and the subject follows as a query item.
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(QString::fromLatin1(kSupportAddress));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("subject"),
                       core::CoreL10n::string(QStringLiteral("feedback.email.subject"), QLocale()));
    url.setQuery(query);
    return url;
}

// The result tells whether the id is known, not whether anything happened: "app.checkForUpdates"
// with a null updater does nothing and still gives true.
bool trigger(const QString &id, const Handlers &handlers) {
    if (id == QLatin1String("app.checkForUpdates")) {
        if (handlers.updater != nullptr) {
            handlers.updater->checkForUpdates();
        }
        return true;
    }
    if (id == QLatin1String("help.showWelcome")) {
        if (handlers.target != nullptr) {
            handlers.target->showWelcomeTour();
        }
        return true;
    }
    if (id == QLatin1String("help.sendFeedback")) {
        const QUrl url = feedbackMailUrl();
        // An empty openUrl must not be called, as std::function would throw.
        if (url.isValid() && handlers.openUrl) {
            handlers.openUrl(url);
        }
        return true;
    }
    // Tab ids are matched whatever list entries() gave, since the mode is not known here.
    for (const TabCommand &command : kTabCommands) {
        if (id == QLatin1String(command.id)) {
            if (handlers.target != nullptr) {
                handlers.target->selectInspectorTab(command.tab);
            }
            return true;
        }
    }
    return false;
}

}  // namespace quillmoor::appkit::ExplorerCommands
