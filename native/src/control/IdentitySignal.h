// Signals a process only while it is the one the caller identified by pid and start time.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/ProcFs.h"

namespace quillmoor::native {

struct IdentitySignalResult {
    uint32_t outcome = 0;  // QLM_SIGNAL_* of qlm_control.h
    int error = 0;         // errno behind a failure, else 0
};

// Two readings of the boot time by different programs can differ by a second; nothing finer is
// trustworthy across programs, and the pidfd pins the process once it matches.
inline constexpr uint64_t kStartTimeToleranceMs = 1000;

bool startTimesMatch(uint64_t chosen, uint64_t actual) noexcept;

// `startTimeTicks` is the chosen process's start in clock ticks since boot (stat field 22), compared
// exactly: the milliseconds form needs the boot time, which two readings can place a second apart, and
// a tolerance of a second lets a pid reused within that second through.
// `procFs` is where the start time is read: /proc in production, a fixture tree in tests (the pidfd
// itself always names a live process of this machine). A process that has exited (a zombie) is not
// found. `proceed`, when given, is asked last, just before the signal goes out; false withdraws it.
IdentitySignalResult signalIdentity(const ProcFs &procFs, int32_t pid, uint64_t startTimeTicks, int signalNumber,
                                    const std::function<bool()> &proceed = {}) noexcept;

}  // namespace quillmoor::native
