/*
 * Turns paths that the build passes in as macros into functions. The two tree paths must be
 * defined or compilation stops, while those of the helper, the explorer and the client probe
 * become null without their macros, so callers check them before use.
 */
#include "TestPaths.h"

#ifndef QLM_TEST_BINARY_DIR
#error "QLM_TEST_BINARY_DIR must name the build tree"
#endif
#ifndef QLM_TEST_SOURCE_DIR
#error "QLM_TEST_SOURCE_DIR must name the source tree"
#endif

namespace quillmoor::testing {
namespace {

#ifdef QLM_HELPER_BINARY
constexpr const char *kHelper = QLM_HELPER_BINARY;
// QLM_HELPER_BINARY decides for all four: a build that defines it must define the other three as
// well.
constexpr const char *kHelperTestbuild = QLM_HELPER_TESTBUILD_BINARY;
constexpr const char *kHelperUnit = QLM_HELPER_SERVICE_UNIT;
constexpr const char *kHelperProfile = QLM_HELPER_APPARMOR_PROFILE;
#else
constexpr const char *kHelper = nullptr;
constexpr const char *kHelperTestbuild = nullptr;
constexpr const char *kHelperUnit = nullptr;
constexpr const char *kHelperProfile = nullptr;
#endif
#ifdef QLM_EXPLORER_BINARY
constexpr const char *kExplorer = QLM_EXPLORER_BINARY;
#else
constexpr const char *kExplorer = nullptr;
#endif
#ifdef QLM_HELPER_CLIENT_PROBE_BINARY
constexpr const char *kHelperClientProbe = QLM_HELPER_CLIENT_PROBE_BINARY;
#else
constexpr const char *kHelperClientProbe = nullptr;
#endif

}  // namespace

const std::string &testBinaryDir() {
    // Built on the first call, which the language makes safe between threads; later calls return
    // the same string.
    static const std::string dir = QLM_TEST_BINARY_DIR;
    return dir;
}

const std::string &testSourceDir() {
    static const std::string dir = QLM_TEST_SOURCE_DIR;
    return dir;
}

const char *helperBinary() { return kHelper; }
const char *helperTestbuildBinary() { return kHelperTestbuild; }
const char *helperServiceUnit() { return kHelperUnit; }
const char *helperAppArmorProfile() { return kHelperProfile; }
const char *explorerBinary() { return kExplorer; }
const char *helperClientProbeBinary() { return kHelperClientProbe; }
// These last three have no null fallback, so their macros must be defined in every build.
const char *exitWhileWorkersRunBinary() { return QLM_EXIT_WHILE_WORKERS_RUN_BINARY; }
const char *exitHoldLibrary() { return QLM_EXIT_HOLD_LIBRARY; }
const char *writeHoldLibrary() { return QLM_WRITE_HOLD_LIBRARY; }

}  // namespace quillmoor::testing
