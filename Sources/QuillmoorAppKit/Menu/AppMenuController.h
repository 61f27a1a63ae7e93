// Carries out every main-menu action on the coordinator, its store or the active window. Each action first
// asks the validation again: the state may have changed since the menu was last validated, and a disabled
// action does nothing however it was reached.
#pragma once

#include <QObject>
#include <QPointer>

#include "Menu/AppMenuAction.h"

namespace quillmoor::appkit {

class AppCoordinator;

class AppMenuController final : public QObject {
    Q_OBJECT
public:
    // Holds the coordinator weakly; once it has gone every action does nothing.
    explicit AppMenuController(AppCoordinator &coordinator, QObject *parent = nullptr);

    AppCoordinator *coordinator() const { return coordinator_.data(); }
    void perform(AppMenuAction action);

private:
    void expandOrCollapse(bool expand);

    QPointer<AppCoordinator> coordinator_;
};

}  // namespace quillmoor::appkit
