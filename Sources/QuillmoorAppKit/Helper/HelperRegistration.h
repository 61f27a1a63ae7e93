// What the settings window needs of the helper client: its published state and the registration
// operations. Every operation returns at once and reports its end on the GUI thread.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace quillmoor::appkit {

struct HelperRegistrationState {
    bool isInstalled = false;  // the socket unit is enabled, or the helper answered the last ping
    bool isReachable = false;  // the helper answered the last ping
    std::optional<QString> installedVersion;
    QString statusMessage;      // already localised
    QString daemonStatusLabel;  // already localised
    std::optional<QString> lastError;  // text of the last failed register or unregister
    bool isOperationInProgress = false;  // a register or unregister is running

    bool operator==(const HelperRegistrationState &) const = default;
};

class HelperRegistration : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~HelperRegistration() override = default;

    virtual HelperRegistrationState state() const = 0;
    // Where the installed package puts the helper and which systemd units start it.
    virtual QString toolPath() const = 0;
    virtual QStringList unitNames() const = 0;

    virtual void refreshStatus(std::function<void()> done) = 0;
    // `done(false)` after a failure whose text is already in lastError.
    virtual void install(std::function<void(bool)> done) = 0;
    virtual void reinstall(std::function<void(bool)> done) = 0;
    virtual void uninstall(std::function<void(bool)> done) = 0;
    // The helper's own diagnostics report as plain text.
    virtual void buildDiagnosticsText(std::function<void(QString)> done) = 0;

signals:
    void stateChanged();
};

}  // namespace quillmoor::appkit
