// The update server's digest file: whatever its bytes, each digest is empty or exactly 32
// lower-case hexadecimal digits that stand after their marker within the first 4096 bytes.

#include <string>
#include <string_view>

#include "testkit/fixtures/FuzzCheck.h"
#include "updater/check/UpdateVersionFile.h"

namespace {

bool Found(std::string_view text, std::string_view marker, const std::string& digest) {
    if (digest.empty()) return true;
    if (digest.size() != 32) return false;
    for (const char ch : digest)
        if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'))) return false;
    const std::size_t at = text.find(marker);
    return at != std::string_view::npos && text.substr(at + marker.size(), 32) == digest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvane;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const UpdateVersionFile file = UpdateVersionFile::Parse({bytes.data(), bytes.size()});
    const std::string_view seen = bytes.substr(0, UpdateVersionFile::kReadLimit);
    FUZZ_CHECK(Found(seen, "Ver: ", file.versionDigest), "version digest \"%s\"", file.versionDigest.c_str());
    FUZZ_CHECK(Found(seen, "EXE: ", file.installerDigest), "installer digest \"%s\"", file.installerDigest.c_str());
    return 0;
}
