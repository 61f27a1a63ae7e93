// The pinned rows' context menu built from the action availability policy: each action shown, enabled or
// disabled as the policy decides for the process in the session's current context.
#pragma once

#include <functional>

#include "Control/ProcessTreeActionPolicy.h"
#include "MainWindow/ProcessMenuModel.h"

namespace quillmoor::appkit {

class ProcessTreeSession;

class PolicyProcessMenuModel final : public ProcessMenuModel {
public:
    using EnvironmentSource = std::function<core::ProcessTreeActionPolicy::Environment()>;

    // The session must outlive the model; without an environment source the running system's is read.
    explicit PolicyProcessMenuModel(const ProcessTreeSession &session, EnvironmentSource environment = {});

    std::vector<ProcessMenuSection> sections(const core::ProcessSummary &summary) const override;

private:
    const ProcessTreeSession &session_;
    EnvironmentSource environment_;
};

}  // namespace quillmoor::appkit
