// The published preferences record and the one way to change it: assign the whole record, then save it.
#pragma once

#include "Persistence/AppPreferences.h"

namespace quillmoor::appkit {

class PreferencesEditing {
public:
    virtual const core::AppPreferences &preferences() const = 0;
    // Publishes the record (with everything an assignment refreshes), then saves it.
    virtual void commitPreferences(const core::AppPreferences &preferences) = 0;

protected:
    ~PreferencesEditing() = default;
};

}  // namespace quillmoor::appkit
