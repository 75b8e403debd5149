#pragma once
// The dynamics module page's base: one console channel's compressor or gate/expander at a time.
// It keeps the dynamics state of all 76 channels in one block shaped like the engine's type-18
// record (byte 0 the type, 76 records of twelve 16-bit words from byte 1, the compressor bypass
// bytes from 1825, the gate/expander bypass bytes from 1901), the current channel and view, and
// the meter readings of event 32. It applies the engine's records and sends a channel's record
// (type 17), a link command (event 12) or the view change (event 31) on the console socket. The
// screen class (CLSKorDynModule) draws the page and implements what only changes the screen.

#include <array>
#include <cstdint>
#include <span>

#include "common/wire/DeskRecords.h"
#include "deskscreen/pages/ScreenPage.h"

namespace korvane {

class CGlobalKnobsNLeds;

class CKorDynModule : public CScreenPage {
public:
    static constexpr int kChannels = 76;
    static constexpr std::size_t kRecordBytes = 24;
    static constexpr std::size_t kBlockBytes = DynBlockMessage::kLength;  // 1977
    static constexpr std::size_t kCompBypassOffset = 1825;
    static constexpr std::size_t kGateBypassOffset = 1901;
    // The record's words.
    enum Word {
        CompRatio = 0,
        CompThreshold = 1,
        GateThreshold = 2,
        GateRange = 3,
        CompRelease = 4,
        GateRelease = 5,
        Exp = 6,
        GateFastAttack = 7,
        SideChain = 8,
        CompFastAttack = 9,
        SingleArrow = 10,
        DoubleArrow = 11,
    };
    enum View { Compressor = 0, Gate = 1 };
    // The link functions' commands (event 12, argument 4) and two-byte settings (argument 2).
    static constexpr int kLinkEvent = 12;
    static constexpr int kViewEvent = 31;
    enum LinkCommand { Bypass = 0, Copy = 1, Paste = 2, SetupLinks = 3, ClearAllLinks = 5 };
    static constexpr std::uint8_t kShowLinksSetting = 4;
    static constexpr std::uint8_t kTimesFiveSetting = 7;
    static constexpr const char* kTimesFiveValue = "DYNx10";
    // The meter readings: eight banks of eight channels, levels 0-6.
    static constexpr int kBanks = 8;
    static constexpr int kMeterChannels = 64;
    static constexpr int kMaxLevel = 6;
    // The borrowed switch buttons' notification ids.
    static constexpr int kExpId = 2070, kSingleArrowId = 2072, kDoubleArrowId = 2074;

    struct MeterReadings {
        std::array<std::uint8_t, kBanks> banks{};
        std::array<std::uint8_t, kMeterChannels> comp{};
        std::array<std::uint8_t, kMeterChannels> exp{};
    };

    explicit CKorDynModule(CPageSink& console);
    ~CKorDynModule() override;

    CPageSink& GetSocket() const { return m_ConsoleSocket; }
    // The shared widget set; a new one is stored and borrowed from at once (Refresh).
    virtual void SetKnobHolder(CGlobalKnobsNLeds* holder);
    CGlobalKnobsNLeds* GetKnobHolder() const { return m_pHolder; }

    // A type-17 record: its view and channel become current, its record and bypass bytes
    // replace the channel's.
    virtual void SetChannelState(const DynChannelMessage& record);
    // A type-18 record: every channel's record and bypass bytes; channel and view stay.
    virtual void SetStateBlock(const DynBlockMessage& record);
    // Redraws every control from a record of the current channel.
    virtual void UpdateControls(const DynChannelMessage& record) = 0;
    // Event 12's data: [kind, value, ...].
    virtual void SetLinkState(std::span<const std::uint8_t> data) = 0;
    // Event 32's data: [bank, mask, one level byte per set bit]; a bank above 7 is dropped.
    virtual void SetMeterData(std::span<const std::uint8_t> data);
    // Borrows the shared widgets from the holder and places them.
    virtual void Refresh() = 0;
    // Event 46: while set, the page's lock timer disables its link controls.
    void SetControlLock(bool locked) { m_bLinkLock = locked; }
    bool GetControlLock() const { return m_bLinkLock; }

    int GetCurrentChannel() const { return m_nChannel; }
    int GetCurrentView() const { return m_nView; }
    std::uint16_t GetWord(int channel, int word) const;
    void SetWord(int channel, int word, std::uint16_t value);
    std::uint8_t& CompBypass(int channel);
    std::uint8_t& GateBypass(int channel);
    // The current view's bypass flag of a channel (view 0 the compressor's, 1 the gate's, other
    // views none).
    bool IsBypassed(int channel) const;
    const MeterReadings& GetReadings() const { return m_Readings; }
    bool BankHasReadings(int bank) const { return bank >= 0 && bank < kBanks && m_Readings.banks[bank] != 0; }
    // The current channel is in a bank that has had readings (channels 0-63 only).
    bool CurrentHasReadings() const { return m_nChannel < kMeterChannels && BankHasReadings(m_nChannel / 8); }

    // The current channel's record as a type-17 message.
    DynChannelMessage CurrentMessage() const;
    DynChannelMessage MessageOf(int channel) const;
    // The borrowed switch buttons were clicked (their new states: 0 lit); the current
    // channel's words follow and its record goes out. The controls are redrawn from the
    // record in every case.
    void OnSwitchClicked(int id, int expState, int singleState, int doubleState);
    bool SendChannel(int channel);
    bool SendLinkCommand(std::int32_t command);
    bool SendLinkSetting(std::uint8_t setting, std::uint8_t value);
    bool SendViewChange();
    static bool SendChannelMessage(CPageSink& socket, const DynChannelMessage& message);

    // The word a knob (0-2) shows in a view; -1 for other views.
    static int KnobWord(int knob, int view);

protected:
    // The meter levels of the current channel arrived (the screen class lights the LEDs).
    virtual void ShowCurrentLevels(int comp, int exp) = 0;
    // A bank got its first readings, or readings changed: the screen class updates its meter.
    virtual void OnReadingsChanged() = 0;

    std::array<std::uint8_t, kBlockBytes> m_Block{};
    MeterReadings m_Readings;
    CPageSink& m_ConsoleSocket;
    CGlobalKnobsNLeds* m_pHolder = nullptr;
    int m_nChannel = 0;
    int m_nView = 0;
    int m_nViewApplied = 1;
    bool m_bLinkLock = false;
};

}  // namespace korvane
