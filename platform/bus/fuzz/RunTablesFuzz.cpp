// The tables the suite's processes share through files in the run directory (the window
// directory, the registered message numbers) on any bytes a process may have left there.
//
// A table reads any file as records of fields, and a table written back from what was read
// reads back the same. The window directory on that file lists only windows whose owner lives,
// each once; a window added then gets a handle no live window holds, inside the handle range
// and not the broadcast address, which it finds and removes again. A message name registered
// on that file gets a number from 0xC000 to 0xFFFF, the same when asked again, unless the file
// holds the last number (every number given out).

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/bus/MessageBus.h"
#include "platform/bus/WindowDirectory.h"
#include "platform/process/RunTable.h"
#include "platform/system/SuiteRoot.h"
#include "testkit/fixtures/FuzzCheck.h"
#include "testkit/fixtures/FuzzSuite.h"

namespace {

using namespace korvane;
using platform::RunTable;
using platform::WindowDirectory;

void WriteFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzSuite();
    if (size == 0) return 0;
    const std::uint8_t which = data[0];
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    const std::filesystem::path run = platform::SuiteRoot::runDirectory();

    // Any table: records read, written back unchanged, read again.
    {
        RunTable table(run / "fuzz-table");
        WriteFile(table.file(), bytes);
        const std::vector<RunTable::Record> records = table.read();
        for (const RunTable::Record& record : records) FUZZ_CHECK(!record.empty(), "a record without a field");
        FUZZ_CHECK(table.update([](std::vector<RunTable::Record>&) { return true; }), "the table was not written");
        FUZZ_CHECK(table.read() == records, "%zu records read, other ones after writing them back", records.size());
    }

    if ((which & 1) == 0) {
        WriteFile(run / "windows", bytes);
        const std::vector<platform::WindowEntry> windows = WindowDirectory::list();
        std::set<platform::WindowHandle> handles;
        for (const platform::WindowEntry& window : windows) {
            FUZZ_CHECK(handles.insert(window.handle).second, "window %u listed twice", window.handle);
            FUZZ_CHECK(window.ownerPid > 0 && ::kill(window.ownerPid, 0) == 0, "a window of process %d, which is gone",
                       static_cast<int>(window.ownerPid));
        }
        const platform::WindowHandle added = WindowDirectory::add("FuzzWindowClass", "fuzz");
        FUZZ_CHECK(added != 0 && added != platform::kBroadcastWindow && !handles.contains(added),
                   "window handle %u given out", added);
        const auto found = WindowDirectory::entry(added);
        FUZZ_CHECK(found && found->className == "FuzzWindowClass" && found->ownerPid == ::getpid(),
                   "the added window is not found");
        FUZZ_CHECK(WindowDirectory::remove(added) && !WindowDirectory::isWindow(added), "the window stays");
    } else {
        // The numbers are kept per run directory and name once known: a new name each run.
        static int run = 0;
        WriteFile(platform::SuiteRoot::runDirectory() / "messages", bytes);
        const std::string name = "FuzzMessage" + std::to_string(++run);
        std::uint32_t number = 0;
        try {
            number = platform::MessageBus::registerMessage(name);
        } catch (const std::length_error&) {
            return 0;  // the table holds the last number: every number is given out
        }
        FUZZ_CHECK(number >= 0xC000 && number <= 0xFFFF, "message number 0x%X", number);
        FUZZ_CHECK(platform::MessageBus::registerMessage(name) == number, "a second number for one name");
    }
    return 0;
}
