// The updater owner. The application does not update itself: packages come from the system's package
// manager. What stays is the channel logic (which channels the user follows) and a check-for-updates
// request that says where updates come from. Nothing of it runs in UI-test mode.
#pragma once

#include <QSet>
#include <QString>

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

    AppUpdater(core::PreferencesStoring &preferences, bool uiTestActive, NoticePresenter presenter);

    // The program's notice: a window-modal message box over `parent`, which may go before the box closes.
    static NoticePresenter messageBoxNotice(QWidget *parent);

    // False in UI-test mode: the check is not offered and the updater never starts.
    bool isOffered() const { return offered_; }
    bool didStart() const { return didStart_; }

    // Once, from the main window's first showing or the first check.
    void startIfNeeded();
    // Starts first when needed, then tells the user that updates come through the package manager.
    void checkForUpdates();
    // The channels the user follows, from the stored preferences read anew at every call.
    QSet<QString> allowedChannels() const;

private:
    core::PreferencesStoring &preferences_;
    bool offered_;
    bool didStart_ = false;
    NoticePresenter presenter_;
};

}  // namespace quillmoor::appkit
