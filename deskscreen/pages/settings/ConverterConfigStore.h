#pragma once
// Where the converter configurator keeps what it knows: the cards' stored texts, the board
// placement (start channels, MADI ports, bucket ids and chains), the MADI channel choices, the
// converter system, rate and clock source, all in the suite's HKLM key (DeskEngine reads them
// too) and its subkeys; the monitor phase invert flag and the status display switch in HKCU.
// The value names are in ConverterSettingsNames.h. An absent value reads as its default.

#include <cstdint>
#include <optional>
#include <string>

namespace korvane {

class ConverterConfigStore {
public:
    // The stored text of card (0-4) for system (0 FireWire, 1 MADI) and rate family (0-2); the
    // card's default text when absent.
    std::string CardText(int system, int card, int family) const;
    void WriteCardText(int system, int card, int family, const std::string& text) const;
    // Writes the default text of every card, system and family that has none.
    void AddMissingCardTexts() const;
    // Every card of system back to its default text, in all three families.
    void ResetCardTexts(int system) const;

    // Start channels of a channel card (0-3) and of its slave; nullopt when absent.
    std::optional<int> StartChannel(int card) const;
    std::optional<int> SlaveStartChannel(int card) const;
    void WriteStartChannel(int card, int start) const;
    void WriteSlaveStartChannel(int card, int start) const;

    int MadiPort(int bucket) const;
    void WriteMadiPort(int bucket, int port) const;
    int BucketId(int port, int bucket) const;
    int ChainPosition(int port, int bucket) const;  // 255 when absent
    void WriteChain(int port, int bucket, int bucketId, int position) const;

    // The MADI channel choice of a channel slot's row or of a monitor row; an absent choice is
    // stored as 0 when loaded.
    int LoadSlotChannel(int slot, int row, int family) const;
    int LoadMonitorChannel(int row, int family) const;
    void WriteSlotChannel(int slot, int row, int family, int value) const;
    void WriteMonitorChannel(int row, int family, int value) const;

    int ConverterSystem() const;  // the stored "MADI Selected" (0 when absent)
    void WriteConverterSystem(int system) const;
    std::uint32_t BucketsDetected() const;
    int ChannelStrips() const;
    std::uint32_t SampleRateHz() const;
    void WriteSampleRateHz(std::uint32_t hz) const;
    int ExternalSyncSource() const;
    void WriteExternalSyncSource(int source) const;

    bool ProductionTesting() const;
    // The production test's fixed layout: four cards on channels 1-16, 64 strips, no slave sync,
    // every FireWire card text its test pattern.
    void WriteProductionTestLayout() const;
    bool SlaveSync() const;
    void WriteSlaveSync(bool on) const;

    // HKCU.
    bool MonitorPhaseInvert() const;  // on when absent
    bool InfoShow() const;
    void WriteInfoShow(bool on) const;

private:
    int MachineInt(std::string_view name, int def) const;
    std::optional<int> OptionalMachineInt(const std::string& name) const;
};

}  // namespace korvane
