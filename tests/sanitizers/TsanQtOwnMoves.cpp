// Preloaded under ThreadSanitizer into the tests whose work runs on a Qt thread pool (tests/CMakeLists.txt):
// drops a race report whose every access Qt made itself, through memmove or the allocator, one at least a
// memmove. Qt moves its own lists so under its futex-based mutex, which ThreadSanitizer cannot see (the
// pool's queue of waiting threads, a thread's posted events), in functions it does not export: the report
// shows only memmove over "libQt6Core.so.6+offset", which no suppression can name without also hiding a
// memmove of ours ("race:memmove"). A report with any access made by our code stays.
// Not instrumented: it runs inside ThreadSanitizer's reporting.
#include <dlfcn.h>

#include <cstring>
#include <initializer_list>

namespace __tsan {
struct ReportDesc;
// ThreadSanitizer asks this, defined weakly in its runtime, before it prints a report; true drops it.
bool OnReport(const ReportDesc *report, bool suppressed);
}  // namespace __tsan

// ThreadSanitizer's interface for reading the report being made (the one debuggers use).
extern "C" {
__attribute__((weak)) void *__tsan_get_current_report();
__attribute__((weak)) int __tsan_get_report_data(void *report, const char **description, int *count,
                                                 int *stack_count, int *mop_count, int *loc_count,
                                                 int *mutex_count, int *thread_count, int *unique_tid_count,
                                                 void **sleep_trace, unsigned long trace_size);
__attribute__((weak)) int __tsan_get_report_mop(void *report, unsigned long idx, int *tid, void **addr, int *size,
                                                int *write, int *atomic, void **trace, unsigned long trace_size);
}

namespace {

enum class Access { ours, qtMove, qtAllocation };

bool inLibrary(void *pc, const char *name, const char **symbol = nullptr) {
    Dl_info info{};
    if (pc == nullptr || ::dladdr(pc, &info) == 0 || info.dli_fname == nullptr) return false;
    if (symbol != nullptr) *symbol = info.dli_sname;
    const char *base = std::strrchr(info.dli_fname, '/');
    return std::strncmp(base != nullptr ? base + 1 : info.dli_fname, name, std::strlen(name)) == 0;
}

// One access: an interceptor of ThreadSanitizer's (the first frames) called straight from Qt Core, or not.
Access accessOf(void *const *trace, unsigned long frames) {
    const char *interceptor = nullptr;
    unsigned long i = 0;
    while (i < frames && inLibrary(trace[i], "libtsan.", i == 0 ? &interceptor : nullptr)) ++i;
    if (i == 0 || i == frames || interceptor == nullptr || !inLibrary(trace[i], "libQt6Core.")) return Access::ours;
    if (std::strstr(interceptor, "memmove") != nullptr) return Access::qtMove;
    for (const char *allocator : {"malloc", "calloc", "realloc", "free"}) {
        if (std::strstr(interceptor, allocator) != nullptr) return Access::qtAllocation;
    }
    return Access::ours;
}

bool isQtMovingItsOwn() {
    if (__tsan_get_current_report == nullptr || __tsan_get_report_data == nullptr || __tsan_get_report_mop == nullptr) {
        return false;
    }
    void *report = __tsan_get_current_report();
    const char *description = nullptr;
    int count = 0, stacks = 0, accesses = 0, locations = 0, mutexes = 0, threads = 0, tids = 0;
    void *sleep[1] = {};
    if (report == nullptr ||
        __tsan_get_report_data(report, &description, &count, &stacks, &accesses, &locations, &mutexes, &threads, &tids,
                               sleep, 1) == 0 ||
        description == nullptr || std::strcmp(description, "data-race") != 0 || accesses == 0) {
        return false;
    }
    bool moved = false;
    for (int m = 0; m < accesses; ++m) {
        void *trace[16] = {};
        int tid = 0, size = 0, write = 0, atomic = 0;
        void *address = nullptr;
        if (__tsan_get_report_mop(report, static_cast<unsigned long>(m), &tid, &address, &size, &write, &atomic, trace,
                                  16) == 0) {
            return false;
        }
        const Access access = accessOf(trace, 16);
        if (access == Access::ours) return false;
        moved = moved || access == Access::qtMove;
    }
    return moved;
}

}  // namespace

bool __tsan::OnReport(const ReportDesc *, bool suppressed) { return suppressed || isQtMovingItsOwn(); }
