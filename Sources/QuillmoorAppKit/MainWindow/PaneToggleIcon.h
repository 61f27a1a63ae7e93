// The pictures of the sidebar and inspector switches: a window outline with its left or right pane marked.
#pragma once

#include <QColor>
#include <QIcon>

namespace quillmoor::appkit {

enum class PaneSide { left, right };

QIcon paneToggleIcon(PaneSide side, const QColor &color);

}  // namespace quillmoor::appkit
