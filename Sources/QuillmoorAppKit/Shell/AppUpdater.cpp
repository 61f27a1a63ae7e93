/*
 * Answers a check for updates with a localised notice that carries a release notes address. The
 * stored channel preference is loaded afresh for each question and mapped to a set of allowed
 * channels; whether that set contains beta picks the address. The finished title and text go to
 * the presenter callback, so the choice of channel and wording needs no window.
 */
#include "Shell/AppUpdater.h"

#include <QLocale>
#include <QMessageBox>
#include <QPointer>

#include "Localization/CoreL10n.h"
#include "Persistence/AppUpdateChannel.h"
#include "Persistence/PreferencesStoring.h"

namespace quillmoor::appkit {
namespace {

constexpr const char *kStableReleaseNotes = "https://quillmoor.org/release-notes/";
constexpr const char *kBetaReleaseNotes = "https://quillmoor.org/release-notes/beta/";

}  // namespace

AppUpdater::AppUpdater(core::PreferencesStoring &preferences, bool uiTestActive, NoticePresenter presenter)
    : preferences_(preferences), offered_(!uiTestActive), presenter_(std::move(presenter)) {}

AppUpdater::NoticePresenter AppUpdater::messageBoxNotice(QWidget *parent) {
    // The returned function may run long after this call, so it holds the window through a
    // QPointer: once the parent is destroyed, data() gives null and the box opens without one.
    return [parentWindow = QPointer<QWidget>(parent)](const QString &title, const QString &text) {
        auto *box = new QMessageBox(QMessageBox::Information, title, text, QMessageBox::Ok, parentWindow.data());
        // open() returns at once, so the box has to delete itself when it closes.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setTextInteractionFlags(Qt::TextBrowserInteraction);  // the release notes address can be followed
        box->open();
    };
}

QSet<QString> AppUpdater::allowedChannels() const {
    return core::AppUpdateChannels::updaterAllowedChannels(preferences_.load().updateChannel);
}

QUrl AppUpdater::releaseNotesUrl() const {
    const bool beta = allowedChannels().contains(core::AppUpdateChannels::rawValue(core::AppUpdateChannel::beta));
    return QUrl(QString::fromLatin1(beta ? kBetaReleaseNotes : kStableReleaseNotes));
}

void AppUpdater::checkForUpdates() {
    // Calling an empty std::function would throw, so without a presenter the request ends
    // silently, as in UI-test mode.
    if (!offered_ || !presenter_) {
        return;
    }
    const QLocale locale;
    const QString notes = core::CoreL10n::string(QStringLiteral("update.releaseNotes"), locale)
                              .arg(releaseNotesUrl().toString());
    presenter_(core::CoreL10n::string(QStringLiteral("update.systemManaged.title"), locale),
               core::CoreL10n::string(QStringLiteral("update.systemManaged.body"), locale) + QStringLiteral("\n\n") +
                   notes);
}

}  // namespace quillmoor::appkit
