// The grouped form every settings tab is laid out in: a scrolling column of sections, each an optional
// header above a rounded card of rows, on the window's canvas.
#pragma once

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>
#include <optional>
#include <vector>

#include "Views/TextStyle.h"

class QVBoxLayout;

namespace quillmoor::appkit {

class SettingsSection;

class SettingsFormPage : public QScrollArea {
    Q_OBJECT
public:
    explicit SettingsFormPage(QWidget *parent = nullptr);

    SettingsSection *addSection(const std::optional<QString> &header);
    // Gives the label a text style that follows the palette from now on.
    QLabel *styled(QLabel *label, design::TextStyle style);
    // A caption-sized secondary text; wrapping ones never truncate.
    QLabel *note(const QString &text, bool wrapping = true);

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyStyles();
    QVBoxLayout *column_ = nullptr;
    std::vector<std::pair<QPointer<QLabel>, design::TextStyle>> styledLabels_;
};

class SettingsSection : public QWidget {
    Q_OBJECT
public:
    SettingsSection(QLabel *header, QWidget *parent);

    QLabel *header() const { return header_; }
    // A row with the label on the leading side and the control on the trailing side; returns the row.
    QWidget *addRow(QLabel *label, QWidget *control);
    // A control or text across the card's width.
    QWidget *addWidget(QWidget *widget);

private:
    QLabel *header_;
    QWidget *card_ = nullptr;
    QVBoxLayout *rows_ = nullptr;
};

}  // namespace quillmoor::appkit
