/*
 * Samples one process's call stacks by running an external tool against its pid and returns the
 * path of the text file produced. sample() confirms the target by its start time, prepares a
 * private folder, creates the output file, runs the tool under a time limit and confirms the
 * target again before it reports success. The second confirmation has to follow the run, since the
 * tool knows only the pid. The steps hand failures upwards as values, and sample() turns them into
 * the user's message and removes a file that holds nothing useful.
 */
#include "Control/ProcessSampler.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <algorithm>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Inspection/InspectorTexts.h"
#include "Logging/LogCategories.h"
#include "qlm/qlm_detail.h"
#include "Support/SystemErrorText.h"

extern char **environ;

namespace quillmoor::core {
namespace {

// Names tried for one pid and second: the plain one, then the suffixes -2 to -1000.
constexpr int kMaxSuffix = 1000;
// Bytes of the tool's error text that are kept; anything beyond is still read, so the tool cannot
// block on a full pipe.
constexpr qsizetype kMaxErrorText = 4096;

// Unlike the wall clock, this one is not moved when someone sets the time, so a deadline built on
// it holds. 12 s and 345678901 ns give 12345.
int64_t monotonicMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Owns one descriptor and closes it when the scope ends; -1 means it holds none. Copying is ruled
// out because two owners would close the same number twice.
struct Fd {
    int fd = -1;
    explicit Fd(int f = -1) : fd(f) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
};

// Runs the tool with standard error on a pipe; its text is what the user sees when it fails.
struct ToolRun {
    // An errno value from making the pipe or spawning the tool; 0 means the tool was started.
    int startError = 0;
    // True when the tool had ended by itself; false when it had to be killed or never started.
    bool finished = false;
    // Stays -1 when the tool was killed or died of a signal.
    int exitCode = -1;
    QString errorText;
};

// Waits for the tool's exit and its error text together, up to `timeout`. Once the spawn has
// succeeded the child is reaped on every path, so no zombie is left behind.
ToolRun runTool(const QString &tool, const QStringList &arguments, std::chrono::milliseconds timeout) {
    ToolRun run;
    int pipeFds[2];
    // Close-on-exec keeps both pipe ends out of the tool; the copy made on descriptor 2 does not
    // inherit the flag and is the only one it gets.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        run.startError = errno;
        return run;
    }
    Fd readEnd(pipeFds[0]);
    Fd writeEnd(pipeFds[1]);
    // argv points into these byte arrays, so they are all filled before a pointer is taken and
    // must live until the spawn.
    std::vector<QByteArray> storage;
    storage.push_back(QFile::encodeName(tool));
    for (const QString &a : arguments) storage.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, writeEnd.fd, 2);
    pid_t pid = 0;
    // The error comes back as the return value, not in errno, and argv[0] is used as a path
    // without a PATH search.
    const int spawnError = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (spawnError != 0) {
        run.startError = spawnError;
        return run;
    }
    ::close(writeEnd.fd);
    // The write end had to be closed here, or the pipe would never report its end; -1 keeps the
    // destructor from closing the number again.
    writeEnd.fd = -1;
    // The child is ours and unreaped until waitpid below, so its pid cannot be reused meanwhile.
    Fd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    QByteArray errorBytes;
    // Takes one chunk; false means end of file, an error, or nothing there once the pipe is
    // non-blocking. The last chunk kept may overshoot the limit (4095 + 512 bytes), which is cut
    // off at the end.
    const auto readSome = [&] {
        char chunk[512];
        const ssize_t n = ::read(readEnd.fd, chunk, sizeof chunk);
        if (n > 0 && errorBytes.size() < kMaxErrorText) errorBytes.append(chunk, n);
        return n > 0;
    };
    // WNOWAIT leaves the child to be reaped by the waitpid below; si_pid stays 0 while it is still
    // running.
    const auto exited = [pid] {
        siginfo_t info{};
        return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
    };
    // Fixed once, so that rounds woken by error text do not lengthen the limit: a 5 s sample with
    // 10 s of grace ends after 15000 ms at the latest.
    const int64_t deadline = monotonicMs() + timeout.count();
    bool pipeOpen = true;
    bool done = false;
    while (!done) {
        const int64_t left = deadline - monotonicMs();
        if (left <= 0) break;
        // Without a pidfd the exit is looked for every 50 ms.
        pollfd fds[2] = {{pidfd.fd, POLLIN, 0}, {pipeOpen ? readEnd.fd : -1, POLLIN, 0}};
        const int wait = pidfd.fd >= 0 ? static_cast<int>(left) : static_cast<int>(std::min<int64_t>(left, 50));
        // An interrupted wait just goes round again with the time that is left.
        if (::poll(fds, 2, wait) < 0 && errno != EINTR) break;
        // The tool may close its error output before it exits. The pipe then leaves the poll set
        // as -1, since a hung-up descriptor would wake every poll at once.
        if ((fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && !readSome()) pipeOpen = false;
        done = pidfd.fd >= 0 ? (fds[0].revents & POLLIN) != 0 : exited();
    }
    // Text written just before the exit may still be in the pipe. Non-blocking, because a process
    // the tool started could hold the write end open and a plain read would wait for it.
    if (done && pipeOpen) {
        ::fcntl(readEnd.fd, F_SETFL, O_NONBLOCK);
        while (readSome()) {
        }
    }
    int status = 0;
    // This, not the loop, decides whether the tool finished, so an exit just after the deadline
    // still counts.
    if (::waitpid(pid, &status, WNOHANG) == pid) {
        run.finished = true;
    } else {
        ::kill(pid, SIGKILL);  // still our unreaped child: the pid is its own
        ::waitpid(pid, &status, 0);
    }
    if (run.finished) {
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    run.errorText = QString::fromLocal8Bit(errorBytes.left(kMaxErrorText)).trimmed();
    return run;
}

}  // namespace

ProcessSampler::Options ProcessSampler::Options::standard() {
    Options options;
    // Found as the network tool is: beside the program, in the build tree it runs from, else installed.
    options.toolPath = QFile::decodeName(qlm_sample_tool_path());
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    // An unset, empty or relative runtime folder is passed over. The fallback carries the uid
    // (quillmoor-samples-1000 for uid 1000), so users sharing the temporary folder do not meet in
    // one name.
    options.outputFolder = !runtime.isEmpty() && QDir::isAbsolutePath(QFile::decodeName(runtime))
                               ? QFile::decodeName(runtime) + QStringLiteral("/quillmoor-samples")
                               : QDir::tempPath() + QStringLiteral("/quillmoor-samples-") + QString::number(::geteuid());
    options.nowSeconds = [] { return QDateTime::currentSecsSinceEpoch(); };
    return options;
}

ProcessSampler::Outcome ProcessSampler::preparePrivateFolder(const QString &folder) {
    const QByteArray path = QFile::encodeName(folder);
    // A folder that already exists is no failure here; the checks below decide whether it may be
    // used.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        return Outcome::failed(QStringLiteral("%1 could not be made: %2").arg(folder, systemErrorText(errno)));
    }
    struct stat st {};
    // lstat looks at a link itself rather than its target, so a link fails the folder check that
    // follows.
    if (::lstat(path.constData(), &st) != 0) {
        return Outcome::failed(QStringLiteral("%1 could not be looked at: %2").arg(folder, systemErrorText(errno)));
    }
    // A link, someone else's, or readable by others: not ours to write in.
    if (!S_ISDIR(st.st_mode)) {
        return Outcome::failed(QStringLiteral("%1 is not a folder (a link or a file)").arg(folder));
    }
    if (st.st_uid != ::geteuid()) {
        return Outcome::failed(QStringLiteral("%1 belongs to uid %2").arg(folder).arg(st.st_uid));
    }
    // Any permission bit for group or others refuses the folder: 0755 & 077 leaves 055, while 0700
    // leaves 0.
    if ((st.st_mode & 077) != 0) {
        return Outcome::failed(QStringLiteral("%1 is open to others (mode %2)")
                                   .arg(folder, QString::number(st.st_mode & 0777, 8).rightJustified(4, QLatin1Char('0'))));
    }
    return Outcome::success(folder);
}

std::optional<std::pair<QString, int>> ProcessSampler::createOutputFile(const QString &folder, int32_t pid,
                                                                        int64_t seconds) {
    const QString stem = folder + QStringLiteral("/quillmoor-sample-") + QString::number(pid) + QLatin1Char('-') +
                         QString::number(seconds);
    // For pid 42 at second 100 this tries quillmoor-sample-42-100.txt, then
    // quillmoor-sample-42-100-2.txt and so on. The caller owns the descriptor returned.
    for (int n = 1; n <= kMaxSuffix; ++n) {
        const QString path = n == 1 ? stem + QStringLiteral(".txt") : stem + QLatin1Char('-') + QString::number(n) + QStringLiteral(".txt");
        // O_EXCL fails on any existing name, a link included, so no earlier sample is overwritten.
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            return std::pair{path, fd};
        }
        // Only a taken name is worth another try; a missing folder or a full disk would fail the
        // same way for the next one.
        if (errno != EEXIST) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

ProcessSampler::Outcome ProcessSampler::sample(const ProcessIdentity &target, int durationSeconds,
                                               const Options &options) {
    const int32_t pid = target.pid;
    if (pid < 1) {
        return Outcome::failed(inspectorText("processControl.error.invalidTarget"));
    }
    const auto stillChosen = [&] { return ProcessStartTime::stillNames(options.startTimeOf, target); };
    if (!stillChosen()) {
        return Outcome::failed(inspectorText("processControl.error.notFound"));
    }
    const Outcome folder = preparePrivateFolder(options.outputFolder);
    if (!folder.succeeded) {
        // The folder's exact trouble goes to the log, while the user gets the general text.
        qCWarning(lcSampling).noquote() << "No sample taken:" << folder.message;
        return Outcome::failed(inspectorText("processControl.error.sampleFailed"));
    }
    const auto created = createOutputFile(folder.path, pid, options.nowSeconds());
    if (!created) {
        return Outcome::failed(systemErrorText(errno));
    }
    const auto &[path, rawFd] = *created;
    // Stays open until the end, because the size is read through it after the tool has run.
    Fd file(rawFd);
    const ToolRun run = runTool(options.toolPath,
                                {QString::number(pid), QString::number(durationSeconds), QStringLiteral("-f"), path},
                                std::chrono::seconds(durationSeconds) + options.grace);
    if (run.startError != 0) {
        ::unlink(QFile::encodeName(path).constData());
        // Name the tool: "No such file or directory" alone does not say what is missing.
        return Outcome::failed(inspectorText("processControl.error.sampleToolFailed")
                                   .arg(options.toolPath, systemErrorText(run.startError)));
    }
    // Our own descriptor tells the size of the file we made, whatever is at the path now.
    struct stat st {};
    const bool written = ::fstat(file.fd, &st) == 0 && st.st_size > 0;
    // Even a complete sample is thrown away here, as it may show another process that took over
    // the pid.
    if (!stillChosen()) {
        ::unlink(QFile::encodeName(path).constData());
        return Outcome::failed(inspectorText("processControl.error.notFound"));
    }
    if (run.finished && run.exitCode == 0 && written) {
        return Outcome::success(path);
    }
    // Only an empty file is removed; one with content stays in the folder although the result is a
    // failure.
    if (!written) {
        ::unlink(QFile::encodeName(path).constData());
    }
    return Outcome::failed(run.errorText.isEmpty() ? inspectorText("processControl.error.sampleFailed") : run.errorText);
}

}  // namespace quillmoor::core
