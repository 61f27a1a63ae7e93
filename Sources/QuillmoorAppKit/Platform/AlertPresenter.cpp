// Alerts as QMessageBox dialogs.
#include "Platform/AlertPresenter.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

namespace quillmoor::appkit {

int MessageBoxAlertPresenter::present(const AlertRequest &request) {
    QMessageBox box(parent_);
    switch (request.style) {
    case AlertRequest::Style::informational: box.setIcon(QMessageBox::Information); break;
    case AlertRequest::Style::warning: box.setIcon(QMessageBox::Warning); break;
    case AlertRequest::Style::critical: box.setIcon(QMessageBox::Critical); break;
    }
    box.setText(request.messageText);
    if (!request.informativeText.isEmpty()) box.setInformativeText(request.informativeText);
    if (request.buttons.isEmpty()) {
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
        return 0;
    }
    QList<QAbstractButton *> buttons;
    for (qsizetype i = 0; i < request.buttons.size(); ++i) {
        QPushButton *button = box.addButton(request.buttons.at(i), i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
        if (i == 0) box.setDefaultButton(button);
        buttons.append(button);
    }
    box.exec();
    const qsizetype chosen = buttons.indexOf(box.clickedButton());
    // Closing the box without a button counts as the last (cancelling) one.
    return static_cast<int>(chosen >= 0 ? chosen : buttons.size() - 1);
}

}  // namespace quillmoor::appkit
