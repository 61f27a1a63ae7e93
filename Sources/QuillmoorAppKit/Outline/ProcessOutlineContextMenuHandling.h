// Builds the menu for a secondary click on the outline; the view holds its handler without owning it.
#pragma once

#include <QModelIndex>

class QMenu;
class QTreeView;

namespace quillmoor::appkit {

class ProcessOutlineContextMenuHandling {
public:
    virtual ~ProcessOutlineContextMenuHandling() = default;

    // `index` is the clicked cell (its column says which column was clicked; invalid below the last row).
    // The menu is shown and then deleted by the view; null shows nothing.
    virtual QMenu *outlineContextMenu(QTreeView &outline, const QModelIndex &index) = 0;
};

}  // namespace quillmoor::appkit
