#pragma once
// PreampLink's main dialog (template 102, "Korvane Q290 Handler", no controls): shows the
// progress popup while it builds the console link (DeskEngine 5509, DeskScreen 5510) and the
// serial link to the Q290 units, then hides. Goes down in the order that keeps every thread off
// what is gone: the dispatch first (no command reaches the serial link), then the serial link
// (no record goes to a deleted socket), then the sockets.

#include <functional>
#include <memory>

#include "bridges/core/BridgeConsoleLink.h"
#include "bridges/frame/PreampBridgeDlg.h"
#include "bridges/preamp/PreampLine.h"
#include "bridges/preamp/PreampRecordSink.h"
#include "bridges/preamp/PreampSerialLink.h"

namespace korvane {

class CPreampLinkDlg : public CPreampBridgeDlg {
public:
    static constexpr UINT IDD = 102;
    static constexpr int kEnginePort = 5509;
    static constexpr int kScreenPort = 5510;
    static constexpr const char* kPopupTitle = "PreampLink";
    static constexpr const char* kPopupText = "Please Wait...\nStarting Q290 Remote Mic Control...";

    // Opens the units' line; the program's opens the configured serial port.
    using LineFactory = std::function<std::unique_ptr<CPreampLine>()>;

    explicit CPreampLinkDlg(LineFactory lineFactory = DefaultLine, CWnd* parent = nullptr);
    ~CPreampLinkDlg() override;

    CBridgeConsoleLink* GetConsoleLink() { return m_pConsoleLink.get(); }
    CPreampSerialLink* GetSerialLink() { return m_pSerialLink.get(); }

    static std::unique_ptr<CPreampLine> DefaultLine();

protected:
    void BuildLinks() override;

private:
    LineFactory m_LineFactory;
    std::unique_ptr<CBridgeConsoleLink> m_pConsoleLink;
    std::unique_ptr<CPreampSocketRecords> m_pRecords;
    std::unique_ptr<CPreampSerialLink> m_pSerialLink;
};

}  // namespace korvane
