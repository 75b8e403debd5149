// The local file server's back end driven by whatever the console asks: runs of operations with
// any names, notes, positions and data. Held to: every mapped name's last piece holds no unsafe
// byte and no blank at its ends; the current folder never leaves the console root; a write of
// n bytes answers n and moves the position on by n; a read answers at most what was asked and
// moves the position by what it answered; a listing stays within its 32768 bytes.
//
// Input: a run of [op][piece...] records; op % 9 picks the operation.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "mixengine/fileserver/FilerBackEnd.h"
#include "testkit/fixtures/FuzzCheck.h"
#include "testkit/fixtures/FuzzSuite.h"

namespace {

using namespace korvane;
namespace fs = std::filesystem;

std::string Text(std::span<const std::uint8_t> piece) { return std::string(piece.begin(), piece.end()); }

bool Inside(const fs::path& path, const fs::path& root) {
    const auto [end, at] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    if (end != root.end()) return false;
    for (auto p = at; p != path.end(); ++p)
        if (*p == "..") return false;
    return true;
}

void CheckMapped(std::string_view name) {
    const std::string mapped = CFilerBackEnd::MapName(name);
    const std::size_t slash = mapped.rfind('\\');
    const std::string_view last = std::string_view(mapped).substr(slash == std::string::npos ? 0 : slash + 1);
    for (const char c : last) {
        const auto b = static_cast<unsigned char>(c);
        FUZZ_CHECK(b >= 0x20 && b < 0x7F && std::string_view("!\"*/:<>?[]^`{|}~").find(c) == std::string_view::npos,
                   "byte 0x%02X kept in \"%s\"", b, mapped.c_str());
    }
    FUZZ_CHECK(mapped.empty() || (mapped.front() != ' ' && mapped.back() != ' '), "blank at an end of \"%s\"",
               mapped.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzSuite();
    CFilerBackEnd& filer = CFilerBackEnd::Instance();
    static const fs::path root = CFilerBackEnd::RootFolder();
    static int key = 0;
    filer.RootDirectory(&key);
    fuzz::InputReader input(data, size);
    int steps = 0;
    while (!input.empty() && steps++ < 64) {
        const std::uint8_t op = input.byte();
        switch (op % 9) {
            case 0: {
                const std::string name = Text(input.piece());
                CheckMapped(name);
                filer.ChangeDirectory(&key, name);
                break;
            }
            case 1: filer.ParentDirectory(&key); break;
            case 2: {
                const std::string name = Text(input.piece());
                filer.CreateEntry(&key, name, Text(input.piece()));
                break;
            }
            case 3: {
                const std::string from = Text(input.piece());
                filer.Rename(&key, from, Text(input.piece()));
                break;
            }
            case 4: filer.Delete(&key, Text(input.piece())); break;
            case 5: {
                std::uint32_t position = input.u16();
                const auto bytes = input.piece();
                const std::uint32_t before = position;
                const std::uint32_t wrote =
                    filer.Write(&key, position, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
                if (wrote != 0 || !bytes.empty()) {
                    FUZZ_CHECK(wrote == 0 || wrote == bytes.size(), "%u of %zu bytes written", wrote, bytes.size());
                    if (wrote != 0) FUZZ_CHECK(position == before + wrote, "position %u after %u + %u", position, before, wrote);
                }
                break;
            }
            case 6: {
                std::uint32_t position = input.u16();
                const std::uint32_t before = position;
                std::vector<std::uint8_t> buffer(input.byte());
                const std::uint32_t got =
                    filer.Read(&key, position, buffer.data(), static_cast<std::uint32_t>(buffer.size()));
                FUZZ_CHECK(got <= buffer.size() && position == before + got, "read %u of %zu, position %u from %u", got,
                           buffer.size(), position, before);
                break;
            }
            case 7: {
                const auto listing = filer.ListEntries(&key);
                FUZZ_CHECK(listing.size() <= 32768, "a listing of %zu bytes", listing.size());
                break;
            }
            default: filer.SetAttributes(&key, input.byte()); break;
        }
        FUZZ_CHECK(Inside(filer.CurrentFolder(&key), root), "the current folder %s left the root",
                   filer.CurrentFolder(&key).c_str());
    }
    // The next input starts from an empty console root.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(root, ec)) fs::remove_all(entry.path(), ec);
    return 0;
}
