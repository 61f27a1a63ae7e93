// The engine hands the sampler's rates to its records and its state to the C interface.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "FakeClock.h"
#include "FakeProcTree.h"
#include "engine/ProcessTreeEngine.h"
#include "enumeration/ProcessEnumerator.h"
#include "qlm/qlm.h"

namespace quillmoor::native {
namespace {

using quillmoor::testing::FakeClock;
using quillmoor::testing::FakeProcess;
using quillmoor::testing::FakeProcTree;

// Stands in for the sampler: it answers with whatever rates and state the test has set and counts
// the calls made to it. The test keeps its own shared pointer beside the engine's, so it can
// change the answers before a poll and read the counts after it.
class FixedNetworkSource final : public NetworkRateSource {
public:
    NetworkRateMap latestRatesByPid(uint64_t) override {
        ++asked;
        return rates;
    }
    void recoverIfStuck(const std::vector<ProcessRecord> &) override {}
    void shutdown() override { ++shutdowns; }
    NetworkSamplerStatus status() const override { return state; }

    NetworkRateMap rates;
    NetworkSamplerStatus state = NetworkSamplerStatus::active;
    int shutdowns = 0;
    int asked = 0;
};

TEST(EngineNetworkStatusTest, CarriesTheSamplersStateBesideItsRates) {
    FakeProcTree tree;
    tree.setBootTime(1'700'000'000);
    tree.addProcess(FakeProcess{.pid = 1, .ppid = 0, .comm = "init"});
    tree.addProcess(FakeProcess{.pid = 10, .ppid = 1, .comm = "client"});
    FakeClock clock;
    auto source = std::make_shared<FixedNetworkSource>();
    // The last figure, 500, is the one that comes back as the record's tx_total_bytes.
    source->rates[10] = NetworkRate{100.0, 50.0, 1000, 500};

    struct Case {
        bool enabled;
        NetworkSamplerStatus state;
        NetworkSamplerStatus expected;
    };
    // In the last case the source still says active but the engine must report disabled: the
    // configuration outranks the sampler's own state.
    for (const Case &c : std::vector<Case>{
             {true, NetworkSamplerStatus::active, NetworkSamplerStatus::active},
             {true, NetworkSamplerStatus::missingTool, NetworkSamplerStatus::missingTool},
             {true, NetworkSamplerStatus::parseFailed, NetworkSamplerStatus::parseFailed},
             {false, NetworkSamplerStatus::active, NetworkSamplerStatus::disabled},
         }) {
        // Set before the poll that picks it up. The source is shared by all the cases, while each
        // case builds a new engine, so that the status before its first poll can be checked as
        // well.
        source->state = c.state;
        EngineConfig config;
        config.network_enabled = c.enabled;
        config.gpu_enabled = false;
        EngineDependencies deps;
        deps.enumerator = std::make_shared<ProcessEnumerator>(tree.root());
        // A plain pointer to a local: the clock is declared before the engine and so outlives it.
        deps.clock = &clock;
        deps.network = source;
        ProcessTreeEngine engine(config, std::move(deps));
        EXPECT_EQ(engine.networkStatus(), NetworkSamplerStatus::disabled);  // nothing polled yet
        auto result = engine.poll();
        ASSERT_TRUE(result);
        EXPECT_EQ(engine.networkStatus(), c.expected);
        for (const ProcessRecord &r : result.value().snapshot.processes) {
            if (r.pid == 10) {
                // The source gives its rates in any state, so 500 is also expected for missingTool
                // and parseFailed; just the case with network figures off gives 0.
                EXPECT_EQ(r.tx_total_bytes, c.enabled ? 500u : 0u);
            }
        }
    }
    EXPECT_EQ(qlm_engine_network_status(nullptr), static_cast<uint32_t>(QLM_NETWORK_STATUS_DISABLED));
}

// With network figures off the sampler is not asked (so its tool never starts) and one that ran is
// stopped by the next poll; turned on again, the next poll asks it again.
TEST(EngineNetworkStatusTest, SamplesOnlyWhileNetworkFiguresAreWanted) {
    FakeProcTree tree;
    tree.addProcess(FakeProcess{.pid = 10, .ppid = 0, .comm = "client"});
    FakeClock clock;
    auto source = std::make_shared<FixedNetworkSource>();
    source->rates[10] = NetworkRate{100.0, 50.0, 1000, 500};
    EngineConfig config;
    config.gpu_enabled = false;
    EngineDependencies deps;
    deps.enumerator = std::make_shared<ProcessEnumerator>(tree.root());
    deps.clock = &clock;
    deps.network = source;
    ProcessTreeEngine engine(config, std::move(deps));

    // The two counts are running totals since the source was made, not figures for the single
    // step.
    struct Step {
        bool wanted;
        int asked;
        int shutdowns;
        uint64_t txTotal;
        NetworkSamplerStatus status;
    };
    // Going off after two polls leaves asked at 2 and raises shutdowns to 1. The second poll in a
    // row with figures off must not shut down again, so it stays 1, and turning them on brings
    // asked to 3.
    for (const Step &step : std::vector<Step>{{false, 0, 0, 0, NetworkSamplerStatus::disabled},
                                              {true, 1, 0, 500, NetworkSamplerStatus::active},
                                              {true, 2, 0, 500, NetworkSamplerStatus::active},
                                              {false, 2, 1, 0, NetworkSamplerStatus::disabled},
                                              {false, 2, 1, 0, NetworkSamplerStatus::disabled},
                                              {true, 3, 1, 500, NetworkSamplerStatus::active}}) {
        // Called before every poll, the first included, so the configuration's default for
        // network_enabled doesn't affect the steps.
        engine.setNetworkSampling(step.wanted);
        auto result = engine.poll();
        ASSERT_TRUE(result);
        EXPECT_EQ(source->asked, step.asked);
        EXPECT_EQ(source->shutdowns, step.shutdowns);
        // The tree holds one process, so the first record is pid 10.
        EXPECT_EQ(result.value().snapshot.processes.at(0).tx_total_bytes, step.txTotal);
        EXPECT_EQ(engine.networkStatus(), step.status);
    }
    qlm_engine_set_network_sampling(nullptr, 1);  // does nothing
}

}  // namespace
}  // namespace quillmoor::native
