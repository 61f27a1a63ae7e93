// The shared frame of the empty and loading placeholders: a centred column of a picture, a title and an
// optional explanatory text.
#pragma once

#include <QString>
#include <QWidget>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace quillmoor::design {

class StatePlaceholder : public QWidget {
    Q_OBJECT
public:
    QString title() const;
    // Absent when no body text was given; an empty one is still placed.
    std::optional<QString> bodyText() const;
    // Side of a symbol shown in the platform's large-title style.
    static int largeSymbolSize(const QFont &base);

protected:
    StatePlaceholder(const QString &title, const std::optional<QString> &bodyText, QWidget *parent);
    // The picture slot sits above the title; subclasses fill it.
    QVBoxLayout *column() const { return column_; }
    QLabel *makeSymbolLabel(const QString &symbol);
    void paintSymbol(QLabel *label, const QString &symbol) const;
    void changeEvent(QEvent *event) override;
    virtual void applyStyles();

private:
    QVBoxLayout *column_ = nullptr;
    QLabel *title_ = nullptr;
    QLabel *body_ = nullptr;
};

} // namespace quillmoor::design
