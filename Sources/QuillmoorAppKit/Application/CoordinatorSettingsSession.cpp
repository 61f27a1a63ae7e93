/*
 * Forwards what the settings window reads and changes to the coordinator, or to the process and
 * preferences stores reached through it, and keeps no setting of its own. Changes come back by the
 * coordinator's preferencesChanged signal, which the constructor passes on as the session's own.
 */
#include "Application/CoordinatorSettingsSession.h"

#include <QPointer>

#include "Coordinator/AppCoordinator.h"

namespace quillmoor::appkit {

CoordinatorSettingsSession::CoordinatorSettingsSession(AppCoordinator &coordinator, QObject *parent)
    : SettingsSession(parent), coordinator_(coordinator) {
    connect(&coordinator_, &AppCoordinator::preferencesChanged, this, &SettingsSession::preferencesChanged);
}

const core::AppPreferences &CoordinatorSettingsSession::preferences() const { return coordinator_.preferences(); }

void CoordinatorSettingsSession::setPreferences(const core::AppPreferences &preferences) {
    coordinator_.setPreferences(preferences);
}

// Goes straight to the preferences store and bypasses the coordinator's setPreferences; applying a
// value and saving it are separate calls.
void CoordinatorSettingsSession::savePreferences(const core::AppPreferences &preferences) {
    coordinator_.preferencesStore().save(preferences);
}

// Acts on the process store alone; the preferences are neither changed nor saved here.
void CoordinatorSettingsSession::setFreezeOnSelection(bool on) { coordinator_.processStore().setFreezeOnSelection(on); }

void CoordinatorSettingsSession::setInspectorRefreshIntervalMs(int64_t milliseconds) {
    coordinator_.setInspectorRefreshIntervalMs(milliseconds);
}

void CoordinatorSettingsSession::setNetworkThroughputEnabled(bool on) { coordinator_.setNetworkThroughputEnabled(on); }

core::NetworkThroughputStatus CoordinatorSettingsSession::networkThroughputStatus() const {
    return coordinator_.processStore().networkThroughputStatus();
}

void CoordinatorSettingsSession::showWelcomeTour() { coordinator_.showWelcomeTour(); }
void CoordinatorSettingsSession::resetOnboarding() { coordinator_.resetOnboarding(); }

void CoordinatorSettingsSession::buildDiagnosticsText(std::function<void(QString)> done) {
    // The helper's part is gathered off the GUI thread; the text follows when it has arrived.
    QPointer<CoordinatorSettingsSession> self(this);
    // The report can arrive after the session is gone: the QPointer is then null and done is
    // dropped, so a caller must not count on being called back. An empty done is tolerated.
    coordinator_.buildDiagnosticsReport([self, done = std::move(done)](const core::AppDiagnosticsReport &report) {
        if (self && done) done(report.plainText());
    });
}

}  // namespace quillmoor::appkit
