/*
 * Builds the chain from the units to the consoles: the serial link reports into the records
 * object, which is given both console sockets, and the console link hands commands back to the
 * serial link. Each part is built after those it uses.
 */
#include "bridges/preamplink/PreampLinkDlg.h"

#include "bridges/preamp/PreampSerialPort.h"
#include "bridges/preamplink/PreampLinkResources.h"
#include "common/names/WindowMessageNames.h"

namespace korvane {

CPreampLinkDlg::CPreampLinkDlg(LineFactory lineFactory, CWnd* parent)
    : CPreampBridgeDlg(Setup{&PreampLinkDialogTemplate(), MessageName::msgShowHideQ290, kPopupTitle, kPopupText}, parent),
      m_LineFactory(std::move(lineFactory)) {}

CPreampLinkDlg::~CPreampLinkDlg() {
    if (m_pConsoleLink) m_pConsoleLink->StopDispatch();
    m_pSerialLink.reset();
    // The serial link was built on a reference to the records, so they may go only after it.
    m_pRecords.reset();
    m_pConsoleLink.reset();
    if (m_hWnd != nullptr) DestroyWindow();
}

std::unique_ptr<CPreampLine> CPreampLinkDlg::DefaultLine() { return CPreampSerialPort::OpenConfigured(); }

void CPreampLinkDlg::BuildLinks() {
    m_pConsoleLink =
        std::make_unique<CBridgeConsoleLink>(kEnginePort, kScreenPort, CBridgeConsoleLink::Form::PreampUnits);
    m_pRecords = std::make_unique<CPreampSocketRecords>(m_pConsoleLink->GetEngineSocket(),
                                                        m_pConsoleLink->GetScreenSocket());
    // An empty factory and a factory that returns null come to the same: the serial link is still
    // built, but without a line, and runs idle.
    m_pSerialLink = std::make_unique<CPreampSerialLink>(*m_pRecords, m_LineFactory ? m_LineFactory() : nullptr);
    m_pConsoleLink->SetPreampSink(m_pSerialLink.get());
    // Commands may arrive from here on, so the sink is set before.
    m_pConsoleLink->StartDispatch();
}

}  // namespace korvane
