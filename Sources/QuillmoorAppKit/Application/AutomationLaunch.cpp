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
    SingleInstance instance(bus_);
    for (int claim = 0; claim < kClaims; ++claim) {
        // The object is there before the name, so a start that sees the name can already call it.
        const bool exported = service_->exportOn(bus_);
        role_ = instance.claim();
        if (role_ == SingleInstance::Role::noBus) {
            const QString reason = instance.lastError().isEmpty() ? bus_.lastError().message() : instance.lastError();
            qCWarning(lcAutomation).noquote()
                << QStringLiteral("No session bus to serve on: later starts cannot hand their documents or actions "
                                  "to this one (%1)")
                       .arg(reason);
            return std::nullopt;
        }
        if (role_ == SingleInstance::Role::primary) {
            if (!exported) {
                qCWarning(lcAutomation).noquote() << QStringLiteral("The automation interface could not be offered "
                                                                    "on the session bus: %1")
                                                         .arg(bus_.lastError().message());
            }
            return std::nullopt;
        }
        service_->unexport();
        switch (instance.forward(launch_)) {
        case SingleInstance::Handover::taken: return 0;
        case SingleInstance::Handover::refused:
            qWarning("The running Quillmoor Explorer did not take the request: %s", qPrintable(instance.lastError()));
            return 1;
        case SingleInstance::Handover::notTaken:
            qCInfo(lcAutomation).noquote() << QStringLiteral("The running Quillmoor Explorer was ending and did not "
                                                             "take the request (%1); claiming its place")
                                                  .arg(instance.lastError());
            continue;
        }
    }
    qWarning("The running Quillmoor Explorer did not take the request: every instance asked was ending");
    return 1;
}

void AutomationLaunch::withdraw() {
    // In this order: what reaches the object from now on is refused, but only once the bus has freed the name,
    // since nothing is served on this thread until the release returns and Qt refuses calls itself only once
    // the object is gone. A start that was refused then finds the name free.
    service_->withdraw();
    // Nor is anything still waiting for the tree carried out while the program ends.
    router_.detach();
    if (role_ == SingleInstance::Role::primary) {
        SingleInstance instance(bus_);
        if (!instance.release()) {
            qCWarning(lcAutomation).noquote()
                << QStringLiteral("The bus name could not be given up as the program ends (%1): a start made "
                                  "before it has ended may find no instance to take its request")
                       .arg(instance.lastError());
        }
        role_ = SingleInstance::Role::noBus;
    }
    service_->unexport();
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
