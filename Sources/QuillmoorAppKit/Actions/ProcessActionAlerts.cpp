/*
 * Turns the questions and results of process actions into AlertRequest values, hands them to the
 * presenter and reads the index of the pressed button back as an answer. ProcessActionAlerts holds
 * nothing but the presenter and the file opener. FailureAlerts builds on it: it takes its texts
 * from outcomeFailure and keeps a map of open alerts by kind, so that a repeat rewrites the alert
 * on screen. An entry lives from just before its alert opens until that alert has closed.
 */
#include "Actions/ProcessActionAlerts.h"

#include <QLocale>

#include "Platform/AlertPresenter.h"
#include "Localization/CoreL10n.h"
#include "Localization/LocalizedText.h"

namespace quillmoor::appkit {

using core::text;

ProcessActionAlerts::ProcessActionAlerts(AlertPresenter &presenter, std::function<bool(const QString &)> openFile)
    : presenter_(presenter), openFile_(std::move(openFile)) {}

ProcessActionAlerts::Answer ProcessActionAlerts::showHelperRequired(bool install) const {
    const AlertRequest request{
        .style = AlertRequest::Style::warning,
        .messageText = text("processControl.helperRequired.title"),
        .informativeText = text(install ? "processControl.helperRequired.installBody"
                                        : "processControl.helperRequired.reinstallBody"),
        .buttons = {text("processControl.helperRequired.openSettings"), text("processControl.confirm.cancel")}};
    // Index 0 is the first entry of the buttons list, so the order of that list is part of the
    // logic. Every other result counts as cancel.
    return presenter_.present(request) == 0 ? Answer::openSettings : Answer::cancel;
}

ProcessActionAlerts::Answer ProcessActionAlerts::confirm(core::ProcessContextAction action,
                                                         const QString &processName, int32_t pid,
                                                         core::ProcessControlElevationHint elevation,
                                                         bool helperInstalled) const {
    using Action = core::ProcessContextAction;
    // Comes before the switch, so it holds for resume too: with this hint no action gets proceed
    // from here.
    if (elevation == core::ProcessControlElevationHint::helperRequiredFirst) {
        return showHelperRequired(!helperInstalled);
    }
    const char *title = nullptr;
    const char *body = nullptr;
    AlertRequest::Style style = AlertRequest::Style::warning;
    switch (action) {
    case Action::quit:
        title = "processControl.confirm.quit.title";
        body = "processControl.confirm.quit.body";
        break;
    case Action::forceQuit:
        title = "processControl.confirm.forceQuit.title";
        body = "processControl.confirm.forceQuit.body";
        style = AlertRequest::Style::critical;
        break;
    case Action::suspend:
        title = "processControl.confirm.suspend.title";
        body = "processControl.confirm.suspend.body";
        break;
    // Resume has no question of its own and goes ahead without an alert.
    default: return Answer::proceed;
    }
    // The pid is turned into plain digits first, so the locale puts no group separators in it:
    // 12345 stays 12345.
    QString informative =
        core::CoreL10n::formatted(QString::fromLatin1(body), QLocale(), {processName, QString::number(pid)});
    if (elevation == core::ProcessControlElevationHint::willUseHelper) {
        informative += QStringLiteral("\n\n") + text("processControl.confirm.helperWarning");
    }
    const AlertRequest request{.style = style,
                               .messageText = text(title),
                               .informativeText = informative,
                               .buttons = {text("processControl.confirm.proceed"), text("processControl.confirm.cancel")}};
    return presenter_.present(request) == 0 ? Answer::proceed : Answer::cancel;
}

AlertRequest ProcessActionAlerts::outcomeFailure(const QString &message, int count) {
    QString informative = message;
    // A single failure shows the bare message; from the second on, a paragraph with the total
    // follows.
    if (count > 1) {
        const QLocale locale;
        informative += QStringLiteral("\n\n") + core::CoreL10n::formatted(QStringLiteral("processControl.error.repeated"),
                                                                         locale, {locale.toString(count)});
    }
    return {.style = AlertRequest::Style::warning,
            .messageText = text("processControl.error.title"),
            .informativeText = informative,
            .buttons = {text("processControl.confirm.ok")}};
}

void ProcessActionAlerts::showOutcomeFailure(const QString &message) const { presenter_.present(outcomeFailure(message)); }

// Puts one '#' in place of each run of digits, so numbers of different lengths still match:
// "process 812" and "process 4711" both give "process #".
QString FailureAlerts::kindOf(const QString &message) {
    QString kind;
    kind.reserve(message.size());
    for (const QChar c : message) {
        if (!c.isDigit()) {
            kind += c;
        } else if (kind.isEmpty() || kind.back() != QLatin1Char('#')) {
            kind += QLatin1Char('#');
        }
    }
    return kind;
}

// The object must be owned by a shared_ptr, since opening an alert calls shared_from_this.
void FailureAlerts::show(const QString &message) {
    const QString kind = kindOf(message);
    if (const auto open = open_.find(kind); open != open_.end()) {
        Open &entry = open->second;
        ++entry.count;
        // Built from the first message: after a failure for 812 and one for 813, the alert still
        // names 812, with a count of 2.
        const AlertRequest revised = ProcessActionAlerts::outcomeFailure(entry.message, entry.count);
        // Empty until the presenter has handed over its revise function. The count rises
        // regardless, so a later revision shows the full total.
        if (entry.revise) entry.revise(revised.messageText, revised.informativeText);
        return;
    }
    // Kept alive until the alert closes, whoever lets go of it meanwhile.
    const std::shared_ptr<FailureAlerts> self = shared_from_this();
    // Entered before the alert opens, because presenting blocks and a repeat that arrives
    // meanwhile must find the entry.
    Open &entry = open_[kind];
    entry.message = message;
    presenter_->presentRevisable(ProcessActionAlerts::outcomeFailure(message),
                                 [&entry](AlertPresenter::Revise revise) { entry.revise = std::move(revise); });
    // The next failure of this kind opens a new alert and counts from 1 again. The reference to
    // the entry is dead from here on.
    open_.erase(kind);
}

void ProcessActionAlerts::showSampleSaved(const QString &path) const {
    const AlertRequest request{.style = AlertRequest::Style::informational,
                               .messageText = text("processControl.sample.saved.title"),
                               .informativeText = path,
                               .buttons = {text("processControl.sample.open"), text("processControl.confirm.ok")}};
    // The file is opened only after the first button and only when an opener was given; without
    // one that button just closes the alert.
    if (presenter_.present(request) == 0 && openFile_ && !openFile_(path)) {
        showOutcomeFailure(text("processControl.error.openFailed"));
    }
}

}  // namespace quillmoor::appkit
