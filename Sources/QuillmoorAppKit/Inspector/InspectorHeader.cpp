/*
 * Shows which process the pane describes: icon, name and a pid line, above a one-pixel divider.
 * show() stores the summary and the ended flag, and the later refreshes work from those two: a
 * resize fits the name again, a palette or font change restyles the labels, and the icon cache's
 * signal redraws the icon. Styling replaces the name's font, so the strike-out has to be put back
 * each time. Without a summary the header hides and the icon has nothing to draw.
 */
#include "Inspector/InspectorHeader.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "Inspector/InspectorTabContent.h"
#include "Inspector/InspectorWrappedText.h"
#include "Outline/Cells/ProcessIconCache.h"
#include "Outline/Cells/ProcessIconResolver.h"
#include "Tokens/SpaceTokens.h"
#include "Views/TextStyle.h"

namespace quillmoor::appkit {

namespace {
constexpr int kIconSide = 32;
// A long name wraps onto a second line and ends there in an ellipsis.
constexpr int kNameLines = 2;
}

InspectorHeader::InspectorHeader(QWidget *parent) : QWidget(parent) {
    icon_ = new QLabel(this);
    icon_->setFixedSize(kIconSide, kIconSide);
    icon_->setAlignment(Qt::AlignCenter);
    icon_->setGraphicsEffect(new QGraphicsOpacityEffect(icon_));
    name_ = new QLabel(this);
    name_->setObjectName(QStringLiteral("qlm.inspector.header.name"));
    name_->setTextFormat(Qt::PlainText);
    name_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The name takes the width the row leaves it and is fitted to it, never the other way round.
    name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The layout can resize the label without this widget changing size, so the label's own resize
    // events are watched.
    name_->installEventFilter(this);
    subtitle_ = new QLabel(this);
    subtitle_->setObjectName(QStringLiteral("qlm.inspector.header.subtitle"));
    auto *text = new QVBoxLayout;
    text->setSpacing(design::SpaceTokens::s1);
    text->addWidget(name_);
    text->addWidget(subtitle_);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(design::SpaceTokens::s5, design::SpaceTokens::s4, design::SpaceTokens::s5,
                            design::SpaceTokens::s4);
    row->setSpacing(design::SpaceTokens::s3);
    row->addWidget(icon_, 0, Qt::AlignVCenter);
    row->addLayout(text, 1);
    // The cache is shared and announces icons of other processes too, so the key is checked
    // against the summary now shown. An icon that arrives after the pane has moved on is ignored.
    connect(&ProcessIconCache::shared(), &ProcessIconCache::iconReady, this, [this](const QString &key) {
        if (summary_ && ProcessIconResolver::iconCacheKey(*summary_) == key) refreshIcon();
    });
    applyStyles();
    setVisible(false);
}

bool InspectorHeader::isEnded(core::RowPresentationState presentation, bool overviewTerminated) {
    return overviewTerminated || presentation == core::RowPresentationState::snapshotEnded;
}

// The overview's word wins when both signs of an end are present. For pid 812 with parent 1 this
// gives "pid 812 · ppid 1" while it runs and "pid 812 · terminated" once the overview says so; the
// parent is left out after an end.
QString InspectorHeader::subtitle(const core::ProcessSummary &summary, core::RowPresentationState presentation,
                                  bool overviewTerminated) {
    QString text = QStringLiteral("pid ") + QString::number(summary.identity.pid);
    if (overviewTerminated) {
        return text + QStringLiteral(" \u00b7 ") + InspectorTabContent::text("inspector.header.terminated", "terminated");
    }
    if (presentation == core::RowPresentationState::snapshotEnded) {
        return text + QStringLiteral(" \u00b7 ") +
               InspectorTabContent::text("inspector.header.endedSinceSnapshot", "ended since snapshot");
    }
    return text + QStringLiteral(" \u00b7 ppid ") + QString::number(summary.ppid);
}

void InspectorHeader::show(const std::optional<core::ProcessSummary> &summary, core::RowPresentationState presentation,
                           bool overviewTerminated) {
    setVisible(summary.has_value());
    if (!summary) {
        // Forgetting the summary makes the next show() count as an icon change, so the icon is
        // drawn afresh.
        summary_.reset();
        return;
    }
    // Must be worked out before summary_ is overwritten. Polls of the same process usually give
    // the same key, and the pixmap is then left alone.
    const bool iconChanged = !summary_ || ProcessIconResolver::iconCacheKey(*summary_) !=
                                              ProcessIconResolver::iconCacheKey(*summary);
    summary_ = summary;
    ended_ = isEnded(presentation, overviewTerminated);
    fitName();
    // Takes the label's present font and changes the strike-out alone, so the face and size from
    // applyStyles stay.
    QFont font = name_->font();
    font.setStrikeOut(ended_);
    name_->setFont(font);
    subtitle_->setText(subtitle(*summary, presentation, overviewTerminated));
    // The cast relies on the constructor having given the icon an opacity effect; setting another
    // kind of effect on it would break this line.
    static_cast<QGraphicsOpacityEffect *>(icon_->graphicsEffect())->setOpacity(ended_ ? 0.6 : 1.0);
    // The whole name, since the label's own text may be cut by fitName.
    name_->setAccessibleName(summary->name);
    subtitle_->setAccessibleName(subtitle_->text());
    icon_->setAccessibleName(summary->name);
    if (iconChanged) refreshIcon();
}

QString InspectorHeader::nameText() const { return summary_ ? summary_->name : QString(); }

QString InspectorHeader::shownName() const { return name_->text(); }

// Runs whenever the name, the label's width or its font may have changed. The tool tip appears
// only when the shown text differs from the whole name.
void InspectorHeader::fitName() {
    const QString name = summary_ ? summary_->name : QString();
    const QString shown = InspectorWrappedText::elidedLines(name, name_->font(), name_->width(), kNameLines);
    // Skipping an equal text avoids a needless layout pass, as this also runs from the label's
    // resize event.
    if (name_->text() != shown) name_->setText(shown);
    name_->setToolTip(shown == name ? QString() : name);
}

bool InspectorHeader::eventFilter(QObject *watched, QEvent *event) {
    if (watched == name_ && event->type() == QEvent::Resize) fitName();
    return QWidget::eventFilter(watched, event);
}

void InspectorHeader::refreshIcon() {
    if (!summary_) return;
    const qreal ratio = devicePixelRatioF();
    // The cache sizes its bitmaps for 16-point rows; twice the ratio gives the header's 32 points.
    QPixmap pixmap = ProcessIconCache::shared().icon(ProcessIconResolver::request(*summary_),
                                                     design::ColorTokens::color(design::ColorTokens::Content::secondary, palette()),
                                                     ratio * kIconSide / ProcessIconCache::iconSize);
    // Brings the bitmap to exact device pixels. At ratio 2 the request above asks for 2 * 32 / 16
    // = 4, the result is fitted into 64 by 64 pixels, and the ratio set next makes it take 32
    // points again.
    pixmap = pixmap.scaled(QSize(kIconSide, kIconSide) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    pixmap.setDevicePixelRatio(ratio);
    icon_->setPixmap(pixmap);
}

void InspectorHeader::applyStyles() {
    design::applyTextStyle(name_, {design::TypeTokens::display, design::ColorTokens::Content::primary}, this);
    design::applyTextStyle(subtitle_, {design::TypeTokens::mono, design::ColorTokens::Content::secondary}, this);
    // applyTextStyle has just set a new font, which would drop the strike-out of an ended process.
    QFont font = name_->font();
    font.setStrikeOut(ended_);
    name_->setFont(font);
    // The new font may have other widths, so the old line breaks and ellipsis no longer hold.
    fitName();
}

void InspectorHeader::paintEvent(QPaintEvent *event) {
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.fillRect(QRect(0, height() - 1, width(), 1),
                     design::ColorTokens::color(design::ColorTokens::Surface::divider, palette()));
}

void InspectorHeader::changeEvent(QEvent *event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) {
        applyStyles();
        // The icon is requested with a palette colour, so it has to follow a palette change as
        // well.
        refreshIcon();
    }
    QWidget::changeEvent(event);
}

}  // namespace quillmoor::appkit
