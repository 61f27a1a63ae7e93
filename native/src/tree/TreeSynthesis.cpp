#include "tree/TreeSynthesis.h"

#include <algorithm>
#include <limits>

namespace quillmoor::native {

namespace {

// Room kept in a reused record's child list beyond twice what its process needs now.
constexpr size_t kSpareChildren = 16;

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

// Each distinct pid of a poll has a slot; a pid listed twice is stood for by its later record. Slots
// are in pid order, found by binary search; the enumeration lists pids in ascending order, so a slot
// is then its record's index.
class Slots {
public:
    static constexpr size_t kNone = static_cast<size_t>(-1);

    explicit Slots(const std::vector<ProcessRecord> &records) : slotOfRecord_(records.size()) {
        std::vector<size_t> order(records.size());
        for (size_t i = 0; i < order.size(); ++i) {
            order[i] = i;
        }
        const auto byPid = [&](size_t a, size_t b) { return records[a].pid < records[b].pid; };
        if (!std::is_sorted(order.begin(), order.end(), byPid)) {
            std::stable_sort(order.begin(), order.end(), byPid);
        }
        pids_.reserve(records.size());
        recordOfSlot_.reserve(records.size());
        for (size_t i = 0; i < order.size(); ++i) {
            const size_t record = order[i];
            if (pids_.empty() || pids_.back() != records[record].pid) {
                pids_.push_back(records[record].pid);
                recordOfSlot_.push_back(record);
            } else {
                recordOfSlot_.back() = record;
            }
            slotOfRecord_[record] = pids_.size() - 1;
        }
    }

    size_t size() const noexcept { return pids_.size(); }
    size_t find(int32_t pid) const noexcept {
        const auto it = std::lower_bound(pids_.begin(), pids_.end(), pid);
        return it != pids_.end() && *it == pid ? static_cast<size_t>(it - pids_.begin()) : kNone;
    }
    int32_t pidOf(size_t slot) const noexcept { return pids_[slot]; }
    size_t recordOf(size_t slot) const noexcept { return recordOfSlot_[slot]; }
    size_t slotOf(size_t record) const noexcept { return slotOfRecord_[record]; }

private:
    std::vector<int32_t> pids_;  // ascending, one per slot
    std::vector<size_t> recordOfSlot_;
    std::vector<size_t> slotOfRecord_;
};

// Each slot's children (their slots, in pid order) in one flat array.
struct Children {
    std::vector<size_t> begin;  // per slot, plus one past the end
    std::vector<size_t> slots;

    const size_t *first(size_t slot) const noexcept { return slots.data() + begin[slot]; }
    size_t count(size_t slot) const noexcept { return begin[slot + 1] - begin[slot]; }
};

// The memoised subtree totals of one call. Walks with an explicit stack so that a deep chain cannot
// exhaust the thread's stack; a pid met again on the current path (a cycle) contributes zeros.
class Aggregator {
public:
    Aggregator(const std::vector<ProcessRecord> &records, const Slots &slots, const Children &children)
        : records_(records), slots_(slots), children_(children), memo_(slots.size()),
          state_(slots.size(), kUnseen) {}

    TreeAggregate aggregateFor(size_t root) {
        TreeAggregate result;
        if (!enter(root, result)) {
            return result;
        }
        while (!stack_.empty()) {
            Frame &frame = stack_.back();
            if (frame.next < children_.count(frame.slot)) {
                const size_t child = children_.first(frame.slot)[frame.next++];
                TreeAggregate childTotal;
                if (!enter(child, childTotal)) {
                    addChild(stack_.back().total, childTotal);
                }
                continue;
            }
            const Frame done = stack_.back();
            stack_.pop_back();
            state_[done.slot] = kDone;
            memo_[done.slot] = done.total;
            if (stack_.empty()) {
                result = done.total;
            } else {
                addChild(stack_.back().total, done.total);
            }
        }
        return result;
    }

private:
    enum : uint8_t { kUnseen, kVisiting, kDone };
    struct Frame {
        size_t slot;
        TreeAggregate total;
        size_t next;
    };

    // Either answers at once (memo, or zeros for a cycle: returns false with `out` set) or pushes a frame.
    bool enter(size_t slot, TreeAggregate &out) {
        if (state_[slot] == kDone) {
            out = memo_[slot];
            return false;
        }
        if (state_[slot] == kVisiting) {
            out = TreeAggregate{};
            return false;
        }
        state_[slot] = kVisiting;
        const ProcessRecord &r = records_[slots_.recordOf(slot)];
        stack_.push_back(Frame{slot,
                               TreeAggregate{r.cpu_percent, r.gpu_percent, r.rss_bytes, r.rx_bytes_per_sec,
                                             r.tx_bytes_per_sec, 0},
                               0});
        return true;
    }

    const std::vector<ProcessRecord> &records_;
    const Slots &slots_;
    const Children &children_;
    std::vector<TreeAggregate> memo_;
    std::vector<uint8_t> state_;
    std::vector<Frame> stack_;
};

}  // namespace

void synthesizeTreeAndAggregates(std::vector<ProcessRecord> &records) {
    const Slots slots(records);
    const bool hasInit = slots.find(1) != Slots::kNone;

    // Each slot's repaired parent pid (its record's, the later one for a pid listed twice) and that
    // parent's slot: none for a root without a record.
    std::vector<int32_t> parentOf(slots.size());
    std::vector<size_t> parentSlot(slots.size());
    Children children;
    children.begin.assign(slots.size() + 1, 0);
    for (size_t slot = 0; slot < slots.size(); ++slot) {
        const ProcessRecord &r = records[slots.recordOf(slot)];
        const int32_t candidate = r.ppid == r.pid ? 1 : r.ppid;
        int32_t parent = 0;
        const size_t found = slots.find(candidate);
        if (candidate != 0 && found != Slots::kNone) {
            parent = candidate;
        } else if (candidate != 0 && hasInit) {
            parent = 1;
        }
        parentOf[slot] = parent;
        parentSlot[slot] = parent == candidate ? found : slots.find(parent);
    }
    // A pid listed twice is its parent's child twice.
    for (size_t record = 0; record < records.size(); ++record) {
        if (const size_t parent = parentSlot[slots.slotOf(record)]; parent != Slots::kNone) {
            ++children.begin[parent + 1];
        }
    }
    for (size_t slot = 0; slot < slots.size(); ++slot) {
        children.begin[slot + 1] += children.begin[slot];
    }
    children.slots.resize(children.begin.back());
    std::vector<size_t> fill(children.begin.begin(), children.begin.end() - 1);
    for (size_t record = 0; record < records.size(); ++record) {
        const size_t slot = slots.slotOf(record);
        if (const size_t parent = parentSlot[slot]; parent != Slots::kNone) {
            children.slots[fill[parent]++] = slot;
        }
    }
    // Slots are in pid order, so sorting slots sorts pids.
    for (size_t slot = 0; slot < slots.size(); ++slot) {
        size_t *first = children.slots.data() + children.begin[slot];
        size_t *last = children.slots.data() + children.begin[slot + 1];
        if (!std::is_sorted(first, last)) {
            std::sort(first, last);
        }
    }
    for (size_t record = 0; record < records.size(); ++record) {
        const size_t slot = slots.slotOf(record);
        ProcessRecord &r = records[record];
        r.ppid = parentOf[slot];
        // A record taken over from an earlier poll may hold room for another process's many children: as
        // pids come and go, such a parent moves through the list and would leave that room at every place.
        if (r.children.capacity() > 2 * children.count(slot) + kSpareChildren) {
            std::vector<int32_t>().swap(r.children);
        }
        r.children.clear();
        r.children.reserve(children.count(slot));
        for (size_t k = 0; k < children.count(slot); ++k) {
            r.children.push_back(slots.pidOf(children.first(slot)[k]));
        }
    }

    Aggregator aggregator(records, slots, children);
    for (size_t record = 0; record < records.size(); ++record) {
        const size_t slot = slots.slotOf(record);
        const TreeAggregate total = aggregator.aggregateFor(slot);
        ProcessRecord &target = records[slots.recordOf(slot)];
        target.tree_cpu_percent = total.cpu;
        target.tree_gpu_percent = total.gpu;
        target.tree_rss_bytes = total.rss;
        target.tree_rx_bytes_per_sec = total.rx;
        target.tree_tx_bytes_per_sec = total.tx;
        target.descendant_count = total.descendants;
    }
}

}  // namespace quillmoor::native
