/*
 * Checks how a process's arguments become one line of text, using fake proc trees for fixed cases
 * and the real one for the test process. The query drops empty arguments, quotes and escapes where
 * needed, repairs invalid UTF-8, joins with spaces and cuts what is too long. When no argument is
 * left it falls back on the executable's path. A state comes with the text and tells an empty
 * command line from one that could not be read.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "FakeProcTree.h"
#include "introspection/ArgumentsQuery.h"
#include "text/Utf8.h"

namespace quillmoor::native {
namespace {

using quillmoor::testing::FakeProcess;
using quillmoor::testing::FakeProcTree;

// Three bytes in UTF-8, which is the 3 taken off the limit in the expected texts below.
const std::string kEllipsis = "\xE2\x80\xA6";

TEST(ArgumentsQuery, QuotesAndJoinsArguments) {
    struct Case {
        const char *name;
        std::vector<std::string> argv;
        std::optional<std::string> exe;
        std::string expected;
    } cases[] = {
        {"plain", {"ls", "-l", "a b"}, "/bin/ls", "ls -l \"a b\""},
        {"escapes", {"echo", "say \"hi\" \\ now"}, {}, "echo \"say \\\"hi\\\" \\\\ now\""},
        {"vertical tab is not quoted", {"x", "\v"}, {}, "x \v"},
        {"tab and newline are", {"x", "a\tb", "c\nd"}, {}, "x \"a\tb\" \"c\nd\""},
        {"empty arguments are dropped", {"x", "", "y"}, {}, "x y"},
        {"no arguments: the executable", {}, "/usr/bin/thing (deleted)", "/usr/bin/thing"},
        {"only empty arguments", {"", ""}, "/usr/bin/thing", "/usr/bin/thing"},
        {"kernel thread", {}, {}, ""},
        {"invalid UTF-8 is repaired", {"caf\xC3", "ok"}, {}, "caf\xEF\xBF\xBD ok"},
    };
    // An argument list of empty strings counts as no arguments, and the " (deleted)" mark is
    // removed from the executable's path. A kernel thread has neither, yet its empty text is still
    // an available result.
    for (const Case &c : cases) {
        // A new tree for each case keeps files of the case before from showing up under the same
        // pid.
        FakeProcTree tree;
        tree.addProcess(FakeProcess{.pid = 40, .argv = c.argv, .exe = c.exe});
        ArgumentsResult r = queryArguments(ProcFs(tree.root()), 40);
        EXPECT_TRUE(r.state.isAvailable()) << c.name;
        EXPECT_EQ(r.text, c.expected) << c.name;
    }
}

TEST(ArgumentsQuery, AnUnterminatedAreaStillCounts) {
    // A process that rewrote its argument area (setproctitle) may leave no final zero byte.
    FakeProcTree tree;
    tree.addProcess(FakeProcess{.pid = 41});
    // Replaces the cmdline file with text that has no zero byte at all. It is then one argument,
    // and its spaces get it quoted.
    tree.writeFile("41/cmdline", std::string("postgres: writer process"));
    EXPECT_EQ(queryArguments(ProcFs(tree.root()), 41).text, "\"postgres: writer process\"");
}

// The main thread has exited (a zombie) while another thread runs on: the process's own folder shows
// no memory, the live thread's shows the arguments, and its executable when there are none.
TEST(ArgumentsQuery, AProcessWhoseMainThreadExitedIsReadThroughALiveThread) {
    FakeProcTree tree;
    tree.addProcess(FakeProcess{.pid = 42, .state = 'Z', .threads = 3, .argv = {}});
    // Threads 42 (Z) and 43 (X) are both dead, so the query has to pass over them and reach 44,
    // the sleeping one.
    tree.writeFile("42/task/42/stat", FakeProcTree::statLine(FakeProcess{.pid = 42, .state = 'Z'}));
    tree.writeFile("42/task/43/stat", FakeProcTree::statLine(FakeProcess{.pid = 43, .state = 'X'}));
    tree.writeFile("42/task/44/stat", FakeProcTree::statLine(FakeProcess{.pid = 44, .state = 'S'}));
    // The length is given because the text contains zero bytes: 7 for "server", 7 for "--port" and
    // 5 for "8080", each with its zero, make 19.
    tree.writeFile("42/task/44/cmdline", std::string("server\0--port\0" "8080\0", 19));
    EXPECT_EQ(queryArguments(ProcFs(tree.root()), 42).text, "server --port 8080");
    // With its arguments emptied, the live thread's own exe link has to supply the text.
    tree.writeFile("42/task/44/cmdline", "");
    tree.symlink("42/task/44/exe", "/usr/sbin/server");
    EXPECT_EQ(queryArguments(ProcFs(tree.root()), 42).text, "/usr/sbin/server");
}

TEST(ArgumentsQuery, LongTextsKeepTheirEllipsisInsideTheField) {
    // The limit includes the ellipsis, so a text that is too long keeps at most the limit minus 3
    // bytes of its own. In the last case dropping the whole "é" leaves 8187 + 3 = 8190 bytes, so a
    // cut text may end below the limit.
    struct Case {
        const char *name;
        std::string argument;
        std::string expected;
    } cases[] = {
        {"fits exactly", std::string(kMaxArgumentsTextBytes, 'a'), std::string(kMaxArgumentsTextBytes, 'a')},
        {"one byte over", std::string(kMaxArgumentsTextBytes + 1, 'a'), std::string(kMaxArgumentsTextBytes - 3, 'a') + kEllipsis},
        {"9000 bytes", std::string(9000, 'b'), std::string(kMaxArgumentsTextBytes - 3, 'b') + kEllipsis},
        // 8187 ASCII bytes then "é" (2 bytes) crosses the 8188 cut: the whole character goes.
        {"multi-byte at the cut", std::string(8187, 'c') + "\xC3\xA9" + std::string(10, 'd'),
         std::string(8187, 'c') + kEllipsis},
    };
    for (const Case &c : cases) {
        FakeProcTree tree;
        tree.addProcess(FakeProcess{.pid = 42, .argv = {c.argument}});
        ArgumentsResult r = queryArguments(ProcFs(tree.root()), 42);
        EXPECT_EQ(r.text, c.expected) << c.name;
        EXPECT_LE(r.text.size(), kMaxArgumentsTextBytes) << c.name;
    }
}

TEST(ArgumentsQuery, FailuresMapToStates) {
    FakeProcTree tree;
    // Zero and negative numbers cannot name a process and give notFound, whereas 77 is a possible
    // pid without a folder and counts as terminated.
    EXPECT_EQ(queryArguments(ProcFs(tree.root()), 0).state, CapabilityState::notFound());
    EXPECT_EQ(queryArguments(ProcFs(tree.root()), -3).state, CapabilityState::notFound());
    EXPECT_EQ(queryArguments(ProcFs(tree.root()), 77).state, CapabilityState::terminated());
    // Root can read a file whatever its mode, so the denial below could not be provoked. The
    // checks above have already run by then.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads every file";
    }
    tree.addProcess(FakeProcess{.pid = 1, .argv = {"init"}});
    ::chmod((tree.root() + "/1/cmdline").c_str(), 0);
    ArgumentsResult denied = queryArguments(ProcFs(tree.root()), 1);
    EXPECT_EQ(denied.state, CapabilityState::helperRequired("command line requires elevated access"));
    EXPECT_TRUE(denied.text.empty());
}

TEST(ArgumentsQuery, LiveOwnProcess) {
    // Reads the real /proc, so the test program's command line must contain "native_tests" for
    // this to pass.
    ArgumentsResult r = queryArguments(ProcFs(), static_cast<int32_t>(::getpid()));
    ASSERT_TRUE(r.state.isAvailable());
    EXPECT_NE(r.text.find("native_tests"), std::string::npos) << r.text;
}

// A character cut short gets one replacement, but each byte of an overlong form or a surrogate
// gets its own, so the three bytes ED A0 80 become nine. Repair can therefore lengthen a text: a
// single FF turns into three bytes. Valid four-byte characters pass unchanged.
TEST(Utf8Text, RepairsInvalidSequences) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"plain", "plain"},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
        {"\xFF", "\xEF\xBF\xBD"},
        {"a\xC3", "a\xEF\xBF\xBD"},                           // cut character
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},             // overlong
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(repairUtf8(c.in), c.out);
    }
}

}  // namespace
}  // namespace quillmoor::native
