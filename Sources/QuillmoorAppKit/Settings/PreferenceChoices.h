// The values each settings picker offers, in order, with the key of each choice's label.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "Persistence/AppUpdateChannel.h"

namespace quillmoor::appkit {

template <typename T>
struct PreferenceChoice {
    T value;
    const char *labelKey;
};

struct PreferenceChoices {
    static const std::vector<PreferenceChoice<int64_t>> &pollingInterval();
    static const std::vector<PreferenceChoice<int64_t>> &inspectorRefreshInterval();
    static const std::vector<PreferenceChoice<QString>> &density();
    static const std::vector<PreferenceChoice<core::AppUpdateChannel>> &updateChannel();
};

}  // namespace quillmoor::appkit
