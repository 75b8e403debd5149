#pragma once
// The 2-track mixer page's base: the console's 2-track mix section as two small records, the
// switches (type 15: bank "GRP" or "5.1", post/pre, the extra switch, four channel switches per
// bank) and the levels (type 16: spin positions, the extra level and four per bank). It keeps a
// copy of each, applies the operator's clicks, spin steps and the console's encoders to them and
// sends the whole record back after every change. It is shown in an extended view (four
// columns; page 4) or a basic view (six buttons and one level; page 10). The screen class
// (CLS2TMixerWindow) places the controls for the view and shows the records.

#include <cstdint>

#include "common/wire/DeskRecords.h"
#include "deskscreen/pages/ScreenPage.h"

namespace korvane {

class C2TMixerWnd : public CScreenPage {
public:
    // The labels and spins of the page.
    enum LabelId : UINT {
        BankLabel = 1163,
        PostPreLabel = 1164,
        ExtraSwitchLabel = 1165,
        ExtraLevelLabel = 1166,
        Switch1 = 1167,
        Switch2 = 1168,
        Switch3 = 1169,
        Switch4 = 1170,
        Level1 = 1171,
        Level2 = 1172,
        Level3 = 1173,
        Level4 = 1174,
    };
    enum SpinId : UINT { Spin1 = 2072, Spin2 = 2073, Spin3 = 2074, Spin4 = 2075, ExtraSpin = 2076 };
    enum Bank { Group = 0, Surround = 1 };
    // The switch record's bits.
    static constexpr std::uint8_t kBankBit = 0x01, kPostBit = 0x02, kExtraBit = 0x08;
    static constexpr int kWideLower = -100, kWideUpper = 100, kNarrowLower = -57, kNarrowUpper = 0;

    explicit C2TMixerWnd(CPageSink& console);
    ~C2TMixerWnd() override;

    CPageSink& GetSocket() const { return m_ConsoleSocket; }

    // Page 4 (extended, 1) or page 10 (basic, 0), set before the page shows; 0 when the view
    // stays (the basic view still takes the oscillator flag).
    virtual int ShowExtended(bool extended);
    // The bank: 5.1 (1) or GRP (0); unless forced nothing happens when it stays.
    virtual int SetGroupMode(int bank, int force);
    // Post (1) or pre (0); the F8 key while page 4 is shown.
    virtual int SetPostPre(int post, int force);
    // Type 15 and type 16 records replace the page's.
    virtual void SetSwitchRecord(const TwoTrackSwitchMessage& record);
    virtual void SetLevelRecord(const TwoTrackLevelMessage& record);
    const TwoTrackSwitchMessage& GetSwitchRecord() const { return m_Switches; }
    const TwoTrackLevelMessage& GetLevelRecord() const { return m_Levels; }
    // Event 30: column 0-3; action 1 toggles its switch, 2 and 3 step its level down or up by
    // the amount. Only in the extended view.
    virtual void ApplyRemoteControl(int column, int action, int amount);
    // Shows the records on the controls of the view.
    virtual void Refresh() = 0;

    // The oscillator-to-2-track flag the console settings page sets; shown in the basic view the
    // next time it is chosen.
    void SetOscillator(bool on) { m_bOscillator = on; }
    bool IsExtended() const { return m_bExtended; }
    int GetBank() const { return (m_Switches.switches & kBankBit) != 0 ? Surround : Group; }
    bool IsPost() const { return (m_Switches.switches & kPostBit) != 0; }
    bool IsOscillatorShown() const { return m_bOscillatorShown; }
    // Channel switch 1-4 of the bank in use.
    bool ChannelSwitch(int k) const;
    // What a label shows in the current view and bank.
    bool IsSelected(UINT label) const;
    // A label clicked; a change sends the switch record.
    void OnLabelClicked(UINT label);
    // A spin moved to position: the level it stands for takes it and the level record goes out.
    void OnSpinChanged(UINT spin, int position);
    // The range and position a spin has in the current view and bank.
    void SpinRange(UINT spin, int& lower, int& upper) const;
    int SpinPosition(UINT spin) const;

    bool SendSwitches();
    bool SendLevels();

protected:
    // The level byte a spin stands for (1-9), or 0.
    int LevelByteOf(UINT spin) const;
    std::int8_t Level(int byte) const;
    void SetLevel(int byte, int value);

    TwoTrackSwitchMessage m_Switches;
    TwoTrackLevelMessage m_Levels;
    CPageSink& m_ConsoleSocket;
    bool m_bExtended = true;
    bool m_bOscillator = false;
    bool m_bOscillatorShown = false;
};

}  // namespace korvane
