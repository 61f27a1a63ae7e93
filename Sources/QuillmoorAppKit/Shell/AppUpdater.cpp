#include "Shell/AppUpdater.h"

#include <QLocale>
#include <QMessageBox>
#include <QPointer>

#include "Localization/CoreL10n.h"

namespace quillmoor::appkit {

AppUpdater::AppUpdater(bool uiTestActive, NoticePresenter presenter)
    : offered_(!uiTestActive), presenter_(std::move(presenter)) {}

AppUpdater::NoticePresenter AppUpdater::messageBoxNotice(QWidget *parent) {
    return [parentWindow = QPointer<QWidget>(parent)](const QString &title, const QString &text) {
        auto *box = new QMessageBox(QMessageBox::Information, title, text, QMessageBox::Ok, parentWindow.data());
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    };
}

void AppUpdater::checkForUpdates() {
    if (!offered_ || !presenter_) {
        return;
    }
    const QLocale locale;
    presenter_(core::CoreL10n::string(QStringLiteral("update.systemManaged.title"), locale),
               core::CoreL10n::string(QStringLiteral("update.systemManaged.body"), locale));
}

}  // namespace quillmoor::appkit
