// The updater owner. The application does not update itself: packages come from the system's package
// manager. What stays is the channel logic (which update channels the user follows, from the stored
// preferences: the default channel of a pre-release version is beta) and a check-for-updates request that
// says where updates come from and shows the release notes of the channel followed. Nothing of it runs in
// UI-test mode.
#pragma once

#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

namespace quillmoor::core {
class PreferencesStoring;
}

namespace quillmoor::appkit {

class AppUpdater {
public:
    // Shows a short notice to the user (a message box in the program).
    using NoticePresenter = std::function<void(const QString &title, const QString &text)>;

    // `preferences` is read anew at every question and must outlive the updater.
    AppUpdater(core::PreferencesStoring &preferences, bool uiTestActive, NoticePresenter presenter);

    // The program's notice: a window-modal message box over `parent`, which may go before the box closes.
    static NoticePresenter messageBoxNotice(QWidget *parent);

    // False in UI-test mode: the check is not offered.
    bool isOffered() const { return offered_; }

    // Tells the user that updates come through the package manager, with the release notes of the channel
    // followed.
    void checkForUpdates();
    // The channels the user follows: {"beta"} on the beta channel, none on the stable one.
    QSet<QString> allowedChannels() const;
    // The release notes of the newest version on the channel followed.
    QUrl releaseNotesUrl() const;

private:
    core::PreferencesStoring &preferences_;
    bool offered_;
    NoticePresenter presenter_;
};

}  // namespace quillmoor::appkit
