// Whether the program has a display to show its windows on, asked before Qt is: Qt ends the process with
// abort() when its platform cannot connect, with a message that blames the installation.
#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace quillmoor::appkit::GraphicalSession {

// Empty when there is a display to connect to, or when a platform that needs none was chosen (Qt's
// `-platform` argument or QT_QPA_PLATFORM, the offscreen one for instance); otherwise what is missing, for
// the user: no display named, a name that is not one, a Wayland display whose socket cannot be found, one that
// does not answer (within a few seconds), one that refuses the connection, or one without the screen named.
// The X display is the one Qt's `-display` argument names, else DISPLAY's. `arguments` without the program name.
QString missingDisplay(const QProcessEnvironment &environment, const QStringList &arguments);

}  // namespace quillmoor::appkit::GraphicalSession
