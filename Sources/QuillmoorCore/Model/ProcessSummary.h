// One process row as a poll reports it: own figures, subtree figures, names and optional network figures.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "Model/ProcessIdentity.h"
#include "Model/ProcessNetworkSnapshot.h"
#include "Model/ProcessStatus.h"

namespace quillmoor::core {

struct ProcessSummary {
    ProcessIdentity identity;
    int32_t ppid = 0;  // as the kernel reports it; the tree resolves the actual parent
    uint32_t uid = 0;
    ProcessStatus status = ProcessStatus::unknown;
    uint32_t flags = 0;
    bool kernelThread = false;  // a thread of the kernel itself, as the kernel marks it
    double cpuPercent = 0;  // 100 = one processor busy for the whole interval
    double gpuPercent = 0;
    uint64_t rssBytes = 0;
    double treeCPUPercent = 0;
    double treeGPUPercent = 0;
    uint64_t treeRSSBytes = 0;
    int64_t descendantCount = 0;
    QString name;
    QString executablePath;
    QString appBundlePath;
    std::optional<QString> iconURI;
    std::optional<ProcessNetworkSnapshot> network;

    // Construction arguments; an absent subtree figure takes the process's own figure.
    struct Fields {
        ProcessIdentity identity;
        int32_t ppid = 0;
        uint32_t uid = 0;
        ProcessStatus status = ProcessStatus::unknown;
        uint32_t flags = 0;
        bool kernelThread = false;
        double cpuPercent = 0;
        double gpuPercent = 0;
        uint64_t rssBytes = 0;
        std::optional<double> treeCPUPercent;
        std::optional<double> treeGPUPercent;
        std::optional<uint64_t> treeRSSBytes;
        int64_t descendantCount = 0;
        QString name;
        QString executablePath;
        QString appBundlePath;
        std::optional<QString> iconURI;
        std::optional<ProcessNetworkSnapshot> network;
    };
    static ProcessSummary make(Fields fields);

    const ProcessIdentity &id() const { return identity; }
    bool operator==(const ProcessSummary &) const = default;
};

template <>
struct JsonCodec<ProcessSummary> {
    static nlohmann::json encode(const ProcessSummary &value);
    static ProcessSummary decode(const nlohmann::json &json);
};

}  // namespace quillmoor::core

// A row hashes by its identity alone, while equality compares every field.
template <>
struct std::hash<quillmoor::core::ProcessSummary> {
    std::size_t operator()(const quillmoor::core::ProcessSummary &summary) const noexcept {
        return std::hash<quillmoor::core::ProcessIdentity>{}(summary.identity);
    }
};
