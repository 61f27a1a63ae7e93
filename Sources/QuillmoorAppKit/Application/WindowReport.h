// Test instrumentation chosen at start-up: writes the application's visible top-level windows to a file
// each time one shows, hides or is renamed, so a test can see from outside which windows a request
// opened, where a request put the keyboard and what was typed there. One line per window: its class name and
// its title, tab-separated, oldest first, and "minimized" after them while it is; then "focus", the focused
// widget's class and accessible name, and a text field's text. The file is replaced whole, never seen
// half-written.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

namespace quillmoor::appkit {

class WindowReport final : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kEnvironmentVariable = "QLM_TEST_WINDOW_REPORT";

    explicit WindowReport(QString path, QObject *parent = nullptr);

    // The visible top-level windows and the focus as the file holds them.
    static QString render();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void write();

    QString path_;
    QString written_;
    QTimer coalesce_;
};

// Replaces the file at `path` with `text` in one step; false when it could not be written.
bool replaceReportFile(const QString &path, const QString &text);

}  // namespace quillmoor::appkit
