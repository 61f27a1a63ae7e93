// The seam between the preferences record's owners and where it is kept.
#pragma once

#include "Persistence/AppPreferences.h"

namespace quillmoor::core {

class PreferencesStoring {
public:
    virtual ~PreferencesStoring() = default;
    virtual AppPreferences load() = 0;
    virtual void save(const AppPreferences &preferences) = 0;
};

}  // namespace quillmoor::core
