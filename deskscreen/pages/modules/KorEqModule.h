#pragma once
// The EQ module page's base: one console channel's three-band EQ at a time. It keeps the EQ
// state of all 76 channels in one block shaped like the engine's type-11 record (byte 0 the
// type, 76 records of seven 16-bit words from byte 1, 76 bypass bytes from byte 1065), applies
// the engine's records to it and sends a channel's record (type 10) or a link command (event
// 11) on the console socket. The screen class (CLSKorEqModule) draws the page and implements
// the operations that only change what is shown.

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "common/wire/DeskRecords.h"
#include "deskscreen/pages/ScreenPage.h"

namespace korvane {

class CGlobalKnobsNLeds;

class CKorEqModule : public CScreenPage {
public:
    static constexpr int kChannels = 76;
    static constexpr std::size_t kRecordBytes = 14;
    static constexpr std::size_t kBlockBytes = EqBlockMessage::kLength;  // 1141
    static constexpr std::size_t kBypassOffset = 1 + kChannels * kRecordBytes;  // 1065
    // The record's words.
    enum Word { LowGain = 0, HighGain = 1, MidGain = 2, LowSelect = 3, HighSelect = 4, MidSelect = 5, Hiq = 6 };
    // The link functions' commands (event 11, argument 4) and the two-byte settings (argument 2).
    static constexpr int kLinkEvent = 11;
    enum LinkCommand { Bypass = 0, Copy = 1, Paste = 2, SetupLinks = 3, ClearAllLinks = 5 };
    static constexpr std::uint8_t kShowLinksSetting = 4;
    static constexpr std::uint8_t kTimesFiveSetting = 7;
    static constexpr const char* kTimesFiveValue = "EQx10";

    explicit CKorEqModule(CPageSink& console);
    ~CKorEqModule() override;

    // The channel label: "01"-"64", "8T1"-"8T8", "R1"-"R4"; empty outside 0-75.
    static std::string ChannelLabel(int channel);

    // Operations that change only what is shown (the screen class's).
    virtual void NextLowFrequency() = 0;
    virtual void NextMidFrequency() = 0;
    virtual void NextHighFrequency() = 0;
    virtual void StepLowGain(bool up) = 0;
    virtual void StepMidGain(bool up) = 0;
    virtual void StepHighGain(bool up) = 0;
    virtual void SelectLowFrequency(int n) = 0;
    virtual void SelectMidFrequency(int n) = 0;
    virtual void SelectHighFrequency(int n) = 0;
    virtual void SetLowGain(int value) = 0;
    virtual void SetMidGain(int value) = 0;
    virtual void SetHighGain(int value) = 0;

    CPageSink& GetSocket() const { return m_ConsoleSocket; }
    // The shared widget set; a new one is stored and borrowed from at once (Refresh).
    virtual void SetKnobHolder(CGlobalKnobsNLeds* holder);
    CGlobalKnobsNLeds* GetKnobHolder() const { return m_pHolder; }

    // A type-10 record: the channel becomes current and its record and bypass byte are replaced.
    // A channel outside 0-75 is dropped whole.
    virtual void SetChannelState(const EqChannelMessage& record);
    // A type-11 record: every channel's record and bypass byte; the current channel stays.
    virtual void SetStateBlock(const EqBlockMessage& record);
    // Redraws every control from the current channel's state (the screen class adds the rest).
    virtual void UpdateControls() = 0;
    // Event 11's data: [kind, value, ...].
    virtual void SetLinkState(std::span<const std::uint8_t> data) = 0;
    // Borrows the shared widgets from the holder and places them.
    virtual void Refresh() = 0;
    // Event 46: while set, the page's lock timer disables its link controls.
    void SetControlLock(bool locked) { m_bLinkLock = locked; }
    bool GetControlLock() const { return m_bLinkLock; }

    int GetCurrentChannel() const { return m_nChannel; }
    // Channel c's record (14 bytes) and bypass byte in the block; c is bounded to 0-75.
    std::span<std::uint8_t, kRecordBytes> ChannelRecord(int channel);
    std::uint8_t& BypassByte(int channel);
    std::uint16_t GetWord(int channel, int word) const;
    void SetWord(int channel, int word, std::uint16_t value);
    std::span<const std::uint8_t, kBlockBytes> GetBlock() const { return m_Block; }

    // The HIQ button was clicked and is now lit (state 0) or not: the current channel's HIQ
    // word follows and its record goes out (nowhere while the link is closed).
    void OnHiqClicked(bool nowLit);
    // One channel's record as a type-10 message on the link.
    bool SendChannel(int channel);
    // Event 11 with argument 4 and the command, or argument 2 and two data bytes.
    bool SendLinkCommand(std::int32_t command);
    bool SendLinkSetting(std::uint8_t setting, std::uint8_t value);

    // Builds a type-10 record from the channel, its record and its bypass byte.
    static EqChannelMessage MakeChannelMessage(int channel, std::span<const std::uint8_t, kRecordBytes> record,
                                               std::uint8_t bypass);
    // Sends it on socket.
    static bool SendChannelMessage(CPageSink& socket, const EqChannelMessage& message);

protected:
    // Shows the channel's label on the channel display.
    virtual void ShowChannelLabel(const std::string& label) = 0;

    std::array<std::uint8_t, kBlockBytes> m_Block{};
    CPageSink& m_ConsoleSocket;
    CGlobalKnobsNLeds* m_pHolder = nullptr;
    int m_nChannel = 0;
    bool m_bLinkLock = false;
};

}  // namespace korvane
