// The settings records every program derives from the registry (the server and link settings,
// the automation options, the boot source, the console configuration
// and the console's size), read from values of any type and bytes that any program, an older
// version or an operator may have stored under their keys:
//  - a number field reads a REG_DWORD of exactly four bytes as it is and a REG_SZ of plain digits
//    as its number; a missing value or one of any other type or size leaves the field's default;
//  - a record written back reads back the same;
//  - the server settings loop the panel mapper back only on a machine marked for debugging, and
//    leave the key marked as holding the indexed layout, with the indexed names of links 0 and 1
//    where it held the older one;
//  - the console's size keeps its path mode within its tables and sums the card table without
//    overflow.
//
// Input: entries of [key and name byte][type byte][length byte][bytes] until it ends.

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/names/RegistryNames.h"
#include "common/registry/AutomationOptions.h"
#include "common/registry/BootSource.h"
#include "common/registry/ConsoleConfig.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "common/registry/MaxPathSize.h"
#include "common/registry/ServerSettings.h"
#include "platform/registry/RegistryStore.h"
#include "testkit/fixtures/FuzzCheck.h"
#include "testkit/fixtures/FuzzSuite.h"

namespace {

using namespace korvane;
using platform::Hive;
using platform::RegistryValue;
using platform::ValueType;

constexpr std::string_view kCardTypeKey = "Software\\ZetSettings\\ZULSERVER\\CardType";
constexpr std::string_view kMezzanineKey = "SOFTWARE\\ZETVELK\\Hardware\\Mezzanine";

struct Place {
    Hive hive;
    std::string_view key;
    std::string name;
};

// Every value the records read, in one list the input indexes.
std::vector<Place> Places() {
    std::vector<Place> places;
    const auto add = [&](Hive hive, std::string_view key, std::string name) { places.push_back({hive, key, std::move(name)}); };
    const Hive lm = Hive::LocalMachine;
    const Hive cu = Hive::CurrentUser;
    for (const char* name : {"DebugMachine", "MixEngineLinkType", "MixEngineReboot", "MixEngineEnable", "SlotPlannerEnable",
                             "PanelMapperEnable", "Timeout", "SharedMemComms", "PanelMapperLoopback", "Version",
                             "CardLinkType", "AutoLoopbackMode", "AutoLinkNo", "CardFSSLinkType", "FSSLoopbackMode",
                             "FSSLinkNo", "AutoZulCacheSize", "AutoOptPriority", "AutoOptComms", "AutoOptThin",
                             "ControlCard", "BootFromWhat"})
        add(lm, ServerSettings::Key, name);
    for (std::size_t link = 0; link < ServerSettings::LinkCount; ++link)
        for (const char* base : {"Link Type ", "Link Loopback ", "Link Number "})
            add(lm, ServerSettings::Key, base + std::to_string(link));
    add(lm, ServerSettings::LinkDelayKey, "Value");
    for (const char* name : {"BravikConsoleType", "NumberOfFaders", "NumberOfChannelStrips", "MasterBucketPos", "CutABPath",
                             "SideCarSize", "RZQ2", "LivePXT", "LiveDetectTV", "MuteABPath", "NumGroupFaders",
                             "NumOutputFaders", "GroupFadersStartAt", "OutputFadersStartAt", "Force Copy Buffer",
                             "BravikPlus", "VelkEQ", "RZQTovren", "K79", "12Stems", "HWV", "KorvaneFaderPanelBits",
                             "Number of Partitions", "Objects", "Max Paths Mode"})
        add(lm, ConsoleConfigKey, name);
    add(lm, ServerConfigurationKey, "value");
    add(cu, kCardTypeKey, "Type");
    add(cu, kCardTypeKey, "WPK");
    for (std::size_t engine = 0; engine < CMaxPathSize::MaxEngines; ++engine) {
        add(lm, kCardTypeKey, "VMCount Engine " + std::to_string(engine));
        add(lm, kCardTypeKey, "ZPKCount Engine " + std::to_string(engine));
        for (std::size_t slot = 0; slot < CMaxPathSize::ZpkSlots; slot += 5)
            add(cu, kMezzanineKey,
                engine == 0 ? "ZPK " + std::to_string(slot)
                            : "Engine " + std::to_string(engine) + " ZPK " + std::to_string(slot));
    }
    return places;
}

const std::vector<Place>& AllPlaces() {
    static const std::vector<Place> places = Places();
    return places;
}

platform::RegistryStore& Store() { return platform::RegistryStore::instance(); }

std::optional<RegistryValue> Stored(Hive hive, std::string_view key, std::string_view name) {
    const auto opened = Store().openKey(hive, key);
    return opened ? opened->value(name) : std::nullopt;
}

// What a number field must read from the stored value; nullopt where the reader's own rules for
// texts decide (texts that are not plain short digits).
std::optional<std::uint32_t> Expected(Hive hive, std::string_view key, std::string_view name, std::uint32_t def) {
    const auto stored = Stored(hive, key, name);
    if (!stored) return def;
    if (stored->type == ValueType::Dword) return stored->data.size() == 4 ? *stored->asDword() : def;
    if (stored->type != ValueType::String) return def;
    const std::string text(stored->data.begin(), std::find(stored->data.begin(), stored->data.end(), 0));
    if (text.empty() || text.size() > 9 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return static_cast<std::uint32_t>(std::stoul(text));
}

void CheckNumber(std::string_view key, std::string_view name, std::int64_t read, std::int64_t def,
                 Hive hive = Hive::LocalMachine) {
    const auto expected = Expected(hive, key, name, static_cast<std::uint32_t>(def));
    if (!expected) return;
    FUZZ_CHECK(static_cast<std::uint32_t>(read) == *expected, "%.*s read %lld where the value gives %u",
               static_cast<int>(name.size()), name.data(), static_cast<long long>(read), *expected);
}

void Clear() {
    std::vector<std::pair<Hive, std::string_view>> keys;
    for (const Place& place : AllPlaces())
        if (std::find(keys.begin(), keys.end(), std::pair(place.hive, place.key)) == keys.end()) keys.emplace_back(place.hive, place.key);
    for (const auto& [hive, key] : keys) Store().deleteTree(hive, key);
}

void Apply(fuzz::InputReader& input) {
    const std::vector<Place>& places = AllPlaces();
    while (!input.empty()) {
        const Place& place = places[input.byte() % places.size()];
        RegistryValue value;
        value.type = static_cast<ValueType>(input.byte() % 12);
        value.data = fuzz::toVector(input.piece());
        if (const auto key = Store().createKey(place.hive, place.key).key) key->setValue(place.name, value);
    }
}

void CheckServerSettings() {
    // A key still in the older layout gets the indexed names of links 0 and 1 on this read.
    const bool older = Expected(Hive::LocalMachine, ServerSettings::Key, "Version", 0) == 0u;
    ServerSettings read;
    ReadServerSettings(read);
    const ServerSettings defaults;
    const std::string_view key = ServerSettings::Key;
    CheckNumber(key, "MixEngineLinkType", read.MixEngineLinkType, defaults.MixEngineLinkType);
    CheckNumber(key, "Timeout", read.Timeout, defaults.Timeout);
    CheckNumber(ServerSettings::LinkDelayKey, "Value", read.TransputerDelay, defaults.TransputerDelay);
    for (std::size_t link = 2; link < ServerSettings::LinkCount; ++link) {
        CheckNumber(key, "Link Type " + std::to_string(link), read.LinkType[link], defaults.LinkType[link]);
        CheckNumber(key, "Link Number " + std::to_string(link), read.LinkNumber[link], defaults.LinkNumber[link]);
    }
    int debugMachine = 0;
    CLocalMachineRegistryObject().ReadInt(key, "DebugMachine", debugMachine, 0);
    FUZZ_CHECK(!read.PanelMapperLoopback || debugMachine != 0, "the panel mapper looped back on a machine not for debugging");
    const auto version = Stored(Hive::LocalMachine, key, "Version");
    FUZZ_CHECK(version && version->asDword() == 1u, "the key is not marked as holding the indexed layout");
    if (older) {
        for (std::size_t link : {ServerSettings::FileServerLink, ServerSettings::AutomationLink})
            for (const char* base : {"Link Type ", "Link Loopback ", "Link Number "})
                FUZZ_CHECK(Stored(Hive::LocalMachine, key, base + std::to_string(link)), "link %zu has no indexed %s", link, base);
    }

    WriteServerSettings(read);
    ServerSettings again;
    ReadServerSettings(again);
    // Written back, the loopback stands only where the machine is marked for debugging, as read.
    FUZZ_CHECK(again == read, "the server settings written back read back otherwise");
}

template <class Record, class Read, class Write>
void CheckRoundTrip(const char* what, Read read, Write write) {
    Record first;
    read(first);
    write(first);
    Record second;
    read(second);
    FUZZ_CHECK(second == first, "the %s written back read back otherwise", what);
}

void CheckSmallRecords() {
    AutomationOptions options;
    ReadAutomationOptions(options);
    const AutomationOptions optionDefaults;
    CheckNumber(ServerSettings::Key, "AutoZulCacheSize", options.AutoZulCacheSize, optionDefaults.AutoZulCacheSize);
    CheckNumber(ServerSettings::Key, "AutoOptPriority", options.AutoOptPriority, optionDefaults.AutoOptPriority);
    CheckNumber(ServerSettings::Key, "AutoOptComms", options.AutoOptComms, optionDefaults.AutoOptComms);
    CheckNumber(ServerSettings::Key, "AutoOptThin", options.AutoOptThin, optionDefaults.AutoOptThin);
    CheckRoundTrip<AutomationOptions>("automation options", ReadAutomationOptions, WriteAutomationOptions);

    BootSource source;
    ReadBootSource(source);
    const BootSource sourceDefaults;
    CheckNumber(ServerSettings::Key, "ControlCard", source.ControlCard, sourceDefaults.ControlCard);
    CheckNumber(ServerSettings::Key, "BootFromWhat", source.BootFromWhat, sourceDefaults.BootFromWhat);
    CheckRoundTrip<BootSource>("boot source", ReadBootSource, WriteBootSource);
}

void CheckConsole() {
    CConsoleConfig config(true);
    const ConsoleConfiguration read = GetConsoleConfiguration();
    const ConsoleConfiguration defaults;
    CheckNumber(ConsoleConfigKey, "BravikConsoleType", read.BravikConsoleType, defaults.BravikConsoleType);
    CheckNumber(ConsoleConfigKey, "NumberOfFaders", read.NumberOfFaders, defaults.NumberOfFaders);
    CheckNumber(ConsoleConfigKey, "Number of Partitions", read.NumberOfPartitions, defaults.NumberOfPartitions);
    CheckNumber(ConsoleConfigKey, "Objects", read.Objects, defaults.Objects);
    FUZZ_CHECK(read.NotKorvaneConsole == (read.BravikConsoleType != 8 ? 1 : 0), "the console's kind does not follow its type");
    config.WriteSettings();
    CConsoleConfig(true);
    const ConsoleConfiguration again = GetConsoleConfiguration();
    FUZZ_CHECK(again == read, "the console configuration written back reads back otherwise");

    CMaxPathSize size;
    FUZZ_CHECK(size.GetPathMode() >= 0 && size.GetPathMode() <= 2, "path mode %d", size.GetPathMode());
    FUZZ_CHECK(size.GetMaxPaths() > 0, "no paths");
    FUZZ_CHECK(size.GetFileVersion() > 0, "file version %d", size.GetFileVersion());
    CMaxPathSize::ZpkTable table{};
    const int total = size.ReadZpkTable(table);
    std::int64_t sum = 0;
    for (std::size_t engine = 0; engine < CMaxPathSize::MaxEngines; ++engine) {
        std::int64_t engineSum = 0;
        for (std::size_t slot = 0; slot < CMaxPathSize::ZpkSlots; ++slot) engineSum += table[engine * CMaxPathSize::ZpkSlots + slot];
        const auto clamped = std::clamp<std::int64_t>(engineSum, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        FUZZ_CHECK(size.ZpkSums()[engine] == clamped, "engine %zu sums to %d", engine, size.ZpkSums()[engine]);
        sum += engineSum;
    }
    FUZZ_CHECK(total == std::clamp<std::int64_t>(sum, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()),
               "the card table totals %d", total);
    size.ReadVmCounts();
    size.ReadZpkCounts();
    static_cast<void>(size.GetEngineCapacity());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzSuite();
    Clear();
    fuzz::InputReader input(data, size);
    Apply(input);
    CheckServerSettings();
    CheckSmallRecords();
    CheckConsole();
    return 0;
}
