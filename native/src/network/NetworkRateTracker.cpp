/*
 * Compares each sample's counters with those of the sample before and publishes bytes per second
 * by pid. The new maps are built aside and then replace the old ones whole, which is how pids
 * absent from the sample drop out. Samples must be applied in order, as each one becomes the
 * baseline of the next.
 */
#include "network/NetworkRateTracker.h"

namespace quillmoor::native {

void NetworkRateTracker::apply(const NetworkSample &sample) {
    std::unordered_map<int32_t, Previous> previous;
    NetworkRateMap rates;
    previous.reserve(sample.rows.size());
    rates.reserve(sample.rows.size());
    for (const NetworkSampleRow &row : sample.rows) {
        Previous before;
        if (const auto it = previous_.find(row.pid); it != previous_.end()) {
            before = it->second;
        } else if (previousSampleMs_) {
            // A pid with 5000 bytes received that first shows at 3000 ms, after a sample at 1000
            // ms, gets 5000 bytes over 2 seconds, or 2500 per second.
            before = Previous{*previousSampleMs_, 0, 0};
        } else {
            previous.emplace(row.pid, Previous{sample.timestamp_ms, row.received_bytes, row.sent_bytes});
            continue;
        }
        NetworkRate rate{0.0, 0.0, row.received_bytes, row.sent_bytes};
        // Equal or older timestamps and falling counters (a reset) give no rate, only totals.
        if (sample.timestamp_ms > before.timestamp_ms && row.received_bytes >= before.received &&
            row.sent_bytes >= before.sent) {
            double seconds = static_cast<double>(sample.timestamp_ms - before.timestamp_ms) / 1000.0;
            rate.rx_bytes_per_sec = static_cast<double>(row.received_bytes - before.received) / seconds;
            rate.tx_bytes_per_sec = static_cast<double>(row.sent_bytes - before.sent) / seconds;
        }
        rates.emplace(row.pid, rate);
        previous.emplace(row.pid, Previous{sample.timestamp_ms, row.received_bytes, row.sent_bytes});
    }
    previous_ = std::move(previous);
    previousSampleMs_ = sample.timestamp_ms;
    latest_ = std::move(rates);
}

void NetworkRateTracker::reset() {
    previous_.clear();
    previousSampleMs_.reset();
    latest_.clear();
}

}  // namespace quillmoor::native
