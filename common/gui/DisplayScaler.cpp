/*
 * Grows windows laid out for a 640 by 480 screen to the monitor they are on. The factors come from
 * the monitor's usable area divided by the design size, and the same pair drives window
 * rectangles, control rectangles, fonts, list item heights and pictures. An arrangement resizes
 * the window first, then measures the controls that are still at their old places, fits and moves
 * them, and last lets the screen placement put the window. The constructor's measurements of the
 * window and its content supply the margins for this, so a scaler has to be made before its window
 * is resized. The colour scheme and the normal display switch are shared by all scalers of the
 * process.
 */
#include "common/gui/DisplayScaler.h"

#include <QImage>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "common/registry/RegCU.h"
#include "common/registry/RegLM.h"
#include "common/gui/DisplaySettingsNames.h"
#include "common/gui/ScreenPlacement.h"
#include "framework/windows/Monitors.h"

namespace korvane {

namespace {

// The denominators of the default factors: a usable area 1280 wide gives 1280 / 640 = 2.0, and one
// 1040 high gives 1040 / 480 = 2.17.
constexpr int kDesignWidth = 640;
constexpr int kDesignHeight = 480;
constexpr BYTE kFontQuality = CLEARTYPE_NATURAL_QUALITY;
constexpr std::string_view kFontFace = "Segoe UI";
// Controls that keep the bold font whatever their face, and keep their place when two fonts
// are assigned.
constexpr std::array<int, 4> kBoldControlIds = {3261, 3333, 3372, 3398};

bool IsBoldControl(int id) { return std::find(kBoldControlIds.begin(), kBoldControlIds.end(), id) != kBoldControlIds.end(); }

// Cuts towards zero rather than down, so 28.8 becomes 28 and a font height of -16.5 becomes -16.
int Truncate(double value) { return static_cast<int>(value); }

// Scales the four edges, not the size, so edges that touched before still touch afterwards. A
// width can differ by a pixel from the scaled width: 3 to 6 by 1.5 becomes 4 to 9, which is 5
// wide, while 3 * 1.5 alone would cut to 4.
CRect ScaleBy(const RECT& r, double h, double v) {
    return CRect(Truncate(r.left * h), Truncate(r.top * v), Truncate(r.right * h), Truncate(r.bottom * v));
}

// Writes at most LF_FACESIZE - 1 characters over a zeroed array, so the name always ends in a null
// and a longer one is cut.
void SetFace(LOGFONT& lf, std::string_view face) {
    const auto n = std::min<std::size_t>(face.size(), LF_FACESIZE - 1);
    std::fill(std::begin(lf.lfFaceName), std::end(lf.lfFaceName), '\0');
    std::copy_n(face.data(), n, lf.lfFaceName);
}

// Refills a font object that may already hold a font; the old one is deleted first. Controls using
// the font have to be sent it again, because the handle changes.
void Recreate(CFont* font, const LOGFONT& lf) {
    if (font == nullptr) return;
    font->DeleteObject();
    font->CreateFontIndirect(&lf);
}

// The children of a window, top first. Each child is visited itself: several controls may
// share an identifier (the static texts), so looking them up by identifier would reach only
// the first of them.
std::vector<CWnd*> ChildrenOf(const CWnd* window) {
    // A snapshot taken before the caller starts work, so moving children or sending them messages
    // cannot disturb the walk. A null window gives an empty list.
    std::vector<CWnd*> children;
    if (window == nullptr) return children;
    for (CWnd* child = window->GetWindow(GW_CHILD); child != nullptr; child = child->GetWindow(GW_HWNDNEXT))
        children.push_back(child);
    return children;
}

CRect ScreenRectOf(const CWnd* window) {
    CRect r;
    window->GetWindowRect(&r);
    return r;
}

// MoveWindow places a child in its parent's client coordinates, whereas GetWindowRect answers in
// screen coordinates, hence the conversion.
CRect ClientRectIn(const CWnd* parent, const CWnd* child) {
    CRect r = ScreenRectOf(child);
    parent->ScreenToClient(&r);
    return r;
}

HFONT HandleOf(const CFont* font) { return font != nullptr ? static_cast<HFONT>(font->m_hObject) : nullptr; }

void SendFont(CWnd* control, const CFont* font) {
    control->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(HandleOf(font)), TRUE);
}

// Recognises a combo box by its answer and not by its class name: a control that does not handle
// the message answers 0.
bool IsComboBox(CWnd* control) { return control->SendMessage(CB_GETDROPPEDWIDTH) != 0; }
// Only -1 counts as a refusal. An answer of 0, such as an empty list gives, still passes.
bool AnswersListCount(CWnd* control) { return control->SendMessage(LB_GETCOUNT) != -1; }

void SetComboItemHeights(CWnd* combo, int height) {
    // The index -1 addresses the selection field and 0 the items of the list; without the first,
    // the closed box would keep its old height around the larger font.
    combo->SendMessage(CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), height);
    combo->SendMessage(CB_SETITEMHEIGHT, 0, height);
}

void SetListItemHeight(CWnd* control, int height) {
    // The message expects the height in the low word of its last parameter, so anything above 16
    // bits is masked off.
    control->SendMessage(LB_SETITEMHEIGHT, 0, MAKELPARAM(static_cast<DWORD>(height) & 0xFFFF, 0));
}

ColourScheme& Scheme() { return CDisplayScaler::s_ColourScheme; }

COLORREF ReadColour(const CGenericRegistryObject& registry, std::string_view key, std::string_view value,
                    COLORREF def) {
    // Starts at the default, so the result is defined even if the read leaves the variable alone.
    std::uint32_t colour = def;
    registry.ReadDword(key, value, colour, def);
    return colour;
}

// Pairs a registry value with the scheme member it fills, so that one loop in LoadColourScheme
// reads the button colours and takes each default from the same member of a fresh scheme.
struct ButtonColourValue {
    std::string_view name;
    COLORREF ColourScheme::*member;
};
constexpr std::array<ButtonColourValue, 8> kButtonColours = {{
    {ButtonTextOkValueName, &ColourScheme::crButtonTextOK},
    {ButtonBackOkValueName, &ColourScheme::crButtonBackOK},
    {ButtonTextCancelValueName, &ColourScheme::crButtonTextCancel},
    {ButtonBackCancelValueName, &ColourScheme::crButtonBackCancel},
    {ButtonTextExitValueName, &ColourScheme::crButtonTextExit},
    {ButtonBackExitValueName, &ColourScheme::crButtonBackExit},
    {ButtonTextHelpValueName, &ColourScheme::crButtonTextHelp},
    {ButtonBackHelpValueName, &ColourScheme::crButtonBackHelp},
}};

// The pixels of a bitmap laid over an opaque background (pictures with transparent parts show
// the background there), as an opaque image.
QImage FlattenedPixels(CBitmap* bitmap, COLORREF background) {
    // Every failure here gives a null image, which the callers test with isNull before resampling.
    BITMAP info;
    if (bitmap == nullptr || bitmap->GetBitmap(&info) == 0 || info.bmWidth <= 0 || info.bmHeight <= 0) return {};
    CDC from;
    CDC onto;
    from.CreateCompatibleDC(nullptr);
    onto.CreateCompatibleDC(nullptr);
    CBitmap flat;
    if (!flat.CreateCompatibleBitmap(nullptr, info.bmWidth, info.bmHeight)) return {};
    CBitmap* oldFrom = from.SelectObject(bitmap);
    CBitmap* oldOnto = onto.SelectObject(&flat);
    onto.FillSolidRect(0, 0, info.bmWidth, info.bmHeight, background);
    onto.BitBlt(0, 0, info.bmWidth, info.bmHeight, &from, 0, 0, SRCCOPY);
    // Both bitmaps leave their device contexts before the pixels are read and before the contexts
    // go away; the caller's bitmap must not stay selected in a context that is about to be
    // destroyed.
    from.SelectObject(oldFrom);
    onto.SelectObject(oldOnto);
    QImage image(info.bmWidth, info.bmHeight, QImage::Format_RGB32);
    // Four bytes a pixel with no padding between rows, which is how Format_RGB32 lays out its
    // lines: 10 by 5 pixels are 200 bytes. Any other count copied, as from a bitmap of another
    // depth, gives a null image instead of a half-filled one.
    const LONG bytes = info.bmWidth * info.bmHeight * 4;
    if (flat.GetBitmapBits(bytes, image.bits()) != bytes) return {};
    return image;
}

QImage Resampled(const QImage& image, int width, int height, InterpolationMode mode) {
    // Only nearest neighbour keeps hard pixel edges; every other mode, high quality bicubic
    // included, becomes Qt's smooth transformation. The proportions are not kept, so the result
    // has exactly the requested size.
    const Qt::TransformationMode how =
        mode == InterpolationModeNearestNeighbor ? Qt::FastTransformation : Qt::SmoothTransformation;
    return image.scaled(width, height, Qt::IgnoreAspectRatio, how);
}

}  // namespace

// --- Lifetime and colour scheme ---------------------------------------------------------------

CDisplayScaler::CDisplayScaler(CWnd* window, bool useDesktop) : m_bUseDesktop(useDesktop) {
    LoadColourScheme();
    m_pWnd = window;
    if (window != nullptr && IsWindow(window->m_hWnd)) {
        // The sizes at construction are the reference for the margins in LimitToContent and
        // ScaleControls. m_pWnd has to be set by now, because GetContentRect walks its children.
        window->GetWindowRect(&m_rcWindow);
        m_rcContent = GetContentRect(0, 0);
    } else {
        // With this flag set, the arranging methods return without doing anything, while factors
        // and fonts can still be computed for a scaler that has no window.
        m_bNoWindow = true;
    }
}

CDisplayScaler::~CDisplayScaler() = default;

void CDisplayScaler::LoadColourScheme() {
    const CRegCU user;
    ColourScheme& scheme = Scheme();
    // Read again for every scaler, so a change of this setting takes effect with the next one
    // made. What follows the bLoaded test is read once for the process. The two display colours
    // come from the machine's settings, the button colours and the style from the user's.
    user.ReadBool(InterfaceSettingsKey, NormalDisplayValueName, scheme.bNormalDisplay, false);
    if (scheme.bLoaded) return;
    scheme.bLoaded = true;
    const CRegLM machine;
    scheme.crBackground = ReadColour(machine, DisplayColoursKey, BackgroundColourValueName, RGB(192, 192, 192));
    scheme.crForeground = ReadColour(machine, DisplayColoursKey, ForegroundColourValueName, RGB(0, 0, 0));
    const ColourScheme defaults;
    for (const auto& value : kButtonColours)
        scheme.*value.member = ReadColour(user, InterfaceSettingsKey, value.name, defaults.*value.member);
    user.ReadBool(InterfaceSettingsKey, ClassicStyleValueName, scheme.bClassicStyle, true);
}

bool CDisplayScaler::IsNormalDisplay() { return Scheme().bNormalDisplay; }

COLORREF CDisplayScaler::GetButtonTextColour(int kind) {
    const ColourScheme& s = Scheme();
    // A kind without a case of its own takes the OK colours, here and in GetButtonBackColour.
    switch (kind) {
        case CancelButton: return s.crButtonTextCancel;
        case ExitButton: return s.crButtonTextExit;
        case HelpButton: return s.crButtonTextHelp;
        default: return s.crButtonTextOK;
    }
}

COLORREF CDisplayScaler::GetButtonBackColour(int kind) {
    const ColourScheme& s = Scheme();
    switch (kind) {
        case CancelButton: return s.crButtonBackCancel;
        case ExitButton: return s.crButtonBackExit;
        case HelpButton: return s.crButtonBackHelp;
        default: return s.crButtonBackOK;
    }
}

bool CDisplayScaler::ColourButtonsEnabled() {
    // The stored value says off, so the result is inverted, and a missing value leaves colour
    // buttons enabled. It is read on every call and not cached in the scheme.
    bool off = false;
    CRegCU().ReadBool(InterfaceSettingsKey, ColourButtonOffValueName, off, false);
    return !off;
}

// --- Metrics and factors ----------------------------------------------------------------------

HWND CDisplayScaler::WindowHandle() const {
    return m_bNoWindow || m_pWnd == nullptr ? nullptr : m_pWnd->m_hWnd;
}

CRect CDisplayScaler::MonitorArea() const {
    // Built anew on each call from the window's handle, or from null when there is no window, so
    // that the result is not tied to where the window stood earlier.
    const CScreenPlacement placement(WindowHandle());
    return placement.ExcludeTaskbar(placement.GetMonitorRect(m_bUseDesktop));
}

int CDisplayScaler::GetScreenMetric(int index) const {
    const bool width = index == SM_CXFULLSCREEN || index == SM_CXMAXIMIZED;
    const bool height = index == SM_CYFULLSCREEN;
    // With exactly two monitors and the desktop option, these three metrics describe the desktop
    // rectangle. Every other index, SM_CYMAXIMIZED included, goes straight to the system.
    if ((width || height) && m_bUseDesktop && GetSystemMetrics(SM_CMONITORS) == 2) {
        // One placement for the process: the display mode it detected first holds.
        static const CScreenPlacement placement;
        const CRect desktop = placement.GetDesktopRect();
        return width ? desktop.Width() : desktop.Height();
    }
    return GetSystemMetrics(index);
}

// Lowers a factor when the scaled controls would not fit in the scaled window less its margin. A
// window 400 wide with content 395 wide and a factor of 2 has a margin of 5, raised to 14; 790 is
// not below 800 - 14 = 786, so the factor becomes 786 / 395 = 1.99. With content 380 wide the
// margin is 20, and 760 is below 780, so 2 stays.
double CDisplayScaler::LimitToContent(double factor, bool horizontal) const {
    if (m_bNoWindow || m_pWnd == nullptr || !IsWindow(m_pWnd->m_hWnd)) return factor;
    const CRect window = ScreenRectOf(m_pWnd);
    const int scaled = Truncate((horizontal ? window.Width() : window.Height()) * factor);
    const CRect content = GetContentRect(0, 0);
    const int extent = horizontal ? content.Width() : content.Height();
    int margin = horizontal ? m_rcWindow.Width() - m_rcContent.Width() : m_rcWindow.Height() - m_rcContent.Height();
    if (margin <= 14) margin = 14;
    // A window without children has no extent to fit.
    if (extent > 0 && Truncate(extent * factor) >= scaled - margin)
        factor = static_cast<double>(scaled - margin) / extent;
    return factor;
}

double CDisplayScaler::HorizontalScale(int, bool clamp, int designWidth) const {
    // The factor stays 1.0 on a screen narrower than the design width or for a design width of 0,
    // which also keeps the division from meeting a zero. The first parameter is not used.
    double factor = 1.0;
    if (ScreenWidth() >= kDesignWidth && designWidth != 0)
        factor = static_cast<double>(MonitorArea().Width()) / designWidth;
    return clamp ? LimitToContent(factor, true) : factor;
}

double CDisplayScaler::VerticalScale(int reservedHeight, bool clamp, int designHeight) const {
    double factor = 1.0;
    // The reserved height comes off the area before the division: 1040 less 80 over 480 gives
    // exactly 2.0.
    if (ScreenWidth() >= kDesignWidth && designHeight != 0)
        factor = static_cast<double>(MonitorArea().Height() - reservedHeight) / designHeight;
    return clamp ? LimitToContent(factor, false) : factor;
}

CSize CDisplayScaler::ScaleSize(int width, int height) const {
    // At 640 or less the size goes back untouched. The factors themselves would not be 1.0 at 640,
    // because a taskbar takes part of the area they are computed from.
    if (ScreenWidth() <= kDesignWidth) return CSize(width, height);
    return CSize(Truncate(width * HorizontalScale(0, false, kDesignWidth)),
                 Truncate(height * VerticalScale(0, false, kDesignHeight)));
}

CSize CDisplayScaler::ScaleSizeUnlessNormal(int width, int height) const {
    return IsNormalDisplay() ? CSize(width, height) : ScaleSize(width, height);
}

// The unused dimension is passed as 0 and stays 0, so one coordinate can go through the size path
// and follow the same normal display rule.
int CDisplayScaler::ScaleX(int x) const { return ScaleSizeUnlessNormal(x, 0).cx; }

int CDisplayScaler::ScaleY(int y) const { return ScaleSizeUnlessNormal(0, y).cy; }

CRect CDisplayScaler::ScaleRect(int left, int top, int right, int bottom) const {
    const CRect r(left, top, right, bottom);
    if (IsNormalDisplay() || ScreenWidth() <= kDesignWidth) return r;
    return ScaleBy(r, HorizontalScale(0, false, kDesignWidth), VerticalScale(0, false, kDesignHeight));
}

CRect CDisplayScaler::GetPresetRect() const {
    const int width = GetScreenMetric(SM_CXMAXIMIZED);
    return width >= 1024 && width <= 1191 ? CRect(50, 100, 700, 500) : CRect();
}

bool CDisplayScaler::IsChildWindow() const {
    return !m_bNoWindow && m_pWnd != nullptr && (m_pWnd->GetStyle() & WS_CHILD) != 0;
}

CRect CDisplayScaler::GetContentRect(int dx, int dy) const {
    const CRect area = MonitorArea();
    // Starts inside out, with left and top at the far edges, so the first child counted sets all
    // four sides. If none counts, it stays that way and its width and height are negative, which
    // is why callers test for an extent above 0.
    CRect result(area.right, area.bottom, area.left, area.top);
    if (m_bNoWindow) return result;
    for (CWnd* child : ChildrenOf(m_pWnd)) {
        CRect r = ScreenRectOf(child);
        // A child whose centre lies outside the monitor area is left out, so controls parked off
        // screen do not stretch the content. The test uses the real position, before dx and dy are
        // added.
        if (!area.PtInRect(r.CenterPoint())) continue;
        r.OffsetRect(dx, dy);
        result.left = std::min(result.left, r.left);
        result.top = std::min(result.top, r.top);
        result.right = std::max(result.right, r.right);
        result.bottom = std::max(result.bottom, r.bottom);
    }
    return result;
}

// --- Fonts ------------------------------------------------------------------------------------

void CDisplayScaler::CreateScaledFont(CFont* source, CFont* target, bool bold, bool clamp, int, bool large) const {
    if (target == nullptr) return;
    if (source == nullptr || source->m_hObject == nullptr) {
        // CreatePointFont counts in tenths of a point, so without a source font the target gets 12
        // or 8 points, and neither the bold flag nor the scale is applied.
        target->CreatePointFont(large ? 120 : 80, kFontFace);
        return;
    }
    LOGFONT lf;
    source->GetLogFont(&lf);
    if (bold) lf.lfWeight = FW_BOLD;
    const int base = large ? 10 : 8;
    lf.lfQuality = kFontQuality;
    const int screen = ScreenWidth();
    // On a narrow screen or with normal display, the source font keeps its face and height and
    // changes only in quality and, if asked, weight.
    if (screen > kDesignWidth && !IsNormalDisplay()) {
        const double v = VerticalScale(0, clamp, kDesignHeight);
        const double h = HorizontalScale(0, clamp, kDesignWidth);
        // With v = 2 on a screen 1280 wide, the small font becomes 2 * 8 * 1.5 = 24 high.
        lf.lfHeight = Truncate(v * base * (screen > 800 ? 1.5 : 1.7));
        // When the height grows more than the width, the character width is set from the
        // horizontal factor, so taller text does not also outgrow its control sideways: h = 1.5
        // gives 7. Otherwise the width of the source font stays.
        if (v > h) lf.lfWidth = Truncate(h * 5);
        SetFace(lf, kFontFace);
    }
    target->CreateFontIndirect(&lf);
}

void CDisplayScaler::ScaleFont(CFont* font) const {
    if (font == nullptr || font->m_hObject == nullptr) return;
    LOGFONT lf;
    font->GetLogFont(&lf);
    lf.lfQuality = kFontQuality;
    // Exactly 1.0 at the design width, where the vertical factor could fall below 1 because of the
    // taskbar and shrink the font. The height's sign survives the scaling, and since the current
    // height is the input, a second call scales the font again.
    const double factor = ScreenWidth() == kDesignWidth ? 1.0 : VerticalScale(0, false, kDesignHeight);
    lf.lfHeight = Truncate(lf.lfHeight * factor);
    Recreate(font, lf);
}

void CDisplayScaler::ScaleFontUnlessNormal(CFont* font) const {
    if (!IsNormalDisplay()) ScaleFont(font);
}

void CDisplayScaler::CreateDialogFont(CFont* font, LOGFONT* description) const {
    LOGFONT local;
    // Fills the caller's description when there is one, so that ScaleControls can read the chosen
    // height back for its list items. Whatever it held before is cleared.
    LOGFONT& lf = description != nullptr ? *description : local;
    lf = LOGFONT{};
    const int screen = ScreenWidth();
    if (screen <= 800) {
        lf.lfWeight = 500;
        lf.lfHeight = screen <= kDesignWidth ? 12 : Truncate(VerticalScale(0, false, kDesignHeight) * 8 * 1.65);
    } else {
        lf.lfWeight = 545;
        // At v = 2 this is 2 * 8 * 1.8 = 28.8, cut to 28.
        lf.lfHeight = Truncate(VerticalScale(0, false, kDesignHeight) * 8 * 1.8);
    }
    lf.lfQuality = kFontQuality;
    SetFace(lf, kFontFace);
    Recreate(font, lf);
}

void CDisplayScaler::CreateFontForScale(CFont* font, LOGFONT* description, double factor) const {
    LOGFONT local;
    LOGFONT& lf = description != nullptr ? *description : local;
    lf = LOGFONT{};
    const bool narrow = ScreenWidth() <= 800;
    lf.lfWeight = narrow ? 500 : 545;
    // The same height rule as in CreateDialogFont, but with the caller's factor and without the
    // fixed height of 12 on the narrowest screens.
    lf.lfHeight = Truncate(factor * 8 * (narrow ? 1.65 : 1.8));
    lf.lfQuality = kFontQuality;
    SetFace(lf, kFontFace);
    Recreate(font, lf);
}

void CDisplayScaler::CreateControlFonts(CFont* boldFont, LOGFONT* description) {
    const double f = ScreenWidth() <= 800 ? 1.65 : 1.8;
    const double v = VerticalScale(0, false, kDesignHeight);
    // At v = 2 on a wide screen the regular font is 2 * 9 * 1.8 = 32 high and the bold one below 2
    // * 12 * 1.8 = 43. The description handed back is the bold font's, so ScaleControls sizes list
    // items for the taller of the two.
    m_lfRegularControlFont.lfHeight = Truncate(v * 9 * f);
    m_lfRegularControlFont.lfWeight = FW_NORMAL;
    SetFace(m_lfRegularControlFont, kFontFace);
    if (m_pRegularControlFont != nullptr) Recreate(m_pRegularControlFont, m_lfRegularControlFont);

    LOGFONT local;
    LOGFONT& lf = description != nullptr ? *description : local;
    lf = LOGFONT{};
    lf.lfHeight = Truncate(v * 12 * f);
    lf.lfWeight = FW_BOLD;
    lf.lfQuality = kFontQuality;
    Recreate(boldFont, lf);
}

bool CDisplayScaler::AssignControlFont(CWnd* control, CFont* boldFont, int id) const {
    if (control == nullptr) return false;
    if (const auto current = reinterpret_cast<HFONT>(control->SendMessage(WM_GETFONT)); current != nullptr) {
        LOGFONT lf;
        CFont::FromHandle(current)->GetLogFont(&lf);
        // The choice rests on the face the control shows now, so it has to be read before either
        // font is sent. Without a regular font to give, even a matching control gets the bold one.
        const bool regular = HandleOf(m_pRegularControlFont) != nullptr && m_strControlFaceName == lf.lfFaceName;
        SendFont(control, regular ? m_pRegularControlFont : boldFont);
    }
    // These controls end up bold whatever was sent above. The false result matters to
    // ScaleControls only for identifier 0, where true saves the control from being skipped as
    // unnamed.
    if (IsBoldControl(id)) {
        SendFont(control, boldFont);
        return false;
    }
    return true;
}

// --- Arrangement ------------------------------------------------------------------------------

void CDisplayScaler::ResizeWindow(bool fullScreen, bool atOrigin) {
    if (m_bNoWindow || m_pWnd == nullptr) return;
    const CRect area = MonitorArea();
    if (fullScreen) {
        m_pWnd->MoveWindow(area.left, area.top, area.Width() - 1, area.Height() - 1, TRUE);
        return;
    }
    const CRect window = ScreenRectOf(m_pWnd);
    CRect r;
    if (atOrigin) {
        // At the origin the factors are limited to the content, so the window may grow less than
        // the monitor allows; in the other branch they are used in full from the corner of the
        // usable area.
        r = CRect(0, 0, Truncate(window.Width() * HorizontalScale(0, true, kDesignWidth)),
                  Truncate(window.Height() * VerticalScale(0, true, kDesignHeight)));
    } else {
        r = CRect(area.left, area.top, area.left + Truncate(window.Width() * HorizontalScale(0, false, kDesignWidth)),
                  area.top + Truncate(window.Height() * VerticalScale(0, false, kDesignHeight)));
    }
    // A window that comes out larger than the usable area is pinned to both its edges, and each
    // direction is handled on its own.
    if (r.Width() > area.Width()) {
        r.left = area.left;
        r.right = area.right;
    }
    if (r.Height() > area.Height()) {
        r.top = area.top;
        r.bottom = area.bottom;
    }
    const CScreenPlacement placement(m_pWnd->m_hWnd);
    // A child window whose new rectangle falls off the primary screen is mapped back onto it;
    // other windows stay on the monitor they were measured for.
    if (IsChildWindow() && !placement.IsOnPrimary(r)) r = placement.MapToPrimary(r);
    m_pWnd->MoveWindow(&r, TRUE);
}

void CDisplayScaler::ScaleControls(bool skipUnnamed, bool atOrigin, CFont* font, int fontMode) {
    if (m_bNoWindow || m_pWnd == nullptr) return;
    double v = VerticalScale(0, atOrigin, kDesignHeight);
    double h = HorizontalScale(0, atOrigin, kDesignWidth);

    // Property sheets (their tab rows reserve height) do not exist in this framework; every
    // window is laid out as a plain dialog.
    const CRect window = ScreenRectOf(m_pWnd);
    const CRect content = GetContentRect(0, 0);
    const int minimumMargin = atOrigin ? 14 : 0;
    // The margins come from the constructor's rectangles and not from the current ones, since
    // ResizeWindow has by now changed the window but not the controls.
    const int horizontalMargin = std::max(m_rcWindow.Width() - m_rcContent.Width(), minimumMargin);
    const int verticalMargin = std::max(m_rcWindow.Height() - m_rcContent.Height(), minimumMargin);
    // Refits the factor to the real window size: with a window 1200 wide, content 600 wide, a
    // margin of 20 and h = 2, 1200 reaches 1180, so h becomes 1180 / 600 = 1.97. Height follows
    // the same rule.
    if (content.Width() > 0 && Truncate(content.Width() * h) >= window.Width() - horizontalMargin)
        h = static_cast<double>(window.Width() - horizontalMargin) / content.Width();
    if (content.Height() > 0 && Truncate(content.Height() * v) >= window.Height() - verticalMargin)
        v = static_cast<double>(window.Height() - verticalMargin) / content.Height();

    int dx = 0;
    int dy = 0;
    if (!atOrigin) {
        // Controls are scaled about the client origin, so the content is taken to client
        // coordinates, scaled, and brought back to see where it would land. The shift then centres
        // it: a window at 0 and 1200 wide with content landing at 30 and 1000 wide needs 100 - 30
        // = 70. A negative shift becomes 0, so content is never pulled left or up.
        CRect k = content;
        m_pWnd->ScreenToClient(&k);
        k = ScaleBy(k, h, v);
        m_pWnd->ClientToScreen(&k);
        dx = std::max(0, window.left + (window.Width() - k.Width()) / 2 - k.left);
        dy = std::max(0, window.top + (window.Height() - k.Height()) / 2 - k.top);
    }

    CFont fallback;
    if (font == nullptr) font = &fallback;
    LOGFONT description;
    if (fontMode == ControlFonts)
        CreateControlFonts(font, &description);
    else
        CreateDialogFont(font, &description);
    const int itemHeight = description.lfHeight;
    const bool wide = ScreenWidth() > kDesignWidth;

    for (CWnd* child : ChildrenOf(m_pWnd)) {
        const int id = child->GetDlgCtrlID();
        // Done before the skip test, so in this mode an unnamed control still gets its font and is
        // then laid out like the others.
        const bool assigned = fontMode == ControlFonts && AssignControlFont(child, font, id);
        if (id == 0 && skipUnnamed && !assigned) continue;
        CRect r = ScaleBy(ClientRectIn(m_pWnd, child), h, v);
        if (!atOrigin) r.OffsetRect(dx, dy);
        if (wide && IsComboBox(child)) {
            SetComboItemHeights(child, itemHeight);
            // The height given to a combo box includes its dropped list, so room is added for it:
            // 40 high at v = 2 becomes 40 + 80 = 120.
            r.bottom += Truncate(r.Height() * v);
        }
        if (wide && AnswersListCount(child)) SetListItemHeight(child, Truncate(v * 2 + itemHeight));
        // ScaleStaticBitmap moves the control itself, so on success nothing is left to do. If it
        // fails, the control is placed below like any other.
        if (child->SendMessage(STM_GETIMAGE, IMAGE_BITMAP) != 0 &&
            ScaleStaticBitmap(child, r.left, r.top, r.right, r.bottom))
            continue;
        // With control fonts each child already has its own font from AssignControlFont, and
        // sending this one would overwrite it.
        if (fontMode == OneFont && wide) SendFont(child, font);
        child->MoveWindow(&r, TRUE);
    }
}

void CDisplayScaler::ScaleWithTwoFonts(bool fullScreen, CFont* boldFont, CFont* regularFont,
                                       std::string_view faceName) {
    if (m_bNoWindow || m_pWnd == nullptr) return;
    const double v = VerticalScale(0, false, kDesignHeight);
    const double h = HorizontalScale(0, false, kDesignWidth);
    if (ScreenWidth() > kDesignWidth) {
        const int maxWidth = GetScreenMetric(SM_CXMAXIMIZED);
        const int maxHeight = GetScreenMetric(SM_CYMAXIMIZED);
        if (fullScreen) {
            m_pWnd->MoveWindow(0, 0, maxWidth, maxHeight - 9, TRUE);
        } else {
            CRect client;
            m_pWnd->GetClientRect(&client);
            const CRect scaled = ScaleBy(client, h, v);
            m_pWnd->MoveWindow(&scaled, TRUE);
        }

        LOGFONT regular;
        regular.lfHeight = Truncate(v * 14.4);
        regular.lfWeight = FW_NORMAL;
        regular.lfQuality = kFontQuality;
        SetFace(regular, kFontFace);
        Recreate(regularFont, regular);
        LOGFONT bold;
        bold.lfHeight = Truncate(v * 19);
        bold.lfWeight = FW_BOLD;
        bold.lfQuality = kFontQuality;
        Recreate(boldFont, bold);

        const std::vector<CWnd*> children = ChildrenOf(m_pWnd);
        // The children's bounding box is taken in full before any child moves, because both
        // offsets depend on it.
        int minLeft = maxWidth;
        int minTop = maxHeight;
        int maxRight = 0;
        int maxBottom = 0;
        for (CWnd* child : children) {
            const CRect r = ScreenRectOf(child);
            minLeft = std::min<int>(minLeft, r.left);
            minTop = std::min<int>(minTop, r.top);
            maxRight = std::max<int>(maxRight, r.right);
            maxBottom = std::max<int>(maxBottom, r.bottom);
        }
        const CRect w = ScreenRectOf(m_pWnd);
        // The offset is taken off every scaled position. With minLeft 20, maxRight 300, h = 2 and
        // a window from 0 to 800 it is 40 - (20 + 800 - 600) / 2 = -70, so the leftmost control
        // lands at 40 + 70 = 110.
        const int dx = Truncate(minLeft * h) - (minLeft + w.right - Truncate(maxRight * h) - w.left) / 2;
        const int dy = Truncate(minTop * v) - (minTop + w.bottom - Truncate(maxBottom * v) - w.top) / 2;

        for (CWnd* child : children) {
            const int id = child->GetDlgCtrlID();
            const CRect r = ScreenRectOf(child);
            if (const auto current = reinterpret_cast<HFONT>(child->SendMessage(WM_GETFONT)); current != nullptr) {
                LOGFONT lf;
                CFont::FromHandle(current)->GetLogFont(&lf);
                // Here too the current face decides, and it is read before the new font goes out.
                SendFont(child, faceName == lf.lfFaceName ? regularFont : boldFont);
            }
            if (IsBoldControl(id)) {
                SendFont(child, boldFont);
                continue;
            }
            const int top = Truncate(r.top * v) - dy;
            const int left = Truncate(r.left * h) - dx;
            int bottom = Truncate(r.bottom * v) - dy;
            if (IsComboBox(child)) {
                child->SendMessage(CB_SETITEMHEIGHT, 0, bold.lfHeight);
                // Three times the height, to leave room for the dropped list: 30 becomes 90.
                bottom = top + 3 * (bottom - top);
            }
            if (AnswersListCount(child)) SetListItemHeight(child, bold.lfHeight);
            const int width = Truncate(r.right * h) - dx - left;
            // A control that would come out as large as the screen or larger keeps its place,
            // though it has already received its font.
            if (width < maxWidth && bottom - top < maxHeight) child->MoveWindow(left, top, width, bottom - top, TRUE);
        }
        m_pWnd->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    }
    // Reached on narrow screens as well, where nothing was scaled.
    if (!fullScreen) m_pWnd->CenterWindow();
}

void CDisplayScaler::ScaleToWorkArea(bool fullScreen, int type, CFont* font, bool atOrigin, bool skipUnnamed) {
    if (m_bNoWindow || m_pWnd == nullptr) return;
    CRect area;
    // This is the work area of the primary monitor, whichever monitor the window is on, unlike
    // MonitorArea.
    SetSystemParameter(SPI_GETWORKAREA, 0, &area, 0);
    const int screen = ScreenWidth();
    // At the design width both factors are 1. Type 1 replaces the vertical one further down, after
    // the font has been made with this value.
    double v = screen == kDesignWidth ? 1.0 : static_cast<double>(area.Height()) / kDesignHeight;
    const double h = screen == kDesignWidth ? 1.0 : static_cast<double>(area.Width()) / kDesignWidth;

    const CRect window = ScreenRectOf(m_pWnd);
    if (fullScreen)
        m_pWnd->MoveWindow(0, 0, area.Width(), area.Height() - 1, TRUE);
    else
        m_pWnd->MoveWindow(0, 0, Truncate(window.Width() * h), Truncate(window.Height() * v), TRUE);

    LOGFONT lf;
    lf.lfWeight = 500;
    lf.lfHeight = Truncate(v * 8 * (screen < 801 ? 1.6 : 1.5));
    lf.lfQuality = kFontQuality;
    SetFace(lf, kFontFace);
    CFont fallback;
    if (font == nullptr) font = &fallback;
    Recreate(font, lf);

    // A property sheet's tab rows would come off the height here; the framework has none.
    if (type == 1) v = static_cast<double>(area.Height()) / kDesignHeight;

    CPoint p(0, 0);
    m_pWnd->ClientToScreen(&p);
    CPoint offset(0, 0);
    if (type == 1 || type == 2) {
        // For types 1 and 2 everything measured is shifted as if the client area began at (3, 23).
        // A client origin at (8, 40) gives an offset of (-5, -17), applied to the window and to
        // each child alike so that their distances hold.
        offset = CPoint(3 - p.x, 23 - p.y);
        p = CPoint(3, 23);
    }

    const std::vector<CWnd*> children = ChildrenOf(m_pWnd);
    int minLeft = screen;
    int minTop = GetScreenMetric(SM_CYFULLSCREEN);
    int maxRight = 0;
    int maxBottom = 0;
    for (CWnd* child : children) {
        CRect r = ScreenRectOf(child);
        r.OffsetRect(offset);
        minLeft = std::min<int>(minLeft, r.left);
        minTop = std::min<int>(minTop, r.top);
        maxRight = std::max<int>(maxRight, r.right);
        maxBottom = std::max<int>(maxBottom, r.bottom);
    }
    CRect outer = ScreenRectOf(m_pWnd);
    outer.OffsetRect(offset);
    CPoint origin;
    if (type == 3) {
        // Type 3 keeps the layout's own left and top distances and scales them instead of
        // centring.
        origin = CPoint(Truncate((minLeft - outer.left) * h), Truncate((minTop - outer.top) * v));
    } else {
        // Centres the scaled block across the window: 800 wide with content of 300 at h = 2 gives
        // (800 - 600) / 2 = 100. Downwards, types 1 and 2 keep the top found, and the rest centre
        // between the client top and the window's bottom: p.y 30, a window from 0 to 600 and a
        // block of 400 give (30 + 600 - 400) / 2 = 115.
        origin.x = (outer.right - Truncate((maxRight - minLeft) * h) - outer.left) / 2;
        origin.y = type == 1 || type == 2
                       ? minTop
                       : (p.y + outer.bottom - 2 * outer.top - Truncate((maxBottom - minTop) * v)) / 2;
    }

    const bool wide = screen > kDesignWidth;
    for (CWnd* child : children) {
        const int id = child->GetDlgCtrlID();
        if (id == 0 && skipUnnamed) continue;
        CRect r = ScreenRectOf(child);
        r.OffsetRect(offset);
        // Moved to the block's own corner before scaling, so that only distances within the block
        // are scaled; the origin worked out above is added afterwards, unscaled.
        r.OffsetRect(-minLeft, -minTop);
        r = ScaleBy(r, h, v);
        r.OffsetRect(origin);
        if (!atOrigin)
            r.OffsetRect(-p.x, -p.y);
        else if (type == 2)
            r.OffsetRect(0, -p.y);
        if (wide) {
            if (IsComboBox(child)) {
                SetComboItemHeights(child, lf.lfHeight);
                r.bottom += Truncate(r.Height() * v);
            }
            if (AnswersListCount(child)) SetListItemHeight(child, Truncate(lf.lfHeight * 1.4));
            SendFont(child, font);
        }
        child->MoveWindow(&r, TRUE);
    }
}

void CDisplayScaler::Arrange(bool fullScreen, int layoutCode, CFont* font, bool atOrigin, bool skipUnnamed,
                             bool forceStandard, bool always) {
    // Made before the window is changed and used again at the end to place it.
    CScreenPlacement placement(WindowHandle());
    // Codes from 20 up ask for the other screen. With a single screen they fall back to their
    // plain form: 21 becomes 1, which the next test turns into 11 at the origin.
    if (layoutCode >= 20 && placement.IsSingleScreen()) layoutCode -= 20;
    if (layoutCode == -1 || layoutCode == 0) {
        layoutCode = 10;
    } else if (layoutCode >= 1 && layoutCode <= 9) {
        layoutCode += 10;
        atOrigin = true;
    } else if (layoutCode <= -2) {
        // The layout type is the code plus 10, so -9, -8 and -7 select types 1, 2 and 3, and other
        // codes take the general path. This path does its own sizing and skips the placement
        // below.
        ScaleToWorkArea(fullScreen, layoutCode + 10, font, true, skipUnnamed);
        return;
    }
    // Normal display or forceStandard suppresses scaling, except that full screen together with
    // forceStandard scales regardless of the setting. The placement below runs even when nothing
    // was scaled.
    if (always || (!IsNormalDisplay() && !forceStandard) || (fullScreen && forceStandard)) {
        // The order matters: ScaleControls fits the controls to the window size it finds, so the
        // window has to have its new size first.
        ResizeWindow(fullScreen, atOrigin);
        ScaleControls(skipUnnamed, atOrigin, font, OneFont);
    }
    if (layoutCode == 50) return;
    const bool placed = (layoutCode >= 10 && layoutCode <= 13) || (layoutCode >= 20 && layoutCode <= 23);
    // Placed first and only then moved across, so that the move starts from the final position on
    // this screen.
    if (placed && !atOrigin) placement.PlaceWindow();
    if (layoutCode >= 20) placement.MoveToOtherScreen();
}

void CDisplayScaler::ArrangeUnlessNormal(bool fullScreen, int layoutCode, CFont* font, bool atOrigin,
                                         bool skipUnnamed) {
    // Nothing happens under normal display, not even the placement that Arrange itself would still
    // do.
    if (IsNormalDisplay()) return;
    Arrange(fullScreen, layoutCode, font, atOrigin, skipUnnamed, false, false);
}

void CDisplayScaler::ArrangeWithFonts(bool fullScreen, int layoutCode, CFont* boldFont, CFont* regularFont,
                                      std::string_view faceName) {
    bool atOrigin = false;
    if (layoutCode == -1) {
        layoutCode = 10;
    } else if (layoutCode >= 0 && layoutCode <= 9) {
        // Unlike in Arrange, only code 2 keeps the window at the origin; the other codes from 0 to
        // 9 are placed. The normal display setting is not consulted here.
        atOrigin = layoutCode == 2;
        layoutCode += 10;
    } else if (layoutCode <= -2) {
        ScaleWithTwoFonts(fullScreen, boldFont, regularFont, faceName);
        return;
    }
    // Both members must be set before ScaleControls: CreateControlFonts rebuilds the regular font
    // through the pointer, and AssignControlFont compares faces with the name. The pointer is kept
    // after the return, so the caller's font has to outlive its use by this scaler.
    m_strControlFaceName = std::string(faceName);
    m_pRegularControlFont = regularFont;
    ResizeWindow(fullScreen, atOrigin);
    ScaleControls(false, atOrigin, boldFont, ControlFonts);
    CScreenPlacement placement(WindowHandle());
    if (!atOrigin) placement.PlaceWindow();
    if (layoutCode >= 20) placement.MoveToOtherScreen();
}

// --- Bitmaps ----------------------------------------------------------------------------------

bool CDisplayScaler::ResizeBitmap(CBitmap* bitmap, int left, int top, int right, int bottom) const {
    if (bitmap == nullptr || bitmap->m_hObject == nullptr) return false;
    // Only the size of the rectangle counts, not its position. On an empty size or any failure the
    // bitmap object keeps its picture; on success it holds an opaque one, with transparent parts
    // turned black.
    const int width = right - left;
    const int height = bottom - top;
    if (width <= 0 || height <= 0) return false;
    const QImage pixels = FlattenedPixels(bitmap, RGB(0, 0, 0));
    if (pixels.isNull()) return false;
    HBITMAP resized = CreateBitmapFromImage(Resampled(pixels, width, height, InterpolationModeHighQualityBicubic));
    // Attach lets go of the picture the object held.
    return resized != nullptr && bitmap->Attach(resized);
}

bool CDisplayScaler::ScaleBitmap(CBitmap* bitmap) const {
    BITMAP info;
    if (bitmap == nullptr || bitmap->GetBitmap(&info) == 0) return false;
    // Uses ScaleSize and so scales under normal display too; a caller that must respect that
    // setting has to check it first.
    const CSize size = ScaleSize(info.bmWidth, info.bmHeight);
    return ResizeBitmap(bitmap, 0, 0, size.cx, size.cy);
}

bool CDisplayScaler::ScaleBitmapBy(CBitmap* bitmap, double factor) const {
    BITMAP info;
    if (bitmap == nullptr || bitmap->GetBitmap(&info) == 0) return false;
    // A factor that cuts either side to 0, such as 0.05 on a bitmap 16 wide, is refused by
    // ResizeBitmap and leaves the bitmap as it was.
    return ResizeBitmap(bitmap, 0, 0, Truncate(info.bmWidth * factor), Truncate(info.bmHeight * factor));
}

bool CDisplayScaler::ScaleStaticBitmap(CWnd* control, int left, int top, int right, int bottom) const {
    if (control == nullptr || !IsWindow(control->m_hWnd)) return false;
    const auto shown = reinterpret_cast<HBITMAP>(control->SendMessage(STM_GETIMAGE, IMAGE_BITMAP));
    const int width = right - left;
    const int height = bottom - top;
    if (shown == nullptr || width <= 0 || height <= 0) return false;
    // Transparent parts turn white here, not black as in ResizeBitmap. The picture now shown is
    // the input, so repeated scaling resamples an already resampled image.
    const QImage pixels = FlattenedPixels(CBitmap::FromHandle(shown), RGB(255, 255, 255));
    if (pixels.isNull()) return false;
    HBITMAP redrawn = CreateBitmapFromImage(Resampled(pixels, width, height, InterpolationModeHighQualityBicubic));
    if (redrawn == nullptr) return false;
    control->ModifyStyle(0, SS_REALSIZEIMAGE);
    control->SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(redrawn));
    // The control holds the picture now; it lets go of the old one, which goes unless its
    // maker still holds it.
    DeleteObject(redrawn);
    // The rectangle is in the parent's client coordinates. True tells ScaleControls that the
    // control is already in place.
    control->MoveWindow(left, top, width, height, TRUE);
    return true;
}

bool CDisplayScaler::StretchDrawHighQuality(CDC* destination, int x, int y, int width, int height, CDC* source,
                                            int sourceX, int sourceY, int sourceWidth, int sourceHeight, DWORD,
                                            InterpolationMode mode) const {
    if (destination == nullptr || source == nullptr || width <= 0 || height <= 0 || sourceWidth <= 0 ||
        sourceHeight <= 0)
        return false;
    CBitmap* selected = source->GetCurrentBitmap();
    if (selected == nullptr) return false;
    // Works on the whole bitmap selected in the source, so the source coordinates count its pixels
    // from the top left. Parts of the requested rectangle beyond the bitmap come out black. The
    // raster operation parameter is ignored; the result is always copied.
    const QImage pixels = FlattenedPixels(selected, RGB(0, 0, 0));
    if (pixels.isNull()) return false;
    const QImage part = pixels.copy(sourceX, sourceY, sourceWidth, sourceHeight);
    CBitmap drawn;
    if (!drawn.Attach(CreateBitmapFromImage(Resampled(part, width, height, mode)))) return false;
    CDC memory;
    memory.CreateCompatibleDC(destination);
    CBitmap* old = memory.SelectObject(&drawn);
    const BOOL copied = destination->BitBlt(x, y, width, height, &memory, 0, 0, SRCCOPY);
    // The drawn bitmap has to leave the context before the two are destroyed on return.
    memory.SelectObject(old);
    return copied != FALSE;
}

void CDisplayScaler::DrawScaled(CDC* destination, CDC* source, int width, int height, int x, int y) const {
    if (destination == nullptr || source == nullptr) return;
    // Only the size is scaled; x and y are used as given, so a caller scales the position itself
    // if it needs to.
    const CSize size = ScaleSize(width, height);
    CDC memory;
    memory.CreateCompatibleDC(destination);
    CBitmap scaled;
    // Made compatible with the source and not with the new memory context, which starts with a
    // monochrome bitmap and would give a monochrome copy. The picture is completed here, then
    // reaches the destination in one transfer.
    if (!scaled.CreateCompatibleBitmap(source, size.cx, size.cy)) return;
    CBitmap* old = memory.SelectObject(&scaled);
    // The source is read from its origin, as the unscaled path reads it: callers draw whole
    // memory pictures.
    StretchDrawHighQuality(&memory, 0, 0, size.cx, size.cy, source, 0, 0, width, height, SRCCOPY,
                           InterpolationModeHighQualityBicubic);
    destination->BitBlt(x, y, size.cx, size.cy, &memory, 0, 0, SRCCOPY);
    memory.SelectObject(old);
}

void CDisplayScaler::DrawScaledUnlessNormal(CDC* destination, CDC* source, int width, int height, int x,
                                            int y) const {
    if (!IsNormalDisplay()) {
        DrawScaled(destination, source, width, height, x, y);
        return;
    }
    if (destination != nullptr && source != nullptr) destination->BitBlt(x, y, width, height, source, 0, 0, SRCCOPY);
}

}  // namespace korvane
