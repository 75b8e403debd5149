#pragma once
// An owner-drawn popup menu in the screen's font and colours. Each item keeps its own copy of
// its text until the menu is tracked, detached or destroyed: a menu is built, tracked once and
// thrown away.

#include <memory>
#include <string>
#include <vector>

#include "framework/drawing/Font.h"
#include "framework/windows/Menu.h"

namespace korvane {

class CKorvaneMenu : public CMenu {
public:
    CKorvaneMenu();
    ~CKorvaneMenu() override;

    void DrawItem(LPDRAWITEMSTRUCT dis) override;
    void MeasureItem(LPMEASUREITEMSTRUCT mis) override;
    BOOL AppendMenu(UINT flags, UINT_PTR id = 0, const char* text = nullptr);
    BOOL InsertMenu(UINT position, UINT flags, UINT_PTR id = 0, const char* text = nullptr);
    BOOL DeleteMenu(UINT position, UINT flags);
    HMENU Detach();
    BOOL DestroyMenu();
    BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, LPCRECT rect = nullptr);
    BOOL TrackPopupMenuEx(UINT flags, int x, int y, CWnd* owner, void* params);

    // The number of item texts the menu holds now.
    std::size_t HeldTexts() const { return m_texts.size(); }

private:
    void MakeOwnerDrawn(UINT position, UINT flags, UINT id, const char* text);
    void FreeText(const std::string* text);
    void FreeAllTexts();

    CFont m_font;
    std::vector<std::unique_ptr<std::string>> m_texts;
};

}  // namespace korvane
