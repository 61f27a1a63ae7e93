// The application's D-Bus presence over its lifetime. Before anything else is built, a start either
// becomes the one running instance (it serves org.freedesktop.Application and the intents) or hands its
// documents and launcher action to the instance already running and ends; when that instance is ending
// and never takes them, this start becomes the instance in its place. Once the main window shows, outside
// requests reach their target (the coordinator), this start's own documents and action among them; what acts
// on the tree waits for its first rows. As the program begins to end, it leaves the bus to whoever starts next
// and drops what still waits.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>

#include "Automation/ExplorerDBusService.h"
#include "Automation/IntentBridge.h"
#include "Automation/SingleInstance.h"
#include "Shell/ExternalActionRouter.h"

namespace quillmoor::appkit {

class AutomationLaunch final : public QObject {
    Q_OBJECT
public:
    // `arguments` with the program name first, as QCoreApplication::arguments() gives them.
    AutomationLaunch(const QStringList &arguments, const QString &workingFolder, QDBusConnection bus,
                     QObject *parent = nullptr);
    ~AutomationLaunch() override;

    // Claims the bus name. The exit status when another instance runs (0 once it took the request, 1 when
    // it refused it or did not answer); none when this start goes on: it owns the name (an instance that was
    // ending gave it up), or there is no session bus.
    std::optional<int> claimOrForward();
    // How many times a start claims the name before it gives up on owners that keep ending.
    static constexpr int kClaims = 4;

    // The main window is on screen: requests go to `target` from now on, starting with the one kept while
    // there was none, then this start's own documents and action. Once only. A target that is a QObject
    // is dropped when it goes; any other must outlive this object.
    void attach(ExternalActionTarget &target);

    // The program begins to end: calls are refused from now on, what waits for the tree is dropped and the
    // name is given up, so that a start made meanwhile runs as the instance rather than hand its request to
    // one that is going away.
    void withdraw();

    const LaunchRequest &launch() const { return launch_; }
    ExplorerDBusService &service() { return *service_; }

private:
    QDBusConnection bus_;
    LaunchRequest launch_;
    SingleInstance::Role role_ = SingleInstance::Role::noBus;
    ExternalActionRouter router_;
    IntentBridge bridge_;
    std::unique_ptr<ExplorerDBusService> service_;
    bool attached_ = false;
};

}  // namespace quillmoor::appkit
