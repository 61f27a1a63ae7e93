// One page of the onboarding sheet: an illustration, a title and a body text, centred in the page.
#pragma once

#include <QWidget>
#include <functional>

class QLabel;

namespace quillmoor::design {

class WelcomePage : public QWidget {
    Q_OBJECT
public:
    // `art` builds the illustration once, here; the page takes ownership of what it returns.
    WelcomePage(const QString &title, const QString &body, const std::function<QWidget *()> &art,
                QWidget *parent = nullptr);

    QWidget *art() const { return art_; }
    QLabel *titleLabel() const { return title_; }
    QLabel *bodyLabel() const { return body_; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyStyles();
    QWidget *art_ = nullptr;
    QLabel *title_ = nullptr;
    QLabel *body_ = nullptr;
};

} // namespace quillmoor::design
