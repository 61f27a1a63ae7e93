// A machine whose processes the outline tests and benchmarks poll: a few roots, wide groups under them, and a
// set share of processes that start or end per poll, with figures that drift.
#pragma once

#include <algorithm>
#include <random>
#include <vector>

#include "Model/ProcessSnapshot.h"

namespace quillmoor::appkit::testing {

class OutlineMachine {
public:
    OutlineMachine(uint32_t seed, int processCount) : random_(seed) {
        add(1, 0, "init");
        add(2, 0, "kthreadd");
        for (int i = 0; i < processCount - 2; ++i) spawn();
        pending_.clear();
    }

    // `churn` is the share of processes that start or end in this poll (0.01 = 1 %).
    core::ProcessSnapshot nextPoll(double churn, double metricShare = 0.3) {
        const int changes = std::max(churn > 0 ? 1 : 0, static_cast<int>(static_cast<double>(rows_.size()) * churn));
        for (int i = 0; i < changes; ++i) {
            if (random_() % 2 == 0) {
                spawn();
            } else {
                exitOne();
            }
        }
        for (auto &row : rows_) {
            if (static_cast<double>(random_() % 1000) < metricShare * 1000) {
                row.cpuPercent = static_cast<double>(random_() % 1000) / 10.0;
                row.rssBytes = (1 + random_() % 4096) * 4096ULL;
            }
        }
        core::ProcessSnapshot snapshot;
        snapshot.version = ++version_;
        snapshot.processes = rows_;
        snapshot.mutations = std::move(pending_);
        pending_.clear();
        return snapshot;
    }

    // A process changes its parent to another one.
    void reparentOne() {
        if (rows_.size() < 4) return;
        auto &row = rows_[2 + random_() % (rows_.size() - 2)];
        row.ppid = rows_[random_() % rows_.size()].identity.pid;
        pending_.push_back({.kind = core::ProcessMutationKind::reparented, .pid = row.identity.pid, .parentPid = row.ppid});
    }

    const std::vector<core::ProcessSummary> &rows() const { return rows_; }
    std::mt19937 &random() { return random_; }

private:
    void add(int32_t pid, int32_t ppid, const char *name) {
        core::ProcessSummary row = core::ProcessSummary::make({.identity = {pid, 1000 + clock_++},
                                                               .ppid = ppid,
                                                               .uid = 1000,
                                                               .status = core::ProcessStatus::sleeping,
                                                               .cpuPercent = static_cast<double>(random_() % 100),
                                                               .rssBytes = (1 + random_() % 4096) * 4096ULL,
                                                               .name = QString::fromLatin1(name),
                                                               .executablePath = QStringLiteral("/usr/bin/") +
                                                                                 QString::fromLatin1(name)});
        rows_.push_back(row);
    }

    void spawn() {
        // Pids come from a pool twice the size of the machine, so ended pids are reused with new start times.
        const int32_t pool = std::max<int32_t>(64, static_cast<int32_t>(rows_.size()) * 2);
        const int32_t pid = 3 + static_cast<int32_t>(random_() % static_cast<uint32_t>(pool));
        if (std::any_of(rows_.begin(), rows_.end(), [pid](const auto &r) { return r.identity.pid == pid; })) return;
        // Most under the two roots (wide groups); the rest under any process.
        const uint32_t dice = random_() % 10;
        const int32_t ppid = dice < 6 ? 1 : dice < 7 ? 2 : rows_[random_() % rows_.size()].identity.pid;
        static const char *const names[] = {"bash", "python3", "chrome", "node", "sshd", "postgres", "java"};
        add(pid, ppid, names[random_() % 7]);
        pending_.push_back({.kind = core::ProcessMutationKind::spawned, .pid = pid, .parentPid = ppid});
    }

    void exitOne() {
        if (rows_.size() < 4) return;
        const size_t index = 2 + random_() % (rows_.size() - 2);
        const int32_t pid = rows_[index].identity.pid;
        rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(index));
        pending_.push_back({.kind = core::ProcessMutationKind::terminated, .pid = pid});
        for (auto &row : rows_) {
            if (row.ppid != pid) continue;
            row.ppid = 1;  // orphans go to init
            pending_.push_back({.kind = core::ProcessMutationKind::reparented, .pid = row.identity.pid, .parentPid = 1});
        }
    }

    std::mt19937 random_;
    std::vector<core::ProcessSummary> rows_;
    std::vector<core::ProcessMutation> pending_;
    uint64_t version_ = 0;
    uint64_t clock_ = 0;
};

}  // namespace quillmoor::appkit::testing
