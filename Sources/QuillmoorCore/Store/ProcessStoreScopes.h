// The scopes an operation of the store runs in. Private to the store's own files.
#pragma once

#include "Store/ProcessStore.h"

namespace quillmoor::core {

// Gathers what the operation changes and reports it once, when the outermost scope ends.
class ProcessStore::ChangeScope {
public:
    explicit ChangeScope(ProcessStore &store);
    ~ChangeScope();
    ChangeScope(const ChangeScope &) = delete;
    ChangeScope &operator=(const ChangeScope &) = delete;

private:
    ProcessStore &store_;
};

// Fires willChange() once and silences setters until the operation ends; changed() follows at its end.
class ProcessStore::Batch {
public:
    explicit Batch(ProcessStore &store);
    ~Batch();
    Batch(const Batch &) = delete;
    Batch &operator=(const Batch &) = delete;

private:
    ProcessStore &store_;
    ChangeScope changes_;
};

}  // namespace quillmoor::core
