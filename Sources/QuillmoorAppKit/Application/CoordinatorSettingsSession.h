// The settings window's view of the application coordinator and its preferences store.
#pragma once

#include "Settings/SettingsSession.h"

namespace quillmoor::appkit {

class AppCoordinator;

class CoordinatorSettingsSession final : public SettingsSession {
    Q_OBJECT
public:
    // The coordinator must outlive the session.
    explicit CoordinatorSettingsSession(AppCoordinator &coordinator, QObject *parent = nullptr);

    const core::AppPreferences &preferences() const override;
    void setPreferences(const core::AppPreferences &preferences) override;
    void savePreferences(const core::AppPreferences &preferences) override;
    void setFreezeOnSelection(bool on) override;
    void setInspectorRefreshIntervalMs(int64_t milliseconds) override;
    void setNetworkThroughputEnabled(bool on) override;
    core::NetworkThroughputStatus networkThroughputStatus() const override;
    void showWelcomeTour() override;
    void resetOnboarding() override;
    // The application's own report; the helper's part is added once a helper client can fetch it.
    void buildDiagnosticsText(std::function<void(QString)> done) override;

private:
    AppCoordinator &coordinator_;
};

}  // namespace quillmoor::appkit
