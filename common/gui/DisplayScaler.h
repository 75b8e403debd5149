#pragma once
// The per-window object through which a dialog or control reaches the colour scheme and the
// scaling of the suite's 640 x 480 designs to the monitor a window is shown on: factors, fonts,
// the arrangement of a dialog and its controls, and bitmaps redrawn at the scaled size. It is
// usually made on the stack after a dialog has created its controls, used for one arrangement
// and dropped. While the operator's "normal display" is chosen, the UnlessNormal operations
// leave windows, fonts and pictures at their designed size.

#include <string>
#include <string_view>

#include "framework/drawing/Bitmap.h"
#include "framework/drawing/DC.h"
#include "framework/drawing/Font.h"
#include "framework/drawing/Rect.h"
#include "framework/drawing/Size.h"
#include "framework/windows/WinConstants.h"
#include "framework/windows/Wnd.h"

namespace korvane {

// The colours and flags every window of a program paints with: one per process, loaded by the
// first CDisplayScaler (the normal-display flag by every one) and saved by a scaler whose
// owner changed it.
struct ColourScheme {
    bool bNormalDisplay = true;
    bool bClassicStyle = true;
    COLORREF crBackground = RGB(192, 192, 192);
    COLORREF crForeground = RGB(0, 0, 0);
    COLORREF crButtonTextOK = RGB(255, 255, 255);
    COLORREF crButtonBackOK = RGB(8, 126, 50);
    COLORREF crButtonTextCancel = RGB(255, 255, 255);
    COLORREF crButtonBackCancel = RGB(189, 3, 3);
    COLORREF crButtonTextExit = RGB(255, 255, 255);
    COLORREF crButtonBackExit = RGB(20, 40, 80);
    COLORREF crButtonTextHelp = RGB(255, 255, 255);
    COLORREF crButtonBackHelp = RGB(0, 0, 255);
    bool bLoaded = false;
};

// How StretchDrawHighQuality resamples: nearest neighbour copies pixels, every other mode
// interpolates smoothly.
enum InterpolationMode {
    InterpolationModeDefault = 0,
    InterpolationModeLowQuality = 1,
    InterpolationModeHighQuality = 2,
    InterpolationModeBilinear = 3,
    InterpolationModeBicubic = 4,
    InterpolationModeNearestNeighbor = 5,
    InterpolationModeHighQualityBilinear = 6,
    InterpolationModeHighQualityBicubic = 7,
};

class CDisplayScaler {
public:
    enum ButtonKind { OkButton = 0, CancelButton = 1, ExitButton = 2, HelpButton = 3 };
    enum FontMode { OneFont = 0, ControlFonts = 1 };

    static inline ColourScheme s_ColourScheme;

    explicit CDisplayScaler(CWnd* window, bool useDesktop = false);
    ~CDisplayScaler();
    CDisplayScaler(const CDisplayScaler&) = delete;
    CDisplayScaler& operator=(const CDisplayScaler&) = delete;

    // --- Colour scheme ----------------------------------------------------------------------
    // The scheme is only read: no page of the suite edits it, so nothing writes it back.
    void LoadColourScheme();
    static bool IsNormalDisplay();
    // kind: 1 Cancel, 2 Exit, 3 Help, anything else OK.
    static COLORREF GetButtonTextColour(int kind);
    static COLORREF GetButtonBackColour(int kind);
    // The operator's HKCU "ColourButtonOFF", read on every call.
    static bool ColourButtonsEnabled();

    // --- Metrics and factors ----------------------------------------------------------------
    // With two monitors and the use-desktop flag, the full-screen and maximised sizes are
    // those of the desktop rectangle; otherwise GetSystemMetrics.
    int GetScreenMetric(int index) const;
    // The monitor area's width over designWidth (height less reservedHeight over
    // designHeight), 1.0 on screens narrower than 640; with clamp, limited so that the
    // window's content still fits the scaled window.
    double HorizontalScale(int ignored, bool clamp, int designWidth) const;
    double VerticalScale(int reservedHeight, bool clamp, int designHeight) const;
    CSize ScaleSize(int width, int height) const;
    CSize ScaleSizeUnlessNormal(int width, int height) const;
    int ScaleX(int x) const;
    int ScaleY(int y) const;
    // Left and right by the horizontal factor, top and bottom by the vertical one.
    CRect ScaleRect(int left, int top, int right, int bottom) const;
    CRect GetPresetRect() const;
    bool IsChildWindow() const;
    // The bounding rectangle (screen coordinates, shifted by dx, dy) of the child windows
    // whose centre lies in the monitor area; inverted when there is none.
    CRect GetContentRect(int dx, int dy) const;

    // --- Fonts ------------------------------------------------------------------------------
    void CreateScaledFont(CFont* source, CFont* target, bool bold, bool clamp, int kind, bool large) const;
    void ScaleFont(CFont* font) const;
    void ScaleFontUnlessNormal(CFont* font) const;
    void CreateDialogFont(CFont* font, LOGFONT* description) const;
    void CreateFontForScale(CFont* font, LOGFONT* description, double factor) const;
    // The bold font from description and the scaler's regular control font.
    void CreateControlFonts(CFont* boldFont, LOGFONT* description);
    // False for the controls that always take the bold font.
    bool AssignControlFont(CWnd* control, CFont* boldFont, int id) const;

    // --- Arrangement ------------------------------------------------------------------------
    void ResizeWindow(bool fullScreen, bool atOrigin);
    void ScaleControls(bool skipUnnamed, bool atOrigin, CFont* font, int fontMode);
    void ScaleWithTwoFonts(bool fullScreen, CFont* boldFont, CFont* regularFont, std::string_view faceName);
    void ScaleToWorkArea(bool fullScreen, int type, CFont* font, bool atOrigin, bool skipUnnamed);
    // The entry points dialogs call after creating their controls. Layout codes: -1 and 0
    // arrange in place (10); 1 to 9 scale at the origin; 20 and up also move to the second
    // screen; 50 only scales; -2 and below fill the work area. No window of the suite keeps a
    // saved position, so each one is placed by its layout code.
    void Arrange(bool fullScreen, int layoutCode, CFont* font, bool atOrigin, bool skipUnnamed, bool forceStandard,
                 bool always);
    void ArrangeUnlessNormal(bool fullScreen, int layoutCode, CFont* font, bool atOrigin, bool skipUnnamed);
    void ArrangeWithFonts(bool fullScreen, int layoutCode, CFont* boldFont, CFont* regularFont,
                          std::string_view faceName);

    // --- Bitmaps ----------------------------------------------------------------------------
    // The bitmap object takes a new picture of the size given, its old one is freed. False
    // for a missing bitmap or an empty size, the bitmap then unchanged.
    bool ResizeBitmap(CBitmap* bitmap, int left, int top, int right, int bottom) const;
    bool ScaleBitmap(CBitmap* bitmap) const;
    bool ScaleBitmapBy(CBitmap* bitmap, double factor) const;
    // A picture control redrawn at the rectangle (its parent's client coordinates) over white
    // and moved there; the control then holds the new picture and lets go of the old one.
    bool ScaleStaticBitmap(CWnd* control, int left, int top, int right, int bottom) const;
    // Draws the bitmap selected into source; the raster operation is accepted for the callers
    // and the copy is always a plain copy. False when there was nothing to draw.
    bool StretchDrawHighQuality(CDC* destination, int x, int y, int width, int height, CDC* source, int sourceX,
                                int sourceY, int sourceWidth, int sourceHeight, DWORD rop,
                                InterpolationMode mode) const;
    // The source's (0, 0, width, height) drawn at (x, y), scaled (DrawScaled) or as it is
    // (DrawScaledUnlessNormal while the normal display is chosen).
    void DrawScaled(CDC* destination, CDC* source, int width, int height, int x, int y) const;
    void DrawScaledUnlessNormal(CDC* destination, CDC* source, int width, int height, int x, int y) const;

private:
    HWND WindowHandle() const;
    // The monitor the window is on (or the desktop rectangle), less the taskbar.
    CRect MonitorArea() const;
    int ScreenWidth() const { return GetScreenMetric(SM_CXFULLSCREEN); }
    double LimitToContent(double factor, bool horizontal) const;

    CRect m_rcContent;
    CRect m_rcWindow;
    CWnd* m_pWnd = nullptr;
    std::string m_strControlFaceName;
    CFont* m_pRegularControlFont = nullptr;
    LOGFONT m_lfRegularControlFont;
    bool m_bNoWindow = false;
    bool m_bUseDesktop = false;
};

}  // namespace korvane
