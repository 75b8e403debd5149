#pragma once
// PreampHuiLink's main dialog (template 102, no controls): builds the console link to DeskEngine
// on 5511 and the one preamp-control port, then hides. Goes down dispatch first, then the port
// (its threads, then its socket), then the link's socket.

#include <memory>

#include "bridges/core/BridgeConsoleLink.h"
#include "bridges/frame/PreampBridgeDlg.h"
#include "bridges/preamp/PreampHuiPort.h"

namespace korvane {

class CPreampHuiLinkDlg : public CPreampBridgeDlg {
public:
    static constexpr UINT IDD = 102;
    static constexpr int kEnginePort = 5511;

    explicit CPreampHuiLinkDlg(CWnd* parent = nullptr);
    ~CPreampHuiLinkDlg() override;

    CBridgeConsoleLink* GetConsoleLink() { return m_pConsoleLink.get(); }
    CPreampHuiPort* GetPort() { return m_pPort.get(); }

protected:
    void BuildLinks() override;

private:
    std::unique_ptr<CBridgeConsoleLink> m_pConsoleLink;
    std::unique_ptr<CPreampHuiPort> m_pPort;
};

}  // namespace korvane
