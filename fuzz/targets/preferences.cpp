// The stored preferences text as the store loads it; a record it reads saves and loads back to itself.
#include "FuzzSupport.h"
#include "Persistence/UserDefaultsPreferencesStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace quillmoor::core;
    using Store = UserDefaultsPreferencesStore;
    const QByteArray text = QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const auto loaded = Store::decodeText(text, AppUpdateChannel::stable);
    if (!loaded) return 0;
    const auto saved = Store::encodeText(*loaded.value);
    QLM_FUZZ_CHECK(saved.value.has_value());
    const auto reloaded = Store::decodeText(QByteArray::fromStdString(*saved.value), AppUpdateChannel::beta);
    QLM_FUZZ_CHECK(reloaded && *reloaded.value == *loaded.value);
    return 0;
}
