/*
 * Builds the whole set of pages and hands out pointers into it. The constructor passes the console
 * sink to the pages, then joins the settings page to the configurator and the 2-track page made
 * before it. Pages() and Windows() each fill a new table with the addresses of the same members,
 * so neither table owns anything and the pointers hold only while the set lives.
 */
#include "deskscreen/core/ScreenPageSet.h"

#include "deskscreen/core/PageDialogsWiring.h"
#include "deskscreen/core/UsbSerialOptionsWiring.h"
#include "deskscreen/pages/settings/ExitTarget.h"
#include "deskscreen/pages/settings/FireWireUSBOptions.h"

namespace korvane {

namespace {

CConsoleSettingsWnd::Collaborators SettingsCollaborators(CPageSink& console, CPageSink& monitor, CExitTarget& exit,
                                                         CConverterConfiguratorTarget& configurator,
                                                         C2TMixerWnd& twoTrack) {
    CConsoleSettingsWnd::Collaborators collaborators = SettingsPageCollaborators(console, monitor);
    // The settings page keeps plain addresses. Members are destroyed in reverse order, so it goes
    // before the two objects it points at.
    collaborators.configurator = &configurator;
    collaborators.twoTrack = &twoTrack;
    // The main dialog leads the exit; the settings page has nothing of its own to close.
    collaborators.exit = [&exit](int mode) { exit.BeginExit(mode, nullptr); };
    return collaborators;
}

}  // namespace

// Initializers run in the header's declaration order, whatever the order written here.
CScreenPageSet::CScreenPageSet(CPageSink& console, CPageSink& monitor, CExitTarget& exit)
    : m_Configurator(console, UsbSerialOptionsDialog(CFireWireUSBOptions::kFireWireMode)),
      m_TwoTrack(console),
      m_EqModule(console),
      m_FourBandEq(console),
      m_Recall(console),
      m_DynModule(console),
      m_ExtMon(console),
      m_ProcessingOrder(console),
      m_Routing(console),
      m_Filing(console),
      m_Daw(console),
      m_Preamp(console, PreampPageDialogs()),
      m_Settings(SettingsCollaborators(console, monitor, exit, m_Configurator, m_TwoTrack)) {}

CScreenPages CScreenPageSet::Pages() {
    CScreenPages pages;
    pages.pEqModule = &m_EqModule;
    pages.pEq4Band = &m_FourBandEq;
    pages.pRecall = &m_Recall;
    pages.pDynModule = &m_DynModule;
    pages.pExtMon = &m_ExtMon;
    pages.pTwoTrack = &m_TwoTrack;
    pages.pOrd = &m_ProcessingOrder;
    pages.pRouting = &m_Routing;
    pages.pFiling = &m_Filing;
    pages.pDaw = &m_Daw;
    pages.pPreamp = &m_Preamp;
    pages.pSettings = &m_Settings;
    pages.pConfigurator = &m_Configurator;
    return pages;
}

std::array<CScreenPage*, CScreenPageSet::kPageCount> CScreenPageSet::Windows() {
    // Must list kPageCount entries: a shorter list still compiles and leaves null pointers at the
    // end.
    return {&m_EqModule, &m_FourBandEq, &m_Recall,  &m_DynModule, &m_ExtMon, &m_TwoTrack,
            &m_ProcessingOrder, &m_Routing, &m_Filing, &m_Daw, &m_Preamp, &m_Settings};
}

}  // namespace korvane
