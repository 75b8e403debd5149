#include "framework/windows/tests/FrameworkTestSupport.h"

// The Qt application of these tests is the GoogleTest environment of the framework's test
// support, which registers itself from the object file that holds Pump: naming Pump here keeps
// that object file in the test program.
namespace {
[[gnu::used]] void (*const g_keepQtEnvironment)() = &korvane::test::Pump;
}  // namespace
