#include "deskscreen/core/ScreenPageSet.h"

#include "deskscreen/core/PageDialogsWiring.h"

namespace korvane {

CScreenPageSet::CScreenPageSet() { WirePageDialogs(m_Settings, m_Preamp, m_Configurator); }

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
    return {&m_EqModule, &m_FourBandEq, &m_Recall,  &m_DynModule, &m_ExtMon, &m_TwoTrack,
            &m_ProcessingOrder, &m_Routing, &m_Filing, &m_Daw, &m_Preamp, &m_Settings};
}

}  // namespace korvane
