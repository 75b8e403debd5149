/*
 * Reads whole files, and writes them through a neighbouring .part file.
 */
#include "testkit/Files.h"

#include <fstream>
#include <sstream>

namespace korvane::testkit {

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFileAtomically(const std::filesystem::path& path, const std::string& text) {
    const std::filesystem::path part = path.string() + ".part";
    // The temporary stream closes at the end of this statement, so the text is flushed before the
    // rename.
    std::ofstream(part, std::ios::binary) << text;
    std::filesystem::rename(part, path);
}

}  // namespace korvane::testkit
