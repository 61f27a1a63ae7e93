// The call-stack tool run as the application runs it: by absolute path, with its four arguments.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "FakeProcTree.h"
#include "ForkedChild.h"
#include "TestPaths.h"

// C linkage keeps the symbol unmangled and noinline keeps it a function of its own, so the report
// can be searched for this exact name. The volatile counter keeps the endless loop doing real
// work, so samples land here.
extern "C" __attribute__((noinline)) void quillmoorToolSpinTarget() {
    volatile unsigned long turns = 0;
    for (;;) turns = turns + 1;
}

namespace {

// Made before any fork: the child only execs it.
const std::string kTool = quillmoor::testing::testBinaryDir() + "/native/tools/sample/quillmoor-sample";

using quillmoor::testing::ForkedChild;
using quillmoor::testing::pauseForever;
using quillmoor::testing::TempDir;

// Exit code of the tool; its standard error goes to the test's.
int runTool(const std::vector<std::string> &args) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char *> argv{const_cast<char *>(kTool.c_str())};
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(kTool.c_str(), argv.data());
        ::_exit(127);
    }
    // A tool killed by a signal gives -1, which matches no expected code, and a failed exec gives
    // 127, so neither passes for a refusal.
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SampleTool, WritesACallTreeThatNamesTheSpinningFunction) {
    ForkedChild child(quillmoorToolSpinTarget);
    const TempDir folder;  // the build tree may be read-only
    const std::string out = folder.path() + "/spin.txt";
    // Asserted rather than expected, since without a successful run there is no report to read
    // below.
    ASSERT_EQ(runTool({std::to_string(child.pid()), "1", "-f", out}), 0);
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("Call graph:"), std::string::npos);
    EXPECT_NE(text.str().find("Thread " + std::to_string(child.pid())), std::string::npos);
    EXPECT_NE(text.str().find("quillmoorToolSpinTarget"), std::string::npos) << text.str();
}

TEST(SampleTool, RefusesBadArgumentsAndMissingOrUntraceableProcesses) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
    };
    const TempDir folder;
    const std::string out = folder.path() + "/refused.txt";
    // Malformed arguments give 1: a wrong flag, a pid or duration of zero, trailing letters after
    // the number. The last pid is well formed but above any Linux hands out, so it gives 2 for a
    // missing process.
    for (const Case &c : {Case{{"1", "1", "-x", out}, 1}, Case{{"0", "1", "-f", out}, 1}, Case{{"12", "0", "-f", out}, 1},
                          Case{{"12x", "1", "-f", out}, 1}, Case{{"2147483647", "1", "-f", out}, 2}}) {
        EXPECT_EQ(runTool(c.args), c.exitCode) << c.args[0] << " " << c.args[1] << " " << c.args[2];
    }
    ForkedChild traced(pauseForever);
    // Linux allows a process one tracer at a time, so holding the child here makes the tool's own
    // attach fail, which it reports as 3.
    ASSERT_EQ(::ptrace(PTRACE_SEIZE, traced.pid(), nullptr, nullptr), 0);
    EXPECT_EQ(runTool({std::to_string(traced.pid()), "1", "-f", out}), 3);
    // The refusals above share this path, so one check at the end covers them all.
    EXPECT_NE(::access(out.c_str(), F_OK), 0) << "a refusal writes no file";
}

}  // namespace
