#pragma once
// One knob window of the dynamics module page: it borrows a dynamics knob and its seven scale
// labels from the shared widget set, keeps a private copy of the channel record it was last
// bound to, and sends that copy (type 17) when the operator drags the knob (the new value in the
// word of the knob's row for the record's view) or double-clicks it (unchanged). The page's own
// block changes only when the console answers. CDynKnob1, CDynKnob2 and CDynKnob3 are its three
// rows: ratio/range, threshold, release.

#include <array>
#include <cstdint>

#include "deskscreen/pages/PageSink.h"
#include "common/wire/DeskRecords.h"
#include "deskscreen/widgets/DoubleBufferedStatic.h"

namespace korvane {

class CGlobalKnobsNLeds;
class CODStatic;
class CStaticEQKnob;

class CDynKnobWnd : public CDoubleBufferedStatic {
public:
    static constexpr int kLabels = 7;
    static constexpr int kKnobStep = 2;
    struct At {
        int x;
        int y;
    };
    static constexpr At kKnobPosition{34, 18};

    // knob 0, 1 or 2.
    CDynKnobWnd(int knob, CPageSink& socket);
    ~CDynKnobWnd() override;

    BOOL CreateKnob(const RECT& rect, CWnd* parent, UINT id);
    // Borrows the knob and its labels from holder (none: forgets them).
    void SetHolder(CGlobalKnobsNLeds* holder);
    // Copies the record; the knob shows its row's word for the record's view and the labels are
    // laid out for that view when it changed.
    void Bind(const DynChannelMessage& record);

    int GetKnobIndex() const { return m_nKnob; }
    CStaticEQKnob* GetKnob() const { return m_pKnob; }
    CODStatic* GetLabel(int n) const;  // n 0-6
    const DynChannelMessage& GetBound() const { return m_Message; }
    int GetLabelView() const { return m_nLabelView; }
    // The label positions of a knob (0-2) in a view (0-1).
    static const std::array<At, kLabels>& LabelPositions(int knob, int view);

protected:
    LRESULT OnKnobChanged(WPARAM value, LPARAM);
    LRESULT OnKnobDoubleClick(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    void LayOutLabels(int view);

    int m_nKnob;
    HBITMAP m_hPicture = nullptr;
    CGlobalKnobsNLeds* m_pHolder = nullptr;
    CPageSink& m_Socket;
    DynChannelMessage m_Message;
    bool m_bBound = false;
    CStaticEQKnob* m_pKnob = nullptr;
    std::array<CODStatic*, kLabels> m_Labels{};
    int m_nLabelView = -1;
};

}  // namespace korvane
