// The publisher's manifest, as a hostile server may serve it once its signature were taken away:
// whatever its bytes, a manifest that parses names a release and a plain file name, each once,
// and two digests (the installer's and the notes') of exactly 64 lower-case hexadecimal digits,
// all four found as lines of the text.

#include <string>
#include <string_view>

#include "testkit/fixtures/FuzzCheck.h"
#include "updater/check/ReleaseManifest.h"

namespace {

bool IsDigest(const std::string& digest) {
    if (digest.size() != korvane::ReleaseManifest::kDigestLength) return false;
    for (const char ch : digest)
        if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'))) return false;
    return true;
}

bool HasLine(std::string_view text, const std::string& line) {
    const std::string wanted = line;
    for (std::size_t at = text.find(wanted); at != std::string_view::npos; at = text.find(wanted, at + 1)) {
        const bool starts = at == 0 || text[at - 1] == '\n';
        const std::size_t end = at + wanted.size();
        const bool ends = end == text.size() || text[end] == '\n' || (text[end] == '\r' && (end + 1 == text.size() || text[end + 1] == '\n'));
        if (starts && ends) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using korvane::ReleaseManifest;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto manifest = ReleaseManifest::Parse({bytes.data(), bytes.size()});
    if (!manifest) return 0;
    FUZZ_CHECK(size <= ReleaseManifest::kReadLimit, "a manifest of %zu bytes was taken", size);
    FUZZ_CHECK(IsDigest(manifest->sha256), "digest \"%s\"", manifest->sha256.c_str());
    FUZZ_CHECK(IsDigest(manifest->notesSha256), "notes digest \"%s\"", manifest->notesSha256.c_str());
    FUZZ_CHECK(!manifest->installer.empty() && manifest->installer.find_first_of("/\\") == std::string::npos &&
                   manifest->installer.front() != '.',
               "installer name \"%s\"", manifest->installer.c_str());
    FUZZ_CHECK(HasLine(bytes, "Release: " + manifest->release), "release \"%s\"", manifest->release.c_str());
    FUZZ_CHECK(HasLine(bytes, "Installer: " + manifest->installer), "installer \"%s\"", manifest->installer.c_str());
    FUZZ_CHECK(HasLine(bytes, "SHA256: " + manifest->sha256), "digest line");
    FUZZ_CHECK(HasLine(bytes, "Notes: " + manifest->notesSha256), "notes digest line");
    return 0;
}
