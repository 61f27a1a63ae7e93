// Preferences kept for the run only: the UI-test and screenshot modes must never read or write the
// user's real settings.
#pragma once

#include "Persistence/PreferencesStoring.h"

namespace quillmoor::core {

class InMemoryPreferencesStore final : public PreferencesStoring {
public:
    explicit InMemoryPreferencesStore(AppPreferences initial = {}) : preferences_(std::move(initial)) {}
    AppPreferences load() override { return preferences_; }
    void save(const AppPreferences &preferences) override { preferences_ = preferences; }

private:
    AppPreferences preferences_;
};

}  // namespace quillmoor::core
