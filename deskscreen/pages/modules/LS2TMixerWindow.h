#pragma once
// The 2-track mixer page as the operator sees it: clickable labels for the switches, spins with
// their value labels for the levels, the bank and post/pre labels and the column captions, laid
// out for the extended or the basic view.

#include <array>
#include <map>

#include "deskscreen/pages/modules/2TMixerWnd.h"
#include "deskscreen/widgets/DoubleBufferedStatic.h"
#include "deskscreen/widgets/FilingLabelWnd.h"
#include "deskscreen/widgets/KorvaneSpinButtonCtrl.h"
#include "framework/controls/Static.h"

namespace korvane {

class CLS2TMixerWindow : public C2TMixerWnd, public CDoubleBufferedStatic {
public:
    static constexpr UINT kPageId = 1161;
    static constexpr int kLabels = 12;
    static constexpr int kSpins = 5;
    static constexpr int kCaptions = 5;
    static constexpr COLORREF kSelectedText = 0x00FFFF, kSelectedBack = 0x523F32;
    static constexpr COLORREF kPlainText = 0x000000, kPlainBack = 0xEBE6DC;

    explicit CLS2TMixerWindow(CPageSink& console);
    ~CLS2TMixerWindow() override;

    // CScreenPage: a hidden child of the main dialog (640 x 161).
    using CStatic::Create;
    BOOL Create(const char* text, DWORD style, const CRect& rect, CWnd* parent, UINT id) override;
    void Show(int showCommand) override;
    bool IsPageVisible() const override { return m_bShown; }
    void Redraw() override;
    void Refresh() override;

    // What a test looks at.
    CFilingLabelWnd* GetLabel(UINT id);
    CKorvaneSpinButtonCtrl* GetSpin(UINT id);
    std::string LabelText(UINT id);
    bool IsLabelShown(UINT id);
    HBITMAP GetCaption(int n) const { return m_Captions[static_cast<std::size_t>(n)].GetBitmap(); }

protected:
    void OnLabel(UINT id);
    void OnSpin(NMHDR* header, LRESULT* result);
    DECLARE_MESSAGE_MAP()

private:
    void CreateChildren();
    void PlaceCaptions();
    void Select(UINT id, bool selected);

    std::array<CFilingLabelWnd, kLabels> m_Labels;
    std::array<CKorvaneSpinButtonCtrl, kSpins> m_Spins;
    std::array<CStatic, kCaptions> m_Captions;
    std::map<UINT, HBITMAP> m_CaptionPictures;
    HBITMAP m_hBackground = nullptr;
    bool m_bShown = false;
};

}  // namespace korvane
