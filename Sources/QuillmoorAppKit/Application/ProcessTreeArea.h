// The main window's process tree: the outline host's view inside the tree container, with the container
// following the store. The one place that decides how the tree is put together.
#pragma once

#include <functional>

class QWidget;

namespace quillmoor::core {
class HelperServing;
class ProcessStore;
}  // namespace quillmoor::core

namespace quillmoor::appkit {

class ProcessOutlineHost;
class ProcessTreeContainerView;
class ProcessTreeSession;

struct ProcessTreeArea {
    QWidget *widget = nullptr;  // what the window places; it owns the rest
    ProcessOutlineHost *host = nullptr;
    ProcessTreeContainerView *container = nullptr;
};

// Selections made in the outline go to the session. The area has no parent until a window takes it.
ProcessTreeArea makeProcessTreeArea(core::ProcessStore &store, ProcessTreeSession &session,
                                    const core::HelperServing &helper, int rowHeight);

}  // namespace quillmoor::appkit
