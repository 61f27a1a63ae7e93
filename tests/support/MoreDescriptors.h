// A raised limit on this process's descriptors for the scope of a test that holds thousands of them.
#pragma once

#include <sys/resource.h>

namespace quillmoor::testing {

class MoreDescriptors {
public:
    explicit MoreDescriptors(rlim_t wanted) {
        ::getrlimit(RLIMIT_NOFILE, &before_);
        rlimit raised = before_;
        raised.rlim_cur = wanted;
        // Past the hard limit only with the right to raise it (root).
        if (raised.rlim_max != RLIM_INFINITY && raised.rlim_max < wanted) raised.rlim_max = wanted;
        raised_ = ::setrlimit(RLIMIT_NOFILE, &raised) == 0;
    }
    ~MoreDescriptors() { ::setrlimit(RLIMIT_NOFILE, &before_); }
    MoreDescriptors(const MoreDescriptors &) = delete;
    MoreDescriptors &operator=(const MoreDescriptors &) = delete;
    bool raised() const { return raised_; }

private:
    rlimit before_{};
    bool raised_ = false;
};

}  // namespace quillmoor::testing
