/*
 * Reads and writes the converter settings in the registry, going there on each call and keeping no
 * copy. Most values are machine-wide; the monitor phase and info display flags belong to the
 * current user. Readers supply a default when a value is absent, except the start channels, which
 * report absence itself. Card texts are kept per system, card and rate family, and
 * AddMissingCardTexts, ResetCardTexts and WriteProductionTestLayout fill them in bulk. Chain data
 * is split over two keys, so WriteChain writes both halves.
 */
#include "deskscreen/pages/settings/ConverterConfigStore.h"

#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "deskscreen/pages/settings/ConverterCardConfig.h"
#include "deskscreen/pages/settings/ConverterSettingsNames.h"

namespace korvane {

namespace n = converter;

namespace {

constexpr int kCards = 5, kChannelCards = 4, kMonitorCard = 4;

}  // namespace

// The result starts as def, so a read that leaves it untouched still returns the default.
int ConverterConfigStore::MachineInt(std::string_view name, int def) const {
    int value = def;
    CLocalMachineRegistryObject().ReadInt(SuiteRegistryKey, name, value, def);
    return value;
}

// Tells an absent value from a stored 0, which MachineInt with a default of 0 cannot do.
std::optional<int> ConverterConfigStore::OptionalMachineInt(const std::string& name) const {
    int value = 0;
    if (!CLocalMachineRegistryObject().ReadInt(SuiteRegistryKey, name, value, 0)) return std::nullopt;
    return value;
}

// The default depends on the card, as the monitor has its own text. What is stored comes back
// unchecked; ConverterCardConfig::ReadText is what refuses a malformed text.
std::string ConverterConfigStore::CardText(int system, int card, int family) const {
    std::string text;
    CLocalMachineRegistryObject().ReadString(SuiteRegistryKey, n::CardConfigName(system, card, family), text,
                                             ConverterCardConfig::DefaultText(card));
    return text;
}

// The text is stored as given. Use the form ToText produces, since ReadText accepts nothing but 14
// lowercase digits.
void ConverterConfigStore::WriteCardText(int system, int card, int family, const std::string& text) const {
    CLocalMachineRegistryObject().WriteString(SuiteRegistryKey, n::CardConfigName(system, card, family), text);
}

// Covers 5 cards, 2 systems and 3 families, 30 names in all. Existing texts are left alone, even
// malformed ones, so calling it again does no harm to saved settings.
void ConverterConfigStore::AddMissingCardTexts() const {
    const CLocalMachineRegistryObject machine;
    for (int c = 0; c < kCards; ++c)
        for (int system = 0; system < 2; ++system)
            for (int family = 0; family < 3; ++family) {
                const std::string name = n::CardConfigName(system, c, family);
                if (!machine.ValueExists(SuiteRegistryKey, name))
                    machine.WriteString(SuiteRegistryKey, name, ConverterCardConfig::DefaultText(c));
            }
}

// Unlike AddMissingCardTexts this overwrites: the 15 texts of the given system are replaced, and
// the other system keeps its own.
void ConverterConfigStore::ResetCardTexts(int system) const {
    const CLocalMachineRegistryObject machine;
    for (int c = 0; c < kCards; ++c)
        for (int family = 0; family < 3; ++family)
            machine.WriteString(SuiteRegistryKey, n::CardConfigName(system, c, family),
                                ConverterCardConfig::DefaultText(c));
}

// An empty result means no start was stored. ConverterBoardModel::StartOf expects 0 for that case,
// so a caller joining the two has to convert.
std::optional<int> ConverterConfigStore::StartChannel(int card) const {
    return OptionalMachineInt(n::StartChannelName(card));
}

// The slave's start is a value of its own, not derived from the master's here, so moving a master
// means writing both.
std::optional<int> ConverterConfigStore::SlaveStartChannel(int card) const {
    return OptionalMachineInt(n::SlaveStartChannelName(card));
}

void ConverterConfigStore::WriteStartChannel(int card, int start) const {
    CLocalMachineRegistryObject().WriteInt(SuiteRegistryKey, n::StartChannelName(card), start);
}

void ConverterConfigStore::WriteSlaveStartChannel(int card, int start) const {
    CLocalMachineRegistryObject().WriteInt(SuiteRegistryKey, n::SlaveStartChannelName(card), start);
}

// A missing port reads as 0, the same port SetMadiPort falls back to for one out of range.
int ConverterConfigStore::MadiPort(int bucket) const { return MachineInt(n::MadiPortName(bucket), 0); }

void ConverterConfigStore::WriteMadiPort(int bucket, int port) const {
    CLocalMachineRegistryObject().WriteInt(SuiteRegistryKey, n::MadiPortName(bucket), port);
}

int ConverterConfigStore::BucketId(int port, int bucket) const { return MachineInt(n::BucketIdName(port, bucket), 0); }

int ConverterConfigStore::ChainPosition(int port, int bucket) const {
    // 255 equals ConverterBoardModel::kNotChained, so a bucket without a stored position counts as
    // outside the chain. A default of 0 would place it at the head.
    int position = 255;
    CLocalMachineRegistryObject().ReadInt(n::kMadiChainKey, n::ChainName(port, bucket), position, 255);
    return position;
}

// The two values go to different keys in separate writes, so a reader in between can see the new
// bucket id with the old position.
void ConverterConfigStore::WriteChain(int port, int bucket, int bucketId, int position) const {
    const CLocalMachineRegistryObject machine;
    machine.WriteInt(SuiteRegistryKey, n::BucketIdName(port, bucket), bucketId);
    machine.WriteInt(n::kMadiChainKey, n::ChainName(port, bucket), position);
}

namespace {

// Reading also creates: a value that cannot be read is written as 0, so the name exists after the
// first load. Callers should expect a registry write from what looks like a plain read.
int LoadChannel(const std::string& name) {
    const CLocalMachineRegistryObject machine;
    int value = 0;
    if (!machine.ReadInt(n::kMadiChannelKey, name, value, 0)) {
        machine.WriteInt(n::kMadiChannelKey, name, 0);
        value = 0;
    }
    return value;
}

}  // namespace

int ConverterConfigStore::LoadSlotChannel(int slot, int row, int family) const {
    return LoadChannel(n::SlotChannelName(slot, row, family));
}

int ConverterConfigStore::LoadMonitorChannel(int row, int family) const {
    return LoadChannel(n::MonitorChannelName(row, family));
}

void ConverterConfigStore::WriteSlotChannel(int slot, int row, int family, int value) const {
    CLocalMachineRegistryObject().WriteInt(n::kMadiChannelKey, n::SlotChannelName(slot, row, family), value);
}

void ConverterConfigStore::WriteMonitorChannel(int row, int family, int value) const {
    CLocalMachineRegistryObject().WriteInt(n::kMadiChannelKey, n::MonitorChannelName(row, family), value);
}

int ConverterConfigStore::ConverterSystem() const { return MachineInt(n::kMadiSelected, 0); }

void ConverterConfigStore::WriteConverterSystem(int system) const {
    CLocalMachineRegistryObject().WriteInt(SuiteRegistryKey, n::kMadiSelected, system);
}

// Read as an unsigned word because it is a bit mask; with no value the mask is 0, meaning nothing
// detected.
std::uint32_t ConverterConfigStore::BucketsDetected() const {
    std::uint32_t mask = 0;
    CLocalMachineRegistryObject().ReadDword(SuiteRegistryKey, n::kBucketsDetected, mask, 0);
    return mask;
}

// This setting lives under ConsoleConfigKey, not the suite key used by most values here.
int ConverterConfigStore::ChannelStrips() const {
    int strips = n::kChannelStripsDefault;
    CLocalMachineRegistryObject().ReadInt(ConsoleConfigKey, n::kChannelStrips, strips, n::kChannelStripsDefault);
    return strips;
}

// Gives Hz, not a rate index; ConverterRateIndexFromHz makes the index from it.
std::uint32_t ConverterConfigStore::SampleRateHz() const {
    std::uint32_t hz = n::kSampleRateDefault;
    CLocalMachineRegistryObject().ReadDword(SuiteRegistryKey, n::kSampleRate, hz, n::kSampleRateDefault);
    return hz;
}

void ConverterConfigStore::WriteSampleRateHz(std::uint32_t hz) const {
    CLocalMachineRegistryObject().WriteDword(SuiteRegistryKey, n::kSampleRate, hz);
}

int ConverterConfigStore::ExternalSyncSource() const { return MachineInt(n::kExternalSyncSource, 0); }

void ConverterConfigStore::WriteExternalSyncSource(int source) const {
    CLocalMachineRegistryObject().WriteInt(SuiteRegistryKey, n::kExternalSyncSource, source);
}

// Only exactly 1 turns this on; a stored 2 counts as off, whereas SlaveSync accepts any nonzero
// number.
bool ConverterConfigStore::ProductionTesting() const { return MachineInt(n::kProductionTesting, 0) == 1; }

// Overwrites the stored layout without keeping the earlier values, so a caller that wants them
// back must read them first.
void ConverterConfigStore::WriteProductionTestLayout() const {
    const CLocalMachineRegistryObject machine;
    for (int c = 0; c < kChannelCards; ++c) {
        // All four channel cards get the same pair of starts, master on 1 and slave on 9, rather
        // than consecutive blocks.
        machine.WriteInt(SuiteRegistryKey, n::StartChannelName(c), 1);
        machine.WriteInt(SuiteRegistryKey, n::SlaveStartChannelName(c), 9);
    }
    machine.WriteInt(ConsoleConfigKey, n::kChannelStrips, 64);
    machine.WriteBool(SuiteRegistryKey, n::kSlaveSync, false);
    // Only system 0 is changed, in all three rate families; the card texts of system 1 stay as
    // they were.
    for (int c = 0; c < kCards; ++c)
        for (int family = 0; family < 3; ++family)
            machine.WriteString(SuiteRegistryKey, n::CardConfigName(0, c, family),
                                c == kMonitorCard ? "00000000003e00" : "01bfd283fd2820");
}

bool ConverterConfigStore::SlaveSync() const { return MachineInt(n::kSlaveSync, 0) != 0; }

void ConverterConfigStore::WriteSlaveSync(bool on) const {
    CLocalMachineRegistryObject().WriteBool(SuiteRegistryKey, n::kSlaveSync, on);
}

// Kept per user and on when absent, which agrees with the default of monitorPhaseInvert in
// ConverterSendOptions.
bool ConverterConfigStore::MonitorPhaseInvert() const {
    int phase = 1;
    CCurrentUserRegistryObject().ReadInt(SuiteRegistryKey, n::kMonPhaseInv, phase, 1);
    return phase != 0;
}

// Also per user, but off when absent, so the information stays hidden until WriteInfoShow turns it
// on.
bool ConverterConfigStore::InfoShow() const {
    int info = 0;
    CCurrentUserRegistryObject().ReadInt(SuiteRegistryKey, n::kInfoShow, info, 0);
    return info != 0;
}

void ConverterConfigStore::WriteInfoShow(bool on) const {
    CCurrentUserRegistryObject().WriteBool(SuiteRegistryKey, n::kInfoShow, on);
}

}  // namespace korvane
