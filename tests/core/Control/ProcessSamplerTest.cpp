/*
 * Runs the sampling tool on forked children and checks both the report it leaves and the refusals.
 * Each test builds its own fixture with a temporary folder, a fixed clock and the tool from the
 * build tree, then changes the option it is about. A sample needs a valid pid, a private output
 * folder, a tool that starts and may trace, and a process that keeps its pid to the end; the
 * failure tests break one of these at a time. Where the tool or the process is at fault, they also
 * check that no file stays behind.
 */
#include "Control/ProcessSampler.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "ChildProcess.h"
#include "Inspection/InspectorTexts.h"
#include "TestPaths.h"

// The report is searched for this name, so C linkage keeps it unmangled and noinline keeps it a
// frame of its own. The volatile counter gives the endless loop a side effect; without one the
// compiler may assume that the loop ends and drop it.
extern "C" __attribute__((noinline)) void quillmoorCoreSampleSpinTarget() {
    volatile uint64_t turns = 0;
    for (;;) turns = turns + 1;
}

namespace quillmoor::core {
namespace {

struct SamplerFixture {
    QTemporaryDir dir;
    ProcessSampler::Options options;
    SamplerFixture() {
        options.toolPath = QString::fromStdString(quillmoor::testing::testBinaryDir() + "/native/tools/sample/quillmoor-sample");
        // Only named here, not created: making the folder is the sampler's job, and the invalid
        // pid test relies on its absence.
        options.outputFolder = dir.filePath(QStringLiteral("samples"));
        // A fixed clock makes the time part of the sample names predictable.
        options.nowSeconds = [] { return int64_t{1'700'000'000}; };
        options.grace = std::chrono::seconds(1);
    }
    // A folder that was never made also lists as empty, so an empty list means "no report left"
    // and not "folder exists".
    QStringList files() const { return QDir(options.outputFolder).entryList(QDir::Files); }
};

TEST(ProcessSampler, InvalidPidStartsNothing) {
    SamplerFixture f;
    EXPECT_EQ(ProcessSampler::sample(ProcessIdentity{}, 1, f.options),
              ProcessSampler::Outcome::failed(inspectorText("processControl.error.invalidTarget")));
    // The pid is checked before anything touches the disk, so a refused request doesn't even leave
    // the folder.
    EXPECT_FALSE(QFileInfo::exists(f.options.outputFolder));
}

TEST(ProcessSampler, OutputGoesToAPrivateFolderUnderUniqueNames) {
    SamplerFixture f;
    const ProcessSampler::Outcome prepared = ProcessSampler::preparePrivateFolder(f.options.outputFolder);
    ASSERT_TRUE(prepared.succeeded) << prepared.message.toStdString();
    const QString &folder = prepared.path;
    struct stat st {};
    // lstat looks at the entry itself; stat would follow a link and report the mode of its target.
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const auto first = ProcessSampler::createOutputFile(folder, 42, 1'700'000'000);
    // Same pid and same second on purpose: the plain name is taken, so the second file gets "-2".
    // Each result pairs the path with an open descriptor, which the caller has to close.
    const auto second = ProcessSampler::createOutputFile(folder, 42, 1'700'000'000);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->first, folder + QStringLiteral("/quillmoor-sample-42-1700000000.txt"));
    EXPECT_EQ(second->first, folder + QStringLiteral("/quillmoor-sample-42-1700000000-2.txt"));
    ::close(first->second);
    ::close(second->second);

    // A link where the file would go is never followed.
    ASSERT_TRUE(QFile::link(QStringLiteral("/etc/passwd"), folder + QStringLiteral("/quillmoor-sample-7-5.txt")));
    // The link already occupies "quillmoor-sample-7-5.txt", so it counts as a taken name and the
    // file lands beside it under "-2", leaving the link's target untouched.
    const auto beside = ProcessSampler::createOutputFile(folder, 7, 5);
    ASSERT_TRUE(beside);
    EXPECT_EQ(beside->first, folder + QStringLiteral("/quillmoor-sample-7-5-2.txt"));
    ::close(beside->second);
}

// A folder that is not privately ours is not used, and the log says why: the user is only told that no
// sample was taken.
TEST(ProcessSampler, AFolderThatIsNotPrivateIsRefusedWithItsReasonLogged) {
    SamplerFixture f;
    const QString own = f.dir.filePath(QStringLiteral("own"));
    ASSERT_EQ(::mkdir(QFile::encodeName(own).constData(), 0700), 0);
    const QString link = f.dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(own, link));
    const QString open = f.dir.filePath(QStringLiteral("open"));
    // mkdir's mode is cut by the umask, so the wide mode is set by a chmod afterwards, which the
    // umask doesn't affect.
    ASSERT_EQ(::mkdir(QFile::encodeName(open).constData(), 0700), 0);
    ::chmod(QFile::encodeName(open).constData(), 0755);
    const QString file = f.dir.filePath(QStringLiteral("file"));
    ASSERT_TRUE(QFile(file).open(QIODevice::WriteOnly));
    // The link points to a folder that would pass by itself, so being a link is the only ground
    // for refusal. The last path lies below a plain file, where mkdir fails with ENOTDIR.
    const struct {
        QString folder;
        QString reason;
    } cases[] = {
        {link, link + QStringLiteral(" is not a folder")},
        {open, open + QStringLiteral(" is open to others (mode 0755)")},
        {file, file + QStringLiteral(" is not a folder")},
        {file + QStringLiteral("/below"), file + QStringLiteral("/below could not be made: ") +
                                              QString::fromLocal8Bit(std::strerror(ENOTDIR))},
    };
    // A Qt message handler is a plain function pointer, so the lambda can't capture; a static
    // local is reachable without a capture.
    static std::vector<std::pair<std::string, QString>> logged;  // category, message
    const QtMessageHandler outer = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &context, const QString &message) {
        logged.emplace_back(context.category ? context.category : "", message);
    });
    // A live child with its real identity leaves the folder as the only reason for sample() to
    // fail.
    testing::ChildProcess child(testing::sleepForever);
    for (const auto &c : cases) {
        const ProcessSampler::Outcome prepared = ProcessSampler::preparePrivateFolder(c.folder);
        EXPECT_FALSE(prepared.succeeded) << c.folder.toStdString();
        EXPECT_TRUE(prepared.message.startsWith(c.reason)) << prepared.message.toStdString();

        // Drops whatever the direct call above may have logged, so the count below belongs to
        // sample() alone. The handler collects messages of every category, so an unrelated one
        // would show up too.
        logged.clear();
        f.options.outputFolder = c.folder;
        EXPECT_EQ(ProcessSampler::sample(child.identity(), 1, f.options),
                  ProcessSampler::Outcome::failed(inspectorText("processControl.error.sampleFailed")));
        ASSERT_EQ(logged.size(), 1u) << c.folder.toStdString();
        EXPECT_EQ(logged[0].first, "quillmoor.sampling");
        EXPECT_TRUE(logged[0].second.contains(c.reason)) << logged[0].second.toStdString();
    }
    // The handler is process-wide; left in place, it would swallow the messages of later tests.
    qInstallMessageHandler(outer);
}

TEST(ProcessSampler, AMissingToolIsNamedWithTheSystemErrorAndLeavesNoFile) {
    SamplerFixture f;
    f.options.toolPath = f.dir.filePath(QStringLiteral("no-such-tool"));
    testing::ChildProcess child(testing::sleepForever);
    const auto outcome = ProcessSampler::sample(child.identity(), 1, f.options);
    EXPECT_FALSE(outcome.succeeded);
    EXPECT_TRUE(outcome.message.contains(f.options.toolPath)) << outcome.message.toStdString();
    // The text for ENOENT must appear beside the path, so the user learns why the tool did not
    // start and not just that it didn't.
    EXPECT_TRUE(outcome.message.contains(QString::fromLocal8Bit(std::strerror(ENOENT)))) << outcome.message.toStdString();
    EXPECT_TRUE(f.files().isEmpty());
}

// A program run from the build tree (make run) finds the sampler built beside the network tool.
TEST(ProcessSampler, TheStandardToolIsTheBuildTreesWhenRunFromIt) {
    EXPECT_EQ(ProcessSampler::Options::standard().toolPath,
              QString::fromStdString(quillmoor::testing::testBinaryDir() + "/native/tools/sample/quillmoor-sample"));
}

TEST(ProcessSampler, ASpinningChildShowsItsFunction) {
    SamplerFixture f;
    testing::ChildProcess child(quillmoorCoreSampleSpinTarget);
    // The tool runs the whole second; writing its report can take long under a sanitizer on a busy machine.
    f.options.grace = std::chrono::seconds(20);
    const auto outcome = ProcessSampler::sample(child.identity(), 1, f.options);
    ASSERT_TRUE(outcome.succeeded) << outcome.message.toStdString();
    EXPECT_EQ(QFileInfo(outcome.path).dir(), QDir(f.options.outputFolder));
    QFile file(outcome.path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("quillmoorCoreSampleSpinTarget"));
    // The masked permissions must be empty, meaning that neither the group nor others can read the
    // report.
    EXPECT_EQ(file.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
    // The spinning child is runnable whenever it isn't stopped, so 'R' shows that the tool let go
    // of it; one still held in a trace stop would read 't'.
    EXPECT_EQ(child.state(), 'R');  // let go again
}

TEST(ProcessSampler, ARefusedTraceIsAClearErrorNotAnEmptyFile) {
    SamplerFixture f;
    testing::ChildProcess child(testing::sleepForever);
    // A process already traced by someone cannot be traced by the tool, whoever runs the test.
    ASSERT_EQ(::ptrace(PTRACE_SEIZE, child.pid(), nullptr, nullptr), 0);
    const auto outcome = ProcessSampler::sample(child.identity(), 1, f.options);
    EXPECT_FALSE(outcome.succeeded);
    EXPECT_TRUE(outcome.message.contains(QStringLiteral("Not permitted to trace"))) << outcome.message.toStdString();
    EXPECT_TRUE(f.files().isEmpty());
}

// The tool is handed a bare pid: the chosen process must hold it before the run and still hold it after.
TEST(ProcessSampler, SamplesOnlyAProcessThatHeldItsPidThroughoutTheRun) {
    // `startTimes` scripts the answer to each identity check, and an empty entry means that the
    // pid names nobody. `toolRuns` is false where the first check already fails.
    struct Case {
        const char *what;
        std::vector<std::optional<uint64_t>> startTimes;  // by check: before the run, after it
        bool toolRuns;
    };
    const uint64_t chosen = 1'700'000'000'000;
    const std::vector<Case> cases = {
        {"ended before", {std::nullopt}, false},
        {"pid taken by another process before", {chosen + 60'000}, false},
        {"ended during the run", {chosen, std::nullopt}, true},
        {"pid taken by another process during the run", {chosen, chosen + 60'000}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SamplerFixture f;
        testing::ChildProcess child(testing::sleepForever);
        size_t checks = 0;
        f.options.startTimeOf = [&](int32_t pid) {
            EXPECT_EQ(pid, child.pid());
            // The index stops at the last entry, so an unexpected extra check repeats that answer
            // instead of throwing. With two entries, the checks read 0, 1, 1, and the count below
            // reports the surplus.
            return c.startTimes.at(std::min(checks++, c.startTimes.size() - 1));
        };
        const auto outcome = ProcessSampler::sample(ProcessIdentity{child.pid(), chosen}, 1, f.options);
        EXPECT_EQ(outcome, ProcessSampler::Outcome::failed(inspectorText("processControl.error.notFound")));
        // Two checks mean the run went ahead and was judged again afterwards. The outcome is the
        // same either way: not found, and a report of a run whose process changed is not kept.
        EXPECT_EQ(checks, c.toolRuns ? 2u : 1u);
        EXPECT_TRUE(f.files().isEmpty());
    }
}

}  // namespace
}  // namespace quillmoor::core
