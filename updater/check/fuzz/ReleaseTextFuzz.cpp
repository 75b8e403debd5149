// The update server's version line and release notes: a release that CompareVersions accepts
// splits into a version and a build of digits and dots only (the installer's file name is built
// from them), CompareVersions is antisymmetric, and notes are either refused or begin with
// "Korvane" and hold no line feed without its carriage return.

#include <string>
#include <string_view>

#include "testkit/fixtures/FuzzCheck.h"
#include "updater/check/CompareVersions.h"
#include "updater/check/ReleaseText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvane;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string line = ReleaseText::FirstLine(bytes);
    const int order = CompareVersions(line, "3.5.51");
    std::string version;
    std::string build;
    if (SplitRelease(line, version, build)) {
        FUZZ_CHECK(order != -21, "split a release CompareVersions refuses: %s", line.c_str());
        for (const char ch : version + build) FUZZ_CHECK((ch >= '0' && ch <= '9') || ch == '.', "'%c' in a name", ch);
        FUZZ_CHECK(build.find('.') == std::string::npos && !build.empty(), "build \"%s\"", build.c_str());
    }
    if (order != -21) FUZZ_CHECK(CompareVersions("3.5.51", line) == -order, "not antisymmetric for %s", line.c_str());
    if (const auto notes = ReleaseText::Notes(bytes)) {
        FUZZ_CHECK(notes->starts_with("Korvane"), "notes begin otherwise");
        for (std::size_t i = 0; i < notes->size(); ++i)
            if ((*notes)[i] == '\n') FUZZ_CHECK(i > 0 && (*notes)[i - 1] == '\r', "bare line feed at %zu", i);
    }
    return 0;
}
