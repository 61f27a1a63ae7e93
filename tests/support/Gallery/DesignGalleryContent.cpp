/*
 * Shows sample design widgets in one column of titled sections and keeps their text, fonts and
 * colours in step with the environment. The constructor installs the layout, builds the samples,
 * then styles and fills them; later events repeat only the part they affect, and a palette change
 * rebuilds everything. The section boxes own the titles and captions, while titles_ and the two
 * caption members merely point at them, so all of these must be replaced together. Labels are
 * created empty, so building must be followed by applyStyles and refresh.
 */
#include "Gallery/DesignGalleryContent.h"

#include "Chips/ChipView.h"
#include "Chips/SubtreeFocusChip.h"
#include "Environment/AccessibilitySettings.h"
#include "Environment/DesignEnvironment.h"
#include "Localization/LocalizedFormat.h"
#include "Localization/TextLookup.h"
#include "Tokens/QlmStatusDotLayout.h"
#include "Tokens/SpaceTokens.h"
#include "Views/Badge.h"
#include "Views/EmptyStateView.h"
#include "Views/InspectorFieldRow.h"
#include "Views/LoadingStateView.h"
#include "Views/StatusDot.h"
#include "Views/TextStyle.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <cmath>

namespace quillmoor::design {

DesignGalleryContent::DesignGalleryContent(QWidget *parent) : QWidget(parent) {
    // The layout has to exist before buildSamples, because addSection fetches it through layout()
    // and appends to it.
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(SpaceTokens::s4);
    layout->setContentsMargins(SpaceTokens::s4, SpaceTokens::s4, SpaceTokens::s4, SpaceTokens::s4);
    layout->setAlignment(Qt::AlignTop | Qt::AlignLeading);
    buildSamples();
    // With this object as the receiver, Qt drops the connection when the gallery is destroyed, so
    // the shared settings object never calls a dead widget.
    connect(&AccessibilitySettings::shared(), &AccessibilitySettings::changed, this, &DesignGalleryContent::refresh);
    applyStyles();
    refresh();
}

// Takes over samples created without a parent: they become children of the new box, so deleting
// the box deletes them and its title. Each section value should be passed once per build, since a
// second insert would replace the stored pointers and leave the first box out of reach of rebuild.
QWidget *DesignGalleryContent::addSection(DesignGallerySection section, const QList<QWidget *> &samples) {
    auto *box = new QWidget(this);
    box->setObjectName(QStringLiteral("gallery.box.") + rawValue(section));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(SpaceTokens::s2);
    column->setAlignment(Qt::AlignTop | Qt::AlignLeading);
    auto *title = new QLabel(box);
    title->setObjectName(sectionIdentifier(section));
    column->addWidget(title);
    for (QWidget *sample : samples) {
        sample->setParent(box);
        column->addWidget(sample, 0, Qt::AlignLeading);
    }
    // The unchecked cast relies on the constructor having installed a QVBoxLayout; another layout
    // type there would make it undefined behaviour.
    static_cast<QVBoxLayout *>(layout())->addWidget(box);
    sections_.insert(section, box);
    titles_.insert(section, title);
    return box;
}

void DesignGalleryContent::buildSamples() {
    // Colours are resolved here into plain QColor values, so these samples keep the palette of the
    // moment they were built.
    const QPalette &p = palette();
    const auto token = [&p](ColorToken t) { return ColorTokens::color(t, p); };
    const QColor accent = token(ColorTokens::Accent::primary);

    addSection(DesignGallerySection::badges,
               {new Badge(QStringLiteral("stopped"), Badge::Variant::status(token(ColorTokens::Status::stopped))),
                new Badge(QStringLiteral("zombie"), Badge::Variant::status(token(ColorTokens::Status::zombie))),
                new Badge(QStringLiteral("helper"), Badge::Variant::caution())});

    addSection(
        DesignGallerySection::chips,
        {new FrozenChip(3, accent, ColorTokens::withOpacity(accent, 0.12), ColorTokens::withOpacity(accent, 0.55)),
         new SubtreeFocusChip(QStringLiteral("kernel_task"), QStringLiteral("Exit subtree focus"),
                              token(ColorTokens::Content::primary), token(ColorTokens::Surface::canvasElevated), accent,
                              token(ColorTokens::Content::secondary), [] {}),
         new SnapshotChip(QStringLiteral("Before deploy"), 2, 1, accent, ColorTokens::withOpacity(accent, 0.12),
                          ColorTokens::withOpacity(accent, 0.55))});

    // The row widget has no parent until addSection adopts it, and the dots are its children, so
    // the whole group goes away with the section's box.
    auto *dots = new QWidget();
    auto *row = new QHBoxLayout(dots);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(SpaceTokens::s3);
    row->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    for (const auto presentation :
         {StatusDot::Presentation::hidden, StatusDot::Presentation::stopped, StatusDot::Presentation::zombie}) {
        row->addWidget(new StatusDot(presentation, dots), 0, Qt::AlignVCenter);
    }
    // The pointer is kept because refresh writes the text later; until then the caption is blank.
    diameterCaption_ = new QLabel();
    addSection(DesignGallerySection::statusDots, {dots, diameterCaption_});

    addSection(DesignGallerySection::emptyState,
               {new EmptyStateView(QStringLiteral("cursorarrow.rays"), QStringLiteral("No process selected"),
                                   std::nullopt, std::nullopt, nullptr)});
    addSection(DesignGallerySection::loadingState,
               {new LoadingStateView(QStringLiteral("Loading processes…"),
                                     QStringLiteral("Enumerating the system process tree."))});
    auto *field = new InspectorFieldRow(LocalizationKey{QStringLiteral("PID")}, QStringLiteral("4242"), true);
    field->setMinimumWidth(240);
    addSection(DesignGallerySection::inspectorField, {field});
    densityCaption_ = new QLabel();
    addSection(DesignGallerySection::density, {densityCaption_});
}

// Deleting the boxes leaves titles_ and both caption pointers dangling. The maps are cleared and
// buildSamples assigns new captions before applyStyles and refresh use them, so this order must
// hold.
void DesignGalleryContent::rebuild() {
    qDeleteAll(sections_);
    sections_.clear();
    titles_.clear();
    buildSamples();
    applyStyles();
    refresh();
}

// Reads back the label, so it gives the text of the latest refresh and does not compute it anew.
QString DesignGalleryContent::diameterCaption() const {
    return diameterCaption_->text();
}

QString DesignGalleryContent::densityCaption() const {
    return densityCaption_->text();
}

// Rewrites text only and creates no widgets, so it can run on every environment change. Both
// caption labels must already exist.
void DesignGalleryContent::refresh() {
    const QlmDensity density = DesignEnvironment::density(this);
    for (auto it = titles_.cbegin(); it != titles_.cend(); ++it) {
        it.value()->setText(sectionTitle(it.key(), density));
    }
    // lround takes halves away from zero, so 7.5 would show as 8; the 64-bit type matches the %lld
    // placeholder.
    const auto diameter = static_cast<qint64>(std::lround(QlmStatusDotLayout::diameter()));
    diameterCaption_->setText(
        localizedText(DesignTexts::application(), QStringLiteral("Diameter %lld pt"), {diameter}));
    densityCaption_->setText(localizedText(DesignTexts::application(),
                                           QStringLiteral("Row height %lld pt · indent %lld pt"),
                                           {qint64(rowHeight(density)), qint64(indentStep(density))}));
}

void DesignGalleryContent::applyStyles() {
    for (QLabel *title : std::as_const(titles_)) {
        applyTextStyle(title, {TypeTokens::title, ColorTokens::Content::primary}, this);
    }
    applyTextStyle(diameterCaption_, {TypeTokens::caption, ColorTokens::Content::secondary}, this);
    applyTextStyle(densityCaption_, {TypeTokens::body, ColorTokens::Content::primary}, this);
}

// Density is looked up for this widget, so it is read again after a move to another parent and on
// show, as well as on an environment change. Font changes need only the styles reapplied. Whatever
// the branch, the event still goes on to QWidget, which does its own handling.
bool DesignGalleryContent::event(QEvent *event) {
    if (event->type() == DesignEnvironment::changeEventType() || event->type() == QEvent::ParentChange ||
        event->type() == QEvent::Show) {
        refresh();
    } else if (event->type() == QEvent::PaletteChange) {
        // Samples take caller colours resolved from the palette, so a new appearance builds them afresh.
        rebuild();
    } else if (event->type() == QEvent::FontChange) {
        applyStyles();
    }
    return QWidget::event(event);
}

} // namespace quillmoor::design
