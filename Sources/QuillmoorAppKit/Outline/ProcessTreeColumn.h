// The fourteen logical columns of the process tree, in the model's column order; their identifiers are a
// persisted format (column order and hidden columns in the preferences).
#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace quillmoor::appkit {

enum class ProcessTreeColumn : int {
    name = 0,
    pid,
    cpu,
    treeCPU,
    gpu,
    treeGPU,
    rss,
    treeRSS,
    netIn,
    netOut,
    treeNetIn,
    treeNetOut,
    started,
    state,
};

inline constexpr int kProcessTreeColumnCount = 14;

inline constexpr std::array<ProcessTreeColumn, kProcessTreeColumnCount> kAllProcessTreeColumns{
    ProcessTreeColumn::name,     ProcessTreeColumn::pid,       ProcessTreeColumn::cpu,
    ProcessTreeColumn::treeCPU,  ProcessTreeColumn::gpu,       ProcessTreeColumn::treeGPU,
    ProcessTreeColumn::rss,      ProcessTreeColumn::treeRSS,   ProcessTreeColumn::netIn,
    ProcessTreeColumn::netOut,   ProcessTreeColumn::treeNetIn, ProcessTreeColumn::treeNetOut,
    ProcessTreeColumn::started,  ProcessTreeColumn::state,
};

inline int columnIndex(ProcessTreeColumn column) { return static_cast<int>(column); }
std::optional<ProcessTreeColumn> processTreeColumnAt(int index);

// "name", "pid", "cpu", "treeCPU", … as stored in the preferences.
QString identifier(ProcessTreeColumn column);
std::optional<ProcessTreeColumn> processTreeColumnFromIdentifier(QStringView identifier);

// The header text without a sort arrow: fixed words, or the localised text of the subtree and network columns.
QString baseTitle(ProcessTreeColumn column);

bool isGpuColumn(ProcessTreeColumn column);
bool isNetworkColumn(ProcessTreeColumn column);

}  // namespace quillmoor::appkit
