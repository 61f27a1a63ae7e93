// The check-for-updates request. The application does not update itself: packages come from the system's
// package manager, and the check says so. Nothing of it runs in UI-test mode.
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace quillmoor::appkit {

class AppUpdater {
public:
    // Shows a short notice to the user (a message box in the program).
    using NoticePresenter = std::function<void(const QString &title, const QString &text)>;

    AppUpdater(bool uiTestActive, NoticePresenter presenter);

    // The program's notice: a window-modal message box over `parent`, which may go before the box closes.
    static NoticePresenter messageBoxNotice(QWidget *parent);

    // False in UI-test mode: the check is not offered.
    bool isOffered() const { return offered_; }

    // Tells the user that updates come through the package manager.
    void checkForUpdates();

private:
    bool offered_;
    NoticePresenter presenter_;
};

}  // namespace quillmoor::appkit
