#pragma once
// "Korvane USB Serial Connection Options": finds the USB serial adaptor of one device and
// records its COM number for the program that opens it (PreampLink for the preamplifiers'
// cable, DeskEngine for the FireWire converter link's), and installs or explains the adaptors'
// driver package. The programs read the number at their start, so a found port is followed by
// the offer of a software restart.
//
// On this PC the kernel's own drivers serve the adaptors: an adaptor with no COM number yet
// (no dev/COMn link in the suite root) is given the first free number as such a link, when it
// is the only adaptor found; no driver package ships, so Auto Install meets its
// missing-installer message.
//
// Modal; it closes only through its close box (ending with IDOK); Enter and Escape do nothing.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/gui/BGKorvaneDialog.h"
#include "common/gui/ProgressWnd.h"
#include "deskscreen/widgets/StaticBitmapButton.h"
#include "platform/serial/SerialPortList.h"

namespace korvane {

class CFireWireUSBOptions : public CBGKorvaneDialog {
public:
    static constexpr UINT IDD = 3155;
    enum Id : int { RescanButton = 3156, AutoInstallButton = 3148, ManualInstallButton = 3147 };
    // m_nMode: the preamplifiers' cable; any other value is the FireWire converter link's.
    static constexpr int kPreampMode = 1;
    static constexpr int kFireWireMode = 0;
    static constexpr const char* kCaption = "Korvane USB Serial Connection Options";
    // HKCU under the suite's key: the COM number, or the mode's no-port value.
    static constexpr const char* kPreampPortValue = "MicQ290USBCOMPort";
    static constexpr const char* kFireWirePortValue = "FireWireUSBCOMPort";
    static constexpr int kPreampNoPort = 0;
    static constexpr int kFireWireNoPort = 1;
    // In the program folder.
    static constexpr const char* kInstallerFile = "USB_Serial_Drivers_CDM20814_Installer";
    static constexpr const char* kDriverArchive = "USB_Serial_Drivers_CDM20814_Files.zip";
    static constexpr const char* kGuideFile = "USB_Serial_Drivers_Installation_Guide_for_Windows7.pdf";
    // The program the installer runs while it installs.
    static constexpr const char* kDriverProcess = "DPInst_Monx86.exe";
    // Each progress run lasts this long unless cancelled.
    static constexpr int kProgressMs = 20000;

    // The serial ports in the folders given: numbers and descriptions side by side (the
    // application core's port enumeration); false when they cannot be listed.
    using PortLister = std::function<bool(std::vector<std::uint32_t>& ports, std::vector<std::string>& descriptions,
                                          const platform::SerialPortFolders& folders)>;

    explicit CFireWireUSBOptions(CWnd* parent = nullptr);
    ~CFireWireUSBOptions() override;

    // What the pages' USB Serial Options buttons run: the dialog in that mode, modally.
    static void Run(CWnd* parent, int mode, PortLister lister);

    int m_nMode = kFireWireMode;
    PortLister m_ListPorts;

    // Where the adaptors are looked for (tests give a fake tree; the system's by default).
    void SetPortFolders(const platform::SerialPortFolders& folders) { m_Folders = folders; }

    // The buttons' work.
    void ReScan();
    void AutoInstall();
    void ManualInstall();

    // For the tests.
    const std::string& GetDeviceWord() const { return m_strDevice; }
    const char* PortValueName() const;
    int NoPortValue() const;
    CProgressWnd* GetProgress() const { return m_pProgress.get(); }
    CStaticBitmapButton& Button(Id id);
    // Each progress step runs this after the dialog's own work (tests press Cancel from it).
    std::function<void(CProgressWnd&)> m_OnProgressStep;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    void OnClose();
    LRESULT OnBitmapButton(WPARAM on, LPARAM button);

    DECLARE_MESSAGE_MAP()

private:
    int Box(const std::string& text, const std::string& caption, UINT buttons, UINT icon);
    // A 20-second progress run with the text; `each` runs on every step. The window stays up
    // when `keepOpen` is set, until CloseProgress.
    void RunProgress(const std::string& text, const std::function<void()>& each = {}, bool keepOpen = false);
    void CloseProgress();
    // Looks for the driver process's end up to kEndChecks times, kEndCheckMs apart, pumping
    // messages between the looks; returns at the first look that finds it gone.
    void WaitForDriverEnd();
    void WritePort(int value);
    void MultipleCables();
    void Restart();

    std::string m_strDevice;
    platform::SerialPortFolders m_Folders;
    CStaticBitmapButton m_Rescan;
    CStaticBitmapButton m_AutoInstall;
    CStaticBitmapButton m_ManualInstall;
    std::unique_ptr<CProgressWnd> m_pProgress;
};

}  // namespace korvane
