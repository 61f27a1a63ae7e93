/*
 * Raises real signals in the test process and checks that they come out as quit requests once the
 * event loop runs, and that destroying the handler puts SIGTERM back to its default so that
 * another can be installed.
 */
#include "Application/UnixSignalQuit.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>

namespace quillmoor::appkit {
namespace {

TEST(UnixSignalQuit, EachSignalBecomesOneQuitRequestOnTheEventLoop) {
    UnixSignalQuit quit;
    ASSERT_TRUE(quit.isInstalled());
    QSignalSpy spy(&quit, &UnixSignalQuit::quitRequested);
    for (int signalNumber : {SIGTERM, SIGHUP}) {
        ASSERT_EQ(::raise(signalNumber), 0);  // handled, so the test process lives on
    }
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 2, 2000);
    EXPECT_EQ(spy.at(0).at(0).toInt(), SIGTERM);
    EXPECT_EQ(spy.at(1).at(0).toInt(), SIGHUP);
}

TEST(UnixSignalQuit, ReleasingItRestoresTheDefaultsAndAllowsANewOne) {
    { UnixSignalQuit first; }
    // With a null new action, sigaction only reads the current disposition and changes nothing.
    struct sigaction current {};
    ::sigaction(SIGTERM, nullptr, &current);
    EXPECT_EQ(current.sa_handler, SIG_DFL);
    UnixSignalQuit second;
    EXPECT_TRUE(second.isInstalled());
}

}  // namespace
}  // namespace quillmoor::appkit
