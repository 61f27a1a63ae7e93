// A socket table source that hands out a table the test built, and counts its loads.
#pragma once

#include "introspection/SocketTable.h"

namespace quillmoor::testing {

class FixedSocketTableSource final : public quillmoor::native::SocketTableSource {
public:
    quillmoor::native::SocketTable table;
    int error = 0;
    int loads = 0;

    int load(quillmoor::native::SocketTable &out) override {
        ++loads;
        out = error == 0 ? table : quillmoor::native::SocketTable{};
        return error;
    }
};

}  // namespace quillmoor::testing
