#pragma once
// A device context: the drawing surface and state the suite's paint code draws with. Its
// surface is a window while that window paints (CPaintDC, CClientDC, the DCs of WM_ERASEBKGND
// and WM_DRAWITEM), or the bitmap selected into a memory DC (CreateCompatibleDC). Lines,
// rectangles and text follow the original's pixel rules (right and bottom edges excluded,
// lines end one pixel short). Drawing that the original did with its richer drawing library
// (anti-aliased paths, gradients) uses GetPainter: a painter on the same surface in the same
// logical coordinates.

#include <QImage>
#include <QPainter>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/drawing/Point.h"
#include "framework/drawing/Rect.h"
#include "framework/drawing/Size.h"
#include "framework/windows/WinDefs.h"

namespace korvane {

class CBitmap;
class CBrush;
class CFont;
class CGdiObject;
class CPen;
class CWnd;

inline constexpr int HORZRES = 8;
inline constexpr int VERTRES = 10;
inline constexpr int BITSPIXEL = 12;
inline constexpr int LOGPIXELSX = 88;
inline constexpr int LOGPIXELSY = 90;

class CDC {
public:
    CDC();
    virtual ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    // This object while it is a usable DC, null otherwise.
    HDC m_hDC = nullptr;
    operator HDC() const { return m_hDC; }
    HDC GetSafeHdc() const { return m_hDC; }
    static CDC* FromHandle(HDC hdc) { return hdc; }

    // A memory DC: draws into the bitmap selected into it (nothing before one is).
    BOOL CreateCompatibleDC(CDC* dc);
    BOOL DeleteDC();
    BOOL IsPrinting() const { return FALSE; }
    int GetDeviceCaps(int index) const;

    CPen* SelectObject(CPen* pen);
    CBrush* SelectObject(CBrush* brush);
    CFont* SelectObject(CFont* font);
    CBitmap* SelectObject(CBitmap* bitmap);
    CGdiObject* SelectObject(CGdiObject* object);
    HGDIOBJ SelectObject(HGDIOBJ object);
    CGdiObject* SelectStockObject(int index);
    CPen* GetCurrentPen() const;
    CBrush* GetCurrentBrush() const;
    CFont* GetCurrentFont() const;
    CBitmap* GetCurrentBitmap() const;

    COLORREF SetTextColor(COLORREF colour);
    COLORREF GetTextColor() const { return m_state.textColour; }
    COLORREF SetBkColor(COLORREF colour);
    COLORREF GetBkColor() const { return m_state.bkColour; }
    int SetBkMode(int mode);
    int GetBkMode() const { return m_state.bkMode; }
    int SetStretchBltMode(int mode);
    int GetStretchBltMode() const { return m_state.stretchMode; }

    CPoint SetWindowOrg(int x, int y);
    CPoint SetWindowOrg(POINT p) { return SetWindowOrg(p.x, p.y); }
    CPoint GetWindowOrg() const { return m_state.windowOrg; }
    CPoint SetViewportOrg(int x, int y);
    CPoint SetViewportOrg(POINT p) { return SetViewportOrg(p.x, p.y); }
    CPoint GetViewportOrg() const { return m_state.viewportOrg; }
    CPoint OffsetViewportOrg(int dx, int dy);

    int SaveDC();
    BOOL RestoreDC(int saved);
    // The bounds of what drawing can reach, in logical coordinates.
    int GetClipBox(LPRECT rect) const;
    int IntersectClipRect(int left, int top, int right, int bottom);
    int IntersectClipRect(LPCRECT rect);

    CPoint MoveTo(int x, int y);
    CPoint MoveTo(POINT p) { return MoveTo(p.x, p.y); }
    BOOL LineTo(int x, int y);
    BOOL LineTo(POINT p) { return LineTo(p.x, p.y); }
    CPoint GetCurrentPosition() const { return m_position; }
    BOOL Rectangle(int left, int top, int right, int bottom);
    BOOL Rectangle(LPCRECT rect);
    BOOL Ellipse(int left, int top, int right, int bottom);
    BOOL Ellipse(LPCRECT rect);
    BOOL RoundRect(int left, int top, int right, int bottom, int width, int height);
    BOOL RoundRect(LPCRECT rect, POINT corner);
    BOOL Polygon(const POINT* points, int count);
    BOOL Polyline(const POINT* points, int count);
    void FillRect(LPCRECT rect, CBrush* brush);
    // Also leaves the background colour set to colour, as the original does.
    void FillSolidRect(LPCRECT rect, COLORREF colour);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF colour);
    void FrameRect(LPCRECT rect, CBrush* brush);
    void Draw3dRect(LPCRECT rect, COLORREF topLeft, COLORREF bottomRight);
    void Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight);
    // A dotted frame drawn by inverting the pixels (drawing it twice restores them).
    void DrawFocusRect(LPCRECT rect);
    COLORREF SetPixel(int x, int y, COLORREF colour);
    COLORREF SetPixel(POINT p, COLORREF colour) { return SetPixel(p.x, p.y, colour); }
    BOOL SetPixelV(int x, int y, COLORREF colour);
    COLORREF GetPixel(int x, int y) const;
    COLORREF GetPixel(POINT p) const { return GetPixel(p.x, p.y); }

    BOOL TextOut(int x, int y, std::string_view text);
    // Draws text in rect by the DT_ format; with DT_CALCRECT only measures and sets rect's
    // right and bottom. Returns the height of the text.
    int DrawText(std::string_view text, LPRECT rect, UINT format);
    CSize GetTextExtent(std::string_view text) const;
    CSize GetOutputTextExtent(std::string_view text) const { return GetTextExtent(text); }
    BOOL GetTextMetrics(LPTEXTMETRIC metrics) const;

    BOOL BitBlt(int x, int y, int width, int height, CDC* source, int sx, int sy, DWORD rop);
    BOOL StretchBlt(int x, int y, int width, int height, CDC* source, int sx, int sy, int sw, int sh,
                    DWORD rop);
    BOOL PatBlt(int x, int y, int width, int height, DWORD rop);
    BOOL DrawIcon(int x, int y, HICON icon);
    BOOL DrawIcon(POINT p, HICON icon) { return DrawIcon(p.x, p.y, icon); }

    // A painter on this DC's surface with the DC's origin and clipping applied, for drawing
    // beyond the GDI vocabulary; null when the DC has no surface. Valid until the next call
    // on this DC.
    QPainter* GetPainter();

protected:
    enum class Surface { None, Window, Bitmap, External, Scratch };

    // A DC of a window: draws while that window paints; measures only otherwise.
    void AttachWindow(HWND hwnd);
    // A DC over a painter that the framework's Qt paint code holds (owner-drawn items).
    void AttachPainter(QPainter* painter, HWND hwnd);
    void ReleaseSurface();

private:
    struct State {
        HPEN pen = nullptr;
        HBRUSH brush = nullptr;
        HFONT font = nullptr;
        COLORREF textColour = 0;
        COLORREF bkColour = 0xFFFFFF;
        int bkMode = 2;  // OPAQUE
        int stretchMode = 1;
        CPoint windowOrg;
        CPoint viewportOrg;
        bool clipped = false;
        QRegion clip;  // device coordinates
    };

    QPainter* SurfacePainter();
    QPainter* Prepare();
    QTransform LogicalToDevice() const;
    QSize SurfaceSize() const;
    QImage ReadSurface(const QRect& deviceRect) const;
    void ApplyPen(QPainter* p) const;
    void ApplyBrush(QPainter* p) const;
    void FillDevice(QPainter* p, const QRect& logical, COLORREF colour);
    template <class H>
    static void Select(H& slot, H object);
    // Selects object; the previous object comes back with a reference the caller drops.
    HGDIOBJ SelectKeeping(HGDIOBJ object);

    Surface m_surface = Surface::None;
    HWND m_hwnd = nullptr;
    HBITMAP m_bitmap = nullptr;
    QPainter* m_external = nullptr;
    QTransform m_externalBase;
    std::unique_ptr<QImage> m_scratch;
    std::unique_ptr<QPainter> m_scratchPainter;
    State m_state;
    std::vector<State> m_saved;
    CPoint m_position;
};

namespace detail {
// Ends any painter still open on a bitmap's image (before it is read, copied or freed).
void FlushPainting(const QImage* image);
QColor ToQColor(COLORREF colour);
COLORREF FromQColor(const QColor& colour);
// A DC drawing through a painter the framework's Qt code holds; used for owner-drawn items.
std::unique_ptr<CDC> MakePainterDC(QPainter* painter, HWND hwnd);
// A DC on a window's client area (draws while the window paints).
std::unique_ptr<CDC> MakeWindowDC(HWND hwnd);
}  // namespace detail

}  // namespace korvane
