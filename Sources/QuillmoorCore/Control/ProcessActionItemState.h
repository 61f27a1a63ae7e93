// How one process action appears in a menu: shown or not, enabled or not, and why not.
#pragma once

#include <QString>

#include <optional>

namespace quillmoor::core {

struct ProcessActionItemState {
    bool visible = false;
    bool enabled = false;
    std::optional<QString> toolTip;  // the reason a shown item is disabled, already localised

    static ProcessActionItemState hidden() { return {}; }
    static ProcessActionItemState makeEnabled() { return {true, true, std::nullopt}; }
    static ProcessActionItemState disabled(QString reason) { return {true, false, std::move(reason)}; }

    bool operator==(const ProcessActionItemState &) const = default;
};

}  // namespace quillmoor::core
