#pragma once
// ComPortProbe's main dialog (template 102): the serial card's ports, found at start and opened
// as the write-all ports, the settings kept under the suite's key, the table of port pairs
// built from the COM port start, the test character of each port, the result list, and the
// line indicators of the nine pair rows.
//
// Everything here runs on the GUI thread, which never waits on a line of the card: every test
// that reads runs on a thread of its own. What test threads share with it (the line states, the
// write-all state) is atomic.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/devices/SerialPortAdaptor.h"
#include "common/gui/ColourButton.h"
#include "framework/controls/Button.h"
#include "framework/controls/ComboBox.h"
#include "framework/controls/Edit.h"
#include "framework/controls/ListBox.h"
#include "framework/dialogs/Dialog.h"
#include "platform/serial/SerialPortList.h"
#include "platform/sync/Event.h"
#include "porttester/dialog/LtcReaderContext.h"
#include "porttester/ports/ComPortDiscovery.h"

namespace korvane {

class CComPortProbeDlg : public CDialog {
public:
    static constexpr UINT IDD = 102;
    static constexpr int kRows = 9;
    static constexpr int kSlots = 11;  // the nine pair rows, the LTC reader (9), the MIDI test (10)
    static constexpr int kLtcSlot = 9;
    static constexpr int kMidiSlot = 10;
    // The lowest COM port start, and the highest whose pairs (start + 19) still name a COM port.
    static constexpr int kMinComPortStart = 3;
    static constexpr int kMaxComPortStart = 236;
    static constexpr COLORREF kRed = RGB(255, 0, 0);
    static constexpr COLORREF kGreen = RGB(0, 255, 0);

    // Control ids of one pair row.
    struct RowIds {
        int box, data, status, line1, line2, rowButton, c, d, a, b;
    };
    static const std::array<RowIds, kRows> kRowIds;

    explicit CComPortProbeDlg(CWnd* parent = nullptr);
    ~CComPortProbeDlg() override;

    // Where the ports are found; by default the platform's list (the suite root's dev/ links and
    // the system's serial devices). Set before the dialog is created.
    using PortSource = ComPortSource;
    void SetPortSource(PortSource source) { m_portSource = std::move(source); }

    void CreatePorts();
    void AddListLine(const std::string& text);
    std::string GetTestCharText(std::uint32_t comPort) const;
    std::uint8_t GetTestChar(std::uint32_t comPort) const;
    // The selected baud rate; 115200 with no selection.
    std::uint32_t SelectedBaudRate() const;
    void LabelRows();
    // True, after the "Stop any tests first" box, while any test slot runs.
    bool RefuseWhileTestsRun();

    // The title's text, for a build of the given __DATE__ ("Dec 18 2026").
    static std::string TitleFor(const char* buildDate);

    // What the tests of the program look at.
    const std::vector<std::uint32_t>& PortNumbers() const { return m_portNumbers; }
    const std::vector<std::string>& PortNames() const { return m_portNames; }
    CSerialPortAdaptor* WritePort(std::size_t i) const { return i < m_writePorts.size() ? m_writePorts[i].get() : nullptr; }
    std::size_t WritePortCount() const { return m_writePorts.size(); }
    int ComPortStart() const { return m_nComPortStart; }
    int PortPair(int row, int end) const { return m_portPairs[static_cast<std::size_t>(row)][static_cast<std::size_t>(end)]; }
    int WriteAllState() const { return m_writeAllState.load(); }
    bool Reverse() const { return m_bReverse; }
    platform::Event& RunningEvent(int slot) { return *m_runningEvents[static_cast<std::size_t>(slot)]; }
    platform::Event& StopEvent(int slot) { return *m_stopEvents[static_cast<std::size_t>(slot)]; }
    CColourButton& Indicator(int row, char which);
    CListBox& ResultList() { return m_listResults; }
    bool MidiActive() const { return m_bMidiActive.load(); }
    platform::Event& CpuRunningEvent() { return m_cpuRunningEvent; }
    // Line states of a row's ends (0 the first port of the pair, 1 the second).
    void SetLineStates(int row, int end, int dtr, int cts);
    // Runs fn on the GUI thread later, unless the dialog is gone by then. Test threads reach the
    // controls only this way.
    void PostToDialog(std::function<void(CComPortProbeDlg&)> fn);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnCancel() override;

    void OnPaint();
    HCURSOR OnQueryDragIcon();
    void OnDestroy();
    void OnTimer(UINT_PTR id);
    void OnExit();
    void OnClearList();
    void OnRecreatePorts();
    void OnComPortStartChange();
    void OnBaudRateChange();
    void OnWriteToAllPorts();
    void OnQuickTest();
    void ToggleRowTest(int row);
    void SetAllRows(int on);
    void OnAllPorts();
    void OnSwitchDir();
    void OnRowBox(UINT id);
    // What a pair thread is given: everything it needs of the dialog, read on the GUI thread.
    struct PairTestArgs {
        int row = 0;
        std::size_t w = 0;  // index of the writer in the pair
        std::array<int, 2> ports{};
        std::uint32_t baud = 0;
        std::uint8_t testChar = 0;
    };
    void PairTestThread(PairTestArgs args);
    void StopAndJoinThreads();
    void OnLtcReader();
    void OnExtRelay();
    void OnMidi();
    // The MIDI loop-back on port start + 7: 0F 00 00 00 out, the same four bytes back.
    void MidiTestThread(int comPort, std::uint32_t baud);
    void OnMaxCpu();
    // Keeps one processor busy until the load's stop event is set.
    void CpuLoadThread();
    void OnDetectOrder();
    // Waits (10 ms steps, at most 2000 ms) for a slot's thread to end; false when it still runs.
    bool WaitForSlotIdle(int slot);
    // What the quick test's thread is given, read on the GUI thread.
    struct QuickTestArgs {
        std::array<std::array<int, 2>, kRows> pairs{};
        std::uint32_t baud = 0;
        bool swapRts = false;
        bool ignoreRts = false;
    };
    // Runs work on the one-shot thread with the dialog disabled; its lines reach the list through
    // PostToDialog, and the dialog is enabled again after the last.
    void StartOneShot(std::function<void()> work);
    void QuickTestThread(QuickTestArgs args);
    // Every port's exchange, started together; their lines once all have ended.
    void DetectOrderThread();
    // One direction of the quick test: a block from writer to reader; false when it failed.
    bool QuickTestOneWay(CSerialPortAdaptor& writer, CSerialPortAdaptor& reader);
    void WriteTestChar(std::size_t slot);
    void RefreshIndicators();
    void PaintIndicator(CColourButton& button, COLORREF colour);
    void CloseWritePorts();

    DECLARE_MESSAGE_MAP()

private:
    HICON m_hIcon = nullptr;
    CListBox m_listResults;
    // One slot per discovered port: the table grows with the ports found.
    std::vector<std::unique_ptr<CSerialPortAdaptor>> m_writePorts;
    std::string m_strTestChars;
    int m_bSameChar = 0;
    int m_bSwapRts = 0;
    int m_bIgnoreRts = 0;
    std::array<CColourButton, kRows> m_rowButtons;
    std::array<CColourButton, kRows> m_indicatorA;
    std::array<CColourButton, kRows> m_indicatorB;
    std::array<CColourButton, kRows> m_indicatorC;
    std::array<CColourButton, kRows> m_indicatorD;
    std::vector<std::uint32_t> m_portNumbers;
    std::vector<std::string> m_portNames;
    std::atomic<int> m_writeAllState{0};
    std::array<std::unique_ptr<platform::Event>, kSlots> m_stopEvents;
    std::array<std::unique_ptr<platform::Event>, kSlots> m_runningEvents;
    platform::Event m_cpuStopEvent{platform::ResetMode::Manual, true};
    platform::Event m_cpuRunningEvent{platform::ResetMode::Manual, false};
    bool m_bReverse = false;
    bool m_bAllPorts = false;
    std::array<std::array<int, 2>, kRows> m_portPairs{};
    // Written by the pair threads, read by the indicator refresh.
    std::array<std::array<std::atomic<int>, 2>, kRows> m_dtrState{};
    std::array<std::array<std::atomic<int>, 2>, kRows> m_ctsState{};
    // What the indicators last showed; -1 forces a repaint.
    std::array<std::array<int, 2>, kRows> m_dtrPainted{};
    std::array<std::array<int, 2>, kRows> m_ctsPainted{};
    CEdit m_editComPortStart;
    int m_nComPortStart = kMinComPortStart;
    CComboBox m_comboBaud;
    std::atomic<bool> m_bMidiActive{false};
    bool m_bExitWithoutSaving = false;
    PortSource m_portSource;
    std::array<std::thread, kRows> m_rowThreads;
    std::thread m_midiThread;
    std::thread m_cpuThread;
    // "Quick Test" or "Detect Order", which wait on the card's lines: one at a time, on this
    // thread, the dialog disabled from its start until its last line is in the list; asked to end
    // early when the dialog goes.
    std::thread m_oneShotThread;
    std::atomic<bool> m_bOneShotRunning{false};
    std::atomic<bool> m_bOneShotStop{false};
    // Built at the first click of the LTC reader box, kept to the end.
    std::unique_ptr<LtcReaderContext> m_ltc;
    // Cleared when the dialog goes; posted work looks at it first (GUI thread only).
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace korvane
