// Where automation requests meet the running application: the external action target (the coordinator)
// and the router. Owns neither; both references lapse when their objects go away.
#pragma once

#include <QPointer>

#include "Shell/ExternalActionRouter.h"
#include "Tree/TreeTypes.h"

namespace quillmoor::appkit {

class IntentBridge {
public:
    void setTarget(ExternalActionTarget *target) { target_.reset(target); }
    ExternalActionTarget *target() const { return target_.get(); }
    void setRouter(ExternalActionRouter *router) { router_ = router; }
    ExternalActionRouter *router() const { return router_.data(); }

    // The target's live processes; empty without a target.
    const core::ProcessMap &liveProcesses() const;

private:
    core::GuiReceiver<ExternalActionTarget> target_;
    QPointer<ExternalActionRouter> router_;
};

}  // namespace quillmoor::appkit
