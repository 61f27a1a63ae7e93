// Takes a timed call-stack sample of one process with our sampler tool and leaves it as a text file
// in a private folder. Blocks until the tool ends: never call it on the GUI thread.
#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "Inspection/ProcessStartTimeReader.h"
#include "Model/ProcessIdentity.h"

namespace quillmoor::core {

class ProcessSampler {
public:
    struct Outcome {
        bool succeeded = false;
        QString path;     // the written sample (or the prepared folder), on success
        QString message;  // why not: a text for the user from sample(), for the log from the steps

        static Outcome success(QString path) { return {true, std::move(path), {}}; }
        static Outcome failed(QString message) { return {false, {}, std::move(message)}; }
        bool operator==(const Outcome &) const = default;
    };

    struct Options {
        QString toolPath;      // absolute
        QString outputFolder;  // made private (0700) when missing
        std::function<int64_t()> nowSeconds;
        // Beyond the sampling duration, for the tool to symbolise and write.
        std::chrono::milliseconds grace{10000};
        ProcessStartTimeReader startTimeOf = ProcessStartTime::readLive;

        // The tool next to this program, else the installed one; the folder under $XDG_RUNTIME_DIR,
        // else under the temporary folder; the wall clock.
        static Options standard();
    };

    // The tool is given a pid, so the process's start time is compared before and after it runs: a pid
    // is not handed to another process while its own lives, so a match on both sides means the sample
    // is of the chosen process.
    static Outcome sample(const ProcessIdentity &target, int durationSeconds,
                          const Options &options = Options::standard());

    // The private folder, created 0700 when missing; a failure saying why when it is not ours, not private,
    // or a link.
    static Outcome preparePrivateFolder(const QString &folder);
    // Creates "quillmoor-sample-PID-SECONDS.txt" exclusively (a numbered name when taken) and returns
    // its path and open descriptor.
    static std::optional<std::pair<QString, int>> createOutputFile(const QString &folder, int32_t pid, int64_t seconds);
};

}  // namespace quillmoor::core
