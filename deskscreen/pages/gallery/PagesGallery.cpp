#include "deskscreen/pages/gallery/PagesGallery.h"

#include <QCoreApplication>
#include <QImage>
#include <QWidget>

#include "deskscreen/pages/modules/LSEQ4BandWindow.h"
#include "deskscreen/pages/modules/LSKorEqModule.h"
#include "deskscreen/pages/recall/LSRecallWindow.h"
#include "deskscreen/res/DeskScreenResources.h"
#include "deskscreen/widgets/GlobalKnobsNLeds.h"
#include "framework/windows/WindowRegistry.h"

namespace korvane {

namespace {

void Settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

bool Save(CWnd& wnd, const std::string& path, std::vector<std::string>& written) {
    Settle();
    auto* wd = detail::WindowRegistry::Find(wnd.m_hWnd);
    QWidget* widget = wd != nullptr ? wd->widget.data() : nullptr;
    if (widget == nullptr) return false;
    if (!widget->grab().toImage().save(QString::fromStdString(path))) return false;
    written.push_back(path);
    return true;
}

// The main dialog's stand-in.
class Holder : public CWnd {
public:
    Holder() { CreateEx(0, AfxRegisterWndClass(0), "gallery", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr); }
};

void EqModulePicture(const std::string& folder, std::vector<std::string>& written) {
    Holder holder;
    CGlobalKnobsNLeds widgets;
    widgets.CreateHolder(&holder);
    CLSKorEqModule page;
    page.Create("", 0, CRect(0, 0, 640, 201), &holder, CLSKorEqModule::kPageId);
    page.SetKnobHolder(&widgets);
    page.Show(SW_SHOW);
    EqChannelMessage record;
    record.channel = 2;
    record.record = {200, 0, 60, 0, 128, 0, 2, 0, 3, 0, 5, 0, 1, 0};
    page.SetChannelState(record);
    Save(page, folder + "/eq-module-channel-03.png", written);
}

void FourBandPicture(const std::string& folder, std::vector<std::string>& written) {
    Holder holder;
    CLSEQ4BandWindow page;
    page.Create("", 0, CRect(0, 0, 640, 349), &holder, CLSEQ4BandWindow::kPageId);
    page.Show(SW_SHOW);
    Eq4BandMessage record = CEQ4BandWnd::NeutralState(11);
    CEQ4BandWnd::SetWord(record, CEQ4BandWnd::LoGain, 40);
    CEQ4BandWnd::SetWord(record, CEQ4BandWnd::Mid1Gain, 220);
    CEQ4BandWnd::SetWord(record, CEQ4BandWnd::HiFreq, 200);
    CEQ4BandWnd::SetWord(record, CEQ4BandWnd::HpFreq, 60);
    CEQ4BandWnd::SetWord(record, CEQ4BandWnd::HiPeak, 1);
    page.SetState(record, 0);
    Save(page, folder + "/eq-4band-channel-12.png", written);
}

void RecallPicture(const std::string& folder, std::vector<std::string>& written) {
    Holder holder;
    CLSRecallWindow page;
    page.Create("", 0, CRect(0, 0, 640, 452), &holder, CLSRecallWindow::kPageId);
    page.SetNumberOfChannels(8);
    page.Show(SW_SHOW);
    std::vector<std::uint8_t> block(recall::kBlockBytes, 0);
    const std::size_t at = recall::kHeaderBytes + recall::kStripBytes + recall::kSectionBytes;
    for (int i = 0; i < 12; ++i) block[at + i] = 126;
    block[at + recall::kValues] = 12;
    page.SetStoredData(std::span<const std::uint8_t, RecallBlockMessage::kBlockBytes>(block.data(), block.size()));
    page.SetRecallActive(true);
    std::vector<std::uint8_t> live(57, 126);
    live[3] = 60;
    live[11] = 200;
    page.SetCurrentStrip(1);
    page.SetLiveSection(1, 1, live, 12);
    page.SetStripState(1, 1);
    page.SetMismatch(1, 3);
    page.VerifyStrip(1, true);
    Save(page, folder + "/recall-channel-02.png", written);
}

}  // namespace

std::vector<std::string> SavePagesGallery(const std::string& folder) {
    res::RegisterDeskScreenResources();
    std::vector<std::string> written;
    EqModulePicture(folder, written);
    FourBandPicture(folder, written);
    RecallPicture(folder, written);
    SaveModulePagesGallery(folder, written);
    return written;
}

}  // namespace korvane
