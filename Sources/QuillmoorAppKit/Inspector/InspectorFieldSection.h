// A titled block of field rows. Setting new lines rewrites, in place, only the rows whose label, value or
// flags changed, so a refresh after every poll leaves the others alone.
#pragma once

#include <QWidget>

#include <optional>

#include "Inspector/InspectorLine.h"

class QLabel;
class QVBoxLayout;

namespace quillmoor::appkit {

class AppInspectorFieldRow;

class InspectorFieldSection final : public QWidget {
    Q_OBJECT
public:
    // Without a title the block is a plain column of rows.
    explicit InspectorFieldSection(const std::optional<QString> &title, QWidget *parent = nullptr);

    void setLines(const InspectorLines &lines);

    // The heading style shared by every section of the pane.
    static QLabel *makeHeading(const QString &text, QWidget *parent);
    // Gives a heading the colour of `owner`'s palette now; owners call it again when their palette changes.
    static void styleHeading(QLabel *heading, const QWidget *owner);

protected:
    void changeEvent(QEvent *event) override;

private:
    QLabel *heading_ = nullptr;
    QVBoxLayout *rows_ = nullptr;
    InspectorLines lines_;
    std::vector<AppInspectorFieldRow *> rowWidgets_;
};

}  // namespace quillmoor::appkit
