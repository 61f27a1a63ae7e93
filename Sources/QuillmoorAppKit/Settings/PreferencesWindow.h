// The settings window: five tabs of settings over the application's preferences record and the helper
// client. Every change of the record while the window is shown is saved and applied once.
#pragma once

#include <QDialog>
#include <QLocale>

#include "Settings/PreferencesChangeHandler.h"
#include "Settings/PreferencesTab.h"

class QTabWidget;

namespace quillmoor::appkit {

class AppearanceSettingsTab;
class DiagnosticsExport;
class HelperRegistration;
class HelperSettingsTab;
class PollingSettingsTab;
class PrivacySettingsTab;
class SettingsDialogs;
class SettingsSession;
class UpdatesSettingsTab;

class PreferencesWindow final : public QDialog {
    Q_OBJECT
public:
    static constexpr int fixedWidth = 560;

    PreferencesWindow(SettingsSession &session, HelperRegistration &helper, SettingsDialogs &dialogs,
                      const QLocale &locale = QLocale(), QWidget *parent = nullptr);

    PreferencesTab selectedTab() const;
    void selectTab(PreferencesTab tab);
    QTabWidget *tabs() const { return tabs_; }
    QWidget *tabPage(PreferencesTab tab) const;
    DiagnosticsExport &diagnostics() const { return *diagnostics_; }

    // The session's owner calls this after every write of the record, whoever made it.
    void preferencesAnnounced();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void refreshPreferenceTabs();
    // The fixed width, and the height of the tallest tab at that width, within the screen's available height.
    void fitToTallestTab();

    SettingsSession &session_;
    HelperRegistration &helper_;
    PreferencesChangeHandler changeHandler_;
    DiagnosticsExport *diagnostics_ = nullptr;
    QTabWidget *tabs_ = nullptr;
    PollingSettingsTab *polling_ = nullptr;
    AppearanceSettingsTab *appearance_ = nullptr;
    UpdatesSettingsTab *updates_ = nullptr;
    HelperSettingsTab *helperTab_ = nullptr;
    PrivacySettingsTab *privacy_ = nullptr;
};

}  // namespace quillmoor::appkit
