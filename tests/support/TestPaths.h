// Where this build keeps its trees and the programs the tests start. The paths are compiled into one file of
// the test support only: a path of this checkout in every test's compile would keep the compiler cache of one
// checkout from serving another.
#pragma once

#include <string>

namespace quillmoor::testing {

const std::string &testBinaryDir();  // the build tree
const std::string &testSourceDir();  // the source tree
// The programs and the files generated for them; null in a build without them.
const char *helperBinary();
const char *helperTestbuildBinary();
const char *helperServiceUnit();
const char *helperAppArmorProfile();
const char *explorerBinary();
// The program's helper client asking one request, as whichever user runs it (HelperClientProbe.cpp).
const char *helperClientProbeBinary();
// The program that returns from main while the native library's threads work.
const char *exitWhileWorkersRunBinary();
// The library that, preloaded, holds a program's exit once exit has destroyed what it destroys.
const char *exitHoldLibrary();
// The library that, preloaded, holds a program's writes before they reach the disk (WriteHold.cpp).
const char *writeHoldLibrary();

}  // namespace quillmoor::testing
