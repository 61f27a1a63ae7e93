/*
 * Lays out an optional picture, a title and a wrapping paragraph between two equal stretches,
 * which keep the group centred vertically as the page grows. Styles are applied at the end of
 * construction and again on each palette or font change.
 */
#include "Views/WelcomePage.h"

#include "Tokens/SpaceTokens.h"
#include "Views/TextStyle.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace quillmoor::design {

namespace {
constexpr int kBodyMaximumWidth = 420;
}

WelcomePage::WelcomePage(const QString &title, const QString &body, const std::function<QWidget *()> &art,
                         QWidget *parent)
    : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(SpaceTokens::s6, SpaceTokens::s6, SpaceTokens::s6, SpaceTokens::s6);
    layout->setSpacing(SpaceTokens::s4);
    layout->addStretch(1);
    // An empty function and one that returns null both leave art_ null, and the column then begins
    // with the title.
    art_ = art ? art() : nullptr;
    if (art_ != nullptr) {
        art_->setParent(this);
        layout->addWidget(art_, 0, Qt::AlignHCenter);
    }
    title_ = new QLabel(title, this);
    title_->setAlignment(Qt::AlignCenter);
    layout->addWidget(title_, 0, Qt::AlignHCenter);
    body_ = new QLabel(body, this);
    addCentredParagraph(layout, body_, kBodyMaximumWidth);
    layout->addStretch(1);
    // Comes last because both labels must exist by then.
    applyStyles();
}

void WelcomePage::applyStyles() {
    applyTextStyle(title_, {TypeTokens::display, ColorTokens::Content::primary}, this);
    applyTextStyle(body_, {TypeTokens::body, ColorTokens::Content::secondary}, this);
}

void WelcomePage::changeEvent(QEvent *event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) {
        applyStyles();
    }
    QWidget::changeEvent(event);
}

} // namespace quillmoor::design
