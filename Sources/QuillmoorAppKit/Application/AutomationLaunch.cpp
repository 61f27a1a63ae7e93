#include "Application/AutomationLaunch.h"

#include <QDBusError>
#include <QProcessEnvironment>

#include "Platform/AppKitLogCategories.h"
#include "Platform/ActivationToken.h"

namespace quillmoor::appkit {

AutomationLaunch::AutomationLaunch(const QStringList &arguments, const QString &workingFolder, QDBusConnection bus,
                                   QObject *parent)
    : QObject(parent),
      bus_(std::move(bus)),
      launch_(LaunchRequest::parse(arguments.mid(1), workingFolder)),
      service_(std::make_unique<ExplorerDBusService>(bridge_)) {
    bridge_.setRouter(&router_);
    launch_.platformData = ActivationToken::platformData(QProcessEnvironment::systemEnvironment());
}

AutomationLaunch::~AutomationLaunch() {
    // Off the bus first: no call may reach a target that is going away.
    service_->unexport();
    router_.detach();
    bridge_.setTarget(nullptr);
}

std::optional<int> AutomationLaunch::claimOrForward() {
    // The object is there before the name, so a start that sees the name can already call it.
    const bool exported = service_->exportOn(bus_);
    SingleInstance instance(bus_);
    role_ = instance.claim();
    if (role_ == SingleInstance::Role::noBus) {
        const QString reason = instance.lastError().isEmpty() ? bus_.lastError().message() : instance.lastError();
        qCWarning(lcAutomation).noquote()
            << QStringLiteral("No session bus to serve on: later starts cannot hand their documents or actions to "
                              "this one (%1)")
                   .arg(reason);
    } else if (role_ == SingleInstance::Role::primary && !exported) {
        qCWarning(lcAutomation).noquote() << QStringLiteral("The automation interface could not be offered on the "
                                                            "session bus: %1")
                                                 .arg(bus_.lastError().message());
    }
    if (role_ != SingleInstance::Role::secondary) return std::nullopt;
    service_->unexport();
    if (instance.forward(launch_)) return 0;
    qWarning("The running Quillmoor Explorer did not take the request: %s", qPrintable(instance.lastError()));
    return 1;
}

void AutomationLaunch::attach(ExternalActionTarget &target) {
    if (attached_) return;
    attached_ = true;
    bridge_.setTarget(&target);
    router_.attach(&target);
    // Through the service, as a forwarded start's documents and action arrive: each document is its own
    // request, delivered at once now that there is a target.
    if (!launch_.documents.isEmpty()) service_->open(launch_.documents);
    if (!launch_.action.isEmpty() && !service_->activateAction(launch_.action, {})) {
        qWarning("Unknown launcher action: %s", qPrintable(launch_.action));
    }
}

}  // namespace quillmoor::appkit
