/*
 * Builds the five settings tabs and keeps what they show up to date. Each constructor creates its
 * widgets once and ends with refresh(), which only changes texts, visibility and enabled states.
 * Controls for preferences are bound to fields of the record through controls_, and sync() brings
 * them in line with it; the helper tab instead reads a state snapshot from the helper client.
 * Clicks go straight to the session, the helper, the diagnostics export or the dialogs, all held
 * by reference, so these must outlive the tabs. Later changes show only when refresh() is called
 * again.
 */
#include "Settings/SettingsTabs.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>

#include "Localization/LocalizedText.h"
#include "Settings/DiagnosticsExport.h"
#include "Helper/HelperRegistration.h"
#include "Settings/HelperTabLayout.h"
#include "Settings/PreferencesErrorBanner.h"
#include "Settings/SettingsDialogs.h"
#include "Settings/SettingsLinks.h"
#include "Settings/SettingsSession.h"
#include "Tokens/ColorTokens.h"
#include "Tokens/SpaceTokens.h"

namespace quillmoor::appkit {

using core::AppPreferences;
using namespace quillmoor::design;

namespace {

using core::text;

// Returns the widget with its own type, so that a new control can be named inside the call that
// adds it to a section.
template <typename W>
W *named(W *widget, const char *objectName) {
    widget->setObjectName(QString::fromUtf8(objectName));
    return widget;
}

QPushButton *button(const char *key, const char *objectName, const QLocale &locale) {
    auto *b = named(new QPushButton(text(key, locale)), objectName);
    // Only the register button answers Return, and only while its tab is shown.
    b->setAutoDefault(false);
    return b;
}

// A flat button in the link colour, which follows the palette.
class LinkButton final : public QPushButton {
public:
    explicit LinkButton(const QString &title) : QPushButton(title) {
        setFlat(true);
        setAutoDefault(false);
        applyStyle();
    }

protected:
    void changeEvent(QEvent *event) override {
        // setPalette() in applyStyle() itself raises a PaletteChange on this button. The flag
        // stops that event from calling applyStyle() again, which would otherwise recurse; changes
        // from outside still get through and pick up the new link colour.
        if (!styling_ && event->type() == QEvent::PaletteChange) applyStyle();
        QPushButton::changeEvent(event);
    }

private:
    void applyStyle() {
        styling_ = true;
        QPalette p = palette();
        // The link colour is resolved against the button's current palette, so it suits the
        // colours in force at that moment.
        p.setColor(QPalette::ButtonText, ColorTokens::color(ColorTokens::Content::link, p));
        setPalette(p);
        styling_ = false;
    }
    bool styling_ = false;
};

// Opens a web page through the system's handler.
QPushButton *linkButton(const char *key, const char *objectName, const QUrl &url, SettingsDialogs &dialogs,
                        const QLocale &locale) {
    auto *b = named(new LinkButton(text(key, locale)), objectName);
    b->setCursor(Qt::PointingHandCursor);
    b->setToolTip(url.toString());
    // The address is copied into the handler, but the dialogs are captured by reference and have
    // to stay alive as long as the button can be clicked.
    QObject::connect(b, &QPushButton::clicked, b, [&dialogs, url] { dialogs.openUrl(url); });
    return b;
}

// A row that keeps a widget at its natural width on the leading side.
QWidget *leading(std::initializer_list<QWidget *> widgets) {
    // The row starts without a parent and belongs to nobody until SettingsSection::addWidget
    // adopts it, so it should be passed there at once.
    auto *row = new QWidget();
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(SpaceTokens::s3);
    for (QWidget *widget : widgets) line->addWidget(widget);
    // The stretch takes the remaining width; without it the layout could spread the widgets across
    // the whole card.
    line->addStretch(1);
    return row;
}

}  // namespace

PollingSettingsTab::PollingSettingsTab(SettingsSession &session, const QLocale &locale, QWidget *parent)
    : SettingsFormPage(parent), controls_(session) {
    // Without a header the section is just its card, with no label or gap above it.
    SettingsSection *section = addSection(std::nullopt);
    // The choice is tied to its field by a pointer to member, so the control and the record field
    // are paired in this one place. The row also lends its label text to the control as accessible
    // name if it has none.
    section->addRow(new QLabel(text("prefs.polling", locale)),
                    named(controls_.choice(PreferenceChoices::pollingInterval(), &AppPreferences::pollingIntervalMs,
                                           locale),
                          "qlm.settings.pollingInterval"));
    section->addRow(new QLabel(text("prefs.inspectorRefresh", locale)),
                    named(controls_.choice(PreferenceChoices::inspectorRefreshInterval(),
                                           &AppPreferences::inspectorRefreshIntervalMs, locale),
                          "qlm.settings.inspectorRefresh"));
    section->addWidget(named(controls_.toggle(QStringLiteral("prefs.pauseOnBackground"),
                                              &AppPreferences::pauseOnBackground, locale),
                             "qlm.settings.pauseOnBackground"));
    section->addWidget(named(controls_.toggle(QStringLiteral("prefs.freezeOnSelection"),
                                              &AppPreferences::freezeOnSelection, locale),
                             "qlm.settings.freezeOnSelection"));
    // Runs last, once the controls exist, so that they match the record before the tab is first
    // shown.
    refresh();
}

AppearanceSettingsTab::AppearanceSettingsTab(SettingsSession &session, const QLocale &locale, QWidget *parent)
    : SettingsFormPage(parent), controls_(session) {
    SettingsSection *rows = addSection(std::nullopt);
    rows->addRow(new QLabel(text("prefs.density", locale)),
                 named(controls_.choice(PreferenceChoices::density(), &AppPreferences::density, locale),
                       "qlm.settings.density"));
    rows->addWidget(named(controls_.toggle(QStringLiteral("prefs.zebraStriping"), &AppPreferences::zebraStriping, locale),
                          "qlm.settings.zebraStriping"));
    rows->addWidget(named(controls_.toggle(QStringLiteral("prefs.activityGutter"), &AppPreferences::activityGutter,
                                           locale),
                          "qlm.settings.activityGutter"));
    rows->addWidget(named(controls_.toggle(QStringLiteral("prefs.showSubprocessCount"),
                                           &AppPreferences::showSubprocessCount, locale),
                          "qlm.settings.showSubprocessCount"));

    // These two buttons are actions rather than preferences: they are not registered with
    // controls_, and refresh() leaves them alone.
    SettingsSection *onboarding = addSection(text("prefs.onboarding.section", locale));
    auto *show = button("prefs.onboarding.showWelcome", "qlm.settings.showWelcome", locale);
    auto *reset = button("prefs.onboarding.resetWelcome", "qlm.settings.resetWelcome", locale);
    // Only brings the welcome sheet up; the button below also goes through the stored onboarding
    // version, which is why the two call different session operations.
    connect(show, &QPushButton::clicked, this, [&session] { session.showWelcomeTour(); });
    connect(reset, &QPushButton::clicked, this, [&session] { session.resetOnboarding(); });
    onboarding->addWidget(leading({show}));
    onboarding->addWidget(leading({reset}));
    refresh();
}

UpdatesSettingsTab::UpdatesSettingsTab(SettingsSession &session, SettingsDialogs &dialogs, const QLocale &locale,
                                       QWidget *parent)
    : SettingsFormPage(parent), session_(session), controls_(session) {
    SettingsSection *section = addSection(text("prefs.updates.section.track", locale));
    section->addRow(new QLabel(text("prefs.updates.track", locale)),
                    named(controls_.choice(PreferenceChoices::updateChannel(), &AppPreferences::updateChannel, locale),
                          "qlm.settings.updateChannel"));
    section->addWidget(note(text("prefs.updates.beta.body", locale)));
    // Kept as a member because refresh() shows or hides it. It has to exist before the
    // constructor's closing refresh(), which uses the pointer without a null check.
    leaveBetaNote_ = named(note(text("prefs.updates.beta.disableBody", locale)), "qlm.settings.leaveBetaNote");
    section->addWidget(leaveBetaNote_);
    section->addWidget(leading({linkButton("prefs.updates.beta.website", "qlm.settings.betaWebsite",
                                           SettingsLinks::betaReleases(), dialogs, locale)}));
    refresh();
}

void UpdatesSettingsTab::refresh() {
    controls_.sync();
    // The advice on leaving the beta appears only while the record has the beta channel selected.
    // The record is read here rather than the control, so the note follows changes made elsewhere
    // too.
    leaveBetaNote_->setVisible(session_.preferences().updateChannel == core::AppUpdateChannel::beta);
}

PrivacySettingsTab::PrivacySettingsTab(SettingsSession &session, DiagnosticsExport &diagnostics,
                                       SettingsDialogs &dialogs, const QLocale &locale, QWidget *parent)
    : SettingsFormPage(parent), session_(session), diagnostics_(diagnostics), controls_(session) {
    SettingsSection *network = addSection(text("prefs.networkThroughput.section", locale));
    network->addWidget(named(controls_.toggle(QStringLiteral("prefs.networkThroughput"),
                                              &AppPreferences::networkThroughputEnabled, locale),
                             "qlm.settings.networkThroughput"));
    network->addWidget(note(text("prefs.networkThroughput.body", locale)));
    // Created whatever the current status is, since refresh() may need to show it later when the
    // switch is turned on.
    unavailableNote_ = named(note(text("prefs.networkThroughput.unavailable", locale)),
                             "qlm.settings.networkUnavailableNote");
    network->addWidget(unavailableNote_);

    SettingsSection *statement = addSection(std::nullopt);
    auto *body = new QLabel(text("prefs.privacy.body", locale));
    body->setWordWrap(true);
    // The label goes through styled() so that the page restyles it on palette and font changes,
    // just like the notes.
    statement->addWidget(styled(body, {TypeTokens::body, ColorTokens::Content::primary}));
    statement->addWidget(leading({linkButton("prefs.privacy.openPolicy", "qlm.settings.privacyPolicy",
                                             SettingsLinks::privacyPolicy(locale), dialogs, locale)}));

    SettingsSection *report = addSection(text("prefs.privacy.diagnosticsSection", locale));
    report->addWidget(note(text("prefs.privacy.diagnosticsBody", locale)));
    auto *copy = button("prefs.privacy.copyDiagnostics", "qlm.settings.privacy.copyDiagnostics", locale);
    // The export is shared with the helper tab, and so is its copied flag: a copy started on
    // either tab can be confirmed on both.
    connect(copy, &QPushButton::clicked, this, [this] { diagnostics_.copyToClipboard(); });
    report->addWidget(leading({copy}));
    copiedNote_ = named(note(text("helper.diagnostics.copied", locale), false), "qlm.settings.privacy.copiedNote");
    report->addWidget(copiedNote_);
    refresh();
}

void PrivacySettingsTab::refresh() {
    using core::NetworkThroughputStatus;
    controls_.sync();
    // Nothing here observes the status, so a change of it alone becomes visible only at the next
    // refresh.
    const NetworkThroughputStatus status = session_.networkThroughputStatus();
    // Three separate failures share one note. Any other status counts as not unavailable and
    // leaves the note hidden.
    const bool unavailable = status == NetworkThroughputStatus::unavailableMissingNettop ||
                             status == NetworkThroughputStatus::unavailableCommandFailed ||
                             status == NetworkThroughputStatus::unavailableParseFailed;
    // Both conditions are needed: with the switch off, a failed status shows nothing, because the
    // user has not asked for the figures.
    unavailableNote_->setVisible(session_.preferences().networkThroughputEnabled && unavailable);
    copiedNote_->setVisible(diagnostics_.diagnosticsCopied());
}

HelperSettingsTab::HelperSettingsTab(HelperRegistration &helper, DiagnosticsExport &diagnostics, const QLocale &locale,
                                     QWidget *parent)
    : SettingsFormPage(parent), helper_(helper), diagnostics_(diagnostics), locale_(locale) {
    SettingsSection *status = addSection(std::nullopt);
    // Makes an empty, right-aligned value label whose text refresh() fills in. Plain text keeps
    // strings coming from the helper from being interpreted as markup.
    const auto value = [](const char *objectName) {
        auto *label = named(new QLabel(), objectName);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return label;
    };
    status_ = value("qlm.settings.helper.status");
    registration_ = value("qlm.settings.helper.registration");
    reachable_ = value("qlm.settings.helper.reachable");
    version_ = value("qlm.settings.helper.version");
    status->addRow(new QLabel(text("helper.field.status", locale)), status_);
    status->addRow(new QLabel(text("helper.field.registration", locale)), registration_);
    status->addRow(new QLabel(text("helper.field.reachable", locale)), reachable_);
    // The whole row is kept, not just the value, so that the field's label disappears together
    // with it when there is no version row to show.
    versionRow_ = status->addRow(new QLabel(text("helper.field.version", locale)), version_);

    SettingsSection *location = addSection(text("helper.section.installLocation", locale));
    location->addWidget(note(text("helper.install.whereBody", locale)));
    // Path labels can be selected with the mouse for copying. Their text is taken once, at
    // construction, and refresh() does not touch it, unlike the status values above.
    const auto path = [this](const QString &shown, const char *objectName) {
        auto *label = named(new QLabel(shown), objectName);
        label->setTextFormat(Qt::PlainText);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return styled(label, {TypeTokens::monoMicro, ColorTokens::Content::primary});
    };
    location->addRow(new QLabel(text("helper.field.toolPath", locale)),
                     path(helper.toolPath(), "qlm.settings.helper.toolPath"));
    location->addRow(new QLabel(text("helper.field.plistPath", locale)),
                     path(helper.unitNames().join(QStringLiteral("\n")), "qlm.settings.helper.units"));
    location->addWidget(note(text("helper.install.systemSettingsHint", locale)));

    // Keeping the section itself lets refresh() hide header and card in one step.
    troubleshooting_ = named(addSection(text("helper.section.troubleshoot", locale)), "qlm.settings.helper.troubleshoot");
    troubleshooting_->addWidget(note(text("helper.troubleshoot.notReachable", locale)));

    errorSection_ = named(addSection(text("helper.section.error", locale)), "qlm.settings.helper.errorSection");
    // The banner is created empty and without a parent; the section adopts it on the next line,
    // and refresh() sets its message.
    errorBanner_ = new PreferencesErrorBanner();
    errorSection_->addWidget(errorBanner_);

    SettingsSection *actions = addSection(std::nullopt);
    progressRow_ = named(new QWidget(), "qlm.settings.helper.progress");
    {
        auto *line = new QHBoxLayout(progressRow_);
        line->setContentsMargins(0, 0, 0, 0);
        auto *indicator = new QProgressBar(progressRow_);
        indicator->setRange(0, 0);  // indeterminate
        indicator->setTextVisible(false);
        indicator->setMaximumWidth(160);
        // The bar shows no text, so assistive tools depend on this name.
        indicator->setAccessibleName(text("helper.field.status", locale));
        // Equal stretches on both sides centre the bar in its row.
        line->addStretch(1);
        line->addWidget(indicator);
        line->addStretch(1);
    }
    actions->addWidget(progressRow_);
    register_ = button("helper.action.install", "qlm.settings.helper.register", locale);
    // Needed explicitly, because button() switches off the automatic default for every button it
    // makes.
    register_->setDefault(true);
    reregister_ = button("helper.action.reinstall", "qlm.settings.helper.reregister", locale);
    unregister_ = button("helper.action.uninstall", "qlm.settings.helper.unregister", locale);
    refresh_ = button("helper.action.refresh", "qlm.settings.helper.refresh", locale);
    // All four buttons share one row and hidden ones take no space in it, so the visible ones
    // close up as the state changes.
    actions->addWidget(leading({register_, reregister_, unregister_, refresh_}));
    // Register, re-register and unregister differ only in the member function passed, so their
    // failure handling stays in runRegistration().
    connect(register_, &QPushButton::clicked, this, [this] { runRegistration(&HelperRegistration::install); });
    connect(reregister_, &QPushButton::clicked, this, [this] { runRegistration(&HelperRegistration::reinstall); });
    connect(unregister_, &QPushButton::clicked, this, [this] { runRegistration(&HelperRegistration::uninstall); });
    // The completion callback is empty: it does not redraw the tab, which needs its own refresh()
    // to show the new status.
    connect(refresh_, &QPushButton::clicked, this, [this] { helper_.refreshStatus([] {}); });

    SettingsSection *report = addSection(text("helper.section.diagnostics", locale));
    report->addWidget(note(text("helper.diagnostics.body", locale)));
    copy_ = button("helper.action.copyDiagnostics", "qlm.settings.helper.copyDiagnostics", locale);
    save_ = button("helper.action.saveDiagnostics", "qlm.settings.helper.saveDiagnostics", locale);
    connect(copy_, &QPushButton::clicked, this, [this] { diagnostics_.copyToClipboard(); });
    connect(save_, &QPushButton::clicked, this, [this] { diagnostics_.saveHelperReport(); });
    report->addWidget(leading({copy_, save_}));
    copiedNote_ = named(note(text("helper.diagnostics.copied", locale), false), "qlm.settings.helper.copiedNote");
    report->addWidget(copiedNote_);
    refresh();
}

// Starts one of the helper's asynchronous operations. The callback captures a guarded pointer to
// the helper and nothing of the tab, so it may run after the tab is gone, and does nothing if the
// helper is gone. On success no extra status query is made.
void HelperSettingsTab::runRegistration(void (HelperRegistration::*operation)(std::function<void(bool)>)) {
    // A failure's text is already in lastError; the refresh brings the status rows up to date.
    (helper_.*operation)([helper = QPointer<HelperRegistration>(&helper_)](bool ok) {
        if (!ok && helper) helper->refreshStatus([] {});
    });
}

void HelperSettingsTab::refresh() {
    // One copy of the state feeds both the texts and the layout, so the rows cannot mix values
    // from two different moments.
    const HelperRegistrationState state = helper_.state();
    // Which rows and buttons appear is decided in HelperTabLayout; this method only applies the
    // answer. A new visibility rule belongs there.
    const HelperTabLayout layout = HelperTabLayout::of(state);
    status_->setText(state.statusMessage);
    registration_->setText(state.daemonStatusLabel);
    reachable_->setText(text(state.isReachable ? "helper.field.yes" : "helper.field.no", locale_));
    // A missing version becomes an empty text, which also clears one left from an earlier refresh.
    version_->setText(state.installedVersion.value_or(QString()));
    versionRow_->setVisible(layout.versionRow);
    troubleshooting_->setVisible(layout.troubleshooting);
    errorSection_->setVisible(layout.errorSection);
    // Set even while the section is hidden, so that an old message does not linger once the error
    // is gone.
    errorBanner_->setMessage(state.lastError.value_or(QString()));
    progressRow_->setVisible(layout.progressRow);
    register_->setVisible(layout.registerButton);
    // Re-register and unregister share one flag and so always appear or vanish together.
    reregister_->setVisible(layout.reregisterAndUnregister);
    unregister_->setVisible(layout.reregisterAndUnregister);
    // The diagnostics buttons are included, so copying and saving are also blocked whenever the
    // layout disables the registration buttons.
    for (QPushButton *b : {register_, reregister_, unregister_, refresh_, copy_, save_}) {
        b->setEnabled(layout.buttonsEnabled);
    }
    // Read from the shared export, not from the helper's state, so it also reflects a copy made on
    // the privacy tab.
    copiedNote_->setVisible(diagnostics_.diagnosticsCopied());
}

}  // namespace quillmoor::appkit
