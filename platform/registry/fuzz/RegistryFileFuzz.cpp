// The settings database file as the store finds it: any bytes, a database cut short or damaged,
// or another program's database under the store's name. Whatever the file holds, opening the
// store never fails on it: a file the store cannot use is set aside under a name of its own
// with exactly its bytes, and the store starts a new one. Either way every key and value the
// store then lists reads without an error, and a value written reads back as written.
//
// Input: the file's bytes.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/registry/RegistryStore.h"
#include "platform/system/SuiteRoot.h"
#include "testkit/fixtures/FuzzCheck.h"
#include "testkit/fixtures/FuzzSuite.h"

namespace fs = std::filesystem;
using namespace korvane::platform;

namespace {

std::vector<std::uint8_t> Contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every key below the key and its values, at most a bounded number of them.
void Walk(RegistryStore& store, const RegistryKey& key, int depth, int& budget) {
    if (depth > 8 || budget <= 0) return;
    for (const NamedValue& value : key.values()) {
        --budget;
        FUZZ_CHECK(key.value(value.name).has_value(), "a listed value does not read");
    }
    for (const std::string& name : key.subkeyNames()) {
        if (--budget <= 0) return;
        const std::string path = key.path().empty() ? name : key.path() + "\\" + name;
        // A name the store lists it opens, unless it cannot be a key's name at all.
        if (const auto sub = store.openKey(key.hive(), path)) Walk(store, *sub, depth + 1, budget);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    korvane::fuzz::FuzzSuite();
    const fs::path folder = SuiteRoot::path() / "registry-file";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path file = folder / RegistryStore::kFileName;
    {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const std::vector<std::uint8_t> bytes(data, data + size);
    {
        RegistryStore store(file, folder / "run");
        std::vector<fs::path> aside;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().starts_with(std::string(RegistryStore::kFileName) + ".damaged-"))
                if (!entry.path().filename().string().ends_with("-wal") && !entry.path().filename().string().ends_with("-shm"))
                    aside.push_back(entry.path());
        FUZZ_CHECK(aside.size() <= 1, "%zu files set aside", aside.size());
        if (!aside.empty()) FUZZ_CHECK(Contents(aside.front()) == bytes, "the file set aside is not the file found");

        int budget = 2000;
        for (const Hive hive : {Hive::CurrentUser, Hive::LocalMachine}) {
            const auto root = store.openKey(hive, "");
            FUZZ_CHECK(root.has_value(), "a hive without its root");
            Walk(store, *root, 0, budget);
        }
        const CreatedKey made = store.createKey(Hive::LocalMachine, "Software\\Fuzz\\Check");
        FUZZ_CHECK(made.key.has_value(), "no key made: %s", toString(made.status));
        const RegistryValue value = RegistryValue::dword(0x12345678);
        FUZZ_CHECK(made.key->setValue("Value", value) == RegistryStatus::Ok, "the value is not written");
        FUZZ_CHECK(made.key->value("Value") == value, "the value written reads back otherwise");
    }
    return 0;
}
