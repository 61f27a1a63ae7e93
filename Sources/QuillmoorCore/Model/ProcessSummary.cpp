// Construction defaults and the JSON form of a process row, which snapshot documents and preferences store.
#include "Model/ProcessSummary.h"

#include <utility>

#include "Model/FigureBounds.h"

namespace quillmoor::core {

namespace {

// A share below zero or past every processor of the largest machine was never measured: the row is malformed.
double ownShare(double value, const char *key) {
    // Written as a negated range so that NaN, which fails every comparison, is refused too. The
    // upper bound is 100 * 65536 = 6553600 percent.
    if (!(value >= 0 && value <= FigureBounds::maxSharePercent)) json::fail(key, "share out of range");
    return value;
}

// A subtree's share is a sum, so a large one stops at the bound as the program's own sums do.
double treeShare(double value, const char *key) {
    // NaN and negative values fail here; only a value that is too large is lowered, so 7000000
    // comes back as 6553600.
    if (!(value >= 0)) json::fail(key, "share out of range");
    return std::min(value, FigureBounds::maxSharePercent);
}

}  // namespace

// Takes the fields by value so that the texts can be moved into the row instead of copied. No
// range is checked here, unlike in decode.
ProcessSummary ProcessSummary::make(Fields f) {
    ProcessSummary s;
    s.identity = f.identity;
    s.ppid = f.ppid;
    s.uid = f.uid;
    s.status = f.status;
    s.flags = f.flags;
    s.kernelThread = f.kernelThread;
    s.cpuPercent = f.cpuPercent;
    s.gpuPercent = f.gpuPercent;
    s.rssBytes = f.rssBytes;
    // A subtree figure left unset takes the process's own, which is right for a process without
    // descendants: a cpuPercent of 12.5 alone gives a treeCPUPercent of 12.5. An explicit 0 is
    // kept.
    s.treeCPUPercent = f.treeCPUPercent.value_or(f.cpuPercent);
    s.treeGPUPercent = f.treeGPUPercent.value_or(f.gpuPercent);
    s.treeRSSBytes = f.treeRSSBytes.value_or(f.rssBytes);
    s.descendantCount = f.descendantCount;
    s.name = std::move(f.name);
    s.executablePath = std::move(f.executablePath);
    s.appBundlePath = std::move(f.appBundlePath);
    s.iconURI = std::move(f.iconURI);
    s.network = f.network;
    return s;
}

// Writes the subtree figures even where they equal the own ones, though decode could do without
// them. A share that is not finite has no JSON number, so it goes through json::finite.
nlohmann::json JsonCodec<ProcessSummary>::encode(const ProcessSummary &v) {
    nlohmann::json j = {
        {"identity", JsonCodec<ProcessIdentity>::encode(v.identity)},
        {"ppid", v.ppid},
        {"uid", v.uid},
        {"status", JsonCodec<ProcessStatus>::encode(v.status)},
        {"flags", v.flags},
        {"cpuPercent", json::finite(v.cpuPercent, "cpuPercent")},
        {"gpuPercent", json::finite(v.gpuPercent, "gpuPercent")},
        {"rssBytes", v.rssBytes},
        {"treeCPUPercent", json::finite(v.treeCPUPercent, "treeCPUPercent")},
        {"treeGPUPercent", json::finite(v.treeGPUPercent, "treeGPUPercent")},
        {"treeRSSBytes", v.treeRSSBytes},
        {"descendantCount", v.descendantCount},
        {"name", json::text(v.name)},
        {"executablePath", json::text(v.executablePath)},
        {"appBundlePath", json::text(v.appBundlePath)},
    };
    // Written only when set, so the rows of every other process read as they always did.
    if (v.kernelThread) {
        j["kernelThread"] = true;
    }
    if (v.iconURI) {
        j["iconURI"] = json::text(*v.iconURI);
    }
    if (v.network) {
        try {
            j["network"] = JsonCodec<ProcessNetworkSnapshot>::encode(*v.network);
        } catch (const JsonCodingError &e) {
            // Puts the parent key in front of the nested message, so the error tells a rate inside
            // the network record from a figure of the row itself.
            throw JsonCodingError(std::string("network.") + e.what());
        }
    }
    return j;
}

ProcessSummary JsonCodec<ProcessSummary>::decode(const nlohmann::json &j) {
    json::requireObject(j, "process");
    ProcessSummary s;
    s.identity = json::requireRecord<ProcessIdentity>(j, "identity");
    s.ppid = json::requireInteger<int32_t>(j, "ppid");
    s.uid = json::requireInteger<uint32_t>(j, "uid");
    s.status = JsonCodec<ProcessStatus>::decode(json::require(j, "status"));
    s.flags = json::requireInteger<uint32_t>(j, "flags");
    // A missing key means false, matching encode, which leaves the key out for ordinary processes.
    // A key that is present still has to hold a boolean.
    s.kernelThread = json::find(j, "kernelThread") != nullptr && json::requireBool(j, "kernelThread");
    s.cpuPercent = ownShare(json::requireDouble(j, "cpuPercent"), "cpuPercent");
    // Optional, unlike cpuPercent: a row without a GPU share reads as 0.
    s.gpuPercent = ownShare(json::optionalDouble(j, "gpuPercent").value_or(0.0), "gpuPercent");
    s.rssBytes = json::requireInteger<uint64_t>(j, "rssBytes");
    // Falls back on the own share, so cpuPercent and gpuPercent must be decoded before the subtree
    // figures; the memory figure below depends on rssBytes in the same way.
    s.treeCPUPercent = treeShare(json::optionalDouble(j, "treeCPUPercent").value_or(s.cpuPercent), "treeCPUPercent");
    s.treeGPUPercent = treeShare(json::optionalDouble(j, "treeGPUPercent").value_or(s.gpuPercent), "treeGPUPercent");
    s.treeRSSBytes = json::optionalInteger<uint64_t>(j, "treeRSSBytes").value_or(s.rssBytes);
    s.descendantCount = json::optionalInteger<int64_t>(j, "descendantCount").value_or(0);
    // The count is signed, so a negative number can be read and has to be refused here.
    if (s.descendantCount < 0) json::fail("descendantCount", "negative");
    s.name = json::requireText(j, "name");
    // A missing path becomes an empty text, while a missing iconURI stays unset, so encode writes
    // the paths again but not the icon.
    s.executablePath = json::optionalText(j, "executablePath").value_or(QString());
    s.appBundlePath = json::optionalText(j, "appBundlePath").value_or(QString());
    s.iconURI = json::optionalText(j, "iconURI");
    s.network = json::optionalRecord<ProcessNetworkSnapshot>(j, "network");
    return s;
}

}  // namespace quillmoor::core
