// Test instrumentation chosen at start-up: writes the outline's visible rows to a file each time they
// change, so a test can watch the running program from outside. One line per row: depth, pid and name,
// tab-separated, top to bottom. The file is replaced whole, never seen half-written.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QTreeView;

namespace quillmoor::appkit {

class OutlineRowReport final : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kEnvironmentVariable = "QLM_TEST_OUTLINE_REPORT";

    OutlineRowReport(QTreeView *outline, QString path, QObject *parent = nullptr);

    // The visible rows as the file holds them.
    static QString render(const QTreeView &outline);

private:
    void schedule();
    void write();

    QPointer<QTreeView> outline_;
    QString path_;
    QString written_;
    QTimer coalesce_;
};

}  // namespace quillmoor::appkit
