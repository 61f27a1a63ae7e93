// A program that returns from main while the library's threads still work (the file worker on a poll's
// facts, a caller's thread in detail queries) must end cleanly: nothing they reach may be destroyed first.
// Under a sanitizer a use of a destroyed object is a report and a failed exit; elsewhere it may crash.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "FakeProcTree.h"
#include "TestPaths.h"

extern char **environ;

namespace {

using quillmoor::testing::TempDir;

struct Ending {
    int status = -1;
    std::string errors;  // what it wrote to its standard error
};

Ending runToItsEnd(const char *program, const std::string &errorsPath) {
    Ending ending;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    char *const argv[] = {const_cast<char *>(program), nullptr};
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return ending;
    ::waitpid(pid, &ending.status, 0);
    std::ifstream in(errorsPath);
    std::ostringstream text;
    text << in.rdbuf();
    ending.errors = text.str();
    return ending;
}

// Repeated: which object a late job meets depends on where the exit has got to.
TEST(ProgramExit, ReturningFromMainWhileTheLibrarysThreadsWorkEndsCleanly) {
    const TempDir dir;
    for (int run = 0; run < 4; ++run) {
        const Ending ending = runToItsEnd(quillmoor::testing::exitWhileWorkersRunBinary(), dir.path() + "/errors");
        EXPECT_TRUE(WIFEXITED(ending.status) && WEXITSTATUS(ending.status) == 0)
            << "run " << run << ", status " << ending.status << ":\n" << ending.errors;
        EXPECT_EQ(ending.errors.find("Sanitizer"), std::string::npos) << "run " << run << ":\n" << ending.errors;
    }
}

}  // namespace
