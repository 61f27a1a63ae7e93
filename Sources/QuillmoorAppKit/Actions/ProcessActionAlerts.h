// The four modal alerts of process actions: the confirmation before a signal, the notice that the helper is
// needed, a failed action and a saved sample. All go through the coordinator's alert presenter.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "Control/ProcessContextAction.h"
#include "Control/ProcessControlService.h"
#include "Platform/AlertPresenter.h"

namespace quillmoor::appkit {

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
    // The failure alert for `message`, which happened `count` times while its alert was open.
    static AlertRequest outcomeFailure(const QString &message, int count = 1);
    // A sample that no application would open is a failure the user is told about.
    void showSampleSaved(const QString &path) const;

private:
    AlertPresenter &presenter_;
    std::function<bool(const QString &)> openFile_;
};

// Failed actions reported one alert per kind of failure at a time: a failure whose alert is still open
// counts into that alert instead of opening another (forty samples of ended processes leave one alert that
// says forty). A failure's kind is its message without the numbers in it, so "process 812" and "process
// 813" refused for the same reason are one kind; the alert keeps the first message.
class FailureAlerts : public std::enable_shared_from_this<FailureAlerts> {
public:
    explicit FailureAlerts(std::shared_ptr<AlertPresenter> presenter) : presenter_(std::move(presenter)) {}
    // Blocks while it opens the alert; returns at once when the alert of this message is already open.
    void show(const QString &message);
    static QString kindOf(const QString &message);

private:
    struct Open {
        QString message;
        int count = 1;
        AlertPresenter::Revise revise;
    };
    std::shared_ptr<AlertPresenter> presenter_;
    std::map<QString, Open> open_;  // a node stays where it is while others come and go
};

}  // namespace quillmoor::appkit
