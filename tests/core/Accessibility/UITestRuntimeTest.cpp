/*
 * Checks how the UI test and screenshot modes are read from a process's arguments and environment,
 * and how row identifiers are formed. The mode table passes in a made-up process, so it does not
 * depend on the test's own surroundings. A separate test changes the real environment and leaves
 * the variable unset.
 */
#include <gtest/gtest.h>

#include <map>

#include "Accessibility/QlmAccessibilityID.h"
#include "RunModes/UITestRuntime.h"

using quillmoor::core::QlmAccessibilityID;
using quillmoor::core::UITestRuntime;

namespace {

UITestRuntime::ProcessInfo info(QStringList args, std::map<std::string, QString> env) {
    args.prepend(QStringLiteral("quillmoor-explorer"));
    // The lambda copies the map, so the lookup outlives the parameter. An absent variable gives
    // nullopt, which differs from one that is set but empty.
    return {args, [env](const char *name) -> std::optional<QString> {
                auto it = env.find(name);
                if (it == env.end()) return std::nullopt;
                return it->second;
            }};
}

// Active needs the exact flag or the exact value 1, so true, 01 and -UITestingX do not count.
// Screenshot mode needs an active run as well, and dark and light need screenshot mode: with
// -UITesting and the two theme flags alone, both stay false.
TEST(UITestRuntimeTest, ModesFromArgumentsAndEnvironment) {
    struct Case {
        QStringList args;
        std::map<std::string, QString> env;
        bool active, screenshot, dark, light;
    } cases[] = {
        {{}, {}, false, false, false, false},
        {{"-UITesting"}, {}, true, false, false, false},
        {{}, {{"QLM_UI_TEST", "1"}}, true, false, false, false},
        {{}, {{"QLM_UI_TEST", "true"}}, false, false, false, false},
        {{}, {{"QLM_UI_TEST", "01"}}, false, false, false, false},
        {{}, {{"QLM_UI_TEST", ""}}, false, false, false, false},
        {{"-UITestingX"}, {}, false, false, false, false},
        {{}, {{"QLM_SCREENSHOT_MODE", "1"}}, false, false, false, false},
        {{"-MarketingScreenshots"}, {{"QLM_UI_TEST", "1"}}, true, true, false, false},
        {{"-UITesting"}, {{"QLM_SCREENSHOT_MODE", "1"}}, true, true, false, false},
        {{"-UITesting", "-MarketingScreenshots", "-ScreenshotDarkMode", "-ScreenshotLightMode"}, {}, true, true, true, true},
        {{"-UITesting", "-ScreenshotDarkMode", "-ScreenshotLightMode"}, {}, true, false, false, false},
    };
    for (const auto &c : cases) {
        const auto process = info(c.args, c.env);
        SCOPED_TRACE(c.args.join(' ').toStdString());
        EXPECT_EQ(UITestRuntime::isActive(process), c.active);
        EXPECT_EQ(UITestRuntime::screenshotMode(process), c.screenshot);
        EXPECT_EQ(UITestRuntime::screenshotDarkMode(process), c.dark);
        EXPECT_EQ(UITestRuntime::screenshotLightMode(process), c.light);
    }
}

TEST(UITestRuntimeTest, ReadsTheEnvironmentAtEveryCall) {
    qunsetenv("QLM_UI_TEST");
    const bool before = UITestRuntime::isActive();
    qputenv("QLM_UI_TEST", "1");
    // Fails if the answer from the first call, made with the variable unset, were kept.
    EXPECT_TRUE(UITestRuntime::isActive());
    qunsetenv("QLM_UI_TEST");
    // Compared with the first answer instead of false, as something else may already make the
    // test's own run active.
    EXPECT_EQ(UITestRuntime::isActive(), before);
}

TEST(QlmAccessibilityIDTest, ProcessRowIdentifiers) {
    const struct {
        int32_t pid;
        const char *expected;
    } cases[] = {{4501, "qlm.processRow.4501"}, {0, "qlm.processRow.0"}, {-7, "qlm.processRow.-7"}};
    for (const auto &c : cases) EXPECT_EQ(QlmAccessibilityID::processRow(c.pid), QString::fromLatin1(c.expected));
}

}  // namespace
