/*
 * Builds sample windows filled with widgets in chosen states and saves a picture of each.
 * SaveWidgetGallery registers the resources, then runs one function per sheet, passing along the
 * folder and the list that it finally returns. A sheet function creates a parent window, adds
 * widgets through Make, sets their states and saves while they are all still alive; the widgets go
 * with the sheet when the function returns. The dialogs and progress windows stand alone and are
 * pictured directly.
 */
#include "deskscreen/widgets/gallery/WidgetGallery.h"

#include <QCoreApplication>
#include <QImage>
#include <QWidget>

#include <memory>

#include "common/gui/BGKorvaneDialog.h"
#include "common/gui/ColourButton.h"
#include "common/gui/ProgressWnd.h"
#include "deskscreen/res/BitmapIds.h"
#include "deskscreen/res/DeskScreenResources.h"
#include "deskscreen/res/DialogIds.h"
#include "deskscreen/widgets/BMButton.h"
#include "deskscreen/widgets/FilingLabelWnd.h"
#include "deskscreen/widgets/IsiLcdDisplay.h"
#include "deskscreen/widgets/KorvaneEdit.h"
#include "deskscreen/widgets/KorvaneMessageBox.h"
#include "deskscreen/widgets/KorvaneMessageTickBox.h"
#include "deskscreen/widgets/KorvaneSpinButtonCtrl.h"
#include "deskscreen/widgets/ODStatic.h"
#include "deskscreen/widgets/ScrollWnd.h"
#include "deskscreen/widgets/StaticBitmapButton.h"
#include "deskscreen/widgets/StaticKnob.h"
#include "deskscreen/widgets/StaticLeds.h"
#include "deskscreen/widgets/StatusDlg.h"
#include "deskscreen/widgets/TimeCodeDisplayWnd.h"
#include "deskscreen/widgets/XIPAddressCtrl.h"
#include "framework/drawing/GalleryProgram.h"
#include "framework/windows/WindowRegistry.h"

namespace korvane {

namespace {

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

// A plain popup window that is parent and owner of the widgets placed on it. It paints a single
// background colour, which shows wherever no widget covers it.
class Sheet : public CWnd {
public:
    Sheet(int width, int height, COLORREF back) : m_back(back) {
        CreateEx(0, AfxRegisterWndClass(0), "gallery", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr, nullptr);
    }
    template <class T, class... Args>
    T& Make(Args&&... args) {
        // Builds the widget as its own type, then hands it to the sheet as a CWnd. The returned
        // reference stays valid while more widgets are added, because the vector moves only its
        // pointers, not the widgets. Making a widget does not create its window; the caller still
        // has to call Create or Configure with this sheet as parent.
        auto owned = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *owned;
        m_widgets.push_back(std::unique_ptr<CWnd>(owned.release()));
        return ref;
    }

protected:
    // Fills the whole client area and returns TRUE, so no default erase follows.
    BOOL OnEraseBkgnd(CDC* dc) {
        CRect r;
        GetClientRect(&r);
        dc->FillSolidRect(&r, m_back);
        return TRUE;
    }
    DECLARE_MESSAGE_MAP()

private:
    COLORREF m_back;
    // Owns the widgets. Members are destroyed before the CWnd base, so the widgets go before the
    // base part of their parent.
    std::vector<std::unique_ptr<CWnd>> m_widgets;
};

BEGIN_MESSAGE_MAP(Sheet, CWnd)
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

void KnobSheet(const std::string& folder, std::vector<std::string>& written) {
    Sheet sheet(700, 330, RGB(49, 56, 57));
    // Both ends of the 0 to 255 range and points near its quarters.
    const int values[] = {0, 64, 128, 192, 255};
    for (int i = 0; i < 5; ++i) {
        auto& knob = sheet.Make<CStaticEQKnob>();
        // Large knobs are 68 pixels wide at a step of 75, so the fifth ends at 378, clear of the
        // small ones that begin at 400.
        knob.Configure(61, res::kEqStripOffset, res::IDB_EQ_STRIP_FIRST, res::IDB_EQ_STRIP_LAST, "", kChild | SS_BITMAP,
                       CRect(10 + i * 75, 10, 78 + i * 75, 79), &sheet, FALSE, 2000 + static_cast<UINT>(i));
        knob.SetPosition(values[i]);
        auto& small = sheet.Make<CStaticEQKnob>();
        small.Create("", kChild | SS_BITMAP, CRect(400 + i * 55, 20, 448 + i * 55, 69), &sheet, TRUE,
                     2100 + static_cast<UINT>(i));
        small.SetPosition(values[i]);
    }
    // Each frame is shown twice, once on a green knob and once on a red one. The two groups stand
    // side by side, the red starting 300 pixels further right.
    const int auxFrames[] = {0, 4, 9};
    for (int i = 0; i < 3; ++i) {
        auto& green = sheet.Make<CStaticAuxKnob>();
        green.Create("", kChild | SS_BITMAP, CRect(10 + i * 100, 90, 107 + i * 100, 183), &sheet, FALSE, 1130);
        green.SetPosition(auxFrames[i]);
        auto& red = sheet.Make<CStaticAuxKnob>();
        red.Create("", kChild | SS_BITMAP, CRect(310 + i * 100, 90, 407 + i * 100, 183), &sheet, FALSE, 1131);
        red.SetAltLook(TRUE);
        red.SetPosition(auxFrames[i]);
    }
    const int panFrames[] = {0, 5, 10};
    // The look number packs two switches: the remainder by 2 is the alternative look, the quotient
    // the side look. Look 2, for example, has the first off and the second on.
    for (int look = 0; look < 4; ++look) {
        for (int i = 0; i < 3; ++i) {
            auto& pan = sheet.Make<CStaticPanKnob>();
            pan.Create("", kChild | SS_BITMAP,
                       CRect(10 + look * 172 + i * 56, 200, 78 + look * 172 + i * 56, 265), &sheet, TRUE, 1146);
            pan.SetAltLook(look % 2);
            pan.SetSideLook(look / 2);
            pan.SetPosition(panFrames[i]);
        }
    }
    // Saved here because the sheet and its widgets end with this function.
    SaveWindowPicture(sheet, folder + "/knobs.png", written);
}

void ButtonSheet(const std::string& folder, std::vector<std::string>& written) {
    Sheet sheet(520, 240, RGB(177, 216, 246));
    // One button for each state from 0 to 5, all with the same set of pictures, so that
    // differences between them come from the state alone.
    for (int state = 0; state < 6; ++state) {
        auto& button = sheet.Make<CStaticBitmapButton>();
        button.Create("", kChild | SS_BITMAP, CRect(10 + state * 60, 10, 65 + state * 60, 29), &sheet, 100);
        button.LoadBitmapsEx(res::IDB_YES, res::IDB_YES_PRESSED, res::IDB_OK, res::IDB_OK_PRESSED, 0,
                             res::IDB_YES_FOCUS, res::IDB_RETRY);
        button.SetState(state);
    }
    // Each row holds one button's pictures in the order the constructor call below passes them:
    // on, off, on pressed, off pressed.
    const UINT sets[4][4] = {{res::IDB_HIQ_ON, res::IDB_HIQ_OFF, res::IDB_HIQ_ON_PRESSED, res::IDB_HIQ_OFF_PRESSED},
                             {res::IDB_EXP_ON, res::IDB_EXP_OFF, res::IDB_EXP_ON_PRESSED, res::IDB_EXP_OFF_PRESSED},
                             {res::IDB_ARROW_ON, res::IDB_ARROW_OFF, res::IDB_ARROW_ON_PRESSED, res::IDB_ARROW_OFF_PRESSED},
                             {res::IDB_DARROW_ON, res::IDB_DARROW_OFF, res::IDB_DARROW_ON_PRESSED,
                              res::IDB_DARROW_OFF_PRESSED}};
    // Rows are picture sets and columns are states 0 to 3. Buttons are 50 by 30 at steps of 56 and
    // 34, which leaves gaps of 6 and 4 pixels.
    for (int row = 0; row < 4; ++row) {
        for (int state = 0; state < 4; ++state) {
            auto& b = sheet.Make<CBMButton>(2070, sets[row][0], sets[row][1], sets[row][2], sets[row][3]);
            b.Create("", kChild | SS_BITMAP, CRect(10 + state * 56, 40 + row * 34, 60 + state * 56, 70 + row * 34),
                     &sheet, 2070);
            b.SetState(state);
        }
    }
    // The lamps are 9 pixels square at a step of 16, one for each state from 0 to 5.
    for (int state = 0; state < 6; ++state) {
        auto& led = sheet.Make<CStaticLeds>();
        led.Create("", kChild | SS_BITMAP, CRect(250 + state * 16, 50, 259 + state * 16, 59), &sheet, 2001);
        led.LoadStandardBitmaps();
        led.SetState(state);
    }
    // The third label is given as escaped bytes, so it does not depend on the encoding in which
    // the source is read.
    const char* labels[] = {"1", "20", "\xE2\x88\x9E", "-15", ".15"};
    for (int i = 0; i < 5; ++i) {
        auto& label = sheet.Make<CODStatic>();
        label.Create(labels[i], kChild | SS_OWNERDRAW | SS_NOTIFY, CRect(250 + i * 40, 80, 270 + i * 40, 100), &sheet,
                     2080);
    }
    SaveWindowPicture(sheet, folder + "/buttons-leds-labels.png", written);
}

void LcdSheet(const std::string& folder, std::vector<std::string>& written) {
    Sheet sheet(420, 200, RGB(40, 44, 46));
    auto& seven = sheet.Make<CIsiLcdDisplay>();
    seven.SetDigits(2, 0, FALSE);
    // The cast of -1 gives 0xFFFFFFFF. RGB() leaves the top byte zero, so this value cannot be
    // confused with a real colour, whereas 0 is black.
    seven.SetColours(RGB(0, 190, 0), 0, static_cast<COLORREF>(-1));
    seven.SetGloss(50, FALSE);
    seven.Create("", kChild, CRect(10, 10, 90, 60), &sheet, 1);
    seven.SetValue(42);
    auto& glow = sheet.Make<CIsiLcdDisplay>();
    glow.SetDigits(4, 1, FALSE);
    glow.GetBorder().SetStyle(CGdiBorder::Metallic);
    glow.GetBorder().SetThickness(5);
    glow.Create("", kChild, CRect(100, 10, 260, 60), &sheet, 2);
    // A negative number with a fraction, so that a minus sign and a decimal are both asked for.
    glow.SetValue(-12.5);
    auto& dots = sheet.Make<CIsiLcdDisplay>();
    dots.SetDisplayStyle(CIsiLcdDisplay::DotSquare);
    dots.LoadDotFont(res::IDB_DOT_FONT_5X7);
    dots.SetDigits(5, 0, FALSE);
    dots.SetShowText(TRUE);
    dots.SetColours(RGB(245, 0, 0), 0, static_cast<COLORREF>(-1));
    dots.SetGloss(40, FALSE);
    dots.Create("", kChild, CRect(10, 70, 200, 120), &sheet, 3);
    // Five characters for the five digits set above.
    dots.SetWindowText("GATE1");
    auto& sixteen = sheet.Make<CIsiLcdDisplay>();
    sixteen.SetDisplayStyle(CIsiLcdDisplay::SixteenSegment);
    sixteen.SetDigits(6, 0, FALSE);
    sixteen.SetShowText(TRUE);
    sixteen.SetColours(RGB(60, 160, 255), 0, 0);
    sixteen.GetBorder().SetStyle(CGdiBorder::DoubleRing);
    sixteen.GetBorder().SetShape(CGdiBorder::RoundRect, 12);
    sixteen.GetBorder().SetThickness(4);
    sixteen.Create("", kChild, CRect(210, 70, 410, 130), &sheet, 4);
    // Six characters, counting the space, for the six digits set above.
    sixteen.SetWindowText("KORV 8");
    auto& dark = sheet.Make<CIsiLcdDisplay>();
    dark.SetDigits(2, 0, FALSE);
    dark.SetBackStyle(1, FALSE);
    dark.SetBackColour(RGB(20, 20, 20), FALSE);
    dark.SetGloss(20, FALSE);
    dark.SetShowSign(TRUE);
    dark.Create("", kChild, CRect(10, 135, 120, 190), &sheet, 5);
    // A positive number, to go with the sign option switched on above.
    dark.SetValue(7);
    SaveWindowPicture(sheet, folder + "/lcd-displays.png", written);
}

void TimecodeDisplaySheet(const std::string& folder, std::vector<std::string>& written) {
    Sheet sheet(540, 230, RGB(40, 44, 46));
    // Creates the window before loading the strip, because the display takes its client size at
    // creation and scales the digits to it. The return type is spelled out as a reference; a
    // deduced one would try to copy the window.
    const auto make = [&](const CRect& place, UINT strip) -> CTimeCodeDisplayWnd& {
        auto& display = sheet.Make<CTimeCodeDisplayWnd>();
        display.Create(AfxRegisterWndClass(0), "", kChild, place, &sheet, 1039);
        display.LoadDigitBitmaps(strip, 0);
        return display;
    };
    // The strip's timecode: zero time with its labels, a value, feet and frames.
    auto& text = make(CRect(10, 10, 260, 76), res::IDB_DIGITS_RED);
    // Comes after the digits, whose height it needs to place the line vertically.
    text.LoadDigitBitmap(res::IDB_LABEL_STRIP);
    auto& value = make(CRect(270, 10, 520, 76), res::IDB_DIGITS_GREEN);
    value.SetDisplayMode(CTimeCodeDisplayWnd::kValueB);
    value.LoadDigitBitmap(res::IDB_LABEL_STRIP);
    // The same number is given to the feet display below, so the two pictures differ in how it is
    // formatted.
    value.SetValueB(372468);
    auto& feet = make(CRect(10, 86, 260, 152), res::IDB_DIGITS_GREEN);
    feet.SetDisplayMode(CTimeCodeDisplayWnd::kValueA);
    feet.LoadDigitBitmap(res::IDB_LABEL_STRIP);
    // The mode is already a value mode here, so this call lays out the digits and labels again at
    // once.
    feet.SetFeetAndFrames(true);
    feet.SetValueA(372468);
    // A DAW text with a point, a dashed unset time, and a page's small two- and three-character displays.
    auto& point = make(CRect(270, 86, 520, 152), res::IDB_DIGITS_RED);
    // Thirteen characters are the most the display keeps beside its terminating null.
    point.SetText(u"001.02.03.456", 13);
    auto& unset = make(CRect(10, 162, 260, 222), res::IDB_DIGITS_RED);
    // The space is drawn as a black gap of separator width, while each dash takes a full cell.
    unset.SetText(u"--:--:-- --", 11);
    auto& two = make(CRect(280, 162, 360, 222), res::IDB_DIGITS_GREEN);
    // The first call switches to character mode with two characters, whatever its argument.
    two.SetWide(false);
    two.SetChars(u"T4", true);
    auto& three = make(CRect(380, 162, 500, 222), res::IDB_DIGITS_RED);
    three.SetWide(true);
    // The second call is the one that gives three characters. After a single call the text below
    // would be cut to "R1".
    three.SetWide(true);
    three.SetChars(u"R12", true);
    SaveWindowPicture(sheet, folder + "/timecode-display.png", written);
}

void ScrollSheet(const std::string& folder, std::vector<std::string>& written) {
    Sheet sheet(260, 180, RGB(49, 56, 57));
    auto& vertical = sheet.Make<CScrollWnd>();
    vertical.Create("", kChild, CRect(10, 10, 21, 170), &sheet, 1, 1);
    vertical.m_pOwner = &sheet;
    // In the three SetScrollInfo calls here the fourth argument is the second less the third plus
    // one: 99 - 10 + 1 = 90, 9 - 3 + 1 = 7 and 0 - 1 + 1 = 0.
    vertical.SetScrollInfo(0, 99, 10, 90, TRUE);
    vertical.SetScrollPos(30);
    auto& horizontal = sheet.Make<CScrollWnd>();
    horizontal.Create("", kChild, CRect(40, 10, 250, 21), &sheet, 0, 2);
    horizontal.m_pOwner = &sheet;
    horizontal.SetScrollInfo(0, 9, 3, 7, TRUE);
    horizontal.SetScrollPos(5);
    // The case with nothing to scroll: the range runs from 0 to 0.
    auto& empty = sheet.Make<CScrollWnd>();
    empty.Create("", kChild, CRect(40, 40, 250, 51), &sheet, 0, 3);
    empty.SetScrollInfo(0, 0, 1, 0, TRUE);
    SaveWindowPicture(sheet, folder + "/scroll-windows.png", written);
}

void ControlSheet(const std::string& folder, std::vector<std::string>& written) {
    Sheet sheet(420, 200, RGB(49, 56, 57));
    const char* texts[] = {"Normal", "Hover", "Blink", "Disabled"};
    for (int i = 0; i < 4; ++i) {
        auto& b = sheet.Make<CColourButton>();
        // Only the last button is created disabled.
        b.Create(texts[i], kChild | (i == 3 ? WS_DISABLED : 0), CRect(10 + i * 100, 10, 100 + i * 100, 40), &sheet,
                 1000 + static_cast<UINT>(i));
        b.SetColours(RGB(49, 56, 57), RGB(181, 199, 214));
        // No real pointer rests on the sheet, so the hover message is sent by hand. SendMessage
        // returns after it has been handled, which puts the effect ahead of the picture.
        if (i == 1) b.SendMessage(WM_MOUSEHOVER, 0, 0);
    }
    auto& edit = sheet.Make<CKorvaneEdit>();
    edit.Create(kChild, CRect(10, 60, 110, 80), &sheet, 1100);
    edit.SetBold(TRUE);
    edit.SetWindowText("3.90K");
    auto& plain = sheet.Make<CKorvaneEdit>();
    plain.Create(kChild, CRect(120, 60, 220, 80), &sheet, 1101);
    plain.SetWindowText("Channel 01");
    // Made before the spin control, which is given its address below.
    auto& buddy = sheet.Make<CStatic>();
    buddy.Create("", kChild | SS_CENTER, CRect(240, 60, 300, 80), &sheet, 1102);
    auto& spin = sheet.Make<CKorvaneSpinButtonCtrl>();
    spin.Create(kChild, CRect(302, 60, 314, 80), &sheet, 1103);
    spin.SetRange(-10, 10);
    spin.SetScale(0.5, 1);
    spin.SetBuddyWnd(&buddy);
    // The top of the range set above. Range, scale and buddy are all in place before the position
    // is set.
    spin.SetPosition(10);
    auto& address = sheet.Make<CXIPAddressCtrl>();
    address.Create(kChild, CRect(10, 100, 160, 122), &sheet, 1104);
    // Needs the window created above, since the address is sent to it as a message; this one is
    // packed as 0xC0A80014.
    address.SetAddressString("192.168.0.20");
    const COLORREF backs[] = {RGB(255, 250, 247), RGB(20, 60, 110), RGB(150, 0, 0)};
    const DWORD aligns[] = {SS_LEFT, SS_CENTER, SS_RIGHT};
    for (int i = 0; i < 3; ++i) {
        auto& label = sheet.Make<CFilingLabelWnd>();
        label.Create("Stores", kChild | aligns[i], CRect(10 + i * 130, 140, 130 + i * 130, 160), &sheet, 1200);
        label.SetBkColour(backs[i]);
        // Black text on the one light background, white on the two dark ones.
        label.SetTextColour(i == 0 ? RGB(0, 0, 0) : RGB(255, 255, 255));
    }
    SaveWindowPicture(sheet, folder + "/controls.png", written);
}

void DialogSheets(const std::string& folder, std::vector<std::string>& written) {
    const int types[] = {0, 3, 7};
    for (int type : types) {
        // Lives for one pass of the loop, so each box is gone before the next type is made.
        CKorvaneMessageBox box("The store was saved to the USB drive.", "Store", type);
        box.Create(res::IDD_MESSAGE_BOX);
        box.ShowWindow(SW_SHOW);
        SaveWindowPicture(box, folder + "/message-box-type" + std::to_string(type) + ".png", written);
    }
    {
        CKorvaneMessageTickBox tick("Problems found", "Recall Failures:", 0, "Ignore for this session?", TRUE);
        // Filled by two patterns of different period, so that all four combinations occur: entry 0
        // has both flags, 1 only data, 2 only a response, and 7 neither.
        BYTE responded[69];
        BYTE hasData[69];
        for (int i = 0; i < 69; ++i) {
            responded[i] = i % 3 != 1;
            hasData[i] = i % 5 != 2;
        }
        tick.SetDetails(responded, 8, hasData);
        tick.Create(res::IDD_MESSAGE_TICK_BOX);
        tick.ShowWindow(SW_SHOW);
        SaveWindowPicture(tick, folder + "/tick-box-details.png", written);
    }
    {
        CStatusDlg status;
        // Created hidden so that the message is in place before the dialog is first shown.
        status.CreateHidden();
        status.SetMessage("Saving the mix", "", 3);
        status.ShowStatus(SW_SHOWNORMAL);
        SaveWindowPicture(status, folder + "/status-dialog.png", written);
        // The same dialog is pictured twice, while running and after it has finished, so this call
        // has to stand between the two saves.
        status.Finish(FALSE);
        SaveWindowPicture(status, folder + "/status-dialog-finished.png", written);
    }
    {
        CProgressWnd progress(nullptr, "Progress", TRUE);
        // The range comes before the position, so that 60 is set against a scale of 0 to 100.
        progress.SetRange(0, 100, 1);
        progress.SetText("Installing the USB serial driver");
        progress.SetPos(60);
        SaveWindowPicture(progress, folder + "/progress-window.png", written);
    }
    {
        // The bridges' popup: two lines of text, bar and button out of sight.
        CProgressWnd progress(CProgressWnd::Look::Bridge);
        progress.Create(nullptr, "PreampLink", TRUE);
        progress.SetText("Please Wait...\nStarting Q290 Remote Mic Control...");
        SaveWindowPicture(progress, folder + "/progress-window-bridge.png", written);
    }
}

}  // namespace

std::vector<std::string> SaveWidgetGallery(const std::string& folder) {
    // Has to come first: the sheets and dialogs name their bitmaps and templates by resource
    // number.
    res::RegisterDeskScreenResources();
    std::vector<std::string> written;
    KnobSheet(folder, written);
    ButtonSheet(folder, written);
    LcdSheet(folder, written);
    TimecodeDisplaySheet(folder, written);
    ScrollSheet(folder, written);
    ControlSheet(folder, written);
    DialogSheets(folder, written);
    return written;
}

}  // namespace korvane
