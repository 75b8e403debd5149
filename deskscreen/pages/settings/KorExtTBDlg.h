#pragma once
// "Korvane External Talkback Control": which console signals drive the external talkback, four
// inputs (CUE 1, CUE 2, TB, TB ALL) and one output (the spare button), kept as machine settings
// the engine reads. SPARE BTN excludes every input, TB ALL excludes CUE 1, CUE 2 and TB; CUE 1,
// CUE 2 and TB combine. OK stores; Escape and the close box do nothing.

#include <array>

#include "common/gui/BGKorvaneDialog.h"
#include "common/gui/ColourButton.h"
#include "framework/controls/Button.h"

namespace korvane {

class CKorExtTBDlg : public CBGKorvaneDialog {
public:
    static constexpr UINT IDD = 955;
    enum Flag : int { Cue1 = 0, Cue2, Tb, TbAll, Spare, kFlags };
    static constexpr std::array<int, kFlags> kBoxes{3863, 3864, 3865, 3866, 3867};
    static constexpr int OkButton = 3868;
    // HKLM under the suite's key, 0 or 1 each.
    static constexpr std::array<const char*, kFlags> kValues{"ExtTB_CUE1", "ExtTB_CUE2", "ExtTB_TB", "ExtTB_TBALL",
                                                             "ExtTB_SPARE"};
    static constexpr const char* kCaption = "Korvane External Talkback Control";
    static constexpr COLORREF kButtonFace = RGB(181, 200, 214), kButtonText = RGB(49, 56, 57);

    explicit CKorExtTBDlg(CWnd* parent = nullptr);
    ~CKorExtTBDlg() override;

    // What the console settings page's talkback button runs: the dialog, modally; the result is
    // only in the registry (the page then tells the engine to read its settings again).
    static void Run(CWnd* parent);

    // The flags after the exclusion rules: SPARE clears the inputs, else TB ALL clears CUE 1,
    // CUE 2 and TB.
    static std::array<bool, kFlags> Exclude(std::array<bool, kFlags> flags);

    const std::array<bool, kFlags>& GetFlags() const { return m_Flags; }
    CButton& Box(int flag) { return m_Boxes[static_cast<std::size_t>(flag)]; }

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    void OnCancel() override {}
    void OnBox(UINT id);

    DECLARE_MESSAGE_MAP()

private:
    void Show();

    std::array<bool, kFlags> m_Flags{};
    std::array<CButton, kFlags> m_Boxes;
    CColourButton m_OK;
};

}  // namespace korvane
