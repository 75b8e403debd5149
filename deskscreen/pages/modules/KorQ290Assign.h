#pragma once
// The preamplifier channel-assign dialog: each of the sixteen Q290 racks goes to a block of four
// console channels ("1 - 4", "5 - 8", ...) or to none, and no two racks may share a block. The
// page fills in the assignments, the racks' presence and the block count before the modal run
// and takes the assignments back only when the run ends with IDOK; Cancel ends it with IDCANCEL
// and the assignments as they were given. Enter, Escape and the close box do nothing.

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "common/gui/BGKorvaneDialog.h"
#include "common/gui/ColourButton.h"
#include "framework/controls/ComboBox.h"

namespace korvane {

class CKorQ290Assign : public CBGKorvaneDialog {
public:
    static constexpr UINT IDD = 3357;
    static constexpr int kRacks = 16;
    static constexpr int kFirstCombo = 3358;  // rack 1; rack n is 3357 + n
    static constexpr int kOkButton = 3389;
    static constexpr int kCancelButton = 3391;
    static constexpr const char* kCaption = "Q290 - Korvane Channel Assign";
    static constexpr const char* kShareCaption = "Q290 - Korvane Channel Assignment";
    static constexpr UINT kShareIcon = 944;

    explicit CKorQ290Assign(CWnd* parent = nullptr);
    ~CKorQ290Assign() override;

    // The first pair of racks i < j (0-based, i scanned from rack 0) with the same non-zero
    // selection; none when every block is held by one rack at most.
    static std::optional<std::pair<int, int>> FindSharedBlock(const std::array<int, kRacks>& selections);
    // The text of the refusal for racks a and b (0-based).
    static std::string ShareText(int a, int b);

    std::array<std::uint8_t, kRacks> m_Assignments{};
    std::array<bool, kRacks> m_Present{};
    int m_nBlocks = 0;

    CComboBox& Combo(int rack) { return m_Combos[static_cast<std::size_t>(rack)]; }
    CColourButton& OkButton() { return m_Ok; }
    CColourButton& CancelButton() { return m_Cancel; }

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    // Enter, Escape and the close box: nothing.
    void OnOK() override {}
    void OnCancel() override {}
    void OnOkButton();
    void OnCancelButton();

    DECLARE_MESSAGE_MAP()

private:
    std::array<CComboBox, kRacks> m_Combos;
    CColourButton m_Ok;
    CColourButton m_Cancel;
};

}  // namespace korvane
