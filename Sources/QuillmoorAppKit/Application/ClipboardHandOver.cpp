#include "Application/ClipboardHandOver.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>

#include <memory>

#include "Platform/AppKitLogCategories.h"
#include "Platform/DesktopClipboardManager.h"

namespace quillmoor::appkit::ClipboardHandOver {

Outcome handOver(bool ownsClipboard, DesktopClipboardManager &manager, std::chrono::milliseconds limit) {
    if (!ownsClipboard) return Outcome::notOwned;
    if (!manager.isRunning() || !manager.requestSave()) return Outcome::noManager;
    QTimer limitPassed;
    limitPassed.setSingleShot(true);
    limitPassed.start(limit);
    // Turned here, one pass at a time, rather than by an event loop that anything may end: only the answer or
    // the limit ends the wait (a signal meanwhile still has its deadline over the whole end).
    while (!manager.saveAnswer() && limitPassed.isActive()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::ExcludeUserInputEvents);
    }
    if (const std::optional<bool> saved = manager.saveAnswer()) return *saved ? Outcome::saved : Outcome::refused;
    return Outcome::unanswered;
}

Outcome handOverAtEnd() {
    const QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard->ownsClipboard()) return Outcome::notOwned;
    const std::unique_ptr<DesktopClipboardManager> manager = DesktopClipboardManager::forApplication();
    const Outcome outcome = handOver(true, *manager, kAnswerLimit);
    if (outcome == Outcome::unanswered) {
        qCWarning(lcDesktop, "The clipboard manager did not answer within %lld ms; what was copied ends with the program",
                  static_cast<long long>(kAnswerLimit.count()));
    }
    return outcome;
}

}  // namespace quillmoor::appkit::ClipboardHandOver
