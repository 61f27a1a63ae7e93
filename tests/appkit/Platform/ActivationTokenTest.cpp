// The launcher's activation token: what a second start sends, what the running one keeps, and that a raise
// uses it up.
#include <gtest/gtest.h>

#include <QWidget>

#include "Platform/ActivationToken.h"

namespace quillmoor::appkit {
namespace {

using ActivationToken::Token;

TEST(ActivationToken, AStartSendsTheTokensItsEnvironmentHolds) {
    const struct Case {
        QString wayland;
        QString x11;
        QVariantMap expected;
    } cases[] = {
        {{}, {}, {}},
        {QStringLiteral("wl-1"), {}, {{QStringLiteral("activation-token"), QStringLiteral("wl-1")}}},
        {{}, QStringLiteral("kde-42_TIME777"), {{QStringLiteral("desktop-startup-id"), QStringLiteral("kde-42_TIME777")}}},
        {QStringLiteral("wl-2"),
         QStringLiteral("x-1"),
         {{QStringLiteral("activation-token"), QStringLiteral("wl-2")}, {QStringLiteral("desktop-startup-id"), QStringLiteral("x-1")}}},
    };
    for (const Case &c : cases) {
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("HOME"), QStringLiteral("/home/demo"));
        if (!c.wayland.isEmpty()) environment.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), c.wayland);
        if (!c.x11.isEmpty()) environment.insert(QStringLiteral("DESKTOP_STARTUP_ID"), c.x11);
        const QVariantMap data = ActivationToken::platformData(environment);
        EXPECT_EQ(data, c.expected) << qPrintable(c.wayland) << qPrintable(c.x11);
        EXPECT_EQ(ActivationToken::fromPlatformData(data), (Token{c.wayland, c.x11}));
    }
    // A caller's value that is not text is no token.
    EXPECT_TRUE(ActivationToken::fromPlatformData({{QStringLiteral("activation-token"), 12}}).isEmpty());
}

TEST(ActivationToken, TheStartupIdCarriesTheTimeOfTheLaunch) {
    const struct Case {
        const char *id;
        std::optional<uint32_t> time;
    } cases[] = {
        {"openbox-1234-host-xterm-0_TIME5401234", 5401234u},
        {"kde-1_TIME0", 0u},
        {"no-time-here", std::nullopt},
        {"_TIME", std::nullopt},
        {"x_TIME12a", std::nullopt},
        {"x_TIME99999999999", std::nullopt},  // beyond the server's 32-bit time
    };
    for (const Case &c : cases) EXPECT_EQ(ActivationToken::startupIdTime(QString::fromLatin1(c.id)), c.time) << c.id;
}

TEST(ActivationToken, TheNextRaiseUsesTheKeptTokenOnce) {
    QWidget window;
    window.show();
    ActivationToken::activate(&window);  // whatever an earlier test left
    ActivationToken::adopt({QStringLiteral("wl-9"), {}});
    ActivationToken::adopt({{}, QStringLiteral("x-9_TIME5")});  // an empty part keeps what was there
    EXPECT_EQ(ActivationToken::pending(), (Token{QStringLiteral("wl-9"), QStringLiteral("x-9_TIME5")}));
    ActivationToken::activate(&window);
    EXPECT_TRUE(ActivationToken::pending().isEmpty());
}

}  // namespace
}  // namespace quillmoor::appkit
