// Keeps the preferences record where another store keeps it, without the caller waiting on the file: the
// settings file may sit in a home folder on a share that stopped answering, and saved snapshots make the
// record large. Saves are written in order on a file worker, a burst folded into its newest record; every
// load after the first gives the record last loaded or saved, so a check made on a user's action reads
// nothing from disk. One thread (the GUI thread) calls load and save.
#pragma once

#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "Persistence/PreferencesStoring.h"

namespace quillmoor::core {

class WriteBehindPreferencesStore final : public PreferencesStoring {
public:
    // `inner` reads and writes the record; its save runs on a file worker, in the lane `lane` (the file's path).
    WriteBehindPreferencesStore(std::shared_ptr<PreferencesStoring> inner, QString lane,
                                std::chrono::milliseconds flushLimit = std::chrono::seconds(2));
    // Waits for the saves still under way, at most the flush limit: a record changed just before quitting
    // is kept, and a file that never answers does not hold up the quit.
    ~WriteBehindPreferencesStore() override;
    WriteBehindPreferencesStore(const WriteBehindPreferencesStore &) = delete;
    WriteBehindPreferencesStore &operator=(const WriteBehindPreferencesStore &) = delete;

    AppPreferences load() override;
    void save(const AppPreferences &preferences) override;

    // Waits up to `limit` until every save so far is written; false on time-out.
    bool flush(std::chrono::milliseconds limit);

private:
    struct Writes {
        std::mutex mutex;
        std::condition_variable written;
        std::optional<AppPreferences> waiting;  // the newest record no job has taken yet
        uint64_t saved = 0;                     // saves asked for
        uint64_t done = 0;                      // of those, written (or failed: the inner store logs it)
    };
    static void writeWaiting(PreferencesStoring &inner, Writes &writes);

    std::shared_ptr<PreferencesStoring> inner_;
    std::shared_ptr<Writes> writes_ = std::make_shared<Writes>();
    QString lane_;
    std::chrono::milliseconds flushLimit_;
    std::optional<AppPreferences> current_;
};

}  // namespace quillmoor::core
