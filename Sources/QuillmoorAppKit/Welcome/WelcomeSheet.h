// The four-page introduction shown over the main window until the user completes the tour. Skip, on any
// page, and Get Started, on the last, end it through the session. It stays centred over its parent window,
// also when the window manager places or moves that window after the sheet came up, as far as the screen's
// available area holds it there.
#pragma once

#include <QDialog>
#include <QLocale>

class QPushButton;

namespace quillmoor::appkit {

class PageDots;
class WelcomePageArea;
class WelcomeSession;

class WelcomeSheet final : public QDialog {
    Q_OBJECT
public:
    static constexpr QSize fixedSize{560, 480};
    static constexpr int artSide = 112;

    // `reduceMotion` is read once, as the sheet is made.
    WelcomeSheet(WelcomeSession &session, bool reduceMotion, const QLocale &locale = QLocale(),
                 QWidget *parent = nullptr);

    int page() const { return page_; }
    bool didPlayBrandMarkEntrance() const { return didPlayBrandMarkEntrance_; }
    WelcomePageArea *pageArea() const { return pageArea_; }
    PageDots *dots() const { return dots_; }
    QPushButton *skipButton() const { return skip_; }
    QPushButton *backButton() const { return back_; }
    QPushButton *nextButton() const { return next_; }
    QPushButton *getStartedButton() const { return getStarted_; }

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void centreOverParent();
    void turnTo(int page, bool animate);
    QWidget *makePage(int page);
    void finish();
    void applyStyles();

    WelcomeSession &session_;
    bool reduceMotion_;
    QLocale locale_;
    int page_ = 0;
    bool didPlayBrandMarkEntrance_ = false;
    bool styling_ = false;
    WelcomePageArea *pageArea_ = nullptr;
    PageDots *dots_ = nullptr;
    QPushButton *skip_ = nullptr;
    QPushButton *back_ = nullptr;
    QPushButton *next_ = nullptr;
    QPushButton *getStarted_ = nullptr;
};

}  // namespace quillmoor::appkit
