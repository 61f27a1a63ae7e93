// The settings window's view of the helper client: its state in the window's terms and its
// operations, each reporting back on the GUI thread.
#pragma once

#include "Helper/HelperClient.h"
#include "Helper/HelperRegistration.h"

namespace quillmoor::appkit {

class HelperClientRegistration final : public HelperRegistration {
    Q_OBJECT
public:
    explicit HelperClientRegistration(core::HelperClient &client, QObject *parent = nullptr);

    HelperRegistrationState state() const override;
    QString toolPath() const override;
    QStringList unitNames() const override;

    void refreshStatus(std::function<void()> done) override;
    void install(std::function<void(bool)> done) override;
    void reinstall(std::function<void(bool)> done) override;
    void uninstall(std::function<void(bool)> done) override;
    void buildDiagnosticsText(std::function<void(QString)> done) override;

private:
    core::HelperClient &client_;
};

}  // namespace quillmoor::appkit
