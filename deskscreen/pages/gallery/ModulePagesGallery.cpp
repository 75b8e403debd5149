// Pictures of the dynamics page and its meters window, the external monitor page, the 2-track
// mixer page in both views, the processing-order page and the routing page, in typical states.

#include <QCoreApplication>
#include <QImage>
#include <QWidget>

#include <array>

#include "deskscreen/pages/gallery/NoEngineLink.h"
#include "deskscreen/pages/gallery/PagesGallery.h"
#include "deskscreen/pages/modules/LS2TMixerWindow.h"
#include "deskscreen/pages/modules/LSKorDynModule.h"
#include "deskscreen/pages/modules/LSKorExtMonModule.h"
#include "deskscreen/pages/modules/LSORDWindow.h"
#include "deskscreen/pages/modules/LSSelRoutingWindow.h"
#include "deskscreen/widgets/GlobalKnobsNLeds.h"
#include "framework/drawing/GalleryProgram.h"
#include "framework/windows/WindowRegistry.h"

namespace korvane {

namespace {

// Bare parent window for the page under picture. Each function declares it before the link and the
// page, so it is destroyed after them.
class Holder : public CWnd {
public:
    Holder() { CreateEx(0, AfxRegisterWndClass(0), "gallery", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr); }
};

void DynamicsPictures(const std::string& folder, std::vector<std::string>& written) {
    Holder holder;
    CGlobalKnobsNLeds widgets;
    widgets.CreateHolder(&holder);
    CNoEngineLink link;
    CLSKorDynModule page(link);
    page.Create("", 0, CRect(0, 0, 640, 201), &holder, CLSKorDynModule::kPageId);
    page.SetKnobHolder(&widgets);
    page.Show(SW_SHOW);
    const std::uint8_t readings[] = {2, 0x05, 0x23, 0x01};
    page.SetMeterData(readings);
    DynChannelMessage record;
    // Channels count from zero here, so 16 is the channel 17 of the file names.
    record.channel = 16;
    record.record = {180, 0, 90, 0, 0, 0, 0, 0, 60, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 1, 0, 0, 0};
    page.SetChannelState(record);
    SaveWindowPicture(page, folder + "/dynamics-channel-17.png", written);
    // The same record is sent again with only the view and byte 12 changed, so the other values
    // carry over into the second picture.
    record.view = 1;
    record.record[12] = 1;
    page.SetChannelState(record);
    SaveWindowPicture(page, folder + "/dynamics-gate-channel-17.png", written);
    // The meters are a window of their own: they are opened only after both page pictures are
    // saved, and GetMetersDialog() is pictured instead of the page.
    page.OpenMeters();
    SaveWindowPicture(page.GetMetersDialog(), folder + "/dynamics-meters.png", written);
}

void ExtMonPicture(const std::string& folder, std::vector<std::string>& written) {
    Holder holder;
    CNoEngineLink link;
    CLSKorExtMonModule page(link);
    page.Create("", 0, CRect(0, 0, 640, 240), &holder, CLSKorExtMonModule::kPageId);
    page.Show(SW_SHOW);
    // Zeroed by the braces, so every source except the two set below is off.
    std::array<std::uint8_t, CLSKorExtMonModule::kSources> states{};
    states[0] = 1;
    states[12] = 1;
    page.SetFrameB(true);
    page.SetSourceStates(states);
    SaveWindowPicture(page, folder + "/external-monitor.png", written);
}

void TwoTrackPictures(const std::string& folder, std::vector<std::string>& written) {
    Holder holder;
    CNoEngineLink link;
    CLS2TMixerWindow page(link);
    page.Create("", 0, CRect(0, 0, 640, 161), &holder, CLS2TMixerWindow::kPageId);
    page.Show(SW_SHOW);
    TwoTrackLevelMessage levels;
    // Levels are signed values carried in unsigned bytes: -12 is stored as 244, and the -40 below
    // as 216.
    levels.extra = static_cast<std::uint8_t>(-12);
    levels.groupLevels = {25, static_cast<std::uint8_t>(-40), 0, 100};
    page.SetLevelRecord(levels);
    page.SetSwitchRecord(TwoTrackSwitchMessage{0x5A, 0x00});
    SaveWindowPicture(page, folder + "/two-track-extended.png", written);
    // The page keeps the records it was given, so the basic view shows the same levels and
    // switches as the extended one.
    page.ShowExtended(false);
    SaveWindowPicture(page, folder + "/two-track-basic.png", written);
}

void OrdPicture(const std::string& folder, std::vector<std::string>& written) {
    Holder holder;
    CNoEngineLink link;
    CLSORDWindow page(link);
    page.Create("", 0, CRect(0, 0, 640, 240), &holder, CLSORDWindow::kPageId);
    page.Show(SW_SHOW);
    // One leading byte and two tables of 96 bytes, each with room for eight names of 12 bytes.
    // Entry 4 therefore starts at 1 + 48 = 49 in the first table and at 97 + 48 = 145 in the
    // second. The zero fill ends each name, as the loops copy no terminator.
    std::vector<std::uint8_t> names(193, 0);
    names[0] = 0;
    const char* one = "Vocal";
    const char* two = "VoxMon";
    for (int i = 0; one[i] != 0; ++i) names[static_cast<std::size_t>(1 + 12 * 4 + i)] = static_cast<std::uint8_t>(one[i]);
    for (int i = 0; two[i] != 0; ++i) names[static_cast<std::size_t>(97 + 12 * 4 + i)] = static_cast<std::uint8_t>(two[i]);
    page.SetPathNames(names);
    // The leading 4 is the zero-based channel, matching entry 4 of the names above and channel 05
    // in the file name.
    const std::uint8_t state[] = {4, 0x03 | 0x08 | 0x20, 1, 2, 3, 0, 4, 0, 0, 0};
    page.SetChannelState(state);
    SaveWindowPicture(page, folder + "/processing-order-channel-05.png", written);
}

void RoutingPicture(const std::string& folder, std::vector<std::string>& written) {
    Holder holder;
    CNoEngineLink link;
    CLSSelRoutingWindow page(link);
    page.Create("", 0, CRect(0, 0, 640, 262), &holder, CLSSelRoutingWindow::kPageId);
    page.SetNumberOfChannels(32);
    page.Show(SW_SHOW);
    for (int c = 0; c < 16; ++c) page.SetChannelFlags(c, 1, c % 2);
    RoutingMessage table;
    // Bits 0 to 7 walk with the channel, bit 8 is set for all sixteen, and bit 24 for every third
    // one. Channel 9 gives 0x02 | 0x100 | 0x1000000 = 0x01000102.
    for (int c = 0; c < 16; ++c) table.values[static_cast<std::size_t>(c)] = (1 << (c % 8)) | (0x01 << 8) | ((c % 3 == 0) << 24);
    table.values[64] = 0x0100;
    table.values[73] = 0x0C04;
    page.SetRoutingTable(table);
    // Taken from the table itself so that the entry and the grid agree: for channel 5 the value is
    // 0x20 | 0x100 = 0x120.
    page.SetPathEntry(RoutingSelectMessage{5, table.values[5]});
    SaveWindowPicture(page, folder + "/routing-channel-view.png", written);
}

}  // namespace

// Paths are appended in call order, after whatever the caller already has in the list. With every
// picture saved that adds eight: three for dynamics, two for the 2-track page and one for each of
// the others.
void SaveModulePagesGallery(const std::string& folder, std::vector<std::string>& written) {
    DynamicsPictures(folder, written);
    ExtMonPicture(folder, written);
    TwoTrackPictures(folder, written);
    OrdPicture(folder, written);
    RoutingPicture(folder, written);
}

}  // namespace korvane
