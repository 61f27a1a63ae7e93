// Marks a lock's state poisoned when a failure unwinds through the region it guards: the state may be
// half-written, so later callers refuse to use it.
#pragma once

#include <exception>

namespace quillmoor::native {

class PoisonOnUnwind {
public:
    explicit PoisonOnUnwind(bool &poisoned) : poisoned_(poisoned), exceptions_(std::uncaught_exceptions()) {}
    ~PoisonOnUnwind() {
        if (std::uncaught_exceptions() > exceptions_) {
            poisoned_ = true;
        }
    }
    PoisonOnUnwind(const PoisonOnUnwind &) = delete;
    PoisonOnUnwind &operator=(const PoisonOnUnwind &) = delete;

private:
    bool &poisoned_;
    int exceptions_;
};

}  // namespace quillmoor::native
