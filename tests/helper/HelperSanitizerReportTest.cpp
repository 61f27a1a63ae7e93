// A helper started by a test writes its sanitizer reports where the test reads them, and a report fails
// that test: shown with a program that races for certain, started the way the helper is.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>

#include "HelperTestSupport.h"

namespace quillmoor::helpertest {
namespace {

#ifdef QLM_TSAN_RACE_PROBE
// Started as the helper is and waited for to end; its report is read when the process object goes.
void runRacingProgramAsHelper() {
    OpenTempDir dir;
    const std::string launcher = dir.path() + "/racing-helper";
    {
        std::ofstream script(launcher);
        script << "#!/bin/sh\nexec '" << QLM_TSAN_RACE_PROBE << "' string\n";
    }
    ASSERT_EQ(::chmod(launcher.c_str(), 0755), 0);
    HelperProcess racing({}, launcher.c_str());
    ASSERT_TRUE(eventually([&] { return !racing.alive(); }));
    EXPECT_NE(racing.sanitizerReports().find("ThreadSanitizer: data race"), std::string::npos);
}
#endif

TEST(HelperSanitizerReports, AReportOfTheStartedHelperFailsTheTestThatStartedIt) {
#ifndef QLM_TSAN_RACE_PROBE
    GTEST_SKIP() << "only a ThreadSanitizer build has the racing program";
#else
    EXPECT_NONFATAL_FAILURE(runRacingProgramAsHelper(), "the helper's sanitizer reported:");
#endif
}

}  // namespace
}  // namespace quillmoor::helpertest
