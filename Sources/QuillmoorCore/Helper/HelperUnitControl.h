// The service manager's side of the helper: the state of its socket unit and the calls that register
// and unregister it. The application speaks to systemd over the system bus; tests put a fake in.
// Blocking; the client calls it on worker threads only.
#pragma once

#include <QString>

#include <optional>

namespace quillmoor::core {

struct HelperUnitStatus {
    enum class Kind { loaded, missing, unreadable };

    Kind kind = Kind::unreadable;
    QString unitFileState;  // systemd's words: "enabled", "disabled", "masked", …
    QString activeState;    // "active", "inactive", "failed", …
    QString unitFilePath;   // where the unit file lies, when systemd knows it
    QString error;          // for unreadable: what the service manager said

    bool operator==(const HelperUnitStatus &) const = default;

    static HelperUnitStatus loaded(QString fileState, QString activeState, QString path = {}) {
        return {Kind::loaded, std::move(fileState), std::move(activeState), std::move(path), {}};
    }
    static HelperUnitStatus missing() { return {Kind::missing, {}, {}, {}, {}}; }
    static HelperUnitStatus unreadable(QString error) { return {Kind::unreadable, {}, {}, {}, std::move(error)}; }
};

class HelperUnitControl {
public:
    virtual ~HelperUnitControl() = default;

    virtual HelperUnitStatus status() = 0;
    // Enable and start the socket unit; the service manager may ask the user for approval. The error's
    // text when it refused or failed.
    virtual std::optional<QString> enableAndStart() = 0;
    // Stop and disable the socket unit (the service stops with it).
    virtual std::optional<QString> stopAndDisable() = 0;
    // Start the enabled socket unit again without asking anyone; a refusal is ignored.
    virtual void kickStart() = 0;
};

}  // namespace quillmoor::core
