// What the outline's keys ask of whoever drives the tree; the view holds its handler without owning it.
#pragma once

namespace quillmoor::appkit {

class ProcessOutlineKeyHandling {
public:
    virtual ~ProcessOutlineKeyHandling() = default;

    virtual void moveSelection(int delta) = 0;  // -1 up, +1 down
    virtual void toggleExpansionOfSelectedRow() = 0;
    virtual void expandSelectedRow() = 0;
    virtual void expandSubtreeOfSelectedRow() = 0;
    virtual void collapseSubtreeOfSelectedRow() = 0;
    virtual void collapseSelectedRow() = 0;
    virtual void clearSubtreeFocus() = 0;
    virtual void quitSelectedProcess() = 0;
};

}  // namespace quillmoor::appkit
