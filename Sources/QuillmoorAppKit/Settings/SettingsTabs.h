// The contents of the settings window's five tabs. Each reads everything it shows from the session, the
// helper client or the diagnostics export when refresh() runs, and keeps no state of its own.
#pragma once

#include <QLocale>

#include "Settings/PreferenceControls.h"
#include "Settings/SettingsForm.h"

class QPushButton;

namespace quillmoor::appkit {

class DiagnosticsExport;
class HelperRegistration;
class PreferencesErrorBanner;
class SettingsDialogs;
class SettingsSession;

// Shows polling preferences only, so syncing the bound controls is all its refresh has to do.
class PollingSettingsTab final : public SettingsFormPage {
    Q_OBJECT
public:
    PollingSettingsTab(SettingsSession &session, const QLocale &locale, QWidget *parent = nullptr);
    void refresh() { controls_.sync(); }

private:
    // Holds the bindings between this tab's controls and the record; the widgets themselves belong
    // to the form.
    PreferenceControls controls_;
};

// Mixes bound preference controls with two onboarding buttons, which need no refreshing.
class AppearanceSettingsTab final : public SettingsFormPage {
    Q_OBJECT
public:
    AppearanceSettingsTab(SettingsSession &session, const QLocale &locale, QWidget *parent = nullptr);
    void refresh() { controls_.sync(); }

private:
    PreferenceControls controls_;
};

// Keeps the session beside the controls because the beta note depends on the record's channel,
// which sync() does not handle.
class UpdatesSettingsTab final : public SettingsFormPage {
    Q_OBJECT
public:
    UpdatesSettingsTab(SettingsSession &session, SettingsDialogs &dialogs, const QLocale &locale,
                       QWidget *parent = nullptr);
    void refresh();

private:
    SettingsSession &session_;
    PreferenceControls controls_;
    QLabel *leaveBetaNote_ = nullptr;
};

// Combines the record, the throughput status and the export's copied flag, so a change in any of
// these calls for refresh().
class PrivacySettingsTab final : public SettingsFormPage {
    Q_OBJECT
public:
    PrivacySettingsTab(SettingsSession &session, DiagnosticsExport &diagnostics, SettingsDialogs &dialogs,
                       const QLocale &locale, QWidget *parent = nullptr);
    void refresh();

private:
    SettingsSession &session_;
    DiagnosticsExport &diagnostics_;
    PreferenceControls controls_;
    // Both notes are owned by the page through Qt's parent chain; these pointers only serve to
    // toggle them.
    QLabel *unavailableNote_ = nullptr;
    QLabel *copiedNote_ = nullptr;
};

// The one tab without PreferenceControls: it edits no preferences and works on the helper client
// alone.
class HelperSettingsTab final : public SettingsFormPage {
    Q_OBJECT
public:
    HelperSettingsTab(HelperRegistration &helper, DiagnosticsExport &diagnostics, const QLocale &locale,
                      QWidget *parent = nullptr);
    void refresh();

private:
    // Takes any helper operation that reports success as a bool, and asks for a new status when it
    // fails.
    void runRegistration(void (HelperRegistration::*operation)(std::function<void(bool)>));

    HelperRegistration &helper_;
    DiagnosticsExport &diagnostics_;
    // Kept by value because refresh() still translates the yes and no texts after construction.
    QLocale locale_;
    QLabel *status_ = nullptr;
    QLabel *registration_ = nullptr;
    QLabel *reachable_ = nullptr;
    QLabel *version_ = nullptr;
    // The row around version_, hidden as a unit.
    QWidget *versionRow_ = nullptr;
    SettingsSection *troubleshooting_ = nullptr;
    SettingsSection *errorSection_ = nullptr;
    PreferencesErrorBanner *errorBanner_ = nullptr;
    QWidget *progressRow_ = nullptr;
    QPushButton *register_ = nullptr;
    QPushButton *reregister_ = nullptr;
    QPushButton *unregister_ = nullptr;
    QPushButton *refresh_ = nullptr;
    QPushButton *copy_ = nullptr;
    QPushButton *save_ = nullptr;
    QLabel *copiedNote_ = nullptr;
};

}  // namespace quillmoor::appkit
