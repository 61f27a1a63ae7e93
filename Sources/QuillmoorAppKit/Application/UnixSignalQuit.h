// Turns SIGTERM, SIGINT and SIGHUP into an orderly quit on the GUI thread, so that a session ending or
// a kill from a terminal still stops the poll loop and the tools it started.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace quillmoor::appkit {

class QuitDeadline;

class UnixSignalQuit : public QObject {
    Q_OBJECT
public:
    // One per program: the handlers write to a pipe that this object reads.
    explicit UnixSignalQuit(QObject *parent = nullptr);
    ~UnixSignalQuit() override;

    bool isInstalled() const { return notifier_ != nullptr; }

    // From the next signal on, each one also arms `deadline` (null: none), which must outlive this object.
    void setDeadline(const QuitDeadline *deadline);

signals:
    // Emitted on the GUI thread once per signal received; the program then closes its windows and quits.
    void quitRequested(int signalNumber);

private:
    void drain();

    QSocketNotifier *notifier_ = nullptr;
};

}  // namespace quillmoor::appkit
