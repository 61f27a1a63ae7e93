// The systemd units and the polkit policy the package installs.
#include <gtest/gtest.h>

#include <QFile>
#include <QMap>
#include <QXmlStreamReader>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

#include "FakeProcTree.h"
#include "Helper/HelperConstants.h"

namespace quillmoor::helpertest {
namespace {

std::string readAll(const std::string &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(HelperPackaging, SystemdAcceptsTheUnits) {
    if (!std::filesystem::exists("/usr/bin/systemd-analyze")) GTEST_SKIP() << "systemd-analyze is not installed";
    // verify wants the executable to exist, so the copy names the one just built.
    quillmoor::testing::TempDir dir;
    std::string service = readAll(QLM_HELPER_SERVICE_UNIT);
    const std::string installed = "ExecStart=";
    const auto at = service.find(installed);
    ASSERT_NE(at, std::string::npos);
    service.replace(at, service.find('\n', at) - at, installed + QLM_HELPER_BINARY);
    std::ofstream(dir.path() + "/quillmoor-helper.service") << service;
    std::filesystem::copy_file(std::string(QLM_TEST_SOURCE_DIR) + "/packaging/systemd/quillmoor-helper.socket",
                               dir.path() + "/quillmoor-helper.socket");
    const std::string command = "/usr/bin/systemd-analyze verify " + dir.path() + "/quillmoor-helper.socket " + dir.path() +
                                "/quillmoor-helper.service 2>&1";
    FILE *pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr) output += buffer;
    const int status = ::pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    // Unknown keys are only warnings, which would leave a hardening switch silently off.
    EXPECT_EQ(output, "");
    EXPECT_NE(readAll(std::string(QLM_TEST_SOURCE_DIR) + "/packaging/systemd/quillmoor-helper.socket")
                  .find(std::string("ListenStream=") + core::HelperConstants::socketPath),
              std::string::npos);
}

TEST(HelperPackaging, ThePolkitPolicyDeclaresBothActions) {
    QFile file(QStringLiteral(QLM_TEST_SOURCE_DIR "/packaging/polkit/org.quillmoor.helper.policy"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QMap<QString, QMap<QString, QString>> defaults;  // action id → allow_* → value
    QString action;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("action")) {
            action = xml.attributes().value(QLatin1String("id")).toString();
        } else if (xml.isStartElement() && xml.name().startsWith(QLatin1String("allow_")) && !action.isEmpty()) {
            const QString key = xml.name().toString();
            defaults[action][key] = xml.readElementText();
        }
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    ASSERT_EQ(defaults.keys(), (QStringList{QString::fromLatin1(core::HelperConstants::inspectAction),
                                            QString::fromLatin1(core::HelperConstants::signalAction)}));
    for (const auto &values : defaults) {
        EXPECT_EQ(values.value(QStringLiteral("allow_active")), QStringLiteral("auth_admin_keep"));
        EXPECT_EQ(values.size(), 3);
    }
}

}  // namespace
}  // namespace quillmoor::helpertest
