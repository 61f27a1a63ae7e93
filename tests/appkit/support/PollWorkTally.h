// Counts what a stretch of polls made the GUI thread do: the process-wide work counters between two readings,
// and the outline model's dataChanged notices (each one, and the cells they cover).
#pragma once

#include <QAbstractItemModel>
#include <QObject>

#include <cstdint>

#include "Instrumentation/PollWorkCounters.h"

namespace quillmoor::appkit::testing {

class PollWorkTally {
public:
    using Work = core::PollWorkCounters::Work;

    explicit PollWorkTally(const QAbstractItemModel &model) : start_(core::PollWorkCounters::snapshot()) {
        connection_ = QObject::connect(&model, &QAbstractItemModel::dataChanged,
                                       [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                                           ++dataChangedSignals_;
                                           dataChangedCells_ += static_cast<uint64_t>(bottomRight.row() - topLeft.row() + 1) *
                                                                static_cast<uint64_t>(bottomRight.column() - topLeft.column() + 1);
                                       });
    }
    ~PollWorkTally() { QObject::disconnect(connection_); }
    PollWorkTally(const PollWorkTally &) = delete;
    PollWorkTally &operator=(const PollWorkTally &) = delete;

    uint64_t operator[](Work work) const { return (core::PollWorkCounters::snapshot() - start_)[work]; }
    uint64_t dataChangedSignals() const { return dataChangedSignals_; }
    uint64_t dataChangedCells() const { return dataChangedCells_; }

private:
    core::PollWorkCounters::Snapshot start_;
    QMetaObject::Connection connection_;
    uint64_t dataChangedSignals_ = 0;
    uint64_t dataChangedCells_ = 0;
};

}  // namespace quillmoor::appkit::testing
