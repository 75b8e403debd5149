// Mix setup images as the engine loads them from a file (the mix setup, the stores, "*.rcl"
// snapshots): taken, checked and migrated. Afterwards every link ring closes within the
// elements, every gang row's list ends, and a second check finds nothing to repair.
//
// The input describes an image instead of being one (an image is 555,529 bytes): byte 0 picks
// the keep-links flag and whether the image is cut, then come the version, the cut length and
// patches [u32 offset][length byte][bytes] laid over a default record's image.

#include "deskengine/base/MixSetupRecord.h"
#include "testkit/fixtures/FuzzCheck.h"

namespace {

using namespace korvane;
using Record = MixSetupRecord;

// A record as the loader makes one for every load, and its image; made once.
const Record& DefaultRecord() {
    static const std::unique_ptr<Record> record = Record::CreateNew();
    return *record;
}
const std::vector<std::uint8_t>& DefaultImage() {
    static const std::vector<std::uint8_t> image = DefaultRecord().toImage();
    return image;
}

void CheckRings(const Record::LinkRing& table, char name) {
    for (int e = 0; e < Record::kElementCount; ++e) {
        int current = e;
        int steps = 0;
        do {
            const int next = table[current];
            FUZZ_CHECK(next >= 0 && next < Record::kElementCount, "ring %c: element %d points to %d", name, current,
                       next);
            current = next;
            ++steps;
        } while (current != e && steps <= Record::kElementCount);
        FUZZ_CHECK(current == e, "ring %c: the ring through %d does not close", name, e);
    }
}

void CheckGangWalks(const Record& record) {
    for (int g = 0; g < Record::kGangRows; ++g) {
        const Record::GangMap& row = record.gangMaps[g];
        int steps = 0;
        for (int m = row[g]; m != -1; m = row[m]) {
            FUZZ_CHECK(m >= 0 && m < Record::kGangRows, "gang %d: member %d outside the rows", g, m);
            FUZZ_CHECK(++steps <= Record::kGangRows, "gang %d: the walk does not end", g);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::InputReader input(data, size);
    const std::uint8_t flags = input.byte();
    const bool keepLinks = (flags & 1) != 0;
    // Records and images are a good half megabyte each: one set, reused from run to run.
    static std::vector<std::uint8_t> image;
    static std::vector<std::uint8_t> saved(Record::kSize);
    static const auto record = std::make_unique<Record>();
    static const auto reloaded = std::make_unique<Record>();
    image.assign(DefaultImage().begin(), DefaultImage().end());
    const std::uint32_t version = input.u32();
    for (int i = 0; i < 4; ++i) image[i] = static_cast<std::uint8_t>(version >> (8 * i));
    const std::uint32_t cut = input.u32();
    while (!input.empty()) {
        const std::uint32_t offset = input.u32() % Record::kSize;
        const auto patch = input.piece();
        std::copy_n(patch.begin(), std::min<std::size_t>(patch.size(), Record::kSize - offset),
                    image.begin() + offset);
    }
    if ((flags & 2) != 0) image.resize(cut % (Record::kSize + 2));

    *record = DefaultRecord();
    const std::size_t taken = Record::ConvertFromFile(image, *record);
    if (taken == 0) return 0;
    FUZZ_CHECK(taken <= image.size() && taken <= Record::kSize, "%zu bytes taken of %zu", taken, image.size());
    const auto fileVersion = static_cast<std::int32_t>(version);
    record->CheckLoaded();
    record->Migrate(fileVersion, keepLinks);

    CheckRings(record->linkRingsA, 'A');
    CheckRings(record->linkRingsB, 'B');
    CheckRings(record->linkRingsC, 'C');
    CheckRings(record->linkRingsD, 'D');
    CheckGangWalks(*record);
    const Record::Repairs again = record->CheckLoaded();
    FUZZ_CHECK(!again.any(),
               "a second check repairs: rings %d%d%d%d, gang rows %d, entries %d, index %d, snapshot lengths %d, "
               "insert orders %d",
               again.brokenRings[0], again.brokenRings[1], again.brokenRings[2], again.brokenRings[3],
               again.gangRowsCleared, again.gangEntriesCleared, again.gangIndexCorrected, again.snapshotLengthsCleared,
               again.insertOrdersReset);
    // What the engine writes back reads back as the same record.
    record->toImage(std::span<std::uint8_t, Record::kSize>(saved.data(), Record::kSize));
    reloaded->fromImage(std::span<const std::uint8_t, Record::kSize>(saved.data(), Record::kSize));
    FUZZ_CHECK(*reloaded == *record, "the saved image does not read back as the record");
    return 0;
}
