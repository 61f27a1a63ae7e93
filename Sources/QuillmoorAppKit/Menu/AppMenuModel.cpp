/*
 * Builds the main menu's content as plain values, with no widgets involved. The standard() layout
 * creates one Builder over the given locale and fills the View block, the Process and Polling
 * menus and the Window block in display order. Separators are copies of one item without an
 * action, and the two Window submenus are completed before they are copied into their block. The
 * shortcut predicate at the end picks out keys that must not work across the whole window.
 */
#include "Menu/AppMenuModel.h"

#include "Localization/CoreL10n.h"
#include "Outline/ResumePollingHint.h"

namespace quillmoor::appkit {
namespace {

using A = AppMenuAction;

// Holds the locale by reference, so a Builder must not outlive the locale given to standard().
struct Builder {
    const QLocale &locale;
    // Fills AppMenuItem by position (action, title, shortcut, enabled, submenu), so this line has
    // to follow that struct's field order. Items start enabled; the real state comes later from
    // AppMenuValidation::isEnabled.
    AppMenuItem item(const char *key, A action, QKeySequence shortcut = {}) const {
        return {action, core::CoreL10n::string(QString::fromLatin1(key), locale), std::move(shortcut), true, {}};
    }
    QString title(const char *key) const { return core::CoreL10n::string(QString::fromLatin1(key), locale); }
};

// With no action set, isSeparator() is true.
const AppMenuItem kSeparator{};

}  // namespace

AppMenuLayout AppMenuLayout::standard(const QLocale &locale) {
    const Builder b{locale};
    AppMenuLayout layout;
    // The block ends with a separator because it goes in above whatever the View menu already
    // holds. Escape on the subtree item is one of the keys isTreeScopedShortcut() singles out.
    layout.viewItems = {
        b.item("toolbar.freeze", A::toggleFreeze, QKeySequence(Qt::CTRL | Qt::Key_L)),
        b.item("menu.focusSearch", A::focusSearch, QKeySequence(Qt::CTRL | Qt::Key_F)),
        b.item("menu.exitSubtreeFocus", A::exitSubtreeFocus, QKeySequence(Qt::Key_Escape)),
        b.item("menu.saveFilter", A::saveFilter, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F)),
        kSeparator,
        b.item("menu.toggleSidebar", A::toggleSidebar, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)),
        b.item("menu.toggleInspector", A::toggleInspector, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I)),
        kSeparator,
    };
    // The pin item always starts with the "pin" title; AppMenuValidation::pinTitle gives the text
    // that fits the selection. Backspace for quitting is a tree-scoped key, while force quit,
    // suspend and resume have no shortcut at all.
    layout.processMenu = {
        b.title("menu.process"),
        {
            b.item("menu.saveSnapshot", A::saveSnapshot, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S)),
            b.item("menu.exportSnapshot", A::exportSnapshot),
            b.item("processMenu.pin", A::togglePin, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P)),
            b.item("processMenu.focusSubtree", A::focusSubtree),
            b.item("processMenu.expandSubtree", A::expandSubtree, QKeySequence(Qt::ALT | Qt::Key_Right)),
            b.item("processMenu.collapseSubtree", A::collapseSubtree, QKeySequence(Qt::ALT | Qt::Key_Left)),
            kSeparator,
            b.item("processMenu.copyPID", A::copyPID, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C)),
            b.item("processMenu.revealExecutable", A::revealExecutable),
            b.item("processMenu.sample", A::sampleProcess),
            kSeparator,
            b.item("processMenu.quit", A::quitProcess, QKeySequence(Qt::Key_Backspace)),
            b.item("processMenu.forceQuit", A::forceQuit),
            b.item("processMenu.suspend", A::suspendProcess),
            b.item("processMenu.resume", A::resumeProcess),
        }};
    // The resume key is taken from ResumePollingHint, so the menu follows that definition, while
    // the other keys are spelled out here.
    layout.pollingMenu = {b.title("menu.polling"),
                          {
                              b.item("prefs.interval.250ms", A::polling250, QKeySequence(Qt::CTRL | Qt::Key_1)),
                              b.item("prefs.interval.500ms", A::polling500, QKeySequence(Qt::CTRL | Qt::Key_2)),
                              b.item("prefs.interval.1000ms", A::polling1000, QKeySequence(Qt::CTRL | Qt::Key_3)),
                              kSeparator,
                              b.item("menu.polling.stop", A::stopPolling, QKeySequence(Qt::CTRL | Qt::Key_Period)),
                              b.item("menu.polling.resume", A::resumePolling, ResumePollingHint::key()),
                          }};
    // A submenu parent carries an action of its own. Without one it would count as a separator,
    // and validation could not enable or disable it.
    AppMenuItem moveResize = b.item("windowMenu.moveResize", A::windowMoveResizeMenu);
    moveResize.submenu = {
        b.item("windowMenu.leftHalf", A::windowPlaceLeftHalf),    b.item("windowMenu.rightHalf", A::windowPlaceRightHalf),
        b.item("windowMenu.topHalf", A::windowPlaceTopHalf),      b.item("windowMenu.bottomHalf", A::windowPlaceBottomHalf),
        kSeparator,
        b.item("windowMenu.topLeft", A::windowPlaceTopLeft),      b.item("windowMenu.topRight", A::windowPlaceTopRight),
        b.item("windowMenu.bottomLeft", A::windowPlaceBottomLeft), b.item("windowMenu.bottomRight", A::windowPlaceBottomRight),
    };
    AppMenuItem fullScreen = b.item("windowMenu.fullScreenTile", A::windowFullScreenMenu);
    fullScreen.submenu = {b.item("windowMenu.enterFullScreen", A::windowToggleFullScreen)};
    // The braces copy moveResize and fullScreen, so a change made to either variable after this
    // point would not reach the layout.
    layout.windowItems = {
        b.item("windowMenu.close", A::windowClose, QKeySequence(Qt::CTRL | Qt::Key_W)),
        b.item("windowMenu.minimize", A::windowMinimize, QKeySequence(Qt::CTRL | Qt::Key_M)),
        b.item("windowMenu.zoom", A::windowZoom),
        kSeparator,
        b.item("windowMenu.fill", A::windowFill),
        b.item("windowMenu.center", A::windowCenter),
        moveResize,
        fullScreen,
        kSeparator,
        b.item("windowMenu.removeWindowFromSet", A::windowRemoveFromSet),
        kSeparator,
    };
    return layout;
}

// Compares the whole sequence, so modifiers matter: plain Backspace matches, but Alt+Left or
// Ctrl+Backspace does not, and neither does an empty shortcut.
bool isTreeScopedShortcut(const QKeySequence &shortcut) {
    return shortcut == QKeySequence(Qt::Key_Backspace) || shortcut == QKeySequence(Qt::Key_Delete) ||
           shortcut == QKeySequence(Qt::Key_Escape);
}

}  // namespace quillmoor::appkit
