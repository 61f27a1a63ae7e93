// The systemd units and the polkit policy the package installs.
#include <gtest/gtest.h>

#include <QFile>
#include <QMap>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <sys/wait.h>
#include <vector>

#include "FakeProcTree.h"
#include "Helper/HelperConstants.h"
#include "TestPaths.h"

namespace quillmoor::helpertest {
namespace {

std::string readAll(const std::string &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Whether a shell command exited with 0, and what it wrote.
std::pair<bool, std::string> runCommand(const std::string &command) {
    FILE *pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return {false, "cannot start: " + command};
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr) output += buffer;
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) && WEXITSTATUS(status) == 0, output};
}

TEST(HelperPackaging, SystemdAcceptsTheUnits) {
    if (!std::filesystem::exists("/usr/bin/systemd-analyze")) GTEST_SKIP() << "systemd-analyze is not installed";
    // verify wants the executable to exist, so the copy names the one just built.
    quillmoor::testing::TempDir dir;
    std::string service = readAll(quillmoor::testing::helperServiceUnit());
    const std::string installed = "ExecStart=";
    const auto at = service.find(installed);
    ASSERT_NE(at, std::string::npos);
    service.replace(at, service.find('\n', at) - at, installed + quillmoor::testing::helperBinary());
    std::ofstream(dir.path() + "/quillmoor-helper.service") << service;
    std::filesystem::copy_file(quillmoor::testing::testSourceDir() + "/packaging/systemd/quillmoor-helper.socket",
                               dir.path() + "/quillmoor-helper.socket");
    const std::string command = "/usr/bin/systemd-analyze verify " + dir.path() + "/quillmoor-helper.socket " + dir.path() +
                                "/quillmoor-helper.service 2>&1";
    const auto [succeeded, output] = runCommand(command);
    EXPECT_TRUE(succeeded) << output;
    // Unknown keys are only warnings, which would leave a hardening switch silently off.
    EXPECT_EQ(output, "");
    EXPECT_NE(readAll(quillmoor::testing::testSourceDir() + "/packaging/systemd/quillmoor-helper.socket")
                  .find(std::string("ListenStream=") + core::HelperConstants::socketPath),
              std::string::npos);
}

TEST(HelperPackaging, ThePolkitPolicyDeclaresBothActionsAndSignalsOnlyForTheActiveSession) {
    QFile file(QString::fromStdString(quillmoor::testing::testSourceDir() + "/packaging/polkit/org.quillmoor.helper.policy"));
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
    // A signal is an action on someone else's process: never from a remote or inactive session.
    const auto &signal = defaults[QString::fromLatin1(core::HelperConstants::signalAction)];
    EXPECT_EQ(signal.value(QStringLiteral("allow_any")), QStringLiteral("no"));
    EXPECT_EQ(signal.value(QStringLiteral("allow_inactive")), QStringLiteral("no"));
}

// The lines of `text` with their leading blanks removed.
std::vector<std::string> trimmedLines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line.substr(std::min(line.find_first_not_of(" \t"), line.size())));
    }
    return lines;
}

bool hasLine(const std::vector<std::string> &lines, const std::string &wanted) {
    return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

// Whether an AppArmor path pattern covers `path`: "**" any text, "*" any text without "/", "{a,b}"
// either, and the variables the profile uses.
bool appArmorGlobMatches(std::string pattern, const std::string &path) {
    const std::pair<const char *, const char *> variables[] = {{"@{PROC}", "/proc"}, {"@{run}", "/run"}, {"@{sys}", "/sys"}};
    for (const auto &[name, value] : variables) {
        for (auto at = pattern.find(name); at != std::string::npos; at = pattern.find(name)) pattern.replace(at, std::strlen(name), value);
    }
    std::string regex;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '*' && i + 1 < pattern.size() && pattern[i + 1] == '*') {
            regex += ".*";
            ++i;
        } else if (c == '*') {
            regex += "[^/]*";
        } else if (c == '{') {
            regex += "(";
        } else if (c == '}') {
            regex += ")";
        } else if (c == ',') {
            regex += "|";
        } else if (std::string(".+()|^$[]\\?").find(c) != std::string::npos) {
            regex += std::string("\\") + c;
        } else {
            regex += c;
        }
    }
    return std::regex_match(path, std::regex(regex));
}

TEST(HelperPackaging, TheAppArmorProfileKeepsPtraceReadOnlyAndProcUnwritable) {
    const std::string profile = readAll(quillmoor::testing::helperAppArmorProfile());
    ASSERT_FALSE(profile.empty()) << "no profile generated at " << quillmoor::testing::helperAppArmorProfile();
    const auto lines = trimmedLines(profile);
    // It confines the helper where the package installs it, as the unit starts it.
    const std::string unit = readAll(quillmoor::testing::helperServiceUnit());
    const auto exec = unit.find("ExecStart=");
    ASSERT_NE(exec, std::string::npos);
    const std::string helperPath = unit.substr(exec + 10, unit.find('\n', exec) - exec - 10);
    // In its own mounts (the unit's), the files other processes hold lie in other mount namespaces: only
    // attached to their namespace's root do they have names the rules can match.
    EXPECT_TRUE(hasLine(lines, "profile quillmoor-helper " + helperPath + " flags=(attach_disconnected) {")) << helperPath;
    // The capabilities are the unit's, and tracing is reading only. What inet_diag asks for beyond them is
    // refused in so many words, so that it is not logged.
    std::vector<std::string> capabilities;
    for (const auto &line : lines) {
        if (line.rfind("capability ", 0) == 0) capabilities.push_back(line);
    }
    EXPECT_EQ(capabilities,
              (std::vector<std::string>{"capability kill,", "capability sys_ptrace,", "capability dac_read_search,"}));
    EXPECT_TRUE(hasLine(lines, "deny capability net_admin,"));
    // sock_diag's socket is a netlink datagram socket; nothing else of netlink is needed.
    EXPECT_TRUE(hasLine(lines, "network netlink dgram,"));
    for (const auto &line : lines) {
        if (line.rfind("network netlink", 0) == 0) {
            EXPECT_EQ(line, "network netlink dgram,");
        }
    }
    EXPECT_TRUE(hasLine(lines, "ptrace (read),"));
    for (const auto &line : lines) {
        if (line.rfind("ptrace", 0) == 0) {
            EXPECT_EQ(line, "ptrace (read),");
        }
    }
    EXPECT_TRUE(hasLine(lines, "deny @{PROC}/** w,"));
    EXPECT_TRUE(hasLine(lines, "deny @{PROC}/*/mem rw,"));
    EXPECT_TRUE(hasLine(lines, "deny @{PROC}/*/task/*/mem rw,"));
    for (const auto &line : lines) {
        // No rule grants writing anywhere but through the abstractions (the log socket).
        if (line.rfind("deny", 0) == 0 || line.rfind("#", 0) == 0) continue;
        const auto comma = line.rfind(',');
        if (line.rfind("/", 0) == 0 && comma != std::string::npos) {
            const std::string access = line.substr(line.rfind(' ', comma) + 1, comma - line.rfind(' ', comma) - 1);
            EXPECT_EQ(access.find_first_of("wa"), std::string::npos) << line;
        }
    }

    // Reads are limited to what the queries need: /proc, the places programs are installed, the package
    // database, the system log and the bus. Nothing grants the rest of the file system. AppArmor judges what
    // a link in /proc leads to (a process's root, working folder, descriptor, executable) by that file's
    // own path, so the names below are the ones it judges.
    // Granted when a rule allows it and no deny rule takes it back.
    const auto allowed = [&](const std::string &path, char access) {
        bool granted = false;
        bool denied = false;
        for (const auto &line : lines) {
            const bool deny = line.rfind("deny ", 0) == 0;
            const std::string rule = deny ? line.substr(5) : line;
            if (rule.rfind("/", 0) != 0 && rule.rfind("@{", 0) != 0) continue;
            const auto space = rule.rfind(' ');
            if (space == std::string::npos || rule.back() != ',') continue;
            const std::string permissions = rule.substr(space + 1, rule.size() - space - 2);
            if (permissions.find(access) != std::string::npos && appArmorGlobMatches(rule.substr(0, rule.find(' ')), path)) {
                (deny ? denied : granted) = true;
            }
        }
        return granted && !denied;
    };
    struct Case {
        const char *path;
        char access;
        bool granted;
    };
    const Case cases[] = {
        {"/proc/1234/fd/", 'r', true},  // its descriptors, listed
        {"/proc/1234/cmdline", 'r', true},
        {"/proc/1234/environ", 'r', false},
        {"/proc/1234/task/1235/environ", 'r', false},
        {"/proc/1234/mem", 'r', false},
        {"/proc/1234/task/1235/stat", 'r', true},
        {"/proc/1234/cgroup", 'r', true},  // whose slice a client runs in
        // And whose user namespace: /proc/1234/ns/user opens a file that AppArmor names "/", as it names
        // every file of the namespace file system.
        {"/", 'r', true},
        {"/", 'w', false},
        {"/proc/self/mountinfo", 'r', true},
        {"/proc/1234/oom_score_adj", 'w', false},
        {"/proc/sys/kernel/hostname", 'w', false},
        {"/.flatpak-info", 'r', false},  // a sandbox's, through /proc/PID/root
        {"/usr/bin/sleep", 'r', true},
        {"/opt/vendor/bin/tool", 'r', true},
        {"/var/lib/dpkg/info/coreutils.md5sums", 'r', true},
        {"/var/lib/dpkg/status", 'r', true},
        {"/etc/shadow", 'r', false},
        {"/etc/ssh/ssh_host_ed25519_key", 'r', false},
        {"/root/.ssh/id_ed25519", 'r', false},
        {"/home/someone/.ssh/id_ed25519", 'r', false},
        {"/var/lib/sudo/lectured/someone", 'r', false},
        {"/usr/bin/sleep", 'w', false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(allowed(c.path, c.access), c.granted) << c.path << " " << c.access;
    }
    EXPECT_TRUE(allowed(helperPath, 'm'));
    // Libraries, locale data and the log's socket paths come with the base abstraction, the bus socket and
    // its greeting with the strict D-Bus one; syslog needs a datagram socket.
    EXPECT_TRUE(hasLine(lines, "include <abstractions/base>"));
    EXPECT_TRUE(hasLine(lines, "include <abstractions/dbus-strict>"));
    EXPECT_TRUE(hasLine(lines, "network unix dgram,"));
    // polkit is asked, and a check whose client left is withdrawn.
    EXPECT_TRUE(hasLine(lines, "interface=org.freedesktop.PolicyKit1.Authority member={CheckAuthorization,CancelCheckAuthorization}"));

    if (!std::filesystem::exists("/usr/sbin/apparmor_parser") && !std::filesystem::exists("/sbin/apparmor_parser")) {
        GTEST_SKIP() << "apparmor_parser is not installed";
    }
    const std::string parser =
        std::filesystem::exists("/usr/sbin/apparmor_parser") ? "/usr/sbin/apparmor_parser" : "/sbin/apparmor_parser";
    // Parse and compile only: nothing is loaded into the kernel, no cache is read or written.
    const auto [succeeded, output] = runCommand(parser + " -Q -K -T " + quillmoor::testing::helperAppArmorProfile() + " 2>&1");
    EXPECT_TRUE(succeeded) << output;
}

// The values of every `key=` line of a unit, split at blanks, in order.
std::vector<std::string> unitValues(const std::string &unit, const std::string &key) {
    std::vector<std::string> values;
    for (const std::string &line : trimmedLines(unit)) {
        if (line.rfind(key + "=", 0) != 0) continue;
        std::istringstream words(line.substr(key.size() + 1));
        for (std::string word; words >> word;) values.push_back(word);
    }
    return values;
}

bool under(const std::string &path, std::string folder) {
    if (!folder.empty() && (folder[0] == '-' || folder[0] == '+')) folder.erase(0, 1);
    folder = folder.substr(0, folder.find(':'));
    return path == folder || path.rfind(folder + "/", 0) == 0;
}

// Without AppArmor, root with CAP_DAC_READ_SEARCH reads whatever the unit leaves in its view: the view
// keeps what the queries read (/proc, programs, the package database, the bus) and nothing of the
// users' files or the system's secrets.
TEST(HelperPackaging, TheUnitHidesWhatNoQueryReads) {
    const std::string unit = readAll(quillmoor::testing::helperServiceUnit());
    ASSERT_FALSE(unit.empty());
    EXPECT_EQ(unitValues(unit, "CapabilityBoundingSet"),
              (std::vector<std::string>{"CAP_KILL", "CAP_SYS_PTRACE", "CAP_DAC_READ_SEARCH"}));
    EXPECT_TRUE(unitValues(unit, "AmbientCapabilities").empty());
    ASSERT_EQ(unitValues(unit, "ProtectHome"), std::vector<std::string>{"yes"});
    const auto temporary = unitValues(unit, "TemporaryFileSystem");
    const auto bound = unitValues(unit, "BindReadOnlyPaths");
    const auto inaccessible = unitValues(unit, "InaccessiblePaths");
    const auto visible = [&](const std::string &path) {
        for (const char *home : {"/home", "/root", "/run/user"}) {
            if (under(path, home)) return false;
        }
        for (const auto &hidden : inaccessible) {
            if (under(path, hidden)) return false;
        }
        for (const auto &empty : temporary) {
            if (!under(path, empty.substr(0, empty.find(':')))) continue;
            return std::any_of(bound.begin(), bound.end(), [&](const std::string &kept) { return under(path, kept); });
        }
        return true;
    };
    struct Case {
        const char *path;
        bool visible;
    };
    const Case cases[] = {
        {"/proc/1234/fd/7", true},
        {"/usr/bin/sleep", true},
        {"/opt/vendor/bin/tool", true},
        {"/var/lib/dpkg/info/coreutils.md5sums", true},
        {"/var/lib/dpkg/status", true},
        // Flatpak's exported entries are links into its installed applications.
        {"/var/lib/flatpak/exports/share/applications/org.example.App.desktop", true},
        {"/var/lib/flatpak/app/org.example.App/current/active/export/share/applications/org.example.App.desktop", true},
        {"/etc/passwd", true},
        {"/etc/ld.so.cache", true},
        {"/etc/machine-id", true},
        {"/run/dbus/system_bus_socket", true},
        {"/etc/shadow", false},
        {"/etc/gshadow", false},
        {"/etc/shadow-", false},
        {"/etc/sudoers.d/admins", false},
        {"/etc/ssh/ssh_host_ed25519_key", false},
        {"/etc/ssl/private/server.key", false},
        {"/etc/NetworkManager/system-connections/home.nmconnection", false},
        {"/home/someone/.ssh/id_ed25519", false},
        {"/root/.bash_history", false},
        {"/run/user/1000/keyring/control", false},
        {"/var/backups/shadow.bak", false},
        {"/var/spool/cron/crontabs/someone", false},
        {"/var/mail/someone", false},
        {"/var/lib/sudo/lectured/someone", false},
        {"/srv/share/private.txt", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(visible(c.path), c.visible) << c.path;
    }
}

// The unit forbids what the helper never does: privileged system calls (ids, groups, capabilities),
// changes of scheduling or resource limits, and mounts that reach the host.
TEST(HelperPackaging, TheUnitFiltersPrivilegedAndResourceCallsAndKeepsMountsPrivate) {
    const std::string unit = readAll(quillmoor::testing::helperServiceUnit());
    for (const char *line : {"SystemCallFilter=@system-service", "SystemCallFilter=~@privileged @resources",
                             "PrivateMounts=yes", "NoNewPrivileges=yes", "IPAddressDeny=any"}) {
        EXPECT_NE(unit.find(std::string("\n") + line + "\n"), std::string::npos) << line;
    }
    if (!std::filesystem::exists("/usr/bin/systemd-analyze")) GTEST_SKIP() << "systemd-analyze is not installed";
    // What systemd itself finds exposed in the unit, read from the file alone.
    quillmoor::testing::TempDir dir;
    std::filesystem::copy_file(quillmoor::testing::helperServiceUnit(), dir.path() + "/quillmoor-helper.service");
    const auto [succeeded, output] = runCommand("cd " + dir.path() +
                                                " && /usr/bin/systemd-analyze security --offline=true --no-pager "
                                                "quillmoor-helper.service 2>&1");
    if (output.find("--offline") != std::string::npos && output.find("unrecognized") != std::string::npos) {
        GTEST_SKIP() << "this systemd-analyze cannot read a unit file alone";
    }
    ASSERT_NE(output.find("Overall exposure level"), std::string::npos) << output;
    for (const std::string &line : trimmedLines(output)) {
        if (line.rfind("\xE2\x9C\x97", 0) != 0) continue;  // "✗": an exposure
        for (const char *closed : {"@privileged", "@resources", "PrivateMounts=", "IPAddressDeny=", "ProtectHome="}) {
            EXPECT_EQ(line.find(closed), std::string::npos) << line;
        }
    }
}

}  // namespace
}  // namespace quillmoor::helpertest
