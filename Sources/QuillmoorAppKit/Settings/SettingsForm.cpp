/*
 * Lays out a settings page as a scrolling column of sections, each a card of rows with an optional
 * header. The page creates sections and remembers the labels it has styled, so that a palette or
 * font change can restyle them all. Sections take over the labels and controls handed to them, so
 * callers may create those without a parent.
 */
#include "Settings/SettingsForm.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "Tokens/ColorTokens.h"
#include "Tokens/RadiusTokens.h"
#include "Tokens/SpaceTokens.h"

namespace quillmoor::appkit {

using namespace quillmoor::design;

namespace {

class SettingsCard final : public QWidget {
public:
    explicit SettingsCard(QWidget *parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The half-pixel inset centres the one-pixel outline inside the widget: at a width of 100
        // the path runs from 0.5 to 99.5 and the stroke covers 0 to 100, so no edge is clipped.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), RadiusTokens::lg, RadiusTokens::lg);
        // Colours are looked up at each paint, so the card needs no restyling when the palette
        // changes.
        painter.fillPath(path, ColorTokens::color(ColorTokens::Surface::canvasElevated, palette()));
        painter.setPen(QPen(ColorTokens::color(ColorTokens::Surface::divider, palette()), 1));
        painter.drawPath(path);
    }
};

}  // namespace

SettingsFormPage::SettingsFormPage(QWidget *parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, which makes wrapped labels wrap instead of running
    // past an edge that cannot be scrolled to.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The window's canvas shows through behind the sections.
    viewport()->setAutoFillBackground(false);
    auto *content = new QWidget(this);
    content->setAutoFillBackground(false);
    column_ = new QVBoxLayout(content);
    column_->setContentsMargins(SpaceTokens::s5, SpaceTokens::s5, SpaceTokens::s5, SpaceTokens::s5);
    column_->setSpacing(SpaceTokens::s5);
    // This stretch must stay the last item: it takes up the spare height and keeps the sections at
    // the top.
    column_->addStretch(1);
    setWidget(content);
}

SettingsSection *SettingsFormPage::addSection(const std::optional<QString> &header) {
    QLabel *headerLabel = nullptr;
    // The label has no parent yet; the section's constructor adopts it.
    if (header) headerLabel = styled(new QLabel(*header), {TypeTokens::bodyEmph, ColorTokens::Content::secondary});
    auto *section = new SettingsSection(headerLabel, widget());
    // Inserts just before the trailing stretch: the first section goes in at index 0 (count 1),
    // the second at index 1 (count 2).
    column_->insertWidget(column_->count() - 1, section);
    return section;
}

QLabel *SettingsFormPage::styled(QLabel *label, TextStyle style) {
    styledLabels_.emplace_back(label, style);
    applyTextStyle(label, style, this);
    return label;
}

QLabel *SettingsFormPage::note(const QString &text, bool wrapping) {
    auto *label = new QLabel(text);
    label->setWordWrap(wrapping);
    label->setTextFormat(Qt::PlainText);
    return styled(label, {TypeTokens::caption, ColorTokens::Content::secondary});
}

void SettingsFormPage::applyStyles() {
    for (const auto &[label, style] : styledLabels_) {
        // The QPointer is null once a label has been deleted, so such entries are skipped.
        if (label) applyTextStyle(label, style, this);
    }
}

void SettingsFormPage::changeEvent(QEvent *event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) applyStyles();
    QScrollArea::changeEvent(event);
}

SettingsSection::SettingsSection(QLabel *header, QWidget *parent) : QWidget(parent), header_(header) {
    // A section keeps the height its wrapped texts need; the page scrolls instead of squeezing it.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(SpaceTokens::s2);
    if (header_ != nullptr) {
        header_->setParent(this);
        header_->setContentsMargins(SpaceTokens::s2, 0, 0, 0);
        layout->addWidget(header_);
    }
    card_ = new SettingsCard(this);
    rows_ = new QVBoxLayout(card_);
    rows_->setContentsMargins(SpaceTokens::s4, SpaceTokens::s3, SpaceTokens::s4, SpaceTokens::s3);
    rows_->setSpacing(SpaceTokens::s3);
    layout->addWidget(card_);
}

QWidget *SettingsSection::addRow(QLabel *label, QWidget *control) {
    auto *row = new QWidget(card_);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(SpaceTokens::s3);
    label->setParent(row);
    line->addWidget(label, 0, Qt::AlignVCenter);
    line->addStretch(1);
    control->setParent(row);
    line->addWidget(control, 0, Qt::AlignVCenter);
    // A name the caller has already set is kept; otherwise screen readers get the row's label
    // text.
    if (control->accessibleName().isEmpty()) control->setAccessibleName(label->text());
    rows_->addWidget(row);
    return row;
}

QWidget *SettingsSection::addWidget(QWidget *widget) {
    widget->setParent(card_);
    rows_->addWidget(widget);
    return widget;
}

}  // namespace quillmoor::appkit
