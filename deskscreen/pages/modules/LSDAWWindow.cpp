/*
 * Shows the state kept by CDAWWnd either as a tall page, where the port lines are painted as text,
 * or as a low one with labels and knob windows for a single port. Create picks the size and
 * background and builds the children; Refresh then caches the knob pointers that MoveKnob and
 * SetPanRightMode use. Painting goes through RenderPage, which draws everything into an image
 * first. On the tall page a timer compares the port lines with a cache, so that many incoming
 * changes cost one redraw per tick. Control handlers update their box and pass the new state on
 * through the Send methods.
 */
#include "deskscreen/pages/modules/LSDAWWindow.h"

#include <QPainter>

#include <fmt/printf.h>

#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "deskscreen/pages/modules/HuiMidiSettings.h"
#include "deskscreen/res/DawPreampPictureIds.h"
#include "deskscreen/res/DeskScreenResources.h"
#include "deskscreen/widgets/GlobalKnobsNLeds.h"
#include "deskscreen/widgets/ScreenMessageBox.h"
#include "deskscreen/widgets/StaticKnob.h"
#include "framework/drawing/Bitmap.h"
#include "framework/drawing/Font.h"
#include "framework/drawing/PaintDC.h"
#include "framework/drawing/Resources.h"

namespace korvane {

namespace {

// COLORREF keeps red in the lowest byte: 0x1414FF comes out as red 255, green 20, blue 20.
QColor Colour(COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

QFont Face(const char* face, int pixels, int weight) {
    QFont f(QString::fromStdString(detail::MapFontFace(face)));
    f.setPixelSize(pixels);
    // Weights are rounded down to a multiple of ten and held within 100 to 900, the span of
    // QFont's named weights.
    f.setWeight(static_cast<QFont::Weight>(std::clamp(weight / 10 * 10, 100, 900)));
    return f;
}

// Takes y as the top of the text. QPainter expects the baseline, hence the added ascent, which
// depends on the painter's current font: set the font before calling.
void Text(QPainter& p, int x, int y, const QString& text) {
    const QFontMetrics m(p.font());
    p.drawText(x, y + m.ascent(), text);
}

bool Digit(char c, char low, char high) { return c >= low && c <= high; }

bool Contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

}  // namespace

BEGIN_MESSAGE_MAP(CLSDAWWindow, CDoubleBufferedStatic)
    ON_WM_PAINT()
    ON_WM_TIMER()
    ON_BN_CLICKED(CLSDAWWindow::NameValueButton, &CLSDAWWindow::OnNameValue)
    ON_BN_CLICKED(CLSDAWWindow::BarsBeatsButton, &CLSDAWWindow::OnBarsBeats)
    ON_BN_CLICKED(CLSDAWWindow::MetersCheck, &CLSDAWWindow::OnMetersClicked)
    ON_BN_CLICKED(CLSDAWWindow::VPotSelectCheck, &CLSDAWWindow::OnVPotSelectClicked)
    ON_EN_CHANGE(CLSDAWWindow::RefreshEdit, &CLSDAWWindow::OnRefreshEditChange)
END_MESSAGE_MAP()

CLSDAWWindow::CLSDAWWindow(CPageSink& console) : CDAWWnd(console) { res::RegisterDeskScreenResources(); }

CLSDAWWindow::~CLSDAWWindow() {
    // The window must go first, as it still shows the background bitmap deleted next.
    DestroyWindow();
    if (m_hBackground != nullptr) DeleteObject(m_hBackground);
}

BOOL CLSDAWWindow::Create(const char*, DWORD, const CRect& rect, CWnd* parent, UINT id) {
    // The text and style arguments are ignored, and of the rectangle only the top left corner is
    // used. The page is created hidden.
    const int height = IsFullPage() ? 370 : 161;
    const CRect place(rect.left, rect.top, rect.left + 640, rect.top + height);
    constexpr DWORD kStyle = WS_CHILD | WS_CLIPCHILDREN | SS_NOTIFY | SS_BITMAP;
    if (!CDoubleBufferedStatic::Create("", kStyle, place, parent, id)) return FALSE;
    m_hBackground = LoadBitmap(IsFullPage() ? res::IDB_DAW_BACKGROUND : res::IDB_DAW_HUI_BACKGROUND);
    SetBitmap(m_hBackground);
    CreateChildren();
    return TRUE;
}

void CLSDAWWindow::CreateChildren() {
    // Created with no size; LayoutParameterLabels places them once a view mode with a layout is
    // set.
    for (int k = 0; k < 8; ++k) {
        CFilingLabelWnd& label = GetParameterLabel(k);
        label.Create("", WS_CHILD | WS_VISIBLE | SS_CENTER, CRect(0, 0, 0, 0), this, ParameterLabelId(k));
        label.SetBkColour(0xE1DCD2);
        label.SetFontWeight(FW_BOLD);
    }
    const struct {
        CFilingLabelWnd* label;
        const char* text;
        UINT id;
        CRect rect;
    } plugins[] = {{&m_Bypass, "BYPASS", BypassLabel, CRect(90, 13, 146, 31)},
                   {&m_Title, "CHANNEL NAME", TitleLabel, CRect(272, 13, 368, 31)},
                   {&m_Compare, "COMPARE", CompareLabel, CRect(490, 13, 556, 31)}};
    // These lack WS_VISIBLE because they belong to view mode 3 alone; ApplyViewMode shows and
    // hides them.
    for (const auto& p : plugins) {
        p.label->Create(p.text, WS_CHILD | SS_CENTER, p.rect, this, p.id);
        p.label->SetFontHeight(12);
        p.label->SetFontWeight(FW_BOLD);
    }
    Light(m_Compare, false);
    for (int k = 0; k < 4; ++k) {
        // The aux and pan windows of a column share one box, 135 pixels wide (k = 1 spans 185 to
        // 320), since ApplyViewMode shows at most one of the two.
        const CRect box(50 + 135 * k, 30, 185 + 135 * k, 131);
        GetAuxWindow(k).CreateKnobWindow(k + 1, box, this, FirstAuxWindow + static_cast<UINT>(k));
        GetPanWindow(k).CreateKnobWindow(k + 1, box, this, FirstPanWindow + static_cast<UINT>(k));
    }
    if (IsFullPage()) {
        // The edit's change notifications while the delay is set up are the creation's own.
        m_bCreating = true;
        m_NameValue.Create("", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(10, 327, 26, 340), this, NameValueButton);
        if (m_nDawType == 2)
            m_BarsBeats.Create("", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(10, 342, 26, 355), this,
                               BarsBeatsButton);
        m_Meters.Create("", WS_CHILD | WS_VISIBLE | BS_CHECKBOX, CRect(617, 335, 629, 348), this, MetersCheck);
        m_VPotSelect.Create("", WS_CHILD | WS_VISIBLE | BS_CHECKBOX, CRect(617, 320, 629, 333), this,
                            VPotSelectCheck);
        // The box starts checked without a SendVPotSelectCheck call, which only a click makes.
        m_VPotSelect.SetCheck(BST_CHECKED);
        m_RefreshEditBox.Create(WS_CHILD | WS_VISIBLE | ES_READONLY | ES_RIGHT, CRect(590, 352, 620, 364), this,
                                RefreshEdit);
        m_Spin.Create(WS_CHILD | WS_VISIBLE, CRect(621, 352, 630, 364), this, RefreshSpin);
        m_Spin.SetBuddyWnd(&m_RefreshEditBox);
        // Positions count tenths of a second: 5 stands for 0.5 s, and the range runs from 0.1 to
        // 10 s.
        m_Spin.SetRange(1, 100);
        m_Spin.SetScale(0.1, 1);
        m_Spin.m_bPlusSign = false;
        m_bFlip = false;
        m_nActivePort = 0;
        m_nActiveHalf = 0;
        m_nAutomationModes = 0;
        m_Select.fill(0);
        m_RecArm.fill(0);
        m_nShownChannel = kNoChannel;
        // 255 lies outside the spin's range and so can mark a missing registry value, in which
        // case the default position is used.
        std::uint8_t stored = 255;
        CCurrentUserRegistryObject().ReadByte(SuiteRegistryKey, kRefreshValue, stored, 255);
        m_Spin.SetPosition(stored != 255 ? stored : kDefaultRefreshPosition);
        ApplyRefreshDelay();
        m_bCreating = false;
    }
    Refresh();
    // The qualified call runs the base version directly, so the relayout step of the override
    // below is not part of it.
    CDAWWnd::SetPortViewMode(m_nShownPort, 0, false);
}

void CLSDAWWindow::Show(int showCommand) {
    RememberShowState(showCommand);
    m_bShown = showCommand != SW_HIDE;
    if (GetSafeHwnd() != nullptr) ShowWindow(showCommand);
}

// The knob pointers are read only after the holder has been handed over, and they may be null,
// which is why their users test them. Call it again when the holder changes, or the cached
// pointers go stale.
void CLSDAWWindow::Refresh() {
    CGlobalKnobsNLeds* holder = GetKnobHolder();
    for (int k = 0; k < 4; ++k) {
        GetAuxWindow(k).SetKnobHolder(holder);
        GetPanWindow(k).SetKnobHolder(holder);
        m_pAux[static_cast<std::size_t>(k)] = GetAuxWindow(k).GetKnob();
        m_pPan[static_cast<std::size_t>(k)] = GetPanWindow(k).GetKnob();
    }
}

void CLSDAWWindow::SetCheck(bool on) {
    // Shows the state without sending anything, unlike a click. The box exists on the full page
    // only, hence the window test.
    if (m_Meters.GetSafeHwnd() != nullptr) m_Meters.SetCheck(on ? BST_CHECKED : BST_UNCHECKED);
}

bool CLSDAWWindow::SetPortViewMode(int port, int mode, bool allPorts) {
    const bool changed = CDAWWnd::SetPortViewMode(port, mode, allPorts);
    // Labels exist for the shown port alone, so a change on another port needs no layout. The mode
    // is read back from the state instead of being taken from the argument.
    if (changed && port == m_nShownPort) LayoutParameterLabels(GetState().viewModes[static_cast<std::size_t>(port)]);
    return changed;
}

// Places the eight parameter labels in two rows of four. A mode without a layout, such as 5 or 9,
// returns early and leaves them as they were. In mode 1, label 6 goes to x = 88 + 135 * 2 = 358
// and y = 132, with 60 by 15 pixels. The full page keeps them hidden, as it paints its lines
// itself.
void CLSDAWWindow::LayoutParameterLabels(int mode) {
    struct Layout {
        int w, h, x, upper, lower, font;
    };
    std::optional<Layout> layout;
    if (mode == 0 || mode == 6 || mode == 7 || mode == 8) layout = Layout{70, 20, 88, 35, 100, 12};
    if (mode == 1 || mode == 2) layout = Layout{60, 15, 88, 13, 132, 11};
    if (mode == 3) layout = Layout{100, 18, 68, 65, 110, 12};
    if (!layout) return;
    const bool show = !IsFullPage() && mode != 4;
    for (int k = 0; k < 8; ++k) {
        CFilingLabelWnd& label = GetParameterLabel(k);
        if (label.GetSafeHwnd() == nullptr) continue;
        const int x = layout->x + 135 * (k % 4);
        const int y = k < 4 ? layout->upper : layout->lower;
        label.MoveWindow(x, y, layout->w, layout->h, TRUE);
        label.SetFontHeight(layout->font);
        label.ShowWindow(show ? SW_SHOW : SW_HIDE);
    }
}

void CLSDAWWindow::ShowParameterLabel(int k, const std::string& text) {
    CFilingLabelWnd& label = GetParameterLabel(k);
    // Before the label has a window the text is dropped, not kept for later.
    if (label.GetSafeHwnd() != nullptr) label.SetWindowText(text);
}

void CLSDAWWindow::MoveKnob(bool pan, int knob, int frame) {
    // Out-of-range knobs are ignored, as the number indexes the pointer arrays directly.
    if (knob < 0 || knob > 3) return;
    if (pan) {
        if (CStaticPanKnob* k = m_pPan[static_cast<std::size_t>(knob)]) k->SetPosition(frame);
    } else if (CStaticAuxKnob* k = m_pAux[static_cast<std::size_t>(knob)]) {
        k->SetPosition(frame);
    }
}

void CLSDAWWindow::SetPanRightMode(bool on) {
    // Only the first and third knob change their look; the other two are left alone.
    for (const int k : {0, 2})
        if (CStaticPanKnob* knob = m_pPan[static_cast<std::size_t>(k)]) knob->SetSideLook(on ? TRUE : FALSE);
}

// Knobs appear for type 0 only: the aux set in mode 1, the pan set in mode 2. The three plug-in
// labels follow mode 3 whatever the type.
void CLSDAWWindow::ApplyViewMode(int mode) {
    if (GetSafeHwnd() == nullptr) return;
    for (int k = 0; k < 4; ++k) {
        GetAuxWindow(k).ShowWindow(m_nDawType == 0 && mode == 1 ? SW_SHOW : SW_HIDE);
        GetPanWindow(k).ShowWindow(m_nDawType == 0 && mode == 2 ? SW_SHOW : SW_HIDE);
    }
    for (CFilingLabelWnd* label : {&m_Bypass, &m_Title, &m_Compare}) label->ShowWindow(mode == 3 ? SW_SHOW : SW_HIDE);
}

void CLSDAWWindow::ShowTitle(const std::string& text) {
    if (m_Title.GetSafeHwnd() != nullptr) m_Title.SetWindowText(text);
}

// Lit and unlit use the same two colours with text and background swapped. The colours are set
// even without a window, so a label keeps its state until it can be drawn.
void CLSDAWWindow::Light(CFilingLabelWnd& label, bool on) {
    label.SetBkColour(on ? kLitBack : kLitText);
    label.SetTextColour(on ? kLitText : kLitBack);
    if (label.GetSafeHwnd() != nullptr) label.Invalidate(FALSE);
}

void CLSDAWWindow::LightIndicator(Indicator which, bool on) { Light(which == BypassIndicator ? m_Bypass : m_Compare, on); }

void CLSDAWWindow::RedrawPage() {
    // Counts requests even when there is no window to invalidate; redraws caused by the timer have
    // their own counter.
    ++m_nRedrawRequests;
    if (GetSafeHwnd() != nullptr) Invalidate(FALSE);
}

// --- refresh delay and the batching timer

void CLSDAWWindow::ApplyRefreshDelay() {
    if (GetSafeHwnd() == nullptr || !IsFullPage()) return;
    KillTimer(kRefreshTimer);
    const int position = std::clamp(m_Spin.Position(), 1, 100);
    // The note about fast refreshing is due once per drop below 400 ms. Going from position 5 to 3
    // gives 300 ms, sets m_bBelow400 and clears m_bWarned, so the next tick shows the note. Going
    // on to 2 changes neither flag. Position 4 is 400 ms and clears m_bBelow400, so a later drop
    // counts as new.
    m_nRefreshMs = position * 100;
    if (m_bCreating) {
        // A fast delay stored from before is not noted again at start; a normal one leaves the
        // next change below 400 ms to be noted.
        m_bBelow400 = m_nRefreshMs <= 399;
        m_bWarned = true;
    } else if (m_nRefreshMs > 399) {
        m_bBelow400 = false;
    } else if (!m_bBelow400) {
        m_bBelow400 = true;
        m_bWarned = false;
    }
    // Also runs during creation, so a first start writes the default and an out-of-range stored
    // value is replaced by the clamped one.
    CCurrentUserRegistryObject().WriteByte(SuiteRegistryKey, kRefreshValue, static_cast<std::uint32_t>(position));
    SetTimer(kRefreshTimer, static_cast<UINT>(m_nRefreshMs));
}

void CLSDAWWindow::OnRefreshEditChange() {
    // Setting the spin during creation may change the edit; CreateChildren applies the delay
    // itself once the position is in.
    if (!m_bCreating) ApplyRefreshDelay();
}

void CLSDAWWindow::OnTimer(UINT_PTR id) {
    if (id == kRefreshTimer) OnRefreshTick();
}

void CLSDAWWindow::OnRefreshTick() {
    // While the page is not shown the cache is left alone, so changes made meanwhile are found by
    // the first tick afterwards.
    if (!IsShownForRecords()) return;
    if (!m_bWarned) {
        // Set before the box opens, so that a tick arriving while it is up does not open a second
        // one.
        m_bWarned = true;
        ScreenMessageBox(this, kRefreshNoteText, kRefreshNoteCaption, MB_OK, 952);
    }
    bool differed = false;
    // The loops do not stop at the first difference: every changed line must reach the cache now,
    // or it would cause another redraw on the next tick.
    for (int p = 0; p < DawState::kPorts; ++p) {
        for (int i = 0; i < DawState::kLines; ++i) {
            const std::string& line = GetState().portLines[static_cast<std::size_t>(p)][static_cast<std::size_t>(i)];
            std::string& cached = m_LineCache[static_cast<std::size_t>(p)][static_cast<std::size_t>(i)];
            if (line != cached) {
                cached = line;
                differed = true;
            }
        }
    }
    if (!differed) return;
    ++m_nTimerRedraws;
    if (GetSafeHwnd() != nullptr) Invalidate(FALSE);
}

// --- controls

void CLSDAWWindow::OnNameValue() { SendNameValue(); }

void CLSDAWWindow::OnBarsBeats() { SendBarsBeats(); }

void CLSDAWWindow::OnMetersClicked() {
    // BS_CHECKBOX does not toggle itself, so the handler works out the new state, sets it and then
    // sends it.
    const bool on = m_Meters.GetCheck() != BST_CHECKED;
    m_Meters.SetCheck(on ? BST_CHECKED : BST_UNCHECKED);
    SendMetersCheck(on);
}

void CLSDAWWindow::OnVPotSelectClicked() {
    const bool on = m_VPotSelect.GetCheck() != BST_CHECKED;
    m_VPotSelect.SetCheck(on ? BST_CHECKED : BST_UNCHECKED);
    SendVPotSelectCheck(on);
}

// --- the Logic page's titles

std::optional<std::string> CLSDAWWindow::LogicViewTitle(const std::string& t, const std::string& line0,
                                                        std::string& sendTitle) {
    // The order of the tests decides. Exact codes come first, then a digit at the end means the
    // mixer view ("P1") and a digit in second place the channel view ("P1."). Since "P1" meets
    // both conditions, the mixer test must stay ahead of the other.
    const char last = t.empty() ? '\0' : t.back();
    const char second = t.size() >= 2 ? t[1] : '\0';
    if (t == "Pn") return "Pan / Surround Mixer View   [" + t + "]";
    if (t == "Pn.") return "Pan / Surround Channel View   [" + t + "]";
    if (t == "PL.") return "Plug-Ins Channel View   [" + t + "]";
    if (Contains(t, "P") && Digit(last, '1', '9')) return "Plug-Ins / Inserts Mixer View   [" + t + "]";
    if (Contains(t, "P") && Digit(second, '1', '9')) return "Plug-Ins / Inserts Channel View (Editor)  [" + t + "]";
    if (t == "SE.") return "Send Channel View   [" + t + "]";
    // sendTitle goes in and out: it is replaced only while line0 names a send parameter. When that
    // text has gone, the last title found is used again, so the heading does not fall back between
    // updates.
    if (Contains(t, "S") && Digit(last, '1', '8')) {
        if (Contains(line0, " Parameter: Send ")) {
            if (Contains(line0, "Destination")) sendTitle = "Send Mixer View - Send Parameter: Destination";
            else if (Contains(line0, "Position")) sendTitle = "Send Mixer View - Send Parameter: Position";
            else if (Contains(line0, "Mute")) sendTitle = "Send Mixer View - Send Parameter: Mute";
            else sendTitle = "Send Mixer View - Send Parameter: Send Level";
        }
        return sendTitle + "   [" + t + "]";
    }
    return std::nullopt;
}

std::optional<std::string> CLSDAWWindow::LogicKeyHelp(const std::string& t) {
    const char last = t.empty() ? '\0' : t.back();
    const char second = t.size() >= 2 ? t[1] : '\0';
    if (t == "Pn") return "Ch-      Ch+      < Param >";
    if (t == "Pn.") return "Ch-     Ch+";
    if (Contains(t, "S") && Digit(last, '1', '8')) return " S-       S+       < Param >";
    if (t == "SE.") return "Ch-      Ch+      < Param >";
    if (t == "PL.") return "Ch-     Ch+";
    // Matches "P1" as well as "P1.", because both plug-in views share the same key help.
    if (Contains(t, "P") && Digit(second, '1', '9')) return " P-       P+         < Page >";
    return std::nullopt;
}

std::string CLSDAWWindow::PortRangeText(int port, int bucket) {
    // Only the low byte of bucket * 8 counts. Bucket 7 gives 56 and "Ch 57-64", bucket 8 gives 64
    // and "Master", and 9 or more within a byte reads as not connected: 255 gives 2040, whose low
    // byte is 248.
    const int v = static_cast<int>(static_cast<unsigned>(bucket * 8) & 0xFFu);
    if (v < 64) return fmt::sprintf("Ch %d-%d", v + 1, v + 8);
    if (v == 64) return "Master";
    return fmt::sprintf("DAW Not Connected - Port: # %d", port + 1);
}

// --- drawing

void CLSDAWWindow::OnPaint() {
    // The page is composed in an image and copied in one step, so no half-drawn state reaches the
    // screen.
    CPaintDC dc(this);
    const QImage image = RenderPage();
    if (QPainter* painter = dc.GetPainter()) painter->drawImage(0, 0, image);
}

QImage CLSDAWWindow::RenderPage() {
    const int height = IsFullPage() ? 370 : 161;
    const auto picture = CResources::Bitmap(IsFullPage() ? res::IDB_DAW_BACKGROUND : res::IDB_DAW_HUI_BACKGROUND);
    // Without the background picture a black image of the same page size stands in, so the text is
    // still drawn.
    QImage image = picture ? picture->convertToFormat(QImage::Format_RGB32) : QImage(640, height, QImage::Format_RGB32);
    if (!picture) image.fill(Qt::black);
    QPainter p(&image);
    p.setFont(Face("Tahoma", 18, FW_BOLD));
    p.setPen(Colour(0x64FFFF));
    const DawState& s = GetState();
    // In mode 3 thin lines lead from the three plug-in labels down into the page. A QRect built
    // from two points includes both, so equal x values give a line one pixel wide.
    if (s.viewModes[static_cast<std::size_t>(m_nShownPort)] == 3) {
        const QRect frames[] = {QRect(QPoint(117, 40), QPoint(117, 54)), QRect(QPoint(320, 40), QPoint(320, 44)),
                                QRect(QPoint(254, 45), QPoint(386, 45)), QRect(QPoint(254, 46), QPoint(254, 54)),
                                QRect(QPoint(386, 46), QPoint(386, 54)), QRect(QPoint(522, 40), QPoint(522, 54))};
        for (const QRect& r : frames) p.fillRect(r, Colour(0x544D4B));
    }
    if (!IsFullPage()) {
        // A connection value of 255 puts an asterisk before the port number.
        const bool unknown = s.connection[static_cast<std::size_t>(m_nShownPort)] == 255;
        Text(p, 15, 10, QString::fromStdString(fmt::sprintf(unknown ? "* Port %d" : "Port %d", m_nShownPort + 1)));
        return image;
    }
    DrawFullPage(p);
    return image;
}

void CLSDAWWindow::DrawFullPage(QPainter& p) {
    const DawState& s = GetState();
    const QColor grey = Colour(0xC8C8C8);
    p.setFont(Face("Zet Timecode", 32, FW_NORMAL));
    p.setPen(Colour(0x1414FF));
    // The channel is stored from 0 and shown from 1 with two digits; "00" means that none is
    // shown.
    Text(p, 640 - 41, 14,
         QString::fromStdString(m_nShownChannel == kNoChannel ? std::string("00") : fmt::sprintf("%02d", m_nShownChannel + 1)));
    const QFont help = Face("Tahoma", 16, 600);
    if (m_nDawType == 1) {
        p.setPen(grey);
        p.setFont(Face("Arial", 16, FW_BOLD));
        Text(p, 40, 3, "Logic Pro");
        const std::string& t = s.portLines[0][2];
        if (const auto title = LogicViewTitle(t, s.portLines[0][0], m_strSendTitle)) {
            p.setFont(Face("Arial", 20, FW_BOLD));
            Text(p, 147, 7, QString::fromStdString(*title));
        }
        if (const auto keys = LogicKeyHelp(t)) {
            p.setFont(help);
            Text(p, 200, 318, QString::fromStdString(*keys));
        }
    } else {
        p.setPen(grey);
        p.setFont(Face("Arial", 16, FW_BOLD));
        Text(p, 21, 3, "Nuendo/Cubase");
        // Only modes 1, 2 and 9 set a title; in any other mode the last one stays.
        const int mode = s.viewModes[0];
        if (mode == 1) m_strNuendoMode = "Sends Channel View Mode";
        if (mode == 2) m_strNuendoMode = "Pans Mixer View Mode";
        if (mode == 9) m_strNuendoMode = "Plug-ins / Inserts Channel View Mode";
        p.setFont(Face("Arial", 20, FW_BOLD));
        Text(p, 147, 8, QString::fromStdString(m_strNuendoMode));
        p.setFont(help);
        Text(p, 200, 318, "Ch-      Ch+       < Page >");
    }
    p.setFont(help);
    p.setPen(grey);
    Text(p, 400, 318, m_bFlip ? "Flip ON" : "Flip OFF");
    Text(p, 505, 320, "Ch V-Pot Select");
    Text(p, 505, 335, "DAW Meters");
    Text(p, 505, 350, "Refresh (s)");
    Text(p, 30, 325, "Name/Value");
    if (m_nDawType == 2) Text(p, 30, 340, "Bars+Beats/TC");

    const QColor off = Colour(0x282828);
    const bool none = m_nShownChannel == kNoChannel;
    const int modes = m_nAutomationModes;
    // The automation modes are bits, so several lamps can be lit: 5 lights Read and Touch. With no
    // channel shown all are dark, and testing that first keeps GetRecArm from being asked about a
    // channel that does not exist.
    const struct {
        const char* text;
        int x, y;
        bool lit;
        COLORREF colour;
    } lamps[] = {{"REC", 603, 54, !none && GetRecArm(m_nShownChannel) != 0, 0x1414FF},
                 {"Read", 600, 72, !none && (modes & 1) != 0, 0x14B414},
                 {"Write", 600, 90, !none && (modes & 2) != 0, 0x1414FF},
                 {"Touch", 597, 108, !none && (modes & 4) != 0, 0x43A8D2},
                 {"Latch", 598, 126, !none && (modes & 8) != 0, 0x43A8D2}};
    p.setFont(Face("Arial", 14, FW_BOLD));
    for (const auto& lamp : lamps) {
        p.setPen(lamp.lit ? Colour(lamp.colour) : off);
        Text(p, lamp.x, lamp.y, lamp.text);
    }

    for (int port = 0; port < DawState::kPorts; ++port) {
        const int y = 38 + 48 * port;
        p.setFont(Face("Fixedsys", 20, 500));
        p.setPen(Colour(0x1BC0C0));
        for (int row = 0; row < 2; ++row) {
            const QString line = QString::fromStdString(s.portLines[static_cast<std::size_t>(port)][static_cast<std::size_t>(row)]);
            // A line is cut into eight cells of seven characters, each drawn at its own x so that
            // columns align whatever the font's width. Cell 3 takes characters 21 to 27 and starts
            // at 105 + 61 * 3 = 288. A short line just leaves its last cells empty.
            for (int j = 0; j < 8; ++j) Text(p, 105 + 61 * j, y + 13 * row, line.mid(7 * j, 7));
        }
        p.setPen(Colour(0x464646));
        Text(p, port == 5 ? 8 : 35, y + 23, QString(port == 5 ? 78 : 68, '_'));
        const int bucket = m_HuiMidi.GetBucket(port);
        // Repeats the calculation in PortRangeText to dim the text of a port that is not
        // connected; the two must agree on the limit of 64.
        const int v = static_cast<int>(static_cast<unsigned>(bucket * 8) & 0xFFu);
        p.setPen(v > 64 ? Colour(0x3C3C3C) : Colour(0xA0BA94));
        Text(p, 35, y + 6, QString::fromStdString(PortRangeText(port, bucket)));
        if (port == m_nActivePort) {
            p.setFont(Face("Fixedsys", 20, 800));
            p.setPen(Colour(0x3D39E9));
            const int first[] = {105, 166, 227, 288};
            const int second[] = {349, 410, 471};
            // Underlines the four active cells, using the cell positions from above: 105 to 288
            // for the first half, 349 to 532 for the second. Drawing at two heights one pixel
            // apart makes the line thicker.
            for (const int row : {20, 21}) {
                if (m_nActiveHalf == 0) {
                    for (const int x : first) Text(p, x, y + row, "______");
                } else {
                    for (const int x : second) Text(p, x, y + row, "______");
                    Text(p, 532, y + row, "_____");
                }
            }
        }
    }
}

}  // namespace korvane
