// The moment a file lane's earlier jobs are over and whatever they posted to the GUI thread has been
// delivered: a job queued behind them runs only after they have, and what it posts comes after theirs. A test
// that shows something did not come back from a write waits for this instead of waiting a while.
#pragma once

#include <QObject>
#include <QString>
#include <QTest>

#include "Support/FileJobs.h"
#include "Support/GuiReceiver.h"

namespace quillmoor::appkit::testing {

// GUI thread: runs events until the barrier has come back; false when it has not within `boundMs`, which only
// keeps a lane that never frees from hanging the test.
inline bool passFileLaneBarrier(const QString &lane, int boundMs = 10000) {
    bool passed = false;
    QObject receiver;  // goes before `passed`: a barrier coming back after a time-out finds nobody
    core::FileJobs::post(lane, [back = core::GuiReceiver<QObject>(&receiver), &passed] {
        back.post([&passed] { passed = true; });
    });
    return QTest::qWaitFor([&] { return passed; }, boundMs);
}

}  // namespace quillmoor::appkit::testing
