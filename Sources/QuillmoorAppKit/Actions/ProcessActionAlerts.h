// The four modal alerts of process actions: the confirmation before a signal, the notice that the helper is
// needed, a failed action and a saved sample. All go through the coordinator's alert presenter.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>

#include "Control/ProcessContextAction.h"
#include "Control/ProcessControlService.h"

namespace quillmoor::appkit {

class AlertPresenter;

class ProcessActionAlerts {
public:
    enum class Answer { proceed, cancel, openSettings };

    // `openFile` opens a saved sample's file (false when no application opened it).
    explicit ProcessActionAlerts(AlertPresenter &presenter, std::function<bool(const QString &)> openFile = {});

    // `install`: the helper is not installed (install text); false: installed but silent (reinstall text).
    // openSettings when the user chose the settings button, else cancel; the caller opens the settings.
    Answer showHelperRequired(bool install) const;
    // Proceed when the action may go ahead; only the first button consents. Resume is never asked about.
    // With the hint helperRequiredFirst nothing is asked: the helper notice shows and gives the answer.
    Answer confirm(core::ProcessContextAction action, const QString &processName, int32_t pid,
                   core::ProcessControlElevationHint elevation, bool helperInstalled) const;
    void showOutcomeFailure(const QString &message) const;
    // A sample that no application would open is a failure the user is told about.
    void showSampleSaved(const QString &path) const;

private:
    AlertPresenter &presenter_;
    std::function<bool(const QString &)> openFile_;
};

}  // namespace quillmoor::appkit
