// The mix setup file layer on any file and any name: the setup file, the stores and the "*.rcl"
// snapshots as the engine reads, sets aside and writes them.
//
// Byte 0: bit 0 lays the file's bytes over a default record's image (a whole-size file, so the
// take and the write-back are reached), else the file is the bytes alone; bit 1 reads a folder
// of that name instead of a file; bit 2 sets a refused file aside; bit 3 writes a taken record
// back and reads it again. Then a name piece (used when not empty) and the file's bytes.
//
// The read takes the file exactly when the record's own conversion takes its bytes, and then
// as many; otherwise the record is untouched and a reason is given. The version is the file's
// first word. No name throws, and a name the suite root cannot hold reads as unreadable. A file
// set aside keeps its bytes under a new name in its folder; a record written back as the store
// writes it (the current version) reads back to the same image but for the selection mode,
// which is written as 0.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "deskengine/engine/MixSetupFile.h"
#include "deskengine/base/MixSetupRecord.h"
#include "platform/system/SuiteRoot.h"
#include "testkit/fixtures/FuzzCheck.h"
#include "testkit/fixtures/FuzzSuite.h"

namespace {

using namespace korvane;
namespace fs = std::filesystem;
using Record = MixSetupRecord;
using Outcome = MixSetupFile::Outcome;

// Names are given inside a folder of the run's own, so that a name such as "..\\.." never has
// the run place or remove anything outside it; the read itself gets the whole name.
constexpr std::string_view kFolder = "C:\\Fuzz\\";
constexpr std::string_view kDefaultName = "mix.rcl";
constexpr std::size_t kSelectionModeOffset = 4;

const std::vector<std::uint8_t>& DefaultImage() {
    static const std::vector<std::uint8_t> image = Record::CreateNew()->toImage();
    return image;
}

std::vector<std::uint8_t> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const fs::path& path, std::span<const std::uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::optional<fs::path> Mapped(std::string_view name) {
    try {
        return platform::SuiteRoot::mapPath(name);
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzSuite();
    fuzz::InputReader input(data, size);
    const std::uint8_t flags = input.byte();
    const auto namePiece = input.piece();
    const std::string givenName(namePiece.begin(), namePiece.end());
    const std::span<const std::uint8_t> rest = input.rest();

    std::vector<std::uint8_t> bytes;
    if ((flags & 1) != 0) {
        bytes = DefaultImage();
        std::copy_n(rest.begin(), std::min(rest.size(), bytes.size()), bytes.begin());
    } else {
        bytes.assign(rest.begin(), rest.end());
    }

    // Records are a good half megabyte: one, set back to its defaults when a read changed it.
    static const std::unique_ptr<Record> record = Record::CreateNew();
    static bool changed = false;
    if (changed) record->fromImage(std::span<const std::uint8_t, Record::kSize>(DefaultImage().data(), Record::kSize));
    changed = false;

    const std::string name = std::string(kFolder) + (givenName.empty() ? std::string(kDefaultName) : givenName);
    const std::optional<fs::path> path = Mapped(name);
    static const fs::path sandbox = Mapped(std::string(kFolder) + "x")->parent_path();
    const bool inSandbox = path && path->parent_path() == sandbox;
    bool placed = false;
    if (inSandbox && !path->filename().empty() && path->filename() != "." && path->filename() != "..") {
        std::error_code error;
        fs::remove_all(*path, error);
        fs::create_directories(path->parent_path(), error);
        if ((flags & 2) != 0) {
            placed = fs::create_directory(*path, error);
        } else {
            WriteAll(*path, bytes);
            placed = fs::is_regular_file(*path, error) && fs::file_size(*path, error) == bytes.size();
        }
    }

    const MixSetupFile::ReadResult result = MixSetupFile::Read(name, *record);
    if (!path) {
        FUZZ_CHECK(result.outcome == Outcome::Unreadable, "a name outside the root read as %d",
                   static_cast<int>(result.outcome));
    }
    if (result.outcome == Outcome::Taken) {
        changed = true;
        FUZZ_CHECK(result.reason.empty(), "a taken file with a reason: %s", result.reason.c_str());
    } else {
        FUZZ_CHECK(result.taken == 0 && !result.reason.empty(), "nothing taken without a reason");
        FUZZ_CHECK(record->toImage() == DefaultImage(), "a file that was not taken changed the record");
    }
    if (!placed) return 0;

    if ((flags & 2) != 0) {
        FUZZ_CHECK(result.outcome == Outcome::Unreadable, "a folder read as %d", static_cast<int>(result.outcome));
        return 0;
    }
    const auto fresh = Record::CreateNew();
    const std::size_t expected = Record::ConvertFromFile(bytes, *fresh);
    FUZZ_CHECK(result.taken == expected && (result.outcome == Outcome::Taken) == (expected > 0),
               "the read took %zu bytes of a file the record takes %zu of", result.taken, expected);
    if (bytes.size() >= 4) {
        const auto version = static_cast<std::int32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 |
                                                       static_cast<std::uint32_t>(bytes[3]) << 24);
        FUZZ_CHECK(result.fileVersion == version, "version %d read from a file of version %d", result.fileVersion,
                   version);
    } else {
        FUZZ_CHECK(result.fileVersion == -1, "a version from a file of %zu bytes", bytes.size());
    }

    if (result.outcome == Outcome::Refused && (flags & 4) != 0) {
        std::string error;
        const std::string aside = MixSetupFile::SetAside(name, error);
        FUZZ_CHECK(!aside.empty(), "a refused file was not set aside: %s", error.c_str());
        const fs::path moved = path->parent_path() / aside;
        FUZZ_CHECK(!fs::exists(*path) && ReadAll(moved) == bytes, "the file set aside as %s lost its bytes",
                   aside.c_str());
        fs::remove(moved);
    }
    if (result.outcome == Outcome::Taken && (flags & 8) != 0) {
        // As the store saves: a record taken from an older version is written as the current one.
        record->version = Record::kCurrentVersion;
        FUZZ_CHECK(MixSetupFile::Write(name, *record), "a taken record could not be written back");
        FUZZ_CHECK(MixSetupFile::RemoveInterruptedSaves(name) == 0, "the write left a temporary file");
        std::vector<std::uint8_t> image = record->toImage();
        std::fill_n(image.begin() + kSelectionModeOffset, 4, std::uint8_t{0});
        const auto again = Record::CreateNew();
        const MixSetupFile::ReadResult reread = MixSetupFile::Read(name, *again);
        FUZZ_CHECK(reread.outcome == Outcome::Taken && again->toImage() == image,
                   "the record written back reads back otherwise");
    }
    std::error_code error;
    fs::remove_all(*path, error);
    return 0;
}
