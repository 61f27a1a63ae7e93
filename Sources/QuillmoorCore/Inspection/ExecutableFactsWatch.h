// Tells the GUI thread when the file worker has found out about an executable (whether a file is there,
// its package identity), so that what was offered while not known yet can be shown as it is.
#pragma once

#include <QObject>
#include <QString>

namespace quillmoor::core {

class ExecutableFactsWatch final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Over the shared signing cache. Made on the GUI thread at its first use and never destroyed: the
    // worker may still answer while the program ends.
    static ExecutableFactsWatch &shared();

    // From any thread; `answered` follows on this object's thread.
    void announce(const QString &path);

signals:
    void answered(const QString &path);
};

}  // namespace quillmoor::core
