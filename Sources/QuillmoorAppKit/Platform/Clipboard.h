// The copy actions' one way to the clipboard: the old contents go first, so no other format of them is
// left beside the new text.
#pragma once

#include <QClipboard>
#include <QGuiApplication>
#include <QString>

namespace quillmoor::appkit {

inline void copyTextToClipboard(const QString &text) {
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

}  // namespace quillmoor::appkit
