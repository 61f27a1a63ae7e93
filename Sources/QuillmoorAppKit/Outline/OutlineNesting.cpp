#include "Outline/OutlineNesting.h"

#include <QLocale>

#include <utility>
#include <vector>

#include "Localization/CoreL10n.h"
#include "Tokens/TypeTokens.h"

namespace quillmoor::appkit {

using core::IdentityList;
using core::ProcessIdentity;

namespace {

// A walk down the tree without recursion: per level the list being walked and the next position in it.
using Walk = std::vector<std::pair<const IdentityList *, size_t>>;

}  // namespace

bool OutlineNesting::nestsDeeperThan(const core::DisplayTreeSnapshot &tree, int nestedLevels) {
    Walk walk{{&tree.roots, 0}};
    while (!walk.empty()) {
        auto &[list, next] = walk.back();
        if (next >= list->size()) {
            walk.pop_back();
            continue;
        }
        const IdentityList &children = tree.children(std::optional((*list)[next++]));
        if (children.empty()) continue;
        // The row is on level walk.size(); its children one below.
        if (static_cast<int>(walk.size()) >= nestedLevels) return true;
        walk.emplace_back(&children, 0);
    }
    return false;
}

OutlineNesting OutlineNesting::of(const core::SharedDisplayTreeSnapshot &display, int nestedLevels) {
    if (!display || !nestsDeeperThan(*display, nestedLevels)) return {display, nullptr};
    const core::DisplayTreeSnapshot &source = *display;
    core::DisplayTreeSnapshot nested = source;
    auto levels = std::make_shared<Levels>();
    core::IdentitySet seen;
    // Down to the last nested level; the subtree below each row there is gathered in tree order as its
    // children. The tree order of all rows, and so the pre-order, stays as it was.
    Walk walk{{&source.roots, 0}};
    while (!walk.empty()) {
        auto &[list, next] = walk.back();
        if (next >= list->size()) {
            walk.pop_back();
            continue;
        }
        const ProcessIdentity row = (*list)[next++];
        if (!seen.insert(row).second) continue;
        const IdentityList &children = source.children(std::optional(row));
        if (children.empty()) continue;
        const int level = static_cast<int>(walk.size());
        if (level < nestedLevels) {
            walk.emplace_back(&children, 0);
            continue;
        }
        IdentityList gathered;
        Walk below{{&children, 0}};
        while (!below.empty()) {
            auto &[deeper, at] = below.back();
            if (at >= deeper->size()) {
                below.pop_back();
                continue;
            }
            const ProcessIdentity descendant = (*deeper)[at++];
            if (!seen.insert(descendant).second) continue;
            gathered.push_back(descendant);
            levels->emplace(descendant, level + static_cast<int>(below.size()));
            nested.parentByIdentity.insert_or_assign(descendant, row);
            // Its own children are listed beside it now; the list it held goes.
            const IdentityList &own = source.children(std::optional(descendant));
            if (own.empty()) continue;
            nested.childrenByParentPid.erase(descendant.pid);
            below.emplace_back(&own, 0);
        }
        nested.childrenByParentPid.insert_or_assign(row.pid, std::move(gathered));
    }
    return {core::SharedDisplayTreeSnapshot(std::move(nested)), std::move(levels)};
}

std::optional<int> OutlineNesting::deepLevel(const ProcessIdentity &identity) const {
    if (!deepLevels) return std::nullopt;
    const auto it = deepLevels->find(identity);
    return it == deepLevels->end() ? std::nullopt : std::optional(it->second);
}

QString OutlineNesting::levelText(int level) {
    const QLocale locale;
    return core::CoreL10n::string(QStringLiteral("tree.mark.level"), locale).arg(locale.toString(level));
}

QFont OutlineNesting::levelFont(const QFont &base) { return design::TypeTokens::font(design::TypeTokens::captionTiny, base); }

}  // namespace quillmoor::appkit
