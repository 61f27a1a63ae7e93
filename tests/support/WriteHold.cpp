// Preloaded into a program under test: a write to a file below the folder QLM_TEST_WRITE_HOLD_UNDER names that
// is made to reach the disk (fsync, fdatasync) waits while the file QLM_TEST_WRITE_HOLD names exists, as on a
// disk or mount that stopped answering. Each hold, as it begins, makes a file of that name with ".held" added,
// so a test knows the write is under way and held. Other files' writes go on as ever.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

bool isHeldFile(int fd) {
    const char *under = std::getenv("QLM_TEST_WRITE_HOLD_UNDER");
    if (under == nullptr || *under == '\0') return false;
    char path[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), path, sizeof path - 1);
    if (length <= 0) return false;
    const std::string folder = std::string(under) + '/';
    return std::string(path, static_cast<size_t>(length)).rfind(folder, 0) == 0;
}

void holdWhileAsked(int fd) {
    const char *hold = std::getenv("QLM_TEST_WRITE_HOLD");
    if (hold == nullptr || *hold == '\0' || ::access(hold, F_OK) != 0 || !isHeldFile(fd)) return;
    const std::string marker = std::string(hold) + ".held";
    const int made = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (made >= 0) ::close(made);
    while (::access(hold, F_OK) == 0) {
        timespec step{0, 10'000'000};
        ::nanosleep(&step, nullptr);
    }
}

template <typename Call>
Call next(const char *name) {
    return reinterpret_cast<Call>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fsync(int fd) {
    static const auto real = next<int (*)(int)>("fsync");
    holdWhileAsked(fd);
    return real(fd);
}

extern "C" int fdatasync(int fd) {
    static const auto real = next<int (*)(int)>("fdatasync");
    holdWhileAsked(fd);
    return real(fd);
}
