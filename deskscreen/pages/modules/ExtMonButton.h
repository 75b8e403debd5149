#pragma once
// One source button of the external monitor page: its lit or unlit picture with one or two
// lines of text over it. A click is the page's to test (the button hands it on in the page's
// coordinates), so the page alone decides which buttons answer.

#include <string>

#include "deskscreen/widgets/DoubleBufferedStatic.h"
#include "framework/drawing/Font.h"

namespace korvane {

class CExtMonButton : public CDoubleBufferedStatic {
public:
    CExtMonButton();
    ~CExtMonButton() override;

    BOOL CreateButton(const CRect& rect, CWnd* parent, UINT id, UINT lit, UINT unlit, std::string first,
                      std::string second);
    void SetLit(bool lit);
    bool IsLit() const { return m_bLit; }
    const CRect& GetRect() const { return m_rcPage; }
    const std::string& GetFirstText() const { return m_First; }
    const std::string& GetSecondText() const { return m_Second; }

protected:
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    void OnLButtonDown(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    std::string m_First;
    std::string m_Second;
    CRect m_rcPage;
    bool m_bLit = false;
    HBITMAP m_hLit = nullptr;
    HBITMAP m_hUnlit = nullptr;
    CFont m_Font;
};

}  // namespace korvane
