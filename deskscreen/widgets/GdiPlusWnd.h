#pragma once
// A window that paints in two layers: a cached background, drawn again only when marked dirty
// (creation, resize, move, or a property the derived class changes), and a foreground drawn on
// every paint over a copy of that cache. Both layers draw with a QPainter in the window's
// client coordinates; the foreground is translated to the drawing rectangle the background
// left (a frame may shrink it). The window keeps its text itself.

#include <QPainter>

#include <cstring>
#include <string>

#include "deskscreen/widgets/MemDC.h"
#include "framework/drawing/Bitmap.h"
#include "framework/drawing/DC.h"
#include "framework/drawing/PaintDC.h"
#include "framework/windows/Wnd.h"

namespace korvane {

template <class Base = CWnd>
class CGdiPlusWnd : public Base {
public:
    CGdiPlusWnd() { m_rcDraw.SetRectEmpty(); }
    ~CGdiPlusWnd() override { DeleteCache(); }

    BOOL IsBackgroundDirty() const { return m_bDirty; }
    const std::string& Text() const { return m_strText; }
    void SetTextRedrawsBackground(BOOL on) { m_bTextRedrawsBackground = on; }

protected:
    // Draws the background layer; may shrink rect. The default only marks the layer clean.
    virtual BOOL DrawBackground(QPainter& graphics, CRect& rect) {
        (void)graphics;
        (void)rect;
        m_bDirty = FALSE;
        return TRUE;
    }
    virtual void DrawValue(QPainter& graphics, CRect& rect) = 0;

    void PreSubclassWindow() override {
        m_bDirty = TRUE;
        Base::PreSubclassWindow();
    }

    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
        switch (msg) {
            case WM_CREATE: {
                const LRESULT result = Base::WindowProc(msg, wp, lp);
                if (result == -1) return -1;
                m_bDirty = TRUE;
                return 0;
            }
            case WM_PAINT: Paint(); return 0;
            case WM_ERASEBKGND: return 0;
            case WM_SIZE:
            case WM_MOVE: m_bDirty = TRUE; return Base::WindowProc(msg, wp, lp);
            case WM_DESTROY: {
                const LRESULT result = Base::WindowProc(msg, wp, lp);
                DeleteCache();
                return result;
            }
            case WM_SETTEXT: return OnSetText(reinterpret_cast<const char*>(lp));
            case WM_GETTEXT: return OnGetText(static_cast<std::size_t>(wp), reinterpret_cast<char*>(lp));
            case WM_GETTEXTLENGTH: return static_cast<LRESULT>(m_strText.size());
            default: return Base::WindowProc(msg, wp, lp);
        }
    }

    bool m_bDirty = true;

private:
    void Paint() {
        CPaintDC dc(this);
        CRect client;
        this->GetClientRect(&client);
        if (client.IsRectEmpty()) return;
        if (m_bDirty) {
            MemDC memory(&dc, client, TRUE);
            if (QPainter* g = memory.GetPainter()) {
                g->setRenderHint(QPainter::Antialiasing);
                g->setRenderHint(QPainter::TextAntialiasing);
                m_rcDraw = client;
                DrawBackground(*g, m_rcDraw);
            }
            DeleteCache();
            m_cache.CreateCompatibleDC(&memory);
            m_cacheBitmap.CreateCompatibleBitmap(&memory, client.Width(), client.Height());
            m_cache.SelectObject(&m_cacheBitmap);
            m_cache.BitBlt(0, 0, client.Width(), client.Height(), &memory, 0, 0, SRCCOPY);
            m_bDirty = FALSE;
        }
        MemDC memory(&dc, client, TRUE);
        memory.BitBlt(0, 0, client.Width(), client.Height(), &m_cache, 0, 0, SRCCOPY);
        if (QPainter* g = memory.GetPainter()) {
            g->setRenderHint(QPainter::Antialiasing);
            if (m_rcDraw.left != 0 || m_rcDraw.top != 0) g->translate(m_rcDraw.left, m_rcDraw.top);
            DrawValue(*g, m_rcDraw);
            g->resetTransform();
        }
    }

    LRESULT OnSetText(const char* text) {
        if (text == nullptr) return FALSE;
        if (m_strText == text) return TRUE;
        m_strText = text;
        if (m_bTextRedrawsBackground) m_bDirty = TRUE;
        if (this->m_hWnd != nullptr) this->Invalidate(TRUE);
        return TRUE;
    }

    // A zero-size buffer (or none) gets nothing written and the answer 0.
    LRESULT OnGetText(std::size_t size, char* buffer) const {
        if (size == 0 || buffer == nullptr) return 0;
        if (m_strText.size() < size) {
            std::memcpy(buffer, m_strText.c_str(), m_strText.size() + 1);
            return static_cast<LRESULT>(m_strText.size());
        }
        std::memcpy(buffer, m_strText.data(), size - 1);
        buffer[size - 1] = '\0';
        return static_cast<LRESULT>(size - 1);
    }

    void DeleteCache() {
        if (m_cache.GetSafeHdc() != nullptr) m_cache.DeleteDC();
        m_cacheBitmap.DeleteObject();
    }

    CDC m_cache;
    CBitmap m_cacheBitmap;
    CRect m_rcDraw;
    std::string m_strText;
    bool m_bTextRedrawsBackground = false;
};

}  // namespace korvane
