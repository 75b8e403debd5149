#pragma once
// The "Board Mapping" dialog: under which console channels each converter card sits (the cards
// are known by the identity on their DIP switches, not by their place) and, over MADI, which MADI
// port of the DAW each card and the monitor converter are wired to. It edits a copy of the
// configurator's slot table and of the buckets' MADI ports (bucket = card 0-4, 4 the monitor);
// the configurator hands them in before the modal run and, after OK, takes them back and stores
// them (chains, bucket IDs, restart). Cancel (Escape) gives back the data as it was handed in and
// writes nothing, so the caller applies nothing.
//
// The mapping is valid when every present card has a start channel; while it is not, OK is
// disabled and the status text blinks.

#include <array>
#include <cstdint>
#include <string>

#include "common/gui/BGKorvaneDialog.h"
#include "deskscreen/pages/settings/ConverterSlot.h"
#include "deskscreen/res/SettingsPictureIds.h"
#include "deskscreen/widgets/StaticBitmapButton.h"
#include "framework/controls/Button.h"
#include "framework/controls/ComboBox.h"

namespace korvane {

class CDlg_ReAssign : public CBGKorvaneDialog {
public:
    static constexpr UINT IDD = 137;
    static constexpr int kCards = 4;    // channel cards 0-3
    static constexpr int kBuckets = 5;  // cards 0-3 and the monitor converter
    static constexpr int kPorts = 4;    // MADI ports #1-#4
    enum Id : int {
        StatusText = 1180,
        PortCountId = 3752,
        FirstMatrixBox = 3772,  // + 5 x port + column
    };
    static constexpr std::array<int, kCards> kIdentityTexts{1176, 1177, 1178, 1179};
    static constexpr std::array<int, kCards> kPlacementLists{1168, 1169, 1170, 1171};
    static constexpr std::array<int, kCards> kSlaveTexts{1172, 1173, 1174, 1175};
    static constexpr UINT kBlinkTimer = 1239;
    static constexpr UINT kBlinkMs = 333;
    // The OK button's pictures: up (also focus), down, disabled.
    static constexpr UINT kOkUp = res::IDB_MAPPING_OK_UP, kOkDown = res::IDB_MAPPING_OK_DOWN,
                          kOkDisabled = res::IDB_MAPPING_OK_DISABLED;
    static constexpr const char* kCaption = "Board Mapping";
    static constexpr const char* kValidText = "Board Mapping is Valid";
    static constexpr const char* kIncompleteText = "Board Mapping is Incomplete!";
    static constexpr const char* kNotFitted = "Not Fitted";
    static constexpr const char* kSelect = "Select";
    // HKLM under the suite's key: the number of MADI ports used on the DAW, minus 1.
    static constexpr const char* kPortCountValue = "MADI Ports Dropdown CurSel";

    explicit CDlg_ReAssign(CWnd* parent = nullptr);
    ~CDlg_ReAssign() override;

    // What the configurator hands in before the run.
    void SetMapping(const ConverterSlotTable& table, int channelStrips, const std::array<std::uint8_t, kBuckets>& hasMadi,
                    const std::array<int, kBuckets>& madiPorts);
    // What it takes back after the run: the edited copy after OK, the data handed in after Cancel.
    const ConverterSlotTable& GetSlots() const { return m_Slots; }
    const std::array<int, kBuckets>& GetMadiPorts() const { return m_MadiPorts; }

    // The dialog's state, for the configurator's tests and the pictures.
    bool IsMappingValid() const;
    int GetColumnCount() const { return m_nColumns; }
    bool IsBlinking() const { return m_nBlink != 0; }
    CComboBox& PlacementList(int card) { return m_Placement[static_cast<std::size_t>(card)]; }
    CComboBox& PortCountList() { return m_PortCount; }
    CButton& MatrixBox(int port, int column) { return m_Matrix[static_cast<std::size_t>(port * kBuckets + column)]; }
    bool IsBoxShown(int port, int column) const { return m_Shown[static_cast<std::size_t>(port * kBuckets + column)]; }
    // The bucket whose port a shown column holds (the one its caption names); -1 for a column
    // not shown.
    int GetColumnBucket(int column) const { return m_ColumnBucket[static_cast<std::size_t>(column)]; }
    CStaticBitmapButton& OkButton() { return m_OK; }

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    void OnCancel() override;
    void OnPlacementChanged(UINT id);
    void OnMatrixBox(UINT id);
    void OnPortCountChanged();
    void OnTimer(UINT_PTR id);
    LRESULT OnBitmapButton(WPARAM on, LPARAM button);

    DECLARE_MESSAGE_MAP()

private:
    void FillPlacement(int card);
    // Takes the card's place away: "Select", no start channel, no slave text.
    void ResetCard(int card);
    void CheckValidity();
    // Checks the boxes of each shown column from its bucket's port.
    void ShowColumnPorts();
    bool HasSlave(int card) const { return m_Slots[static_cast<std::size_t>(2 * card + 1)].present != 0; }
    bool Present(int card) const { return m_Slots[static_cast<std::size_t>(2 * card)].present != 0; }
    int& MasterStart(int card) { return m_Slots[static_cast<std::size_t>(2 * card)].startChannel; }
    int PortsInUse() const;  // the selection of the port count list, 0-3

    ConverterSlotTable m_Slots{};
    ConverterSlotTable m_SlotsIn{};
    int m_nChannelStrips = 64;
    std::array<std::uint8_t, kBuckets> m_HasMadi{};
    std::array<int, kBuckets> m_MadiPorts{};
    std::array<int, kBuckets> m_MadiPortsIn{};
    int m_nPortCountRead = 0;
    int m_nBlink = 0;  // counts the blinks; not 0 while the blink timer runs
    int m_nColumns = 0;
    std::array<CComboBox, kCards> m_Placement;
    CComboBox m_PortCount;
    std::array<CButton, kPorts * kBuckets> m_Matrix;
    std::array<bool, kPorts * kBuckets> m_Shown{};
    std::array<int, kBuckets> m_ColumnBucket{-1, -1, -1, -1, -1};
    CStaticBitmapButton m_OK;
};

}  // namespace korvane
