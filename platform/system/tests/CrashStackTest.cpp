// The crash log's call stack symbolised after the crash: the frames a backtrace gives by module
// and offset are named with their function, file and line from the build's line tables.

#include "platform/system/CrashStack.h"

#include <gtest/gtest.h>

#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "testkit/fixtures/ScopedSuite.h"

namespace korvane::platform {
namespace {

// A frame is taken only from a line with a module path, an offset in hexadecimal without a symbol,
// and an address in brackets. The refused lines each break one of these or are not backtrace lines
// at all.
TEST(CrashStackTest, ABacktraceLineGivesItsModuleAndOffset) {
    struct Case {
        const char* line;
        std::optional<CrashStack::Frame> frame;
    };
    const Case cases[] = {
        {"/opt/k/DeskEngine(+0x4a2f1)[0x55d0c1a4a2f1]", CrashStack::Frame{"/opt/k/DeskEngine", 0x4a2f1}},
        {"/lib/x86_64-linux-gnu/libc.so.6(+0x3bfd0)[0x7f0e3c63bfd0]",
         CrashStack::Frame{"/lib/x86_64-linux-gnu/libc.so.6", 0x3bfd0}},
        // Already named by its symbol: nothing to ask.
        {"/lib/x86_64-linux-gnu/libc.so.6(abort+0xd3)[0x7f0e3c626472]", std::nullopt},
        {"/opt/k/DeskEngine(+0xzz)[0x1]", std::nullopt},
        {"/opt/k/DeskEngine(+0x10)", std::nullopt},
        {"(+0x10)[0x1]", std::nullopt},
        {"Program crash: DeskEngine", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto frame = CrashStack::ParseLine(c.line);
        // Stops the test on a mismatch, so past the check below both optionals hold a frame and
        // may be dereferenced.
        ASSERT_EQ(frame.has_value(), c.frame.has_value()) << c.line;
        if (!frame) continue;
        EXPECT_EQ(frame->module, c.frame->module) << c.line;
        EXPECT_EQ(frame->offset, c.frame->offset) << c.line;
    }
}

// A crash log as the handler writes it, with this test's own stack.
[[gnu::noinline]] void WriteLogHere(const std::string& path) {
    // The function is kept out of line so that it has a frame of its own, whose name the test
    // later looks for in the symbolised stack. It returns void because the ASSERT macros leave it
    // with a plain return.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    const std::string header = "Program crash: CrashStackTest\nCall stack:\n";
    ASSERT_EQ(::write(fd, header.data(), header.size()), static_cast<ssize_t>(header.size()));
    // Up to 16 frames, innermost first, so this function is among them however deep the test
    // runner's own calls go.
    void* frames[16];
    ::backtrace_symbols_fd(frames, ::backtrace(frames, 16), fd);
    ::close(fd);
}

std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(CrashStackTest, TheLogGainsTheStackWithFunctionsFilesAndLines) {
    testkit::ScopedSuite suite;
    const std::string log = (suite.root() / "crash.log").string();
    WriteLogHere(log);
    const std::string before = Read(log);
    ASSERT_TRUE(CrashStack::Symbolise(log)) << before;
    const std::string after = Read(log);
    // Finding the old text at position 0 proves that symbolising only appended, which also makes
    // the substr below yield just the added part.
    EXPECT_EQ(after.rfind(before, 0), 0u) << "the handler's stack stays as it was written";
    const std::string added = after.substr(before.size());
    EXPECT_EQ(added.rfind("Symbolised call stack:\n#0 ", 0), 0u) << added;
    EXPECT_NE(added.find("WriteLogHere"), std::string::npos) << added;
    EXPECT_NE(added.find("CrashStackTest.cpp:"), std::string::npos) << added;

    // The second call must refuse and leave the file byte for byte the same, or repeated calls
    // would pile up copies of the stack.
    EXPECT_FALSE(CrashStack::Symbolise(log)) << "a log is symbolised once";
    EXPECT_EQ(Read(log), after);
}

TEST(CrashStackTest, ALogWithoutAStackOrFileIsLeftAlone) {
    testkit::ScopedSuite suite;
    const std::string log = (suite.root() / "crash.log").string();
    // The frame line is well formed and parses to "/nowhere/Program" with offset 0x10, so the
    // refusal comes from the module being absent and not from the line's shape.
    std::ofstream(log) << "Program crash: CrashStackTest\nCall stack:\n/nowhere/Program(+0x10)[0x10]\n";
    EXPECT_FALSE(CrashStack::Symbolise(log)) << "a module that is not there";
    EXPECT_FALSE(CrashStack::Symbolise(suite.root() / "missing.log"));
}

}  // namespace
}  // namespace korvane::platform
