#include "Application/ProgramEnd.h"

#include <cstdio>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define QLM_LEAK_CHECK_AT_END 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QLM_LEAK_CHECK_AT_END 1
#endif
#endif

#ifdef QLM_LEAK_CHECK_AT_END
#include <sanitizer/lsan_interface.h>
#endif

namespace quillmoor::appkit::ProgramEnd {

void endProcess(int status) {
    std::fflush(nullptr);
#ifdef QLM_LEAK_CHECK_AT_END
    // _exit skips the check the sanitizer makes at exit; what is still in use is reachable from the stacks
    // and the program-wide objects, so only a real leak is reported (and ends the process with its code).
    __lsan_do_leak_check();
#endif
    ::_exit(status);
}

}  // namespace quillmoor::appkit::ProgramEnd
