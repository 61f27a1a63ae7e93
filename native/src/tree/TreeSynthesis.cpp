#include "tree/TreeSynthesis.h"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace quillmoor::native {

namespace {

struct TreeAggregate {
    double cpu = 0.0;
    double gpu = 0.0;
    uint64_t rss = 0;
    double rx = 0.0;
    double tx = 0.0;
    uint64_t descendants = 0;
};

uint64_t saturatingAdd(uint64_t a, uint64_t b) noexcept {
    return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

void addChild(TreeAggregate &into, const TreeAggregate &child) noexcept {
    into.cpu += child.cpu;
    into.gpu += child.gpu;
    into.rss = saturatingAdd(into.rss, child.rss);
    into.rx += child.rx;
    into.tx += child.tx;
    into.descendants += child.descendants + 1;
}

using ChildrenMap = std::unordered_map<int32_t, std::vector<int32_t>>;

// The memoised subtree totals of one call. Walks with an explicit stack so that a deep chain cannot
// exhaust the thread's stack; a pid met again on the current path (a cycle) contributes zeros.
class Aggregator {
public:
    Aggregator(const std::vector<ProcessRecord> &records, const std::unordered_map<int32_t, size_t> &index,
               const ChildrenMap &children)
        : records_(records), index_(index), children_(children) {}

    // Every walk leaves the visiting set empty again, so it is never cleared (clearing a large hash
    // set costs its bucket count each time).
    TreeAggregate aggregateFor(int32_t root) {
        TreeAggregate result;
        if (!enter(root, result)) {
            return result;
        }
        while (!stack_.empty()) {
            Frame &frame = stack_.back();
            if (frame.children != nullptr && frame.next < frame.children->size()) {
                const int32_t child = (*frame.children)[frame.next++];
                if (index_.count(child) == 0) {
                    continue;
                }
                TreeAggregate childTotal;
                if (!enter(child, childTotal)) {
                    addChild(stack_[stack_.size() - 1].total, childTotal);
                }
                continue;
            }
            const Frame done = stack_.back();
            stack_.pop_back();
            visiting_.erase(done.pid);
            memo_.emplace(done.pid, done.total);
            if (stack_.empty()) {
                result = done.total;
            } else {
                addChild(stack_.back().total, done.total);
            }
        }
        return result;
    }

private:
    struct Frame {
        int32_t pid;
        TreeAggregate total;
        const std::vector<int32_t> *children;
        size_t next;
    };

    // Either answers at once (memo, cycle, unknown pid: returns false with `out` set) or pushes a frame.
    bool enter(int32_t pid, TreeAggregate &out) {
        if (auto it = memo_.find(pid); it != memo_.end()) {
            out = it->second;
            return false;
        }
        const auto at = index_.find(pid);
        if (at == index_.end() || visiting_.count(pid) != 0) {
            out = TreeAggregate{};
            return false;
        }
        visiting_.insert(pid);
        const ProcessRecord &r = records_[at->second];
        const auto kids = children_.find(pid);
        stack_.push_back(Frame{pid,
                               TreeAggregate{r.cpu_percent, r.gpu_percent, r.rss_bytes, r.rx_bytes_per_sec,
                                             r.tx_bytes_per_sec, 0},
                               kids == children_.end() ? nullptr : &kids->second, 0});
        return true;
    }

    const std::vector<ProcessRecord> &records_;
    const std::unordered_map<int32_t, size_t> &index_;
    const ChildrenMap &children_;
    std::unordered_map<int32_t, TreeAggregate> memo_;
    std::unordered_set<int32_t> visiting_;
    std::vector<Frame> stack_;
};

}  // namespace

void synthesizeTreeAndAggregates(std::vector<ProcessRecord> &records) {
    std::unordered_map<int32_t, size_t> index;
    index.reserve(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        index[records[i].pid] = i;
    }
    const bool hasInit = index.count(1) != 0;

    std::unordered_map<int32_t, int32_t> parentOf;
    parentOf.reserve(records.size());
    ChildrenMap children;
    children.reserve(records.size());
    for (const ProcessRecord &r : records) {
        const int32_t candidate = r.ppid == r.pid ? 1 : r.ppid;
        int32_t parent = 0;
        if (candidate == 0) {
            parent = 0;
        } else if (index.count(candidate) != 0) {
            parent = candidate;
        } else {
            parent = hasInit ? 1 : 0;
        }
        parentOf[r.pid] = parent;
        children[parent].push_back(r.pid);
    }
    for (auto &[parent, list] : children) {
        std::sort(list.begin(), list.end());
    }
    for (ProcessRecord &r : records) {
        r.ppid = parentOf[r.pid];
        const auto kids = children.find(r.pid);
        r.children = kids == children.end() ? std::vector<int32_t>{} : kids->second;
    }

    Aggregator aggregator(records, index, children);
    for (const ProcessRecord &r : records) {
        const TreeAggregate total = aggregator.aggregateFor(r.pid);
        ProcessRecord &target = records[index[r.pid]];
        target.tree_cpu_percent = total.cpu;
        target.tree_gpu_percent = total.gpu;
        target.tree_rss_bytes = total.rss;
        target.tree_rx_bytes_per_sec = total.rx;
        target.tree_tx_bytes_per_sec = total.tx;
        target.descendant_count = total.descendants;
    }
}

}  // namespace quillmoor::native
