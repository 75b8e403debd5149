// Container files from anywhere: opened read-only, every section number read into buffers of
// several sizes. A header is taken only with at most 28 entries pointing past the header; a read
// never fills more than its buffer nor more than the section's stored length, a read that
// succeeds filled the section whole (or the whole buffer of a plain one), and the file is never
// written.

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "mixengine/files/AutomationFile.h"
#include "testkit/fixtures/FuzzCheck.h"
#include "testkit/fixtures/FuzzSuite.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvane;
    const std::filesystem::path path = fuzz::FuzzSuite().root() / "fuzz.auto";
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                  static_cast<std::streamsize>(size));
    CAutomationFile file;
    FUZZ_CHECK(file.Open(path, CAutomationFile::Access::ReadOnly), "the file does not open");
    if (file.HasValidHeader()) {
        FUZZ_CHECK(file.EntryCount() <= CAutomationFile::kMaxEntries, "%d entries", file.EntryCount());
        for (int i = 0; i < CAutomationFile::kMaxEntries; ++i)
            FUZZ_CHECK(file.Entry(i).id < 0 || file.Entry(i).offset >= 1024, "entry %d inside the header", i);
    } else {
        FUZZ_CHECK(file.EntryCount() == 0, "a file without a header has entries");
    }
    constexpr std::size_t kGuard = 16;
    for (std::int32_t id = -1; id <= 29; ++id) {
        const std::int64_t length = file.SectionLength(id);
        // Buffers shorter than, as long as and longer than the section (a missing one: small ones).
        std::vector<std::size_t> rooms{0, 7, 1000};
        if (length > 0 && length < 400000)
            rooms.insert(rooms.end(), {static_cast<std::size_t>(length) - 1, static_cast<std::size_t>(length) + 9});
        for (const std::size_t room : rooms) {
            std::vector<std::uint8_t> buffer(room + kGuard, 0xA5);
            std::size_t got = 12345;
            const bool ok = file.ReadSection(id, buffer.data(), room, &got);
            FUZZ_CHECK(got <= room, "section %d filled %zu of %zu", id, got, room);
            FUZZ_CHECK(length >= 0 || (!ok && got == 0), "a missing section %d was read", id);
            if (length >= 0) FUZZ_CHECK(got <= static_cast<std::size_t>(length), "section %d read past its length", id);
            if (ok) {
                const std::size_t whole = std::min(room, static_cast<std::size_t>(length));
                FUZZ_CHECK(got == whole, "section %d succeeded with %zu of %zu", id, got, whole);
            }
            for (std::size_t i = room; i < buffer.size(); ++i)
                FUZZ_CHECK(buffer[i] == 0xA5, "section %d wrote past its buffer", id);
        }
    }
    file.Close();
    std::ifstream in(path, std::ios::binary);
    const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    FUZZ_CHECK(after.size() == size && (size == 0 || std::memcmp(after.data(), data, size) == 0), "the file changed");
    return 0;
}
