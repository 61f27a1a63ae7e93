// Preferences saved without the caller waiting on the file: order, folding, the quit's bounded wait, and a
// settings file that never answers.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "Persistence/WriteBehindPreferencesStore.h"
#include "PreferencesTestSupport.h"
#include "StuckFifo.h"

using namespace quillmoor::core;
using quillmoor::core::testing::TempSettings;

namespace {

// Counts loads; keeps the polling interval of every record saved, in the order written.
class RecordingStore final : public PreferencesStoring {
public:
    AppPreferences load() override {
        ++loads;
        return AppPreferences::defaults();
    }
    void save(const AppPreferences &preferences) override {
        if (beforeSave) beforeSave();
        const std::lock_guard lock(mutex);
        saved.push_back(preferences.pollingIntervalMs);
    }
    std::vector<int64_t> savedIntervals() {
        const std::lock_guard lock(mutex);
        return saved;
    }
    int loads = 0;
    std::function<void()> beforeSave;

private:
    std::mutex mutex;
    std::vector<int64_t> saved;
};

AppPreferences polling(int64_t intervalMs) {
    AppPreferences p = AppPreferences::defaults();
    p.pollingIntervalMs = intervalMs;
    return p;
}

TEST(WriteBehindPreferencesStoreTest, SavesAreWrittenInOrderAndLoadsReadTheFileOnce) {
    const auto inner = std::make_shared<RecordingStore>();
    WriteBehindPreferencesStore store(inner, QStringLiteral("order"));
    EXPECT_EQ(store.load(), AppPreferences::defaults());
    for (const int64_t interval : {250, 500, 1000, 2000}) store.save(polling(interval));
    // What was saved is what a load gives, before any write and without reading again.
    EXPECT_EQ(store.load().pollingIntervalMs, 2000);
    ASSERT_TRUE(store.flush(std::chrono::seconds(5)));
    const std::vector<int64_t> written = inner->savedIntervals();
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.back(), 2000);
    EXPECT_TRUE(std::is_sorted(written.begin(), written.end()));  // a burst may fold, never reorder
    EXPECT_EQ(inner->loads, 1);
}

TEST(WriteBehindPreferencesStoreTest, ARecordSavedJustBeforeTheEndIsInTheFile) {
    TempSettings settings;
    AppPreferences record = polling(500);
    record.savedFilters = {{QUuid::createUuid(), QStringLiteral("Shells"), QStringLiteral("bash")}};
    {
        WriteBehindPreferencesStore store(std::make_shared<UserDefaultsPreferencesStore>(settings.store()),
                                          settings.fileName);
        store.save(polling(250));
        store.save(record);
    }
    EXPECT_EQ(settings.store().load(), record);
}

TEST(WriteBehindPreferencesStoreTest, AFileThatNeverAnswersHoldsUpNeitherTheSaveNorTheEnd) {
    const auto fifo = quillmoor::testing::StuckFifo::make(QStringLiteral("settings.conf"));
    const auto inner = std::make_shared<RecordingStore>();
    inner->beforeSave = [fifo] { fifo->openForWriting(); };
    auto store = std::make_unique<WriteBehindPreferencesStore>(inner, fifo->path(), std::chrono::milliseconds(100));
    store->save(polling(250));
    store->save(polling(500));
    EXPECT_FALSE(fifo->releasedByWatchdog()) << "the save waited for the file";
    EXPECT_EQ(store->load().pollingIntervalMs, 500);
    EXPECT_EQ(inner->loads, 0);
    EXPECT_FALSE(store->flush(std::chrono::milliseconds(20)));

    store.reset();  // waits its flush limit, not for the file
    EXPECT_FALSE(fifo->releasedByWatchdog()) << "the end waited for the file";
    // Once the file answers, the newest record is written all the same.
    fifo->release();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (inner->savedIntervals().empty() || inner->savedIntervals().back() != 500) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace
