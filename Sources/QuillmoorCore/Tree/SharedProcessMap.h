// A row map that the store and the display snapshots built from it hold together: copying one shares the
// map, and the first change through a shared holder gives that holder a map of its own. Rows are values;
// only the copies of whole maps, made several times per poll, are saved.
#pragma once

#include <memory>

#include "Tree/TreeTypes.h"

namespace quillmoor::core {

class SharedProcessMap {
public:
    SharedProcessMap() : map_(std::make_shared<ProcessMap>()) {}
    SharedProcessMap(ProcessMap map) : map_(std::make_shared<ProcessMap>(std::move(map))) {}  // NOLINT: a value

    const ProcessMap &get() const { return *map_; }
    operator const ProcessMap &() const { return *map_; }  // NOLINT: reads as the map it holds
    const ProcessMap *operator->() const { return map_.get(); }
    const ProcessMap &operator*() const { return *map_; }
    ProcessMap::const_iterator begin() const { return map_->begin(); }
    ProcessMap::const_iterator end() const { return map_->end(); }

    // The map to change, no longer shared with anyone. Confined to one thread, as the store is.
    ProcessMap &mutate() {
        if (map_.use_count() > 1) map_ = std::make_shared<ProcessMap>(*map_);
        return *map_;
    }

    bool operator==(const SharedProcessMap &other) const { return map_ == other.map_ || *map_ == *other.map_; }

private:
    std::shared_ptr<ProcessMap> map_;
};

}  // namespace quillmoor::core
