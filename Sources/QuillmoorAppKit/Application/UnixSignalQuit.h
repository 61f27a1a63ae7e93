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
    // One per program: the handlers write to a pipe that this object reads. Every signal they take also arms
    // `deadline` (null: none), which must outlive this object; it is in place before the first handler is.
    explicit UnixSignalQuit(const QuitDeadline *deadline = nullptr, QObject *parent = nullptr);
    ~UnixSignalQuit() override;

    bool isInstalled() const { return notifier_ != nullptr; }

signals:
    // Emitted on the GUI thread once per signal received; the program then closes its windows and quits.
    void quitRequested(int signalNumber);

private:
    void drain();

    QSocketNotifier *notifier_ = nullptr;
};

}  // namespace quillmoor::appkit
