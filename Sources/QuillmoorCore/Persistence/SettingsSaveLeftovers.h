// The settings file is written by Qt through a temporary beside it that is renamed over the file; a writer
// killed between the two leaves the temporary ("<file name>." and six letters) behind for good. Those are
// removed, as the program's own temporaries are, and nothing else in the folder is touched.
#pragma once

#include <QString>

namespace quillmoor::core {

struct SettingsSaveLeftovers {
    // True for the names Qt gives the temporaries of `settingsFileName` (a name, not a path).
    static bool isLeftoverName(const QString &name, const QString &settingsFileName);
    // Removes this user's leftover temporaries of the settings file at `settingsPath`, holding the lock that every
    // settings writer holds while it writes, so no temporary that is still being written is taken. Nothing is
    // removed while another writer holds that lock. The count removed.
    static int remove(const QString &settingsPath);
};

}  // namespace quillmoor::core
