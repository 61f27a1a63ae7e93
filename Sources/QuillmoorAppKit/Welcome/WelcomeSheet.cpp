#include "Welcome/WelcomeSheet.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "Accessibility/QlmAccessibilityID.h"
#include "Localization/CoreL10n.h"
#include "MainWindow/WindowPlacement.h"
#include "Symbols/SymbolImages.h"
#include "Tokens/ColorTokens.h"
#include "Views/BrandMark.h"
#include "Views/OneShotEntrance.h"
#include "Views/StatePlaceholder.h"
#include "Views/WelcomePage.h"
#include "Welcome/PageDots.h"
#include "Welcome/WelcomePageArea.h"
#include "Welcome/WelcomeSession.h"
#include "Welcome/WelcomeTour.h"

namespace quillmoor::appkit {

using core::QlmAccessibilityID;
using namespace quillmoor::design;

namespace {

// A symbol standing in for a picture, in the large-title size, in a fixed square; it follows the palette.
class SymbolArt final : public QWidget {
public:
    SymbolArt(const QString &symbol, int side) : symbol_(symbol) { setFixedSize(side, side); }

protected:
    void paintEvent(QPaintEvent *) override {
        const int size = StatePlaceholder::largeSymbolSize(font());
        QPainter painter(this);
        painter.drawPixmap(QPoint((width() - size) / 2, (height() - size) / 2),
                           SymbolImages::pixmap(symbol_, size, ColorTokens::color(ColorTokens::Content::primary, palette()),
                                                devicePixelRatioF()));
    }

private:
    QString symbol_;
};

QPushButton *footerButton(const QString &title, const char *objectName) {
    auto *button = new QPushButton(title);
    if (objectName != nullptr) button->setObjectName(QString::fromUtf8(objectName));
    // No button of the sheet answers Return.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

}  // namespace

WelcomeSheet::WelcomeSheet(WelcomeSession &session, bool reduceMotion, const QLocale &locale, QWidget *parent)
    : QDialog(parent), session_(session), reduceMotion_(reduceMotion), locale_(locale) {
    setObjectName(QString::fromUtf8(QlmAccessibilityID::welcomeSheet));
    setAccessibleName(core::CoreL10n::string(QStringLiteral("welcome.page1.title"), locale_));
    setWindowModality(Qt::WindowModal);
    setFixedSize(fixedSize);

    const auto text = [this](const char *key) { return core::CoreL10n::string(QString::fromUtf8(key), locale_); };
    pageArea_ = new WelcomePageArea(this);
    dots_ = new PageDots(WelcomeTour::pageCount, this);
    skip_ = footerButton(text("welcome.skip"), QlmAccessibilityID::welcomeSkip);
    skip_->setFlat(true);
    back_ = footerButton(text("welcome.back"), nullptr);
    next_ = footerButton(text("welcome.next"), QlmAccessibilityID::welcomeNext);
    getStarted_ = footerButton(text("welcome.getStarted"), QlmAccessibilityID::welcomeGetStarted);

    auto *footer = new QHBoxLayout();
    footer->setContentsMargins(24, 12, 24, 12);
    footer->addWidget(skip_, 0, Qt::AlignVCenter);
    footer->addStretch(1);
    footer->addWidget(dots_, 0, Qt::AlignVCenter);
    footer->addStretch(1);
    auto *actions = new QHBoxLayout();
    actions->setSpacing(8);
    actions->addWidget(back_);
    actions->addWidget(next_);
    actions->addWidget(getStarted_);
    footer->addLayout(actions);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(pageArea_, 1);
    column->addLayout(footer);

    connect(skip_, &QPushButton::clicked, this, &WelcomeSheet::finish);
    connect(getStarted_, &QPushButton::clicked, this, &WelcomeSheet::finish);
    connect(next_, &QPushButton::clicked, this, [this] {
        if (page_ < WelcomeTour::pageCount - 1) turnTo(page_ + 1, true);
    });
    connect(back_, &QPushButton::clicked, this, [this] {
        if (page_ > 0) turnTo(page_ - 1, true);
    });
    applyStyles();
    turnTo(0, false);
    if (parent != nullptr) parent->window()->installEventFilter(this);
}

void WelcomeSheet::centreOverParent() {
    const QWidget *over = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
    if (over == nullptr || !over->isVisible() || over->screen() == nullptr) return;
    // Over a window near an edge of a small screen, or on one lower than the sheet, the sheet stays whole on the
    // screen's available area, title bar included, so its buttons can be reached.
    const QMargins framed = WindowPlacement::decorationsOf(*this);
    const QRect area = WindowPlacement::centredOver(over->frameGeometry(), fixedSize, framed,
                                                    WindowPlacement::expectedDecorations(*this),
                                                    over->screen()->availableGeometry());
    if (area.size() != size()) setFixedSize(area.size());
    const QPoint framePosition = area.topLeft() - QPoint(framed.left(), framed.top());
    if (framePosition == pos()) return;
    move(framePosition);
    // A window manager may restack a moved transient below its parent (openbox does): a modal sheet that
    // ends up hidden behind the window it blocks leaves that window looking frozen.
    raise();
}

void WelcomeSheet::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    centreOverParent();
}

bool WelcomeSheet::eventFilter(QObject *watched, QEvent *event) {
    const QEvent::Type type = event->type();
    if (isVisible() && (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show)) centreOverParent();
    // A click on the blocked window can bring it above the sheet (openbox does so); the sheet must stay in
    // sight and keep the keyboard, or the program looks frozen.
    if (isVisible() && type == QEvent::WindowActivate) {
        raise();
        activateWindow();
    }
    return QDialog::eventFilter(watched, event);
}

void WelcomeSheet::turnTo(int page, bool animate) {
    page_ = page;
    // The footer changes at once; only the page area animates, and not at all with reduce motion.
    const WelcomeFooter footer = WelcomeTour::footer(page_);
    back_->setVisible(footer.back);
    next_->setVisible(footer.next);
    getStarted_->setVisible(footer.getStarted);
    dots_->setCurrent(footer.filledDot);
    pageArea_->setPage(makePage(page_), animate && !reduceMotion_);
}

QWidget *WelcomeSheet::makePage(int page) {
    const WelcomePageContent &content = WelcomeTour::pages()[static_cast<std::size_t>(page)];
    const auto art = [this, &content]() -> QWidget * {
        if (content.symbol != nullptr) return new SymbolArt(QString::fromUtf8(content.symbol), artSide);
        // The mark lives inside the sheet, so the flag it writes cannot outlive it.
        auto *mark = new BrandMark(artSide);
        OneShotEntrance::apply(mark,
                               {[this] { return didPlayBrandMarkEntrance_; },
                                [this](bool played) { didPlayBrandMarkEntrance_ = played; }},
                               reduceMotion_);
        return mark;
    };
    return new WelcomePage(core::CoreL10n::string(QString::fromUtf8(content.titleKey), locale_),
                           core::CoreL10n::string(QString::fromUtf8(content.bodyKey), locale_), art);
}

void WelcomeSheet::finish() {
    const QPointer<WelcomeSheet> self(this);
    session_.completeOnboarding();
    // The session may already have taken the sheet down.
    if (self && isVisible()) accept();
}

void WelcomeSheet::applyStyles() {
    styling_ = true;
    // Skip is a plain button in the secondary colour; Next and Get Started are the prominent ones.
    QPalette plain = skip_->palette();
    plain.setColor(QPalette::ButtonText, ColorTokens::color(ColorTokens::Content::secondary, palette()));
    skip_->setPalette(plain);
    for (QPushButton *button : {next_, getStarted_}) {
        QPalette prominent = button->palette();
        prominent.setColor(QPalette::Button, ColorTokens::color(ColorTokens::Accent::primary, palette()));
        prominent.setColor(QPalette::ButtonText, ColorTokens::color(ColorTokens::Content::inverse, palette()));
        button->setPalette(prominent);
    }
    styling_ = false;
}

void WelcomeSheet::changeEvent(QEvent *event) {
    if (!styling_ && event->type() == QEvent::PaletteChange) applyStyles();
    QDialog::changeEvent(event);
}

void WelcomeSheet::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), ColorTokens::color(ColorTokens::Surface::canvas, palette()));
}

}  // namespace quillmoor::appkit
