// Alerts as QMessageBox dialogs, their text column as wide as their text needs.
#include "Platform/AlertPresenter.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <algorithm>

namespace quillmoor::appkit {
namespace {

bool programEnding = false;

// Bounds of the text column in average characters: narrow enough to read, wide enough that a sentence
// does not stand in a thin column.
constexpr int kMinimumCharacters = 42;
constexpr int kComfortableCharacters = 68;
constexpr int kMaximumCharacters = 96;  // a title wider than this wraps

int widestLine(const QFontMetrics &metrics, const QString &text) {
    int widest = 0;
    for (const QString &line : text.split(QLatin1Char('\n'))) widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

// Qt sizes a message box by its title alone, so a long informative text under a short title wraps into a
// column a few words wide; the labels' minimum widths give the box the width of the text instead.
void sizeToText(QMessageBox &box, const QString &messageText, const QString &informativeText) {
    auto *message = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    auto *informative = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
    if (message == nullptr) return;
    const QFontMetrics titleMetrics(message->font());
    const QFontMetrics bodyMetrics(informative != nullptr ? informative->font() : message->font());
    const QString body = informativeText.isEmpty() ? messageText : informativeText;
    const int width = MessageBoxAlertPresenter::textWidth(widestLine(titleMetrics, messageText),
                                                          widestLine(bodyMetrics, body),
                                                          bodyMetrics.averageCharWidth());
    message->setMinimumWidth(std::min(width, widestLine(titleMetrics, messageText) + 1));
    if (informative != nullptr && !informativeText.isEmpty()) {
        informative->setMinimumWidth(width);
    } else {
        message->setMinimumWidth(width);
    }
}

}  // namespace

int MessageBoxAlertPresenter::textWidth(int messageWidth, int longestParagraphWidth, int averageCharWidth) {
    const int unit = std::max(averageCharWidth, 1);
    const int body = std::clamp(longestParagraphWidth, kMinimumCharacters * unit, kComfortableCharacters * unit);
    return std::max(body, std::min(messageWidth, kMaximumCharacters * unit));
}

void MessageBoxAlertPresenter::setProgramEnding(bool ending) { programEnding = ending; }

int MessageBoxAlertPresenter::present(const AlertRequest &request) { return presentRevisable(request, {}); }

int MessageBoxAlertPresenter::presentRevisable(const AlertRequest &request, const std::function<void(Revise)> &opened) {
    if (programEnding) {
        if (opened) opened([](const QString &, const QString &) {});
        return request.buttons.isEmpty() ? 0 : static_cast<int>(request.buttons.size()) - 1;
    }
    QMessageBox box(parent_);
    switch (request.style) {
    case AlertRequest::Style::informational: box.setIcon(QMessageBox::Information); break;
    case AlertRequest::Style::warning: box.setIcon(QMessageBox::Warning); break;
    case AlertRequest::Style::critical: box.setIcon(QMessageBox::Critical); break;
    }
    box.setText(request.messageText);
    if (!request.informativeText.isEmpty()) box.setInformativeText(request.informativeText);
    sizeToText(box, request.messageText, request.informativeText);
    if (opened) {
        opened([guard = QPointer<QMessageBox>(&box)](const QString &messageText, const QString &informativeText) {
            if (guard.isNull()) return;
            guard->setText(messageText);
            guard->setInformativeText(informativeText);
            sizeToText(*guard, messageText, informativeText);
        });
    }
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
