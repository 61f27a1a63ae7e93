#include "Platform/GuiExecutor.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace quillmoor::appkit {
namespace {

// Work posted from a worker runs on the GUI thread in the order of posting, and none of it once the
// context is gone, however late it was posted.
TEST(QueuedGuiExecutor, RunsWorkerPostsOnTheGuiThreadInOrderAndNoneAfterTheContext) {
    auto context = std::make_unique<QObject>();
    QueuedGuiExecutor executor(context.get());
    std::vector<int> ran;
    bool allOnGuiThread = true;
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i) {
            executor.post([&, i] {
                allOnGuiThread = allOnGuiThread && QThread::currentThread() == qApp->thread();
                ran.push_back(i);
            });
        }
    });
    worker.join();
    QCoreApplication::processEvents();
    ASSERT_EQ(ran.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(ran[static_cast<size_t>(i)], i);
    EXPECT_TRUE(allOnGuiThread);

    executor.post([&] { ran.push_back(-1); });
    context.reset();  // after the post, before it runs
    std::thread late([&] { executor.post([&] { ran.push_back(-2); }); });
    late.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(ran.size(), 100u);
}

}  // namespace
}  // namespace quillmoor::appkit
