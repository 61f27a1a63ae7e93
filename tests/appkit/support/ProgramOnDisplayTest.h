// A fixture for the real program (its test variant) on an X server and a session bus of the test's own, driven
// from outside as a user would: keys pressed with xdotool in its windows, calls made on its bus.
#pragma once

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <algorithm>
#include <memory>

#include "../Automation/PrivateSessionBus.h"
#include "ExplorerStart.h"
#include "PrivateXServer.h"

namespace quillmoor::appkit::testing {

class ProgramOnDisplayTest : public ::testing::Test {
protected:
    static constexpr int kBoundedWaitMs = 20000;

    // Skips the test where xdotool or an X server is missing.
    void SetUp() override {
        xdotool_ = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        if (xdotool_.isEmpty()) GTEST_SKIP() << "xdotool is not installed";
        if (x_.display().isEmpty()) GTEST_SKIP() << "no X server could be started";
        ASSERT_TRUE(bus_.isRunning());
        ASSERT_TRUE(home_.isValid());
        connection_ = bus_.connect();
        ASSERT_TRUE(connection_.isConnected());
    }

    // Presses `keys` (one or more key names, space-separated: "ctrl+f", "q l m") in the program's newest visible
    // window, as the user would.
    void press(const QString &keys) {
        QStringList ids = x_.run(xdotool_, {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                            QString::number(program_->process().processId())})
                              .split(u'\n', Qt::SkipEmptyParts);
        ASSERT_FALSE(ids.isEmpty());
        std::sort(ids.begin(), ids.end(), [](const QString &a, const QString &b) { return a.toULongLong() < b.toULongLong(); });
        x_.run(xdotool_, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), ids.last()});
        x_.run(xdotool_, QStringList{QStringLiteral("key")} + keys.split(u' ', Qt::SkipEmptyParts));
    }

    // The X window of the program's main window while it shows.
    xcb_window_t mainWindow() const {
        const QStringList ids =
            x_.run(xdotool_, {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                              QString::number(program_->process().processId()), QStringLiteral("--name"),
                              QStringLiteral("^Quillmoor Explorer$")})
                .split(u'\n', Qt::SkipEmptyParts);
        return ids.size() == 1 ? static_cast<xcb_window_t>(ids.front().toULong()) : xcb_window_t{XCB_WINDOW_NONE};
    }

    QString xdotool_;
    quillmoor::testing::PrivateXServer x_;
    PrivateSessionBus bus_;
    QTemporaryDir home_;
    QDBusConnection connection_{QString()};
    std::unique_ptr<ExplorerStart> program_;
};

}  // namespace quillmoor::appkit::testing
