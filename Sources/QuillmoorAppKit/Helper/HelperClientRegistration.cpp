/*
 * Adapts the helper client to the settings window's interface: operations go straight to the
 * client, its state is translated afresh on each read, and its change signal is passed on as this
 * object's own.
 */
#include "Helper/HelperClientRegistration.h"

namespace quillmoor::appkit {

HelperClientRegistration::HelperClientRegistration(core::HelperClient &client, QObject *parent)
    : HelperRegistration(parent), client_(client) {
    // Signal to signal: no state is cached here, so a listener calls state() for the new values.
    connect(&client_, &core::HelperClient::stateChanged, this, &HelperRegistration::stateChanged);
}

HelperRegistrationState HelperClientRegistration::state() const {
    const core::HelperClientState &s = client_.state();
    // Filled by position, so the order must match the struct's fields; two swapped bools would
    // still compile.
    return {s.isInstalled, s.isReachable, s.installedVersion, s.statusMessage, s.daemonStatusLabel, s.lastError,
            s.isOperationInProgress};
}

QString HelperClientRegistration::toolPath() const { return client_.toolPath(); }
QStringList HelperClientRegistration::unitNames() const { return client_.unitNames(); }

void HelperClientRegistration::refreshStatus(std::function<void()> done) { client_.refreshStatus(std::move(done)); }
void HelperClientRegistration::install(std::function<void(bool)> done) { client_.install(std::move(done)); }
void HelperClientRegistration::reinstall(std::function<void(bool)> done) { client_.reinstall(std::move(done)); }
void HelperClientRegistration::uninstall(std::function<void(bool)> done) { client_.uninstall(std::move(done)); }

void HelperClientRegistration::buildDiagnosticsText(std::function<void(QString)> done) {
    client_.buildDiagnosticsReport([done = std::move(done)](const core::HelperDiagnosticsReport &report) {
        // An empty callback is skipped, since calling one would throw.
        if (done) done(report.plainText());
    });
}

}  // namespace quillmoor::appkit
