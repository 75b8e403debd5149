/*
 * Ties one DAW port to one console link: the port is given the link's engine socket, and the link
 * is given the port as its preamp sink. That mutual use sets the order of building and of going
 * down.
 */
#include "bridges/preamphuilink/PreampHuiLinkDlg.h"

#include "bridges/preamphuilink/PreampHuiLinkResources.h"
#include "common/names/WindowMessageNames.h"

namespace korvane {

CPreampHuiLinkDlg::CPreampHuiLinkDlg(CWnd* parent)
    : CPreampBridgeDlg(Setup{&PreampHuiLinkDialogTemplate(), MessageName::msgShowHideQ290PRE, {}, {}}, parent) {}

CPreampHuiLinkDlg::~CPreampHuiLinkDlg() {
    // Null if the links were never built, as for a dialog that was not created.
    if (m_pConsoleLink) m_pConsoleLink->StopDispatch();
    m_pPort.reset();
    m_pConsoleLink.reset();
    if (m_hWnd != nullptr) DestroyWindow();
}

void CPreampHuiLinkDlg::BuildLinks() {
    m_pConsoleLink = std::make_unique<CBridgeConsoleLink>(kEnginePort, CBridgeConsoleLink::kNoScreen,
                                                          CBridgeConsoleLink::Form::PreampUnits);
    m_pPort = std::make_unique<CPreampHuiPort>(m_pConsoleLink->GetEngineSocket());
    // An off port drops what it is handed.
    m_pConsoleLink->SetPreampSink(m_pPort.get());
    // Last, so that dispatch finds the port in place from its first packet.
    m_pConsoleLink->StartDispatch();
}

}  // namespace korvane
