// What the inspector offers to do about the privileged helper: install it, or install it again and then
// refresh its status. Each call returns at once and reports its end on the GUI thread.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "Control/HelperReachability.h"

namespace quillmoor::appkit {

class HelperRegistration;

class InspectorHelperActions : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    using Done = std::function<void(std::optional<QString> error)>;

    virtual core::HelperReachability reachability() const = 0;
    virtual void install(Done done) = 0;
    // Installs, then refreshes the helper's status whatever the install gave; reports the install's error.
    virtual void reinstall(Done done) = 0;

    // Over the settings window's helper registration (the application's helper client).
    static std::unique_ptr<InspectorHelperActions> over(HelperRegistration &registration, QObject *parent = nullptr);

signals:
    void reachabilityChanged();
};

}  // namespace quillmoor::appkit
