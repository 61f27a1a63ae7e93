// Which picture a process row shows: the engine's rendered application icon when the summary names one,
// else the daemon or terminal symbol. Pure rules; ProcessIconCache does the loading.
#pragma once

#include <QString>

#include <optional>

#include "Model/ProcessSummary.h"

namespace quillmoor::appkit {

struct ProcessIconRequest {
    QString cacheKey;               // "icon:<uri>", "pending-app:<path>", "symbol:daemon" or "symbol:terminal"
    std::optional<QString> iconURI;  // present and not empty only for the "icon:" form
    bool daemon = false;             // which symbol stands in while there is no application icon
    bool operator==(const ProcessIconRequest &) const = default;
};

class ProcessIconResolver {
public:
    // Lower-cased path under /usr/sbin, /usr/libexec, /sbin/ or /system/, or a child of init without a path.
    static bool isDaemon(const core::ProcessSummary &summary);
    static QString iconCacheKey(const core::ProcessSummary &summary);
    static ProcessIconRequest request(const core::ProcessSummary &summary);
};

}  // namespace quillmoor::appkit
