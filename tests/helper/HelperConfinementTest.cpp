// The installed helper under its AppArmor profile, enforced, as the package installs both: it serves root
// and users, and AppArmor refuses it nothing it does. Runs where QLM_TEST_CONFINED_HELPER names that helper
// (the path the loaded profile attaches to, as in the Debian 12 guest, which copies the built helper there),
// and is skipped elsewhere. As systemd runs it, the helper has mounts of its own, finds the system bus at its
// standard address (a private bus there with a stand-in polkit) and is told nothing by the environment.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Helper/HelperConstants.h"
#include "Helper/HelperQueryCodec.h"
#include "HelperTestSupport.h"
#include "KernelLogFromNow.h"

namespace quillmoor::helpertest {
namespace {

using core::HelperOperation;
using core::HelperQueryCodec;
using Outcome = HeldConnections::Outcome;

constexpr const char *kSystemBus = "/run/dbus/system_bus_socket";
constexpr uid_t kUser = 1101;
constexpr uid_t kOtherUser = 1102;

// The AppArmor label the kernel shows for a process, "quillmoor-helper (enforce)" when confined.
std::string appArmorLabelOf(pid_t pid) {
    const std::string folder = "/proc/" + std::to_string(pid) + "/attr";
    std::ifstream in(std::filesystem::exists(folder + "/apparmor/current") ? folder + "/apparmor/current" : folder + "/current");
    std::string label;
    std::getline(in, label);
    return label.substr(0, label.find('\0'));
}

// Sockets and a file for the target process to inherit: a TCP listener, both ends of a socket pair, /dev/null.
// Their numbers stay known once this process has closed its copies.
struct HeldDescriptors {
    int listener = -1;
    uint16_t port = 0;
    int pair[2] = {-1, -1};
    int null = -1;
    bool open = true;

    HeldDescriptors() {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(listener, 1) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
            return;
        }
        port = ntohs(address.sin_port);
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return;
        null = ::open("/dev/null", O_RDONLY);
    }
    ~HeldDescriptors() { close(); }
    HeldDescriptors(const HeldDescriptors &) = delete;
    HeldDescriptors &operator=(const HeldDescriptors &) = delete;

    void close() {
        if (!open) return;
        open = false;
        for (const int fd : {listener, pair[0], pair[1], null}) {
            if (fd >= 0) ::close(fd);
        }
    }
    bool complete() const { return port != 0 && pair[1] >= 0 && null >= 0; }
};

class HelperConfinement : public ::testing::Test {
protected:
    void SetUp() override {
        const char *binary = std::getenv("QLM_TEST_CONFINED_HELPER");
        if (binary == nullptr || *binary == '\0') {
            GTEST_SKIP() << "runs where QLM_TEST_CONFINED_HELPER names the installed helper that its AppArmor profile "
                            "confines (the Debian 12 guest run sets it)";
        }
        ASSERT_EQ(::geteuid(), 0u) << "clients of other users and mounts of the helper's own need root";
        ASSERT_TRUE(log.readable()) << "the kernel's log cannot be read";
        ASSERT_FALSE(std::filesystem::exists(kSystemBus)) << "a system bus is already at " << kSystemBus;
        std::filesystem::create_directories(std::filesystem::path(kSystemBus).parent_path());
        polkit = std::make_unique<FakePolkit>(kSystemBus);
        ASSERT_TRUE(polkit->ready()) << "no stand-in polkit on a bus at " << kSystemBus;
        polkit->answer(QString::fromLatin1(core::HelperConstants::inspectAction), FakePolkit::Answer::yes);
        helper = std::make_unique<HelperProcess>(std::vector<std::string>{}, binary, HelperProcess::Mounts::own);

        ASSERT_TRUE(held.complete());
        target = std::make_unique<SleepingChild>(kUser);
        held.close();  // the target's copies stay open
        ASSERT_EQ(target->state(), 'S');
    }
    // AppArmor refused the helper nothing while it served. (A report that comes after the test's last
    // request may be logged too late to be read here; the run's whole kernel log has it.)
    void TearDown() override {
        if (helper) {
            for (const std::string &message : log.messages()) {
                const bool denied = message.find("apparmor=\"DENIED\"") != std::string::npos &&
                                    message.find("profile=\"quillmoor-helper\"") != std::string::npos;
                EXPECT_FALSE(denied) << message;
            }
        }
        target.reset();
        helper.reset();
        polkit.reset();
    }

    // One request as `uid` (0: as root); its result, after checking the reply carries no error.
    std::optional<nlohmann::json> ask(uid_t uid, HelperOperation operation) {
        const core::HelperRequest request = requestFor(operation, operation == HelperOperation::ping ? 0 : target->pid(),
                                                       operation == HelperOperation::ping ? 0 : target->startTime());
        const auto reply = uid == 0 ? roundTrip(helper->socketPath(), request)
                                    : roundTripAsUid(uid, helper->socketPath(), request);
        const std::string what = "uid " + std::to_string(uid) + " " + core::helperOperationName(operation);
        EXPECT_TRUE(reply.has_value()) << what << ": no reply";
        if (!reply) return std::nullopt;
        EXPECT_FALSE(reply->error) << what << ": " << core::helperProtocolErrorName(reply->error->code) << " "
                                   << reply->error->message.toStdString();
        if (reply->error) return std::nullopt;
        return reply->result;
    }

    KernelLogFromNow log;
    HeldDescriptors held;
    std::unique_ptr<FakePolkit> polkit;
    std::unique_ptr<HelperProcess> helper;
    std::unique_ptr<SleepingChild> target;
};

const core::FileDescriptorRow *rowOf(const std::vector<core::FileDescriptorRow> &rows, int fd) {
    const auto it = std::find_if(rows.begin(), rows.end(), [fd](const core::FileDescriptorRow &row) { return row.fd == fd; });
    return it == rows.end() ? nullptr : &*it;
}

// The target's sockets: the listener with its address and state, and the two ends of the pair.
void expectItsSockets(const nlohmann::json &result, const HeldDescriptors &held) {
    const auto endpoints = HelperQueryCodec::decodeNetwork(result);
    ASSERT_TRUE(endpoints);
    EXPECT_EQ(endpoints->state, core::CapabilityState::available()) << HelperQueryCodec::describe(endpoints->state).toStdString();
    ASSERT_TRUE(endpoints->data);
    const auto &rows = *endpoints->data;
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const core::NetworkEndpointRow &row) {
        return row.proto == QStringLiteral("tcp/4") && row.localAddress == QStringLiteral("127.0.0.1") &&
               row.localPort == held.port && row.state == QStringLiteral("listen");
    })) << rows.size() << " endpoints";
    EXPECT_GE(std::count_if(rows.begin(), rows.end(), [](const core::NetworkEndpointRow &row) { return row.proto == QStringLiteral("unix"); }),
              2);
}

// The target's descriptors, its sockets described and its file's kind told.
void expectItsFiles(const nlohmann::json &result, const HeldDescriptors &held) {
    const auto descriptors = HelperQueryCodec::decodeFiles(result);
    ASSERT_TRUE(descriptors);
    EXPECT_EQ(descriptors->state, core::CapabilityState::available()) << HelperQueryCodec::describe(descriptors->state).toStdString();
    ASSERT_TRUE(descriptors->data);
    const auto *listener = rowOf(*descriptors->data, held.listener);
    ASSERT_NE(listener, nullptr);
    EXPECT_EQ(listener->path.toStdString(),
              "tcp/4 \xC2\xB7 127.0.0.1:" + std::to_string(held.port) + " \xE2\x86\x92 0.0.0.0:0 \xC2\xB7 listen");
    const auto *end = rowOf(*descriptors->data, held.pair[0]);
    ASSERT_NE(end, nullptr);
    EXPECT_TRUE(end->path.startsWith(QStringLiteral("unix "))) << end->path.toStdString();
    // A kind that only a stat of the open file tells.
    const auto *null = rowOf(*descriptors->data, held.null);
    ASSERT_NE(null, nullptr);
    EXPECT_EQ(null->kind.toStdString(), "device");
}

void expectItsCommandLine(const nlohmann::json &result) {
    const auto commandLine = HelperQueryCodec::decodeArguments(result);
    ASSERT_TRUE(commandLine);
    EXPECT_EQ(commandLine->state, core::CapabilityState::available()) << HelperQueryCodec::describe(commandLine->state).toStdString();
    ASSERT_TRUE(commandLine->data);
    EXPECT_TRUE(commandLine->data->contains(QStringLiteral("300"))) << commandLine->data->toStdString();
}

// Root and a user each ask the four requests about a user's process, and every answer is whole: the
// process's sockets with their addresses, its files with their kinds, its command line.
TEST_F(HelperConfinement, RootAndAUserAreServedEveryRequestAboutAUsersProcess) {
    // The helper runs confined, not beside its profile.
    EXPECT_TRUE(ask(0, HelperOperation::ping));
    EXPECT_EQ(appArmorLabelOf(helper->pid()), "quillmoor-helper (enforce)");

    for (const uid_t uid : {uid_t{0}, kUser}) {
        SCOPED_TRACE("uid " + std::to_string(uid));
        EXPECT_TRUE(ask(uid, HelperOperation::ping));
        if (const auto network = ask(uid, HelperOperation::queryNetwork)) expectItsSockets(*network, held);
        if (const auto files = ask(uid, HelperOperation::queryFiles)) expectItsFiles(*files, held);
        if (const auto arguments = ask(uid, HelperOperation::queryArguments)) expectItsCommandLine(*arguments);
    }
    // From mounts of its own, the helper reads the executable of a process outside them, as the package
    // check needs.
    const auto security = settledSecurityOf(helper->socketPath(), target->pid());
    ASSERT_TRUE(security && security->data);
    if (std::filesystem::exists("/var/lib/dpkg/info/coreutils.md5sums")) {
        EXPECT_EQ(security->data->signingStatus.toStdString(), "signed");
    }
    EXPECT_TRUE(helper->alive());
}

// Two users: each holds a share of connections of their own, and neither is told the other's is full.
TEST_F(HelperConfinement, TwoUsersEachHoldTheirOwnShare) {
    constexpr int kShare = core::HelperConstants::maxConnectionsPerUser;
    HeldConnections first(kUser, helper->socketPath(), kShare);
    EXPECT_EQ(first.count(Outcome::served), kShare) << first.count(Outcome::busy) << " busy";
    // Past the share, the user is turned away; the other user is not.
    const auto past = roundTripAsUid(kUser, helper->socketPath(), requestFor(HelperOperation::ping, 0, 0));
    EXPECT_TRUE(past && past->error && past->error->code == core::HelperProtocolErrorCode::busy);
    HeldConnections second(kOtherUser, helper->socketPath(), kShare);
    EXPECT_EQ(second.count(Outcome::served), kShare) << second.count(Outcome::busy) << " busy";
    EXPECT_TRUE(ask(0, HelperOperation::ping));
    EXPECT_TRUE(helper->alive());
}

}  // namespace
}  // namespace quillmoor::helpertest
