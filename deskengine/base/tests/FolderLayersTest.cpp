// DeskEngine's folders are layers: a file includes its own folder and the folders below it, never
// one above. The test reads every include of the sources, tests, benchmarks and fuzz targets and
// holds each to the order the folders' READMEs state.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "testkit/fixtures/ScopedSuite.h"

namespace fs = std::filesystem;

namespace {

// Lowest first. The library korvane_deskengine is base to shell; firmware and dialogs are
// libraries of their own above it; the front panel's tests and the programs sit on top.
constexpr std::string_view kOrder[] = {"base", "panellink", "links", "engine", "shell",
                                       "firmware", "dialogs", "frontpanel", "programs"};

std::optional<std::size_t> LayerOf(std::string_view folder) {
    const auto* at = std::find(std::begin(kOrder), std::end(kOrder), folder);
    if (at == std::end(kOrder)) return std::nullopt;
    return static_cast<std::size_t>(at - std::begin(kOrder));
}

struct Include {
    std::string file;    // below deskengine/, e.g. "links/ScreenLink.h"
    std::string header;  // below deskengine/, e.g. "engine/MainAss.h"
    int line = 0;
    bool operator<(const Include& other) const {
        return std::tie(file, header, line) < std::tie(other.file, other.header, other.line);
    }
};

struct Scan {
    std::vector<Include> includes;
    std::set<std::string> folders;  // every top folder a source file was read in
};

// The header below deskengine/ that a line includes, if it is an include of one.
std::optional<std::string> IncludedHeader(std::string_view line) {
    const auto skipBlanks = [&] { line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size())); };
    skipBlanks();
    if (!line.starts_with('#')) return std::nullopt;
    line.remove_prefix(1);
    skipBlanks();
    if (!line.starts_with("include")) return std::nullopt;
    line.remove_prefix(7);
    skipBlanks();
    constexpr std::string_view kPrefix = "\"deskengine/";
    if (!line.starts_with(kPrefix)) return std::nullopt;
    line.remove_prefix(kPrefix.size());
    const std::size_t end = line.find('"');
    if (end == std::string_view::npos) return std::nullopt;
    return std::string(line.substr(0, end));
}

// Every include of deskengine/ by a source below root (DeskEngine's folder).
Scan ReadIncludes(const fs::path& root) {
    Scan scan;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
        const std::string file = entry.path().lexically_relative(root).generic_string();
        if (file.find('/') == std::string::npos) continue;
        scan.folders.insert(file.substr(0, file.find('/')));
        std::ifstream in(entry.path());
        std::string text;
        for (int line = 1; std::getline(in, text); ++line) {
            if (const auto header = IncludedHeader(text)) scan.includes.push_back({file, *header, line});
        }
    }
    std::sort(scan.includes.begin(), scan.includes.end());
    return scan;
}

std::string FolderOf(const std::string& path) { return path.substr(0, path.find('/')); }

struct Verdict {
    std::vector<std::string> upward;          // includes against the order
    std::vector<std::string> unknownFolders;  // folders with no place in the order
};

Verdict Judge(const Scan& scan) {
    Verdict verdict;
    for (const std::string& folder : scan.folders)
        if (!LayerOf(folder)) verdict.unknownFolders.push_back(folder);
    for (const Include& include : scan.includes) {
        const auto from = LayerOf(FolderOf(include.file));
        const auto to = LayerOf(FolderOf(include.header));
        if (!from) continue;  // reported as an unknown folder
        if (!to) {
            verdict.unknownFolders.push_back(include.header + " (included by " + include.file + ")");
            continue;
        }
        if (*to <= *from) continue;
        verdict.upward.push_back(include.file + ":" + std::to_string(include.line) + " includes " + include.header);
    }
    return verdict;
}

std::string Lines(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) text += "\n  " + item;
    return text;
}

void WriteFile(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

}  // namespace

// The reader on a small tree: an include of a higher folder is found with its line, one of a
// lower or the same folder is not, whatever the spacing of the directive; a folder the order
// does not know is named.
TEST(FolderLayersTest, AnIncludeOfAHigherFolderIsFoundAndANewFolderIsNamed) {
    korvane::testkit::ScopedSuite suite;
    const fs::path root = suite.root() / "deskengine";
    WriteFile(root / "links/Link.cpp",
              "#include \"deskengine/links/Link.h\"\n"
              "#include \"deskengine/panellink/ConsoleMessage.h\"\n"
              "#include <vector>\n"
              "  #  include \"deskengine/engine/MainAss.h\"\n"
              "// #include \"deskengine/shell/DeskEngineApp.h\" is text, not an include\n");
    WriteFile(root / "base/EngineLog.h", "#include \"deskengine/base/Stopwatch.h\"\n");
    WriteFile(root / "newpart/Part.h", "#include \"deskengine/base/EngineLog.h\"\n");
    WriteFile(root / "shell/tests/ShellTest.cpp", "#include \"deskengine/programs/Main.h\"\n");

    const Verdict verdict = Judge(ReadIncludes(root));
    EXPECT_EQ(verdict.upward, (std::vector<std::string>{"links/Link.cpp:4 includes engine/MainAss.h",
                                                        "shell/tests/ShellTest.cpp:1 includes programs/Main.h"}));
    EXPECT_EQ(verdict.unknownFolders, std::vector<std::string>{"newpart"});
}

// DeskEngine itself: no include against the order.
TEST(FolderLayersTest, DeskEnginesIncludesKeepTheOrderOfItsFolders) {
    const Scan scan = ReadIncludes(KORVANE_DESKENGINE_DIR);
    for (const std::string_view folder : kOrder)
        EXPECT_TRUE(scan.folders.contains(std::string(folder))) << "no source read in " << folder;
    const Verdict verdict = Judge(scan);
    EXPECT_TRUE(verdict.upward.empty()) << "includes of a higher folder:" << Lines(verdict.upward);
    EXPECT_TRUE(verdict.unknownFolders.empty())
        << "folders without a place in the order (kOrder and the READMEs):" << Lines(verdict.unknownFolders);
}
