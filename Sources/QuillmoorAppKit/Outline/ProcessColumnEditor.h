// Column editing between the header and the tree session: the header's menu toggles and resets through the
// session, a dragged order is stored in it, and a changed order, hidden list or network setting in the
// session rebuilds the header's columns.
#pragma once

#include <QObject>
#include <QStringList>

#include "Model/TreeSortMode.h"

namespace quillmoor::appkit {

class ProcessHeaderView;
class ProcessTreeSession;

class ProcessColumnEditor final : public QObject {
    Q_OBJECT
public:
    // Follows the header's signals and installs the columns of the session's current configuration.
    ProcessColumnEditor(ProcessTreeSession *session, ProcessHeaderView *header, bool gpuMetricsAvailable,
                        QObject *parent = nullptr);
    // Takes its menu provider back from a header that outlives it.
    ~ProcessColumnEditor() override;

    void setGpuMetricsAvailable(bool available);
    // Rebuilds when the session's columns differ from those the header was built with; called on every
    // column change the session announces.
    void syncWithSession();
    void rebuildColumns();
    void persistColumnOrderFromHeader();
    void toggleColumnVisibility(const QString &identifier);
    void resetColumns();

signals:
    // A header click asks for this sort (the store flips the direction for the same mode).
    void sortRequested(quillmoor::core::TreeSortMode mode);
    // After every rebuild: the outline hands out its rows' texts afresh.
    void columnsRebuilt();

private:
    void logInstalledColumns() const;

    // Cleared when either is destroyed first.
    ProcessTreeSession *session_;
    ProcessHeaderView *header_;
    bool gpuMetricsAvailable_;
    bool rebuilding_ = false;
    bool editing_ = false;
    QStringList lastOrder_;
    QStringList lastHidden_;
    bool lastNetwork_ = false;
};

}  // namespace quillmoor::appkit
