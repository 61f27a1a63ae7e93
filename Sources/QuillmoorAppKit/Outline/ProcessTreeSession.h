// What the process tree needs of the window that owns it, apart from the process store itself.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

#include "Control/ProcessActionContext.h"
#include "Control/ProcessContextAction.h"
#include "Model/ProcessIdentity.h"
#include "Model/ProcessSummary.h"

namespace quillmoor::appkit {

class ProcessTreeSession : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ProcessTreeSession() override = default;

    // Display preferences and column configuration; every change is announced by sessionChanged() and by the
    // precise signal below that names it.
    virtual int treeFocusToken() const = 0;
    virtual bool zebraStriping() const = 0;
    virtual bool activityGutter() const = 0;
    virtual bool showSubprocessCount() const = 0;
    virtual QStringList processColumnOrder() const = 0;    // empty: the default order
    virtual QStringList hiddenProcessColumns() const = 0;
    virtual bool networkThroughputEnabled() const = 0;
    // No rows will come until the user starts polling again: it was stopped after the start-up asked for it.
    // A tree that never polls (a saved snapshot's) is not stopped.
    virtual bool isPollingStopped() const { return false; }

    virtual void requestTreeFocus() = 0;
    virtual void selectProcess(std::optional<core::ProcessIdentity> identity) = 0;
    virtual void exitSubtreeFocus() = 0;
    virtual core::ProcessActionContext processActionContext(const core::ProcessSummary &summary) const = 0;
    virtual void performProcessAction(core::ProcessContextAction action, const core::ProcessSummary &summary) = 0;

    virtual void setProcessColumnOrder(const QStringList &order) = 0;
    virtual void toggleProcessColumnVisibility(const QString &identifier) = 0;  // "name" is ignored
    virtual void resetProcessColumns() = 0;

signals:
    void sessionChanged();
    // treeFocusToken() moved on: the tree is asked to take keyboard focus.
    void treeFocusTokenChanged();
    // The keyboard was sent elsewhere (the search field) or the user put it somewhere: a request for the tree's
    // focus not yet fulfilled, the one its first rows make among them, is dropped, so the tree does not take the
    // keyboard back.
    void treeFocusWithdrawn();
    // zebraStriping(), activityGutter() or showSubprocessCount() changed.
    void rowStylingChanged();
    // processColumnOrder(), hiddenProcessColumns() or networkThroughputEnabled() may have changed.
    void columnsChanged();
    // isPollingStopped() may have changed.
    void pollingStoppedChanged();
};

}  // namespace quillmoor::appkit
