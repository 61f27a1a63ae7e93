// Watches the window that hosts a widget and reports its presentation each time it may have changed, so
// the polling cadence can follow it (fast while active, slower in the background, slowest when hidden).
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include "MainWindow/WindowPresentation.h"

namespace quillmoor::appkit {

class MainWindowPresentationObserver final : public QObject {
    Q_OBJECT
public:
    // Follows `host` into whatever window holds it, now or later. Connect before the host's window exists:
    // a window that is already there is reported at once.
    explicit MainWindowPresentationObserver(QWidget *host, QObject *parent = nullptr);
    ~MainWindowPresentationObserver() override;

    QWindow *observedWindow() const { return window_; }
    // The facts of the host's window as they are now; all false without a window.
    WindowPresentationFacts currentFacts() const;
    // Reports the state of the host's window; nothing while the host is in no window.
    void recompute();

signals:
    void presentationReported(core::PollingPresentationState state);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void bind(QWindow *window);
    void unbind();
    void watchTopLevel();

    QPointer<QWidget> host_;
    QPointer<QWidget> topLevel_;
    QPointer<QWindow> window_;
    QList<QMetaObject::Connection> connections_;
};

}  // namespace quillmoor::appkit
