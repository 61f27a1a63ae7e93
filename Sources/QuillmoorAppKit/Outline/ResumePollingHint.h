// How the user starts polling again, for the texts that tell them: the menu item's path and its key.
#pragma once

#include <QKeySequence>
#include <QString>

namespace quillmoor::appkit::ResumePollingHint {

// The key of Polling → Resume Polling; the menu binds it from here.
inline QKeySequence key() { return QKeySequence(Qt::CTRL | Qt::Key_R); }

// The text of `sentenceKey` with %1 the menu's title, %2 the item's and %3 its key, as the user's desktop
// writes keys.
QString sentence(const char *sentenceKey);

}  // namespace quillmoor::appkit::ResumePollingHint
