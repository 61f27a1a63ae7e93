// The process tree of a snapshot window, built in this one place so the window does not depend on how the
// outline and its container are put together.
#pragma once

#include <functional>

class QWidget;

namespace quillmoor::core {
class HelperServing;
class ProcessStore;
}  // namespace quillmoor::core

namespace quillmoor::appkit {

class ProcessTreeSession;

using SnapshotTreeFactory = std::function<QWidget *(core::ProcessStore &store, ProcessTreeSession &session,
                                                    const core::HelperServing &helper, int rowHeight, QWidget *parent)>;

// The outline over the store, in the tree container that follows the store's state; selecting a row goes
// to the session.
QWidget *makeSnapshotProcessTree(core::ProcessStore &store, ProcessTreeSession &session,
                                 const core::HelperServing &helper, int rowHeight, QWidget *parent);

}  // namespace quillmoor::appkit
