#include "Settings/PreferencesWindow.h"

#include <algorithm>

#include <QHideEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QTabBar>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

#include "Localization/CoreL10n.h"
#include "Settings/DiagnosticsExport.h"
#include "Helper/HelperRegistration.h"
#include "Settings/SettingsSession.h"
#include "Settings/SettingsTabs.h"
#include "Symbols/SymbolImages.h"
#include "Tokens/ColorTokens.h"

namespace quillmoor::appkit {

using namespace quillmoor::design;

PreferencesWindow::PreferencesWindow(SettingsSession &session, HelperRegistration &helper, SettingsDialogs &dialogs,
                                     const QLocale &locale, QWidget *parent)
    : QDialog(parent), session_(session), helper_(helper), changeHandler_(session) {
    setObjectName(QStringLiteral("qlm.settings.window"));
    // A window of its own in the task switcher and title bar, not the program's name.
    setWindowTitle(core::CoreL10n::string(QStringLiteral("settings.window.title"), locale));
    setModal(false);
    diagnostics_ = new DiagnosticsExport(session, helper, dialogs, locale, this);

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("qlm.settings.tabs"));
    tabs_->setDocumentMode(true);
    polling_ = new PollingSettingsTab(session, locale);
    appearance_ = new AppearanceSettingsTab(session, locale);
    updates_ = new UpdatesSettingsTab(session, dialogs, locale);
    helperTab_ = new HelperSettingsTab(helper, *diagnostics_, locale);
    privacy_ = new PrivacySettingsTab(session, *diagnostics_, dialogs, locale);
    QWidget *const pages[] = {polling_, appearance_, updates_, helperTab_, privacy_};
    for (std::size_t i = 0; i < preferencesTabs.size(); ++i) {
        const PreferencesTabItem &item = preferencesTabs[i];
        QWidget *page = pages[i];
        page->setObjectName(QString::fromUtf8(item.objectName));
        const QString label = core::CoreL10n::string(QString::fromUtf8(item.labelKey), locale);
        page->setAccessibleName(label);
        tabs_->addTab(page, SymbolImages::icon(QString::fromUtf8(item.symbol)), label);
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tabs_);

    connect(&helper_, &HelperRegistration::stateChanged, helperTab_, &HelperSettingsTab::refresh);
    connect(diagnostics_, &DiagnosticsExport::diagnosticsCopiedChanged, this, [this] {
        helperTab_->refresh();
        privacy_->refresh();
    });
    fitToTallestTab();
}

void PreferencesWindow::fitToTallestTab() {
    // Laid out at the fixed width first, so each page's width is known as the pages will have it.
    setFixedWidth(fixedWidth);
    layout()->activate();
    int tallest = 0;
    for (int i = 0; i < tabs_->count(); ++i) {
        QWidget *page = tabs_->widget(i);
        auto *scrolling = qobject_cast<QScrollArea *>(page);
        QWidget *content = scrolling != nullptr && scrolling->widget() != nullptr ? scrolling->widget() : page;
        const int frame = scrolling != nullptr ? 2 * scrolling->frameWidth() : 0;
        const int width = tabs_->contentsRect().width() - frame;
        // As the scroll area sizes its content: at least the content's minimum, and what its wrapped texts need.
        int height = content->minimumSizeHint().height();
        if (content->hasHeightForWidth()) height = std::max(height, content->heightForWidth(width));
        tallest = std::max(tallest, height + frame);
    }
    int height = tabs_->tabBar()->sizeHint().height() + tallest;
    // A taller tab scrolls rather than push the window past the screen.
    if (const QScreen *screen = this->screen()) height = std::min(height, screen->availableGeometry().height());
    setFixedSize(fixedWidth, height);
}

PreferencesTab PreferencesWindow::selectedTab() const {
    const int index = std::max(0, tabs_->currentIndex());
    return preferencesTabs[static_cast<std::size_t>(index)].tab;
}

void PreferencesWindow::selectTab(PreferencesTab tab) {
    tabs_->setCurrentIndex(static_cast<int>(tab));
}

QWidget *PreferencesWindow::tabPage(PreferencesTab tab) const {
    return tabs_->widget(static_cast<int>(tab));
}

void PreferencesWindow::refreshPreferenceTabs() {
    polling_->refresh();
    appearance_->refresh();
    updates_->refresh();
    privacy_->refresh();
}

void PreferencesWindow::preferencesAnnounced() {
    refreshPreferenceTabs();
    // After the controls show the record, as a change handler runs after the render that saw the change.
    changeHandler_.recordAnnounced();
}

void PreferencesWindow::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) return;
    selectTab(PreferencesTab::polling);
    refreshPreferenceTabs();
    helperTab_->refresh();
    fitToTallestTab();
    changeHandler_.begin();
    // Nothing follows the refresh: its result shows through the helper's state.
    helper_.refreshStatus([] {});
}

void PreferencesWindow::hideEvent(QHideEvent *event) {
    QDialog::hideEvent(event);
    if (event->spontaneous()) return;
    selectTab(PreferencesTab::polling);
    changeHandler_.end();
}

void PreferencesWindow::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), ColorTokens::color(ColorTokens::Surface::canvas, palette()));
}

}  // namespace quillmoor::appkit
