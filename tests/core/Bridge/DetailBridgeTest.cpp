/*
 * Checks how native detail results become bridge values: the state header, fixed-width text fields
 * and whole queries. The first two tests decode hand-built bytes, while the live ones query the
 * test's own process and pids that no process has. State and data are checked apart, since an
 * available result can hold an empty list while a missing process holds no data.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>

#include "Bridge/DetailBridge.h"
#include "qlm/qlm_detail.h"

namespace quillmoor::core {
namespace {

QlmDetailHeader header(uint32_t state, uint32_t code, const char *message) {
    QlmDetailHeader h{};
    h.state = state;
    h.code = code;
    // Copies at most one byte less than the field holds; the zeroed header supplies the closing
    // zero, and a longer message is cut.
    std::strncpy(h.message, message, sizeof(h.message) - 1);
    return h;
}

// With no message, states 1, 2 and 5 get a standard text. Numbers outside 0 to 5, here 6 and 9,
// become errors that keep their code and message as they are, so 9 with code 3 stays without text.
TEST(DetailBridgeState, MapsEveryNativeState) {
    struct Case {
        uint32_t state, code;
        const char *message;
        CapabilityState expected;
    } cases[] = {
        {0, 0, "", CapabilityState::available()},
        {1, 0, "permission denied (-1)", CapabilityState::restricted("permission denied (-1)")},
        {1, 0, "", CapabilityState::restricted("restricted")},
        {2, 0, "protected process", CapabilityState::helperRequired("protected process")},
        {2, 0, "", CapabilityState::helperRequired("helper required")},
        {3, 0, "", CapabilityState::notFound()},
        {4, 0, "", CapabilityState::terminated()},
        {5, 5, "/proc read failed (-1)", CapabilityState::error(5, "/proc read failed (-1)")},
        {5, 7, "", CapabilityState::error(7, "error")},
        {9, 3, "", CapabilityState::error(3, "")},
        {6, 0, "odd", CapabilityState::error(0, "odd")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(QlmFFIDetailBridge::decodeState(header(c.state, c.code, c.message)), c.expected) << c.state;
    }
}

TEST(DetailBridgeText, InvalidOrCutCharactersReadAsEmpty) {
    char field[8] = {};
    std::memcpy(field, "ab\xC3\xA9", 4);
    EXPECT_EQ(QlmFFIDetailBridge::decodeString(field, 0, sizeof(field)), QStringLiteral("ab\u00e9"));
    EXPECT_EQ(QlmFFIDetailBridge::decodeString(field, 0, 3), QString());  // cut inside "é"
    std::memcpy(field, "abcdefgh", 8);                                   // no zero byte: the whole width
    // Offset 2 and width 6 cover bytes 2 to 7, the end of the field.
    EXPECT_EQ(QlmFFIDetailBridge::decodeString(field, 2, 6), QStringLiteral("cdefgh"));
}

TEST(DetailBridgeLive, OwnProcess) {
    const auto pid = static_cast<int32_t>(::getpid());
    auto files = QlmFFIDetailBridge::queryFiles(pid);
    ASSERT_TRUE(files.state.isAvailable());
    ASSERT_TRUE(files.data.has_value());
    EXPECT_FALSE(files.data->empty());

    auto threads = QlmFFIDetailBridge::queryThreads(pid);
    ASSERT_TRUE(threads.state.isAvailable());
    EXPECT_TRUE(threads.data->taskSummary.startsWith("~"));
    EXPECT_FALSE(threads.data->threads.empty());

    auto args = QlmFFIDetailBridge::queryArguments(pid);
    ASSERT_TRUE(args.state.isAvailable());
    // Ties the test to the binary's name: core_tests must appear in its own command line.
    EXPECT_TRUE(args.data->contains("core_tests"));

    auto security = QlmFFIDetailBridge::querySecurity(pid);
    ASSERT_TRUE(security.state.isAvailable());
    EXPECT_FALSE(security.data->architecture.isEmpty());
    EXPECT_TRUE(security.data->teamID.isEmpty());

    auto network = QlmFFIDetailBridge::queryNetwork(pid);
    EXPECT_TRUE(network.state.isAvailable());
    EXPECT_TRUE(network.data.has_value());  // an empty list, not an absent one
}

TEST(DetailBridgeLive, NoSuchProcess) {
    // On Linux no process is listed under pid 0 or a negative pid, so the result does not depend
    // on what is running.
    auto files = QlmFFIDetailBridge::queryFiles(0);
    EXPECT_EQ(files.state, CapabilityState::notFound());
    EXPECT_FALSE(files.data.has_value());
    EXPECT_EQ(QlmFFIDetailBridge::queryThreads(-4).state, CapabilityState::notFound());
}

}  // namespace
}  // namespace quillmoor::core
