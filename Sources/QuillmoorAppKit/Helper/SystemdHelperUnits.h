// The helper's socket unit as systemd sees it, read and changed over D-Bus. Registering enables and
// starts the unit, unregistering stops and disables it; systemd asks polkit, whose prompt is the
// user's approval. Blocking calls, safe from any thread.
#pragma once

#include <QString>
#include <QStringList>

#include <chrono>

#include "Helper/HelperUnitControl.h"

namespace quillmoor::appkit {

struct SystemdCallTimeouts {
    std::chrono::milliseconds read{5000};
    // Registering waits for the user to answer the approval prompt.
    std::chrono::milliseconds change{120'000};
};

class SystemdHelperUnits final : public core::HelperUnitControl {
public:
    using Timeouts = SystemdCallTimeouts;

    // The system bus; tests pass the address of a bus of their own.
    SystemdHelperUnits();
    explicit SystemdHelperUnits(const QString &busAddress, Timeouts timeouts = Timeouts());
    ~SystemdHelperUnits() override;

    core::HelperUnitStatus status() override;
    std::optional<QString> enableAndStart() override;
    std::optional<QString> stopAndDisable() override;
    void kickStart() override;

private:
    QString connection() const;
    // Waits until the socket unit's job is done: it is in one of the `wanted` states, has failed or is gone.
    // Nothing then; else what it still is when the change time-out has passed.
    std::optional<QString> settle(const QStringList &wanted);

    QString connectionName_;  // a bus of our own only
    bool ownConnection_ = false;
    Timeouts timeouts_;
};

}  // namespace quillmoor::appkit
