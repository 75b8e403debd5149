// Undo files of any content and size, undone to whole or by any partition mask into buffers of
// any room: a restore fills at most its room with exactly the version's events (whole) or the
// kept and taken ones in order (by partition); a refusal changes neither the buffer nor the
// history.

#include <algorithm>
#include <cstring>
#include <fstream>
#include <tuple>
#include <vector>

#include "mixengine/files/UndoStore.h"
#include "testkit/fixtures/FuzzCheck.h"
#include "testkit/fixtures/FuzzSuite.h"

// Replaces a saved undo version with arbitrary bytes, undoes to it, and checks the result, the
// untouched rest of the buffer and the history. The input is consumed in a fixed order: mask,
// room, present events, then all that is left as the version's file. The store is static, so its
// history is cleared and built again in every run before the file is overwritten.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvane;
    static CUndoStore store(fuzz::FuzzSuite().root() / "undo fuzz");
    fuzz::InputReader input(data, size);
    const int mask = input.byte() & 7;
    const std::int32_t room = input.u16() % 600;
    std::vector<AutoEvent> current(input.byte() % 40);
    for (AutoEvent& event : current) {
        const auto piece = input.take(sizeof event);
        // Zeroed first, so that input running out in the middle of an event leaves its remaining
        // bytes zero.
        event = AutoEvent{};
        std::memcpy(&event, piece.data(), piece.size());
    }
    store.UndoClear();
    store.UndoSave(std::vector<AutoEvent>(3));
    store.UndoSave(std::vector<AutoEvent>(2));
    // The saves must be over before the version's file is replaced below, or a late one could
    // overwrite the fuzzed bytes.
    store.WaitForSaves();
    const std::vector<std::uint32_t> levels = store.Levels();
    const std::string name = CUndoStore::VersionName(levels.at(1));
    const auto rest = input.take(input.remaining());
    {
        std::ofstream out(store.Folder("undo") / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(rest.data()), static_cast<std::streamsize>(rest.size()));
    }
    const std::size_t fileEvents = rest.size() / sizeof(AutoEvent);
    // Paths 0 to 4 give -1, 0, 1, 2, -1: three partitions to match the three mask bits, and -1 for
    // none.
    auto partitionOf = [](int path) { return path >= 0 && path < 500 ? path % 4 - 1 : -1; };
    // Four events more than the room, filled with nines like the rest, show a write past it.
    std::vector<AutoEvent> buffer(static_cast<std::size_t>(room) + 4);
    std::fill(buffer.begin(), buffer.end(), AutoEvent{9, 9, 9, 9, 9, 9, 9, 9, 9});
    const std::vector<AutoEvent> before = buffer;
    std::int32_t count = -1;
    const bool ok = store.Undo(name, buffer.data(), room, count, current, mask, partitionOf);
    if (!ok) {
        FUZZ_CHECK(count == -1 && std::memcmp(buffer.data(), before.data(), buffer.size() * sizeof(AutoEvent)) == 0,
                   "a refused undo wrote");
        FUZZ_CHECK(store.Levels() == levels, "a refused undo changed the history");
        return 0;
    }
    FUZZ_CHECK(count >= 0 && count <= room, "%d events in a room of %d", count, room);
    FUZZ_CHECK(std::memcmp(buffer.data() + count, before.data() + count, (buffer.size() - static_cast<std::size_t>(count)) * sizeof(AutoEvent)) == 0,
               "the undo wrote past its events");
    if (mask == CUndoStore::kAllPartitions) {
        FUZZ_CHECK(static_cast<std::size_t>(count) == fileEvents, "%d of %zu events", count, fileEvents);
        FUZZ_CHECK(std::memcmp(buffer.data(), rest.data(), static_cast<std::size_t>(count) * sizeof(AutoEvent)) == 0,
                   "the version changed on its way");
    } else {
        for (std::int32_t i = 1; i < count; ++i) {
            const AutoEvent& a = buffer[static_cast<std::size_t>(i - 1)];
            const AutoEvent& b = buffer[static_cast<std::size_t>(i)];
            // Path is not part of the order, and equal neighbours are allowed.
            FUZZ_CHECK(std::tie(a.frame, a.process, a.control, a.value) <= std::tie(b.frame, b.process, b.control, b.value),
                       "the merge is out of order at %d", i);
        }
    }
    // Undoing to levels[1] must drop levels[0] and leave that one version.
    FUZZ_CHECK(store.Levels().size() == 1 && store.Levels()[0] == levels[1], "the undone version is not current");
    return 0;
}
