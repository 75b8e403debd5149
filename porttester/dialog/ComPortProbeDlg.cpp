/*
 * Drives the serial port tester's dialog: it opens the ports found, writes test characters to them
 * on a timer and runs the row, MIDI, LTC, relay, quick and wiring tests. Long tests run on threads
 * that change controls through PostToDialog, which drops calls once m_alive is false. Row, MIDI
 * and LTC tests each have a slot with a stop and a running event, while the quick test and the
 * wiring detection share one thread and disable the window meanwhile. The row and quick tests open
 * their ports themselves, so the write-all ports are closed before they start.
 */
#include "porttester/dialog/ComPortProbeDlg.h"

#include <fmt/printf.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <latch>
#include <system_error>

#include "common/base/SuiteVersion.h"
#include "common/devices/GenericCommunicationsDeviceError.h"
#include "common/names/RegistryNames.h"
#include "common/registry/RegCU.h"
#include "framework/dialogs/MessageBox.h"
#include "framework/drawing/Resources.h"
#include "framework/windows/GuiThread.h"
#include "platform/system/Clock.h"
#include "porttester/ports/ComPortDiscovery.h"

namespace korvane {

namespace {

constexpr UINT kIconId = 128;
constexpr UINT_PTR kWriteAllTimer = 50;
constexpr UINT_PTR kSwitchDirTimer = 51;
constexpr UINT_PTR kIndicatorTimer = 52;
// Both the write-all timer and the indicator timer run at this period.
constexpr UINT kWritePeriodMs = 10;
constexpr std::uint32_t kBaudRates[] = {9600, 19200, 115200, 921600};
// There are two defaults: this rate applies when the baud box has no window or no valid selection,
// while the index below is selected when the stored setting is missing or out of range.
constexpr std::uint32_t kDefaultBaudRate = 115200;
constexpr int kDefaultBaudIndex = 0;
constexpr std::size_t kBlockSize = 64;
constexpr std::uint8_t kQuickTestByte = 0x7F;
constexpr std::uint32_t kPairTimeoutMs = 1000;
constexpr std::uint64_t kDtrTogglePeriodMs = 3000;
constexpr std::uint64_t kDisplayPeriodMs = 500;
constexpr std::uint64_t kStopWaitMs = 2000;
constexpr UINT kSwitchDirMs = 3000;
constexpr std::uint32_t kExchangeTimeoutMs = 500;
// The MIDI loop-back's four bytes, the value 15 least significant byte first.
constexpr std::uint32_t kMidiValue = 15;
// The load thread pauses 1 ms once in this many passes and one.
constexpr std::uint32_t kCpuPassesPerPause = 1'000'000;

void Sleep(std::uint64_t ms) { platform::Clock::instance().sleep(std::chrono::milliseconds(ms)); }

constexpr const char* kStopTestsFirst = "Stop any tests first";
constexpr const char* kCreatingPorts = "Creating Ports.............";
constexpr const char* kClickToStart = "Click to Start R/W Test";

// Setting names under the suite's key.
constexpr std::string_view kTestChar = "TestChar";
constexpr std::string_view kTestIgnoreRts = "TestIgnoreRTS";
constexpr std::string_view kTestSameChar = "TestSameChar";
constexpr std::string_view kTestSwapRts = "TestSwapRTS";
constexpr std::string_view kComPortTest = "ComPortTest";
constexpr std::string_view kTestBaudRate = "TestBaudRate Value";

// Control ids.
enum : int {
    IDC_RESULTS = 1000,
    IDC_CLEAR = 1003,
    IDC_RECREATE = 1004,
    IDC_SAME_CHAR = 1005,
    IDC_UNUSED_EDIT = 1006,
    IDC_TEST_CHARS = 1007,
    IDC_IGNORE_RTS = 1008,
    IDC_SWAP_RTS = 1009,
    IDC_WRITE_ALL = 1012,
    IDC_LTC_TEXT = 1027,
    IDC_MAX_CPU = 1030,
    IDC_LTC_STATUS = 1036,
    IDC_ALL_PORTS = 1039,
    IDC_SWITCH_DIR = 1040,
    IDC_QUICK_TEST = 1057,
    IDC_MIDI_TEXT = 1058,
    IDC_MIDI_STATUS = 1059,
    IDC_LTC_BOX = 1061,
    IDC_MIDI_BOX = 1062,
    IDC_COM_START = 1063,
    IDC_BAUD = 1071,
    IDC_RELAY_BOX = 1116,
    IDC_RELAY_TEXT = 1117,
    IDC_RELAY_STATUS = 1118,
    IDC_DETECT_ORDER = 1119,
};

// The row index is not the order on screen: rows 7 and 8 lie at y 100 and 114, above row 0 at 127.
constexpr int kRowY[CComPortProbeDlg::kRows] = {127, 140, 153, 166, 179, 192, 205, 100, 114};
// The labels the resource gives the row boxes before the start replaces them.
constexpr const char* kRowLabels[CComPortProbeDlg::kRows] = {"3->4",   "5->6",   "7->8",   "9->10", "11->12",
                                                             "16->17", "17->18", "19->20", "21->22"};

// Builds the controls of one row. The ten ids come in the same order as in the row's kRowIds
// entry, and both lists must be changed together, or the code would address other controls than
// those the template creates.
#define ROW_ITEMS(k, box, data, status, line1, line2, button, c, d, a, b)                               \
    AUTOCHECKBOX(kRowLabels[k], box, 4, kRowY[k], 42, 10), LTEXT("Static", data, 48, kRowY[k], 118, 8), \
        LTEXT("-", status, 167, kRowY[k], 44, 8), LTEXT("-", line1, 218, kRowY[k], 73, 8),              \
        PUSHBUTTON(" ", c, 293, kRowY[k], 10, 9), PUSHBUTTON(" ", d, 303, kRowY[k], 10, 9),             \
        LTEXT("-", line2, 317, kRowY[k], 76, 8), PUSHBUTTON(" ", a, 393, kRowY[k], 10, 9),              \
        PUSHBUTTON(" ", b, 403, kRowY[k], 10, 9), PUSHBUTTON("", button, 135, kRowY[k], 13, 13)

// The entries spelled out as DialogItem have no WS_VISIBLE, so those controls are created hidden.
// They still exist for DoDataExchange, which carries the values of the two RTS boxes. ROW_ITEMS
// takes the row index first, which picks the label and the height.
constexpr DialogItem kItems[] = {
    LISTBOX(IDC_RESULTS, 2, 3, 257, 55, LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_TABSTOP),
    PUSHBUTTON("Quick Test", IDC_QUICK_TEST, 358, 4, 55, 14),
    PUSHBUTTON("Detect Order", IDC_DETECT_ORDER, 358, 21, 55, 14),
    PUSHBUTTON("Clear", IDC_CLEAR, 358, 38, 55, 14),
    DEFPUSHBUTTON("Exit", IDOK, 358, 60, 55, 14),
    PUSHBUTTON("Write to all Ports", IDC_WRITE_ALL, 269, 10, 45, 22, BS_MULTILINE),
    AUTOCHECKBOX("Same Char", IDC_SAME_CHAR, 319, 11, 29, 15, BS_MULTILINE),
    LTEXT("Test Chars", IDC_STATIC, 269, 37, 36, 8),
    EDITTEXT(IDC_TEST_CHARS, 311, 34, 40, 14, ES_AUTOHSCROLL),
    LTEXT("Baud Rate", IDC_STATIC, 7, 63, 34, 8),
    COMBOBOX(IDC_BAUD, 42, 61, 41, 30, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, "9600\n19200\n115200\n921600"),
    LTEXT("COM Port Start", IDC_STATIC, 87, 63, 50, 8),
    EDITTEXT(IDC_COM_START, 139, 60, 25, 14, ES_AUTOHSCROLL),
    PUSHBUTTON("Recreate Ports", IDC_RECREATE, 174, 60, 63, 14),
    DialogItem{WC_EDIT, "", IDC_UNUSED_EDIT, WS_CHILD | ES_AUTOHSCROLL, 242, 60, 40, 14, 0, nullptr},
    DialogItem{WC_BUTTON, "MaxCPU!", IDC_MAX_CPU, WS_CHILD | BS_PUSHBUTTON, 294, 60, 55, 14, 0, nullptr},
    DialogItem{WC_BUTTON, "Ingore RTS", IDC_IGNORE_RTS, WS_CHILD | BS_AUTOCHECKBOX, 329, 219, 51, 10, 0, nullptr},
    DialogItem{WC_BUTTON, "Swap RTS", IDC_SWAP_RTS, WS_CHILD | BS_AUTOCHECKBOX, 337, 224, 48, 10, 0, nullptr},
    LTEXT("DTR", IDC_STATIC, 293, 84, 14, 8),
    LTEXT("CTS", IDC_STATIC, 300, 91, 14, 8),
    LTEXT("DTR", IDC_STATIC, 393, 84, 14, 8),
    LTEXT("CTS", IDC_STATIC, 400, 91, 14, 8),
    LTEXT("COM Ports", IDC_STATIC, 5, 89, 34, 8),
    LTEXT("Data (kB)", IDC_STATIC, 48, 89, 32, 8),
    LTEXT("Status", IDC_STATIC, 167, 89, 22, 8),
    LTEXT("Left DTR - Right CTS", IDC_STATIC, 218, 89, 70, 8),
    LTEXT("Right DTR - Left CTS", IDC_STATIC, 317, 89, 70, 8),
    ROW_ITEMS(0, 1013, 1022, 1031, 1041, 1049, 1064, 1073, 1085, 1072, 1078),
    ROW_ITEMS(1, 1014, 1023, 1032, 1042, 1050, 1065, 1086, 1093, 1079, 1080),
    ROW_ITEMS(2, 1015, 1024, 1033, 1043, 1051, 1066, 1094, 1095, 1081, 1082),
    ROW_ITEMS(3, 1016, 1025, 1034, 1044, 1052, 1067, 1096, 1097, 1083, 1084),
    ROW_ITEMS(4, 1017, 1026, 1035, 1045, 1053, 1068, 1098, 1099, 1087, 1088),
    ROW_ITEMS(5, 1020, 1028, 1037, 1047, 1055, 1069, 1100, 1101, 1089, 1090),
    ROW_ITEMS(6, 1021, 1029, 1038, 1048, 1056, 1070, 1102, 1103, 1091, 1092),
    ROW_ITEMS(7, 1019, 1054, 1074, 1075, 1076, 1114, 1105, 1106, 1077, 1104),
    ROW_ITEMS(8, 1046, 1060, 1107, 1108, 1109, 1115, 1112, 1113, 1110, 1111),
    PUSHBUTTON("All Ports", IDC_ALL_PORTS, 5, 217, 50, 14),
    PUSHBUTTON("Switch Dir", IDC_SWITCH_DIR, 61, 217, 50, 14),
    LTEXT("* NOTE: Ports 11-14 and 19-22 CTS only - CTS is controlled by DTR of Ports 5-8 and 15-18 respectively.",
          IDC_STATIC, 224, 218, 181, 16),
    AUTOCHECKBOX("LTC Reader (9)", IDC_LTC_BOX, 9, 238, 65, 10),
    LTEXT("....", IDC_LTC_TEXT, 76, 239, 180, 8),
    LTEXT("-", IDC_LTC_STATUS, 260, 239, 150, 8),
    AUTOCHECKBOX("EXT Relay (9)", IDC_RELAY_BOX, 9, 249, 59, 10),
    LTEXT("EXT Relay shared with LTC. Tickbox toggles relay state", IDC_RELAY_TEXT, 76, 249, 180, 8),
    LTEXT("-", IDC_RELAY_STATUS, 260, 249, 150, 8),
    AUTOCHECKBOX("MIDI (10)", IDC_MIDI_BOX, 9, 260, 47, 10),
    LTEXT("....", IDC_MIDI_TEXT, 76, 261, 180, 8),
    LTEXT("-", IDC_MIDI_STATUS, 260, 261, 150, 8),
    // Last, so that they lie under the controls they frame (the first control is on top).
    GROUPBOX("Write Ports test", IDC_STATIC, 262, 0, 93, 52),
    GROUPBOX("Adjacent Ports are connected to each other.  Port DTR toggles adjacent Port CTS (every 3s)", IDC_STATIC,
             1, 75, 418, 162),
};
#undef ROW_ITEMS

constexpr DialogTemplate kDialog{CComPortProbeDlg::IDD,
                                 DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU,
                                 0,
                                 0,
                                 0,
                                 420,
                                 271,
                                 "Korvane PCI/PCIe Serial Port Tester",
                                 "MS Shell Dlg",
                                 8,
                                 kItems};

// The initialiser of the static runs once per process, so a second dialog registers nothing again.
// The icon is drawn in code: a bar 24 pixels wide (x 4 to 27) and 12 high (y 10 to 21) on a 32 by
// 32 ground.
void RegisterResources() {
    static const bool once = [] {
        CResources::AddDialog(kDialog);
        CResources::AddIcon(kIconId, [] {
            QImage image(32, 32, QImage::Format_ARGB32);
            image.fill(QColor(49, 56, 57));
            for (int y = 10; y < 22; ++y) {
                for (int x = 4; x < 28; ++x) image.setPixelColor(x, y, QColor(181, 199, 214));
            }
            return image;
        });
        return true;
    }();
    (void)once;
}

}  // namespace

// The position in this table is the row number used throughout: it also picks the row's slot in
// the stop and running events, its thread and its port pair.
const std::array<CComPortProbeDlg::RowIds, CComPortProbeDlg::kRows> CComPortProbeDlg::kRowIds{{
    {1013, 1022, 1031, 1041, 1049, 1064, 1073, 1085, 1072, 1078},
    {1014, 1023, 1032, 1042, 1050, 1065, 1086, 1093, 1079, 1080},
    {1015, 1024, 1033, 1043, 1051, 1066, 1094, 1095, 1081, 1082},
    {1016, 1025, 1034, 1044, 1052, 1067, 1096, 1097, 1083, 1084},
    {1017, 1026, 1035, 1045, 1053, 1068, 1098, 1099, 1087, 1088},
    {1020, 1028, 1037, 1047, 1055, 1069, 1100, 1101, 1089, 1090},
    {1021, 1029, 1038, 1048, 1056, 1070, 1102, 1103, 1091, 1092},
    {1019, 1054, 1074, 1075, 1076, 1114, 1105, 1106, 1077, 1104},
    {1046, 1060, 1107, 1108, 1109, 1115, 1112, 1113, 1110, 1111},
}};

// The row boxes do not have consecutive ids: eight lie within 1013 to 1021 and the ninth is 1046,
// hence two range entries. The range also covers 1018, which belongs to no row and which OnRowBox
// ignores.
BEGIN_MESSAGE_MAP(CComPortProbeDlg, CDialog)
    ON_WM_DESTROY()
    ON_WM_TIMER()
    ON_BN_CLICKED(IDOK, &CComPortProbeDlg::OnExit)
    ON_BN_CLICKED(IDC_CLEAR, &CComPortProbeDlg::OnClearList)
    ON_LBN_DBLCLK(IDC_RESULTS, &CComPortProbeDlg::OnClearList)
    ON_BN_CLICKED(IDC_RECREATE, &CComPortProbeDlg::OnRecreatePorts)
    ON_BN_CLICKED(IDC_WRITE_ALL, &CComPortProbeDlg::OnWriteToAllPorts)
    ON_BN_CLICKED(IDC_QUICK_TEST, &CComPortProbeDlg::OnQuickTest)
    ON_BN_CLICKED(IDC_ALL_PORTS, &CComPortProbeDlg::OnAllPorts)
    ON_BN_CLICKED(IDC_LTC_BOX, &CComPortProbeDlg::OnLtcReader)
    ON_BN_CLICKED(IDC_RELAY_BOX, &CComPortProbeDlg::OnExtRelay)
    ON_BN_CLICKED(IDC_SWITCH_DIR, &CComPortProbeDlg::OnSwitchDir)
    ON_BN_CLICKED(IDC_MIDI_BOX, &CComPortProbeDlg::OnMidi)
    ON_BN_CLICKED(IDC_MAX_CPU, &CComPortProbeDlg::OnMaxCpu)
    ON_BN_CLICKED(IDC_DETECT_ORDER, &CComPortProbeDlg::OnDetectOrder)
    ON_CONTROL_RANGE(BN_CLICKED, 1013, 1021, &CComPortProbeDlg::OnRowBox)
    ON_CONTROL_RANGE(BN_CLICKED, 1046, 1046, &CComPortProbeDlg::OnRowBox)
    ON_EN_CHANGE(IDC_COM_START, &CComPortProbeDlg::OnComPortStartChange)
    ON_CBN_SELCHANGE(IDC_BAUD, &CComPortProbeDlg::OnBaudRateChange)
END_MESSAGE_MAP()

CComPortProbeDlg::CComPortProbeDlg(CWnd* parent) : CDialog(IDD, parent) {
    // Has to come before LoadIcon, since it registers the icon asked for there.
    RegisterResources();
    m_hIcon = LoadIcon(kIconId);
    // Manual reset keeps an event set until someone resets it, so a test loop can poll its stop
    // event on each pass, and several places can ask whether a slot is running without using the
    // signal up.
    for (std::size_t i = 0; i < kSlots; ++i) {
        m_stopEvents[i] = std::make_unique<platform::Event>(platform::ResetMode::Manual, false);
        m_runningEvents[i] = std::make_unique<platform::Event>(platform::ResetMode::Manual, false);
    }
    m_portSource = [] { return platform::SerialPortList::ports(); };
}

CComPortProbeDlg::~CComPortProbeDlg() {
    *m_alive = false;
    // The threads hold this dialog's address, and a std::thread destroyed while joinable ends the
    // program. OnDestroy has normally done this work already; the repeat covers a dialog whose
    // window was never destroyed.
    StopAndJoinThreads();
    CloseWritePorts();
}

// Sets the stop events before the first join, so the tests wind down side by side and not one
// after another. It may run twice, in OnDestroy and in the destructor, because a thread already
// joined is skipped.
void CComPortProbeDlg::StopAndJoinThreads() {
    for (auto& stop : m_stopEvents) stop->set();
    m_cpuStopEvent.set();
    for (auto& thread : m_rowThreads) {
        if (thread.joinable()) thread.join();
    }
    if (m_ltc) m_ltc->Join();
    if (m_midiThread.joinable()) m_midiThread.join();
    if (m_cpuThread.joinable()) m_cpuThread.join();
    // The quick test looks at this flag only between two pairs, so the join lasts until the
    // current pair is done. The wiring detection does not look at it and ends through its read
    // time-outs.
    m_bOneShotStop = true;
    if (m_oneShotThread.joinable()) m_oneShotThread.join();
}

// Polls every 10 ms for up to 2 s and blocks the calling thread meanwhile. It only waits: the stop
// event must have been set before, or a running test would simply go on. False means that the slot
// is still busy.
bool CComPortProbeDlg::WaitForSlotIdle(int slot) {
    platform::Event& running = *m_runningEvents[static_cast<std::size_t>(slot)];
    const std::uint64_t until = platform::uptimeMs() + kStopWaitMs;
    while (running.isSet() && platform::uptimeMs() < until) Sleep(10);
    return !running.isSet();
}

void CComPortProbeDlg::OnLtcReader() {
    CloseWritePorts();
    // OnTimer writes to the ports only while this is 1; 0 and 2 both keep it quiet.
    m_writeAllState = 2;
    // Made on first use and kept for later starts. It shares the slot's two events with the
    // dialog, so RefuseWhileTestsRun and StopAndJoinThreads cover it like the other tests.
    if (!m_ltc) m_ltc = std::make_unique<LtcReaderContext>(*this, *m_runningEvents[kLtcSlot], *m_stopEvents[kLtcSlot]);
    const bool ticked = IsDlgButtonChecked(IDC_LTC_BOX) != 0;
    if (ticked) {
        if (WaitForSlotIdle(kLtcSlot)) {
            // A stop event left set from the last run would tell the new one to end, so it is
            // cleared before the start.
            m_stopEvents[kLtcSlot]->reset();
            m_ltc->Start();
        }
    } else {
        m_stopEvents[kLtcSlot]->set();
        m_writeAllState = 0;
    }
    SetDlgItemText(IDC_RELAY_TEXT, ticked ? "EXT Relay shared with LTC - Turn off LTC to test EXT."
                                          : "EXT Relay shared with LTC. Tickbox toggles relay state");
    // Reader and relay use the same port, so the relay box stays disabled while the reader is
    // ticked.
    if (CWnd* relay = GetDlgItem(IDC_RELAY_BOX)) relay->EnableWindow(ticked ? FALSE : TRUE);
}

// Sends the toggle command once for each click. The same four bytes go out whether the box was
// ticked or cleared, since the handler does not ask for its state. With a port start of 3 the
// relay port is 3 + 6 = 9, the number in the fixed texts.
void CComPortProbeDlg::OnExtRelay() {
    const int relayPort = m_nComPortStart + 6;
    for (std::size_t i = 0; i < m_writePorts.size() && i < m_portNumbers.size(); ++i) {
        if (m_writePorts[i] && static_cast<int>(m_portNumbers[i]) == relayPort) {
            m_writePorts[i]->Close();
            // The entry is emptied but not erased, so the positions in m_writePorts still match
            // those in m_portNumbers. The port must be closed here because it is opened again
            // below.
            m_writePorts[i].reset();
        }
    }
    m_writeAllState = 1;
    CSerialPortAdaptor port(LtcReaderContext::kTimeoutMs, LtcReaderContext::kBaudRate, false, false);
    port.Open(relayPort);
    if (!port.IsOpen()) {
        CheckDlgButton(IDC_RELAY_BOX, 0);
        SetDlgItemText(IDC_RELAY_TEXT, "Port 9 failed to open");
        SetDlgItemText(IDC_RELAY_STATUS, "Failed");
        return;
    }
    static constexpr std::uint8_t kRelayToggle[4] = {0xC3, 0x00, 0x00, 0x00};
    try {
        port.Write(kRelayToggle, sizeof kRelayToggle);
        Sleep(1);
        SetDlgItemText(IDC_RELAY_TEXT, "EXT Relay tickbox toggles relay state...");
        Sleep(10);
    } catch (const CGenericCommunicationsDeviceError& error) {
        std::string text;
        error.GetText(text);
        SetDlgItemText(IDC_RELAY_TEXT, "EXT Relay tickbox toggles relay state...");
        SetDlgItemText(IDC_RELAY_STATUS, text);
    }
    port.Close();
}

// Starts or stops the MIDI loop-back according to the box. With a port start of 3 its port is 3 +
// 7 = 10, as the label says.
void CComPortProbeDlg::OnMidi() {
    const int midiPort = m_nComPortStart + 7;
    // Positions 0 to 2 are 9600, 19200 and 115200; only position 3, 921600, is turned away.
    if (m_comboBaud.GetCurSel() > 2) {
        CheckDlgButton(IDC_MIDI_BOX, 0);
        // A test that runs goes on to be stopped: the box is clear now.
        if (!m_bMidiActive) {
            AfxMessageBox("MIDI test requires Baud Rate to be set at 115200 or below.\n"
                          "Stop any running tests then change/reselect slower Baud Rate.",
                          MB_OK);
            return;
        }
    }
    for (std::size_t i = 0; i < m_writePorts.size() && i < m_portNumbers.size(); ++i) {
        if (m_writePorts[i] && static_cast<int>(m_portNumbers[i]) == midiPort) {
            m_writePorts[i]->Close();
            m_writePorts[i].reset();
        }
    }
    m_writeAllState = 2;
    if (IsDlgButtonChecked(IDC_MIDI_BOX) != 0) {
        if (!WaitForSlotIdle(kMidiSlot)) {
            AfxMessageBox("Could MIDI Not stop thread!!!", MB_OK);
            return;
        }
        // The previous thread has ended or is ending: it has no more to do than to say so.
        if (m_midiThread.joinable()) m_midiThread.join();
        // Must follow the join: the old thread resets this event as its last step, and an event
        // still set would end the new thread's loop before its first pass.
        m_stopEvents[kMidiSlot]->reset();
        SetDlgItemText(IDC_MIDI_TEXT, "R/W Test running");
        // Set before the thread starts, so that a click which comes before the thread has opened
        // its port already finds the test active.
        m_bMidiActive = true;
        // The rate is read here and handed over by value, because SelectedBaudRate asks a control
        // and belongs on the GUI thread.
        m_midiThread = std::thread([this, midiPort, baud = SelectedBaudRate()] { MidiTestThread(midiPort, baud); });
    } else {
        m_stopEvents[kMidiSlot]->set();
        Sleep(50);
        // The thread's own "Stopped" is posted to the GUI thread and so is handled after this
        // handler has returned; it replaces this text.
        SetDlgItemText(IDC_MIDI_TEXT, "Waiting to stop");
    }
}

// Sends four bytes, reads four back and counts the result as good or bad until the stop event is
// set. A value is good only if it equals what was sent; a short read or a link error counts as bad
// and the loop goes on.
void CComPortProbeDlg::MidiTestThread(int comPort, std::uint32_t baud) {
    const auto show = [this](int id, std::string text) {
        PostToDialog([id, text = std::move(text)](CComPortProbeDlg& dlg) { dlg.SetDlgItemText(id, text); });
    };
    CSerialPortAdaptor port(kPairTimeoutMs, baud, true, true);
    port.m_bInvertRts = false;
    port.m_bNoRtsControl = true;
    port.Open(comPort);
    m_bMidiActive = true;
    if (!port.IsOpen()) {
        PostToDialog([](CComPortProbeDlg& dlg) { dlg.CheckDlgButton(IDC_MIDI_BOX, 0); });
        show(IDC_MIDI_TEXT, "Port 10 failed to open");
        show(IDC_MIDI_STATUS, "Failed");
        // The running event has not been set on this path, so the slot counts as idle and the box
        // can be ticked again at once.
        m_bMidiActive = false;
        return;
    }
    m_runningEvents[kMidiSlot]->set();
    int good = 0;
    int bad = 0;
    const auto counts = [&] { show(IDC_MIDI_TEXT, fmt::sprintf("GOOD:%d, BAD:%d", good, bad)); };
    while (!m_stopEvents[kMidiSlot]->isSet()) {
        try {
            static constexpr std::uint8_t kSent[4] = {kMidiValue & 0xFF, 0, 0, 0};
            port.Write(kSent, sizeof kSent);
            Sleep(1);
            std::array<std::uint8_t, 4> received{};
            std::uint32_t got = 0;
            port.Read(received.data(), static_cast<std::uint32_t>(received.size()), got);
            // Sends a short read down the same path as a link error, so it is counted as bad once,
            // in the handler, with the error text shown.
            if (got < received.size()) port.ThrowError(CGenericCommunicationsDeviceError::GenericLinkError);
            // Puts the bytes together with the lowest first: 15, 0, 0, 0 gives 15, while 15, 1, 0,
            // 0 would give 15 + 256 = 271 and count as bad.
            const std::uint32_t value = received[0] | received[1] << 8 | received[2] << 16 |
                                        static_cast<std::uint32_t>(received[3]) << 24;
            if (value == kMidiValue) {
                ++good;
            } else {
                ++bad;
            }
            counts();
            Sleep(10);
        } catch (const CGenericCommunicationsDeviceError& error) {
            ++bad;
            counts();
            std::string text;
            error.GetText(text);
            show(IDC_MIDI_STATUS, text);
            // A line that fails at once would otherwise be tried again without a pause.
            Sleep(10);
        }
    }
    m_bMidiActive = false;
    show(IDC_MIDI_TEXT, "Stopped");
    // The port is closed before the running event clears. OnMidi waits for that event before it
    // starts a new thread, which then finds the port free.
    port.Close();
    m_runningEvents[kMidiSlot]->reset();
    m_stopEvents[kMidiSlot]->reset();
}

// Works as a switch: with the load running a click only asks it to stop and does not wait.
// Otherwise it asks the user first and starts a new thread.
void CComPortProbeDlg::OnMaxCpu() {
    if (m_cpuRunningEvent.isSet()) {
        m_cpuStopEvent.set();
        return;
    }
    if (AfxMessageBox("This will Max out the CPU for testing. Sure?", MB_YESNO) != IDYES) return;
    // A load that was stopped has reset its running event: it is ending.
    if (m_cpuThread.joinable()) m_cpuThread.join();
    // Set here rather than by the thread, so that a second click always finds the load running.
    m_cpuRunningEvent.set();
    m_cpuStopEvent.reset();
    m_cpuThread = std::thread([this] { CpuLoadThread(); });
}

// Keeps one thread busy by counting, with a pause of at most 1 ms after each million counts.
// Clearing the running event comes last and is what lets OnMaxCpu start a load again.
void CComPortProbeDlg::CpuLoadThread() {
    std::uint32_t passes = 0;
    while (!m_cpuStopEvent.isSet()) {
        if (passes == kCpuPassesPerPause) {
            // The pause ends at once when the load is stopped.
            m_cpuStopEvent.wait(std::chrono::milliseconds(1));
            passes = 0;
        } else {
            ++passes;
        }
    }
    m_cpuRunningEvent.reset();
}

namespace {

// One port's turn of the wiring detection: once every exchange has started, the port sends its
// COM number (4 bytes, least significant first) and keeps the 4-byte value that arrives.
void DetectOrderExchange(CComPortProbeDlg& dlg, std::size_t index, std::latch& start,
                         std::vector<std::uint32_t>& received) {
    CSerialPortAdaptor* port = dlg.WritePort(index);
    // The port arrives at the latch before it is checked. If an unusable port returned earlier,
    // the count would never reach zero and the other exchanges would wait for ever.
    start.arrive_and_wait();
    if (port == nullptr || !port->IsOpen()) return;
    const std::uint32_t com = dlg.PortNumbers()[index];
    // COM12 goes out as 12, 0, 0, 0; a number such as 258 would go out as 2, 1, 0, 0.
    const std::array<std::uint8_t, 4> sent{static_cast<std::uint8_t>(com), static_cast<std::uint8_t>(com >> 8),
                                           static_cast<std::uint8_t>(com >> 16), static_cast<std::uint8_t>(com >> 24)};
    try {
        port->Write(sent.data(), static_cast<int>(sent.size()));
        std::array<std::uint8_t, 4> value{};
        std::uint32_t got = 0;
        port->Read(value.data(), static_cast<std::uint32_t>(value.size()), got);
        // A partial value is dropped; the list stays empty and DetectOrderThread prints no line
        // for this port.
        if (got < value.size()) return;
        // Each exchange has a list of its own, so the threads need no lock here.
        received.push_back(value[0] | value[1] << 8 | value[2] << 16 | static_cast<std::uint32_t>(value[3]) << 24);
    } catch (const CGenericCommunicationsDeviceError&) {
        // Nothing came (no cable, no plug): the port gets no line.
    }
}

}  // namespace

void CComPortProbeDlg::OnDetectOrder() {
    if (RefuseWhileTestsRun()) return;
    m_listResults.ResetContent();
    CreatePorts();
    // CreatePorts opens the ports with a time-out of 20 ms. The exchange gets 500 ms instead, as
    // the partner's bytes may arrive later than that.
    for (auto& port : m_writePorts) {
        if (port && port->IsOpen()) port->SetTimeout(static_cast<int>(kExchangeTimeoutMs));
    }
    StartOneShot([this] { DetectOrderThread(); });
}

void CComPortProbeDlg::DetectOrderThread() {
    // One result list and one exchange per port found, however many: every exchange starts only
    // when all have been started, so that every port sends while the others listen. The ports
    // and their numbers stay as they are meanwhile: the dialog is disabled.
    const std::size_t count = m_writePorts.size();
    // Sized before any thread starts and never resized, since the exchanges hold references to its
    // elements.
    std::vector<std::vector<std::uint32_t>> received(count);
    {
        // Declared before the threads, so at the end of this block the threads are joined first
        // and the latch they use is destroyed after them. The join also completes the results that
        // are read below.
        std::latch start(static_cast<std::ptrdiff_t>(count));
        std::vector<std::jthread> exchanges;
        exchanges.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            // If the fourth of five threads cannot be created, i is 3: three threads arrive and
            // the handler counts down the other 5 - 3 = 2, so the latch still opens.
            try {
                exchanges.emplace_back([this, i, &start, &received] { DetectOrderExchange(*this, i, start, received[i]); });
            } catch (const std::system_error&) {
                // No thread for this port and those after it: the started ones must not wait for them.
                start.count_down(static_cast<std::ptrdiff_t>(count - i));
                break;
            }
        }
    }
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < count && i < m_portNumbers.size(); ++i) {
        if (received[i].empty()) continue;
        std::string line = "Connected: ";
        // The left number is the port that listened, the right one the COM number it received. If
        // COM3 and COM4 are joined, their lines read 3-->4 and 4-->3.
        for (const std::uint32_t value : received[i]) line += fmt::sprintf("%d-->%d\t", m_portNumbers[i], value);
        lines.push_back(std::move(line));
    }
    PostToDialog([lines = std::move(lines)](CComPortProbeDlg& dlg) {
        for (const std::string& line : lines) dlg.AddListLine(line);
    });
}

// Lets worker threads change controls by running fn later on the GUI thread. The flag is captured
// beside the dialog's address, so it can be tested without touching a dialog that may be gone.
// What fn needs must be captured by value, because the worker may have ended by then.
void CComPortProbeDlg::PostToDialog(std::function<void(CComPortProbeDlg&)> fn) {
    CGuiThread::Post([this, alive = m_alive, fn = std::move(fn)] {
        if (*alive) fn(*this);
    });
}

// Reads text in the form that __DATE__ has, month name, day and year, and puts the day first:
// "Jun" and 5 become "5 June". The two tables go by the same month index. Text that does not
// parse, or an unknown month, leaves "?" as the date.
std::string CComPortProbeDlg::TitleFor(const char* buildDate) {
    static constexpr const char* kShort[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    static constexpr const char* kShown[] = {"Jan", "Feb", "Mar", "Apr", "May", "June",
                                             "July", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char month[4] = {};
    int day = 0;
    int year = 0;
    std::string date = "?";
    if (std::sscanf(buildDate, "%3s %d %d", month, &day, &year) == 3) {
        for (int m = 0; m < 12; ++m) {
            if (std::strcmp(month, kShort[m]) == 0) date = fmt::sprintf("%d %s 20%02d", day, kShown[m], year % 100);
        }
    }
    return fmt::sprintf("Korvane PCI/PCIe Serial Port Tester [V%s B%s, %s]", fmt::sprintf("%2.1f", kSuiteVersion),
                        fmt::sprintf("%d", kSuiteBuild), date);
}

// CreatePorts, OnQuickTest and GetTestCharText read the members and not the controls, so a box
// just clicked takes effect only after an UpdateData(TRUE). UpdateData(FALSE) goes the other way
// and overwrites the controls.
void CComPortProbeDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_RESULTS, m_listResults);
    DDX_Text(dx, IDC_TEST_CHARS, m_strTestChars);
    DDX_Check(dx, IDC_SAME_CHAR, m_bSameChar);
    DDX_Check(dx, IDC_SWAP_RTS, m_bSwapRts);
    DDX_Check(dx, IDC_IGNORE_RTS, m_bIgnoreRts);
    DDX_Control(dx, IDC_COM_START, m_editComPortStart);
    DDX_Text(dx, IDC_COM_START, m_nComPortStart);
    for (std::size_t k = 0; k < kRows; ++k) {
        DDX_Control(dx, kRowIds[k].rowButton, m_rowButtons[k]);
        DDX_Control(dx, kRowIds[k].a, m_indicatorA[k]);
        DDX_Control(dx, kRowIds[k].b, m_indicatorB[k]);
        DDX_Control(dx, kRowIds[k].c, m_indicatorC[k]);
        DDX_Control(dx, kRowIds[k].d, m_indicatorD[k]);
    }
    DDX_Control(dx, IDC_BAUD, m_comboBaud);
}

// A and B are the DTR and CTS marks of the writing port, C and D those of the reading port, as
// RefreshIndicators paints them. Any other letter gives the row's button, and a row outside the
// table makes at() throw.
CColourButton& CComPortProbeDlg::Indicator(int row, char which) {
    const auto k = static_cast<std::size_t>(row);
    switch (which) {
        case 'A': return m_indicatorA.at(k);
        case 'B': return m_indicatorB.at(k);
        case 'C': return m_indicatorC.at(k);
        case 'D': return m_indicatorD.at(k);
        default: return m_rowButtons.at(k);
    }
}

BOOL CComPortProbeDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);
    ShowWindow(SW_SHOWNORMAL);
    SetWindowText(TitleFor(__DATE__));

    const CRegCU registry;
    registry.ReadString(SuiteRegistryKey, kTestChar, m_strTestChars, "0");
    registry.ReadInt(SuiteRegistryKey, kTestIgnoreRts, m_bIgnoreRts, 0);
    registry.ReadInt(SuiteRegistryKey, kTestSameChar, m_bSameChar, 0);
    registry.ReadInt(SuiteRegistryKey, kTestSwapRts, m_bSwapRts, 1);
    registry.ReadInt(SuiteRegistryKey, kComPortTest, m_nComPortStart, kMinComPortStart);
    // The boxes are ticked or clear, whatever number the setting holds.
    m_bIgnoreRts = m_bIgnoreRts != 0;
    m_bSameChar = m_bSameChar != 0;
    m_bSwapRts = m_bSwapRts != 0;
    m_bMidiActive = false;
    // Puts the loaded settings into the controls. It must come before OnComPortStartChange, which
    // reads all the controls back and would otherwise replace the settings with the controls'
    // initial contents.
    UpdateData(FALSE);

    // Called directly to limit the loaded port start and to work out the port pairs and labels
    // from it.
    OnComPortStartChange();
    for (const RowIds& row : kRowIds) SetDlgItemText(row.data, kClickToStart);
    CreatePorts();
    SetTimer(kWriteAllTimer, kWritePeriodMs);
    SetTimer(kIndicatorTimer, kWritePeriodMs);
    // A row's four indicators stay hidden until its PairTestThread shows them, and are hidden
    // again when that test ends.
    for (std::size_t k = 0; k < kRows; ++k) {
        m_rowButtons[k].ShowWindow(SW_HIDE);
        m_indicatorA[k].ShowWindow(SW_HIDE);
        m_indicatorB[k].ShowWindow(SW_HIDE);
        m_indicatorC[k].ShowWindow(SW_HIDE);
        m_indicatorD[k].ShowWindow(SW_HIDE);
    }

    m_comboBaud.ResetContent();
    for (const std::uint32_t rate : kBaudRates) m_comboBaud.AddString(fmt::sprintf("%d", rate).c_str());
    int baudIndex = kDefaultBaudIndex;
    registry.ReadInt(SuiteRegistryKey, kTestBaudRate, baudIndex, kDefaultBaudIndex);
    // The stored number is used as an index into kBaudRates, so anything outside 0 to 3 is
    // replaced by 0.
    if (baudIndex < 0 || baudIndex >= static_cast<int>(std::size(kBaudRates))) baudIndex = kDefaultBaudIndex;
    m_comboBaud.SetCurSel(baudIndex);
    return TRUE;
}

// Turns the position in the box into a rate, which works because OnInitDialog fills the box from
// kBaudRates in the same order. It reads a control, so the tests get the rate handed over when
// they start.
std::uint32_t CComPortProbeDlg::SelectedBaudRate() const {
    const int index = m_comboBaud.GetSafeHwnd() != nullptr ? m_comboBaud.GetCurSel() : -1;
    if (index < 0 || index >= static_cast<int>(std::size(kBaudRates))) return kDefaultBaudRate;
    return kBaudRates[index];
}

// With "Same Char" on, each port gets the text entered. Otherwise the text follows from the port
// number: COM3 gives "3", COM10 gives "A" and COM12, two further on, gives "C".
std::string CComPortProbeDlg::GetTestCharText(std::uint32_t comPort) const {
    if (m_bSameChar) return m_strTestChars;
    if (comPort < 10) return fmt::sprintf("%d", comPort);
    return std::string(1, static_cast<char>('A' + (comPort - 10)));
}

// Only the first character is sent, however long the text is; an empty text gives a zero byte.
std::uint8_t CComPortProbeDlg::GetTestChar(std::uint32_t comPort) const {
    const std::string text = GetTestCharText(comPort);
    return text.empty() ? 0 : static_cast<std::uint8_t>(text[0]);
}

void CComPortProbeDlg::AddListLine(const std::string& text) {
    const int index = m_listResults.AddString(text.c_str());
    // Scrolls down so that the line just added is in view. A negative index means that nothing was
    // added.
    if (index >= 0) m_listResults.SetTopIndex(index);
}

// Returns true, after telling the user, while the one-shot thread or any slot is busy; the caller
// must then leave the ports alone. It shows a message box, so it belongs on the GUI thread.
bool CComPortProbeDlg::RefuseWhileTestsRun() {
    const bool busy = m_bOneShotRunning ||
                      std::any_of(m_runningEvents.begin(), m_runningEvents.end(),
                                  [](const std::unique_ptr<platform::Event>& running) { return running->isSet(); });
    if (busy) AfxMessageBox(kStopTestsFirst, MB_OK);
    return busy;
}

// Also empties the list, so later timer ticks find nothing to write to. The port numbers and names
// stay as they are, which is why loops over both lists check both sizes.
void CComPortProbeDlg::CloseWritePorts() {
    for (auto& port : m_writePorts) {
        if (port && port->IsOpen()) port->Close();
    }
    m_writePorts.clear();
}

// Searches for ports anew, closes the old ones and opens each port found. Afterwards position i
// means the same port in the numbers, the names and m_writePorts, since a port that fails to open
// keeps its entry. While a test runs nothing is changed at all.
void CComPortProbeDlg::CreatePorts() {
    if (RefuseWhileTestsRun()) return;
    // A failed search leaves both lists empty: nothing is opened.
    EnumerateComPortInterfaces(m_portNumbers, m_portNames, m_portSource);
    CloseWritePorts();
    const std::uint32_t baud = SelectedBaudRate();
    for (std::size_t i = 0; i < m_portNumbers.size(); ++i) {
        const auto com = static_cast<int>(m_portNumbers[i]);
        auto port = std::make_unique<CSerialPortAdaptor>(20, baud, true, true);
        port->m_bInvertRts = m_bSwapRts != 0;
        port->m_bNoRtsControl = m_bIgnoreRts != 0;
        // Taken before the move, which leaves the pointer empty. The adaptor itself does not move,
        // so the reference stays good while the vector grows.
        CSerialPortAdaptor& opened = *port;
        m_writePorts.push_back(std::move(port));
        try {
            opened.Open(com);
            if (opened.IsOpen()) {
                AddListLine(fmt::sprintf("FOUND: %s %d", m_portNames[i], com));
            } else {
                AddListLine(fmt::sprintf("%s %dFAILED!!!!", m_portNames[i], com));
            }
        } catch (const CGenericCommunicationsDeviceError& error) {
            std::string text;
            error.GetText(text);
            AddListLine(fmt::sprintf("Could Not Open Port:%d %s", com, text));
            // The closed adaptor stays in the list to hold its position; the code that writes asks
            // IsOpen first.
            opened.Close();
        }
    }
}

// The lower number stays on the left in both directions and only the arrow turns: a pair of 3 and
// 4 reads "03->04" or, reversed, "03<-04".
void CComPortProbeDlg::LabelRows() {
    for (std::size_t k = 0; k < kRows; ++k) {
        SetDlgItemText(kRowIds[k].box, fmt::sprintf(m_bReverse ? "%02d<-%02d" : "%02d->%02d", m_portPairs[k][0],
                                                    m_portPairs[k][1]));
    }
}

void CComPortProbeDlg::OnComPortStartChange() {
    // Input that cannot be read as a number ends here and leaves the pairs as they were.
    if (!UpdateData(TRUE)) return;
    // The number is stored as entered and limited only afterwards. OnInitDialog runs this handler
    // on the loaded value, so the limits apply after a restart too.
    CRegCU().WriteInt(SuiteRegistryKey, kComPortTest, m_nComPortStart);
    if (m_nComPortStart < kMinComPortStart) m_nComPortStart = kMinComPortStart;
    if (m_nComPortStart > kMaxComPortStart) m_nComPortStart = kMaxComPortStart;
    // With a start of 3, row 2 becomes 3 and 4, row 0 becomes 15 and 16, and row 8 becomes 21 and
    // 22. Rows 5 to 8 then hold ports 11 to 14 and 19 to 22, those the dialog's note calls CTS
    // only.
    static constexpr int kOffsets[kRows][2] = {{12, 13}, {14, 15}, {0, 1},   {2, 3},  {4, 5},
                                               {8, 9},   {10, 11}, {16, 17}, {18, 19}};
    for (std::size_t k = 0; k < kRows; ++k) {
        // A row test that is running keeps the ports it started with, since it works on its own
        // copy of the pair.
        m_portPairs[k][0] = m_nComPortStart + kOffsets[k][0];
        m_portPairs[k][1] = m_nComPortStart + kOffsets[k][1];
    }
    LabelRows();
}

void CComPortProbeDlg::OnBaudRateChange() {
    m_listResults.ResetContent();
    AddListLine(kCreatingPorts);
    // Brings the state of the RTS boxes into the members that CreatePorts reads.
    UpdateData(TRUE);
    CreatePorts();
    // Stores the position in the box and not the rate, so reordering kBaudRates would change the
    // meaning of saved settings.
    CRegCU().WriteInt(SuiteRegistryKey, kTestBaudRate, m_comboBaud.GetCurSel());
}

void CComPortProbeDlg::OnRecreatePorts() {
    m_listResults.ResetContent();
    AddListLine(kCreatingPorts);
    UpdateData(TRUE);
    CreatePorts();
}

void CComPortProbeDlg::OnClearList() { m_listResults.ResetContent(); }

void CComPortProbeDlg::OnWriteToAllPorts() {
    if (RefuseWhileTestsRun()) return;
    CreatePorts();
    // Starts the writing: from now on OnTimer sends one character to each open port on its ticks.
    // The loop below only lists the ports.
    m_writeAllState = 1;
    for (std::size_t i = 0; i < m_portNumbers.size(); ++i) {
        const std::uint32_t com = m_portNumbers[i];
        if (i < m_writePorts.size() && m_writePorts[i] && m_writePorts[i]->IsOpen()) {
            AddListLine(fmt::sprintf("%s %d (%s -> %dmS)", m_portNames[i], com, GetTestCharText(com), kWritePeriodMs));
        } else {
            AddListLine(fmt::sprintf("%s %dFAILED!!!!", m_portNames[i], com));
        }
    }
}

// Sends one block of 64 bytes from writer to reader and adds a line with the outcome. The result
// is true only if all bytes came back equal; a link error gives false and a line with its text
// instead of the counts.
bool CComPortProbeDlg::QuickTestOneWay(CSerialPortAdaptor& writer, CSerialPortAdaptor& reader) {
    std::array<std::uint8_t, kBlockSize> block;
    block.fill(kQuickTestByte);
    std::array<std::uint8_t, kBlockSize> received{};
    const int from = writer.GetLinkNumber();
    const int to = reader.GetLinkNumber();
    std::string line;
    bool good = false;
    try {
        writer.Write(block.data(), static_cast<int>(block.size()));
        std::uint32_t got = 0;
        reader.Read(received.data(), static_cast<std::uint32_t>(received.size()), got);
        // The count is checked as well as the contents, so that a short read is reported as bad
        // with the number of bytes that did arrive.
        good = got == kBlockSize && received == block;
        line = fmt::sprintf(good ? "Write Port:%d Read Port:%d Data Good read:%d written:%d "
                                 : "Write Port:%d Read Port:%d BAD read:%d written:%d ",
                            from, to, got, kBlockSize);
    } catch (const CGenericCommunicationsDeviceError& error) {
        std::string text;
        error.GetText(text);
        line = fmt::sprintf("ERROR: Write Port:%d Read Port:%d -> %s", from, to, text);
    }
    PostToDialog([line](CComPortProbeDlg& dlg) { dlg.AddListLine(line); });
    return good;
}

void CComPortProbeDlg::OnQuickTest() {
    if (RefuseWhileTestsRun()) return;
    CloseWritePorts();
    // The settings are copied on the GUI thread, so the worker does not read members that the
    // dialog may change.
    QuickTestArgs args;
    args.pairs = m_portPairs;
    args.baud = SelectedBaudRate();
    args.swapRts = m_bSwapRts != 0;
    args.ignoreRts = m_bIgnoreRts != 0;
    StartOneShot([this, args] { QuickTestThread(args); });
}

// Runs work on the one-shot thread with the window disabled. Callers must have passed
// RefuseWhileTestsRun, which makes sure that an earlier run has reported its end.
void CComPortProbeDlg::StartOneShot(std::function<void()> work) {
    // An earlier thread has finished its work but is still joinable, and assigning to a joinable
    // std::thread would end the program.
    if (m_oneShotThread.joinable()) m_oneShotThread.join();
    // Nothing else may start on the card's ports meanwhile, and the write-all ticks pause.
    m_bOneShotRunning = true;
    m_bOneShotStop = false;
    EnableWindow(FALSE);
    m_oneShotThread = std::thread([this, work = std::move(work)] {
        work();
        // Posted after the results that work itself has posted. The flag and the window change on
        // the GUI thread, where the flag is also read before a new test.
        PostToDialog([](CComPortProbeDlg& dlg) {
            dlg.m_bOneShotRunning = false;
            dlg.EnableWindow(TRUE);
        });
    });
}

// Tests each row's pair in both directions. A pair that does not open adds one error, whether one
// port or both failed, while an open pair can add two, one for each direction.
void CComPortProbeDlg::QuickTestThread(QuickTestArgs args) {
    int errors = 0;
    for (std::size_t k = 0; k < kRows && !m_bOneShotStop; ++k) {
        CSerialPortAdaptor a(kPairTimeoutMs, args.baud, true, true);
        // Both adaptors are made anew for each row, so time-outs and RTS options are set again
        // every time.
        CSerialPortAdaptor b(kPairTimeoutMs, args.baud, true, true);
        for (CSerialPortAdaptor* port : {&a, &b}) {
            port->m_bInvertRts = args.swapRts;
            port->m_bNoRtsControl = args.ignoreRts;
        }
        a.Open(args.pairs[k][0]);
        b.Open(args.pairs[k][1]);
        if (a.IsOpen() && b.IsOpen()) {
            if (!QuickTestOneWay(a, b)) ++errors;
            if (!QuickTestOneWay(b, a)) ++errors;
        } else {
            std::string line = "Error Connecting";
            if (!a.IsOpen()) line += fmt::sprintf(" %d ", args.pairs[k][0]);
            if (!b.IsOpen()) line += fmt::sprintf(" %d ", args.pairs[k][1]);
            PostToDialog([line](CComPortProbeDlg& dlg) { dlg.AddListLine(line); });
            ++errors;
        }
        a.Close();
        b.Close();
    }
    const std::string summary = errors == 0 ? std::string("All Loopback Ports passed Write/Read Tests")
                                            : fmt::sprintf("There were %d errors", errors);
    PostToDialog([summary](CComPortProbeDlg& dlg) { dlg.AddListLine(summary); });
}

// Finds the row by its box id through the table, because the ids do not follow the row order.
void CComPortProbeDlg::OnRowBox(UINT id) {
    for (int k = 0; k < kRows; ++k) {
        if (kRowIds[static_cast<std::size_t>(k)].box == static_cast<int>(id)) ToggleRowTest(k);
    }
}

// Acts on the state the box already has, so it must have been ticked or cleared before the call,
// by the click or by SetAllRows.
void CComPortProbeDlg::ToggleRowTest(int row) {
    const auto k = static_cast<std::size_t>(row);
    // The row's thread opens two of these ports itself, so they are given up first.
    CloseWritePorts();
    m_writeAllState = 2;
    if (IsDlgButtonChecked(kRowIds[k].box) == 0) {
        m_stopEvents[k]->set();
        // Does not wait for the thread, which replaces this text by "Stopped" when it has closed
        // its ports.
        SetDlgItemText(kRowIds[k].data, "Waiting to stop");
        return;
    }
    const std::uint64_t until = platform::uptimeMs() + kStopWaitMs;
    while (m_runningEvents[k]->isSet() && platform::uptimeMs() < until) Sleep(10);
    if (m_runningEvents[k]->isSet()) {
        AfxMessageBox("Could Not stop thread!!!", MB_OK);
        return;
    }
    // The row's previous thread has ended or is ending: it has no more to do than to say so.
    if (m_rowThreads[k].joinable()) m_rowThreads[k].join();
    // Comes after the join, because the old thread resets this event too, and before the new
    // thread, which would otherwise leave its loop at once.
    m_stopEvents[k]->reset();
    SetDlgItemText(kRowIds[k].data, "R/W Test running");
    PairTestArgs args;
    args.row = row;
    // This is the position of the writing port in the pair: for ports 3 and 4, COM3 writes
    // normally and COM4 when reversed. The reading end is 1 - w.
    args.w = m_bReverse ? 1 : 0;
    args.ports = {m_portPairs[k][0], m_portPairs[k][1]};
    args.baud = SelectedBaudRate();
    // Fixed for the whole run: a new test character or "Same Char" setting reaches this row only
    // when it is started again.
    args.testChar = GetTestChar(static_cast<std::uint32_t>(args.ports[args.w]));
    m_rowThreads[k] = std::thread([this, args] { PairTestThread(args); });
}

// Opens one pair, sends blocks from writer to reader until stopped, switches DTR on both ends
// every 3 s and reports about every 500 ms. The line states go into m_dtrState and m_ctsState,
// where RefreshIndicators picks them up; texts go through PostToDialog.
void CComPortProbeDlg::PairTestThread(PairTestArgs args) {
    const auto k = static_cast<std::size_t>(args.row);
    const RowIds ids = kRowIds[k];
    const std::size_t w = args.w;
    const std::size_t r = 1 - w;
    PostToDialog([k](CComPortProbeDlg& dlg) {
        for (auto* indicator : {&dlg.m_indicatorA[k], &dlg.m_indicatorB[k], &dlg.m_indicatorC[k], &dlg.m_indicatorD[k]}) {
            indicator->ShowWindow(SW_SHOW);
        }
        // The value -1 differs from the zero states set below, so RefreshIndicators is sure to
        // paint the row again.
        dlg.m_dtrPainted[k] = {-1, -1};
    });
    for (std::size_t end = 0; end < 2; ++end) {
        m_dtrState[k][end] = 0;
        m_ctsState[k][end] = 0;
    }
    // Staggers rows that were started together: row 0 goes on at once, row 8 after 400 ms.
    Sleep(k * 50);

    CSerialPortAdaptor writer(kPairTimeoutMs, args.baud, true, true);
    CSerialPortAdaptor reader(kPairTimeoutMs, args.baud, true, true);
    writer.m_dwBlockSize = kBlockSize;
    reader.m_dwBlockSize = kBlockSize;
    const int writerCom = args.ports[w];
    const int readerCom = args.ports[r];
    writer.Open(writerCom);
    reader.Open(readerCom);
    const auto failed = [&](const char* text) {
        PostToDialog([ids, text](CComPortProbeDlg& dlg) {
            dlg.CheckDlgButton(ids.box, 0);
            dlg.SetDlgItemText(ids.data, text);
            dlg.SetDlgItemText(ids.status, "Failed");
        });
    };
    // The two ports are checked separately, so with both closed the later message, for the right
    // port, is the one that stays.
    if (!writer.IsOpen()) failed("Left failed to open");
    if (!reader.IsOpen()) failed("Right failed to open");
    m_runningEvents[k]->set();

    if (writer.IsOpen() && reader.IsOpen()) {
        PostToDialog([ids](CComPortProbeDlg& dlg) { dlg.SetDlgItemText(ids.status, "Ports Opened OK"); });
        std::array<std::uint8_t, kBlockSize> block;
        block.fill(args.testChar);
        std::array<std::uint8_t, kBlockSize> received{};
        int cycles = 0;
        int bad = 0;
        int toggle = 0;
        std::uint64_t lastToggle = 0;
        std::uint64_t lastDisplay = 0;
        bool first = true;
        const auto status = [&](std::string text) {
            PostToDialog([ids, text = std::move(text)](CComPortProbeDlg& dlg) { dlg.SetDlgItemText(ids.status, text); });
        };
        while (!m_stopEvents[k]->isSet()) {
            std::string error;
            try {
                writer.Write(block.data(), static_cast<int>(block.size()));
                std::uint32_t got = 0;
                reader.Read(received.data(), static_cast<std::uint32_t>(received.size()), got);
                // A wrong or short block counts as bad but still as a cycle below. An exception
                // skips the cycle count and only adds to bad.
                if (got != kBlockSize || received != block) {
                    status("DATA Read Error");
                    ++bad;
                }
                Sleep(1);
                ++cycles;
            } catch (const CGenericCommunicationsDeviceError& failure) {
                failure.GetText(error);
                status(error);
                // Keeps a line that fails at once from filling the loop with errors.
                Sleep(100);
                ++bad;
            }
            const std::uint64_t now = platform::uptimeMs();
            // The first pass switches DTR on without waiting, and each later change needs more
            // than 3 s since the last one. Both ports get the same level.
            if (first || now - lastToggle > kDtrTogglePeriodMs) {
                lastToggle = now;
                writer.SetDTR(toggle == 0);
                reader.SetDTR(toggle == 0);
                toggle = 1 - toggle;
                Sleep(10);
            }
            if (first || platform::uptimeMs() - lastDisplay > kDisplayPeriodMs) {
                lastDisplay = platform::uptimeMs();
                // The values labelled DTR are read from the ports through GetDSR and are not the
                // level set above, so they show what arrives over the wiring.
                const int writerDtr = writer.GetDSR();
                const int writerCts = writer.GetCTS();
                const int readerDtr = reader.GetDSR();
                const int readerCts = reader.GetCTS();
                m_dtrState[k][w] = writerDtr;
                m_ctsState[k][w] = writerCts;
                m_dtrState[k][r] = readerDtr;
                m_ctsState[k][r] = readerCts;
                // Shows whole kilobytes written and read: 16 blocks of 64 bytes make 1, and 40
                // blocks, 2560 bytes, still show 2.
                const std::string data = error + fmt::sprintf(" Good:%d, Bad:%d", cycles * 64 / 1024, bad);
                std::string line1;
                std::string line2;
                if (args.row <= 4) {
                    line1 = fmt::sprintf("DTR(%02d):%d CTS(%02d):%d", writerCom, writerDtr, readerCom, readerCts);
                    line2 = fmt::sprintf("DTR(%02d):%d CTS(%02d):%d", readerCom, readerDtr, writerCom, writerCts);
                } else if (args.row <= 6) {
                    // These rows name the port whose DTR drives the CTS shown: COM11 is driven by
                    // 11 - 6 = 5. In the last two rows the distance is 4, so COM19 is driven by
                    // 15.
                    line1 = fmt::sprintf("via DTR(%d) CTS(%02d):%d*", readerCom - 6, readerCom, readerCts);
                    line2 = fmt::sprintf("via DTR(%d) CTS(%02d):%d*", writerCom - 6, writerCom, writerCts);
                } else {
                    line1 = fmt::sprintf("viaDTR(%d)CTS(%02d):%d*", readerCom - 4, readerCom, readerCts);
                    line2 = fmt::sprintf("viaDTR(%d)CTS(%02d):%d*", writerCom - 4, writerCom, writerCts);
                }
                PostToDialog([ids, data, line1, line2](CComPortProbeDlg& dlg) {
                    dlg.SetDlgItemText(ids.data, data);
                    dlg.SetDlgItemText(ids.line1, line1);
                    dlg.SetDlgItemText(ids.line2, line2);
                });
            }
            first = false;
        }
    }
    // The ports are closed before the running event clears, so that a restart waiting for that
    // event can open them again.
    writer.Close();
    reader.Close();
    m_runningEvents[k]->reset();
    m_stopEvents[k]->reset();
    PostToDialog([k, ids](CComPortProbeDlg& dlg) {
        dlg.SetDlgItemText(ids.data, "Stopped");
        for (auto* indicator : {&dlg.m_indicatorA[k], &dlg.m_indicatorB[k], &dlg.m_indicatorC[k], &dlg.m_indicatorD[k]}) {
            indicator->ShowWindow(SW_HIDE);
        }
    });
}

// Skips the rows already in the wanted state, as ToggleRowTest would start or stop them a second
// time. Setting a box from code sends no click, hence the direct call.
void CComPortProbeDlg::SetAllRows(int on) {
    for (int k = 0; k < kRows; ++k) {
        const int box = kRowIds[static_cast<std::size_t>(k)].box;
        if ((IsDlgButtonChecked(box) != 0) == (on != 0)) continue;
        CheckDlgButton(box, on ? 1 : 0);
        ToggleRowTest(k);
    }
}

// Follows its own flag and not the boxes, so a click after some rows were set by hand still brings
// them all to one state.
void CComPortProbeDlg::OnAllPorts() {
    m_bAllPorts = !m_bAllPorts;
    SetAllRows(m_bAllPorts);
}

// Stops all rows and gives their threads 3 s to end without blocking the GUI thread. The timer
// then ticks every row, including those that were not running, and enables the window again. The
// tests take up the new direction when they start.
void CComPortProbeDlg::OnSwitchDir() {
    m_bReverse = !m_bReverse;
    LabelRows();
    SetAllRows(0);
    m_bAllPorts = false;
    SetTimer(kSwitchDirTimer, kSwitchDirMs);
    EnableWindow(FALSE);
}

void CComPortProbeDlg::WriteTestChar(std::size_t slot) {
    CSerialPortAdaptor* port = WritePort(slot);
    if (port == nullptr || !port->IsOpen()) return;
    const std::uint32_t com = m_portNumbers[slot];
    const std::uint8_t byte = GetTestChar(com);
    try {
        port->Write(&byte, 1);
    } catch (const CGenericCommunicationsDeviceError&) {
        AddListLine(fmt::sprintf("Write Error Port:%d %s lerr:%d", com, m_portNames[slot], errno));
        // Closing the port makes later ticks skip it, so the error is listed once and not on each
        // tick of 10 ms.
        port->Close();
    }
}

// Writes to the same arrays as the row threads, so the next indicator tick shows the values. The
// end is 0 or 1, the position in the pair; at() throws on anything else.
void CComPortProbeDlg::SetLineStates(int row, int end, int dtr, int cts) {
    m_dtrState.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(end)) = dtr;
    m_ctsState.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(end)) = cts;
}

void CComPortProbeDlg::PaintIndicator(CColourButton& button, COLORREF colour) {
    button.SetColours(colour, colour);
    button.Invalidate();
}

// Compares the states left by the row threads with those painted last and repaints only rows that
// differ, since it runs every 10 ms. Each state is loaded once, so what is compared is also what
// is painted.
void CComPortProbeDlg::RefreshIndicators() {
    for (std::size_t k = 0; k < kRows; ++k) {
        const std::array<int, 2> dtr{m_dtrState[k][0].load(), m_dtrState[k][1].load()};
        const std::array<int, 2> cts{m_ctsState[k][0].load(), m_ctsState[k][1].load()};
        if (dtr == m_dtrPainted[k] && cts == m_ctsPainted[k]) continue;
        m_dtrPainted[k] = dtr;
        m_ctsPainted[k] = cts;
        const std::size_t w = m_bReverse ? 1 : 0;
        const std::size_t r = 1 - w;
        // The colours run opposite ways: a state of 1 is red for DTR but green for CTS. Any value
        // other than 1 is treated as off.
        const auto dtrColour = [](int state) { return state == 1 ? kRed : kGreen; };
        const auto ctsColour = [](int state) { return state == 1 ? kGreen : kRed; };
        if (k <= 4) {
            PaintIndicator(m_indicatorA[k], dtrColour(dtr[w]));
            PaintIndicator(m_indicatorC[k], dtrColour(dtr[r]));
            // The ports of rows 5 to 8 have no DTR of their own on this cabling: their DTR
            // indicators show the ports whose DTR drives their CTS.
            static constexpr std::size_t kDrivenRow[kRows] = {7, 8, 0, 5, 6, 0, 0, 0, 0};
            // Zero means that the row drives no other, which works because row 0 is itself never
            // driven. With a start of 3, row 3 holds ports 5 and 6 and also colours row 5, ports
            // 11 and 12.
            if (const std::size_t driven = kDrivenRow[k]; driven != 0) {
                PaintIndicator(m_indicatorA[driven], dtrColour(dtr[w]));
                PaintIndicator(m_indicatorC[driven], dtrColour(dtr[r]));
            }
        }
        PaintIndicator(m_indicatorB[k], ctsColour(cts[w]));
        PaintIndicator(m_indicatorD[k], ctsColour(cts[r]));
    }
}

void CComPortProbeDlg::OnTimer(UINT_PTR id) {
    switch (id) {
        case kWriteAllTimer:
            // The one-shot tests own the card's ports while they run.
            if (m_writeAllState == 1 && !m_bOneShotRunning) {
                // Runs on the GUI thread, as do the functions that close or rebuild the list, so
                // the list does not change during the loop.
                for (std::size_t slot = 0; slot < m_writePorts.size(); ++slot) WriteTestChar(slot);
            }
            break;
        case kIndicatorTimer:
            RefreshIndicators();
            break;
        case kSwitchDirTimer:
            // Fires once per direction change. It is stopped before SetAllRows, which may wait for
            // threads and show a message box, during which the timer could come again.
            KillTimer(id);
            SetAllRows(1);
            EnableWindow(TRUE);
            break;
        default:
            KillTimer(id);
            break;
    }
    CDialog::OnTimer(id);
}

void CComPortProbeDlg::OnExit() {
    // Ends at once: nothing is saved.
    m_bExitWithoutSaving = true;
    // The flag set above makes OnDestroy skip reading the controls and writing the settings; the
    // threads are still stopped there.
    EndDialog(0);
}

// Leaves the flag alone, so closing the dialog this way does save the settings in OnDestroy.
void CComPortProbeDlg::OnCancel() { EndDialog(IDCANCEL); }

void CComPortProbeDlg::OnDestroy() {
    if (!m_bExitWithoutSaving) {
        // The controls still exist at this point, so their last state can be read into the members
        // before it is stored.
        UpdateData(TRUE);
        const CRegCU registry;
        registry.WriteString(SuiteRegistryKey, kTestChar, m_strTestChars);
        registry.WriteInt(SuiteRegistryKey, kTestIgnoreRts, m_bIgnoreRts);
        registry.WriteInt(SuiteRegistryKey, kTestSameChar, m_bSameChar);
        registry.WriteInt(SuiteRegistryKey, kTestSwapRts, m_bSwapRts);
    }
    m_cpuStopEvent.set();
    *m_alive = false;
    // The alive flag is already false, so calls that the threads post while they wind down do
    // nothing. The joins come before CloseWritePorts because the wiring detection uses those very
    // ports.
    StopAndJoinThreads();
    CloseWritePorts();
    CDialog::OnDestroy();
}

}  // namespace korvane
