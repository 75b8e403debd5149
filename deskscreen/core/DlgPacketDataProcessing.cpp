/*
 * Turns the bytes arriving on the screen's four links into calls on the pages, the timecode window
 * and the keypad. Engine records go through Dispatch, which decodes a packet once and picks the
 * handler by record type; events and recall commands then branch again on a code inside the
 * record. DAW, preamp and monitor packets have their own decoders and end directly in a page call.
 * A packet that does not decode is dropped, and targets in m_Pages are tested before use because a
 * page may not have been given. The state kept between messages is small: the EQ page in use, the
 * exit flags, the external monitor flag and the time of the last engine-requested load.
 */
#include "deskscreen/core/DlgPacketDataProcessing.h"

#include <algorithm>
#include <string>

#include "common/base/StringConversions.h"
#include "common/panels/ConsolePanelMap.h"
#include "common/wire/BridgePacket.h"
#include "common/wire/DataPacket.h"
#include "common/wire/DeskMessage.h"
#include "common/wire/PreampPackets.h"
#include "deskscreen/pages/filing/FilingWnd.h"
#include "deskscreen/pages/modules/2TMixerWnd.h"
#include "deskscreen/pages/modules/DAWWnd.h"
#include "deskscreen/pages/modules/EQ4BandWnd.h"
#include "deskscreen/pages/modules/KorDynModule.h"
#include "deskscreen/pages/modules/KorEqModule.h"
#include "deskscreen/pages/modules/LSKorExtMonModule.h"
#include "deskscreen/pages/modules/ORDWnd.h"
#include "deskscreen/pages/modules/Q290Wnd.h"
#include "deskscreen/pages/modules/SelRoutingWnd.h"
#include "deskscreen/pages/recall/RecallWnd.h"
#include "deskscreen/pages/settings/ConsoleSettingsWnd.h"
#include "deskscreen/pages/settings/ConverterConfiguratorTarget.h"
#include "deskscreen/widgets/ScreenMessageBox.h"
#include "deskscreen/widgets/StatusDlg.h"
#include "framework/windows/WinApp.h"
#include "framework/windows/Wnd.h"
#include "platform/system/Clock.h"

namespace korvane {

namespace {

// The events' numbers as the dispatcher acts on them.
namespace Event {
// OnEvent switches on these numbers; a code with no entry here reaches its default branch and does
// nothing.
inline constexpr int SourceState = 0;
inline constexpr int DawSelectPort = 4;
inline constexpr int DeferredExit = 5;
inline constexpr int RoutingLinkMode = 7;
inline constexpr int RoutingChannelFlags = 8;
inline constexpr int EqLink = 11;
inline constexpr int DynamicsLink = 12;
inline constexpr int DawCheck = 13;
inline constexpr int DLine = 14;
inline constexpr int OrdRow = 18;
inline constexpr int DawActivePort = 19;
inline constexpr int PreampReply = 22;
inline constexpr int TwoTrackRemote = 30;
inline constexpr int DynData = 32;
inline constexpr int OrdTables = 33;
inline constexpr int BackupRestore = 34;
inline constexpr int EightTrackGroups = 40;
inline constexpr int LockedMode = 42;
inline constexpr int ConverterStatusFlag = 45;
inline constexpr int ControlLock = 46;
inline constexpr int LoadStore = 47;
inline constexpr int PluginIndicator = 49;
inline constexpr int StatusText = 50;
inline constexpr int FaderSettingComplete = 51;
}  // namespace Event

// Recall command actions from the engine.
inline constexpr int kRecallLiveValue = 5;
inline constexpr int kRecallStripFailed = 6;
inline constexpr int kRecallSelection = 7;
// Unlike the actions above, this one and the next are sent to the engine: StopRecall sends 4 with
// strip -1, and OnRecallBlock sends 3 with the strip to begin at.
inline constexpr int kRecallStopCommand = 4;
inline constexpr int kRecallSelectCommand = 3;
// The recall page's live section the engine's values belong to.
inline constexpr int kLiveSection = 1;

// A recall selection code's strip: channels 0-63 as they are, then the four master strips.
int RecallStripOfSelection(int code) {
    // Code 64 is the first master strip and also passes unchanged. The other masters arrive on
    // even codes and are packed behind it, so 66 becomes strip 65 and 70 becomes strip 67. The
    // codes between them, such as 65, give -1, which the caller must test before using the result
    // as a strip.
    if (code >= 0 && code <= 64) return code;
    switch (code) {
        case 66: return 65;
        case 68: return 66;
        case 70: return 67;
        default: return -1;
    }
}

void ShowNotice(const char* text, const char* caption, UINT icon) { ScreenMessageBox(nullptr, text, caption, MB_OK, icon); }

}  // namespace

// The four CDataPacket overloads only unwrap the bytes; the work is in the span versions, which
// can be called without building a packet.
void CDlgPacketDataProcessing::OnEnginePacket(const CDataPacket& packet) { Dispatch(packet.Bytes()); }

void CDlgPacketDataProcessing::ParseDawMessage(const CDataPacket& packet) { ParseDawMessage(packet.Bytes()); }

void CDlgPacketDataProcessing::OnPreampPacket(const CDataPacket& packet) { OnPreampPacket(packet.Bytes()); }

void CDlgPacketDataProcessing::OnMonitorPacket(const CDataPacket& packet) { OnMonitorPacket(packet.Bytes()); }

// An explicitly set main window wins over the application's own. The result can still be null, so
// callers test it before use.
CWnd* CDlgPacketDataProcessing::GetMainWindow() const { return m_pMainWindow ? m_pMainWindow : AfxGetMainWnd(); }

void CDlgPacketDataProcessing::ForceForegroundWindow(CWnd* window) {
    // GetSafeHwnd covers a window object whose window is not created yet or is already destroyed.
    if (window == nullptr || window->GetSafeHwnd() == nullptr) return;
    window->SetForegroundWindow();
}

void CDlgPacketDataProcessing::Dispatch(std::span<const std::uint8_t> packet) {
    // An empty packet has no type byte to read, so 255 takes its place and packet[0] is not
    // touched.
    const int type = packet.empty() ? 255 : packet[0];
    // The EQ page in use follows the type byte alone; the record is applied only when it decodes.
    if (type == EqChannelMessage::kType) SwitchToModuleEq();
    // Both switches run before decoding, so m_nFourBand already names the right EQ page when the
    // record itself is applied further down.
    if (type == Eq4BandMessage::kType) SwitchToFourBandEq();

    auto decoded = DeskMessage::decode(packet);
    // A record that fails to decode changes nothing from here on, but an EQ switch made above
    // stays in force.
    if (!decoded) return;
    const CScreenPages& pages = m_Pages;
    // The branch is chosen at compile time for each record type in the variant. A type without a
    // branch therefore compiles to an empty call, and a newly added record is ignored silently
    // until it gets a branch here.
    std::visit(
        [&](const auto& record) {
            using Record = std::decay_t<decltype(record)>;
            if constexpr (std::is_same_v<Record, PageMessage>) {
                ShowPageFromEngine(record.page);
            } else if constexpr (std::is_same_v<Record, SettingsMessage>) {
                if (pages.pSettings) pages.pSettings->SetSettingsRecord(record);
            } else if constexpr (std::is_same_v<Record, PanelListMessage>) {
                ApplyPanelList(record);
            } else if constexpr (std::is_same_v<Record, KeyMessage>) {
                if (pages.pKeypad) pages.pKeypad->OnConsoleKey(record.key, record.state != 0);
            } else if constexpr (std::is_same_v<Record, RoutingSelectMessage>) {
                if (pages.pRouting) pages.pRouting->SetPathEntry(record);
            } else if constexpr (std::is_same_v<Record, RoutingMessage>) {
                if (pages.pRouting) pages.pRouting->SetRoutingTable(record);
            } else if constexpr (std::is_same_v<Record, SettingsItemMessage>) {
                // This return leaves only the lambda, but nothing follows the visit, so it ends
                // the dispatch as well.
                if (!pages.pSettings) return;
                // Levels, switches and selectors take the low byte alone, while the flag case
                // tests the whole value. A value of 256 therefore sets a flag but reaches a level
                // as 0.
                const auto value = static_cast<std::uint8_t>(record.value & 0xFF);
                switch (record.kind) {
                    case SettingsItemMessage::Flag: pages.pSettings->SetBitFlag(record.index, record.value > 0); break;
                    case SettingsItemMessage::Level: pages.pSettings->SetLevel(record.index, value); break;
                    case SettingsItemMessage::Switch: pages.pSettings->SetSwitch(record.index, value); break;
                    case SettingsItemMessage::Selector: pages.pSettings->SetSelector(record.index, value); break;
                    default: break;
                }
            } else if constexpr (std::is_same_v<Record, EqChannelMessage>) {
                if (pages.pEqModule) pages.pEqModule->SetChannelState(record);
            } else if constexpr (std::is_same_v<Record, EqBlockMessage>) {
                if (pages.pEqModule) pages.pEqModule->SetStateBlock(record);
            } else if constexpr (std::is_same_v<Record, StoreMessage>) {
                OnStoreStatus(record);
            } else if constexpr (std::is_same_v<Record, TwoTrackSwitchMessage>) {
                if (pages.pTwoTrack) pages.pTwoTrack->SetSwitchRecord(record);
            } else if constexpr (std::is_same_v<Record, TwoTrackLevelMessage>) {
                if (pages.pTwoTrack) pages.pTwoTrack->SetLevelRecord(record);
            } else if constexpr (std::is_same_v<Record, DynChannelMessage>) {
                if (pages.pDynModule) pages.pDynModule->SetChannelState(record);
            } else if constexpr (std::is_same_v<Record, DynBlockMessage>) {
                if (pages.pDynModule) pages.pDynModule->SetStateBlock(record);
            } else if constexpr (std::is_same_v<Record, RecallBlockMessage>) {
                OnRecallBlock(record.block);
            } else if constexpr (std::is_same_v<Record, RecallSectionMessage>) {
                CRecallWnd* recall = pages.pRecall;
                if (!recall) return;
                const int strip = record.strip;
                // The engine's answer ends the outstanding request. The values must be stored and
                // the strip made current before VerifyStrip, which compares against what the page
                // holds at that moment; Redraw comes last to show the outcome.
                recall->SetRequestPending(false);
                recall->SetLiveSection(strip, kLiveSection, record.values, record.validCount);
                recall->SetCurrentStrip(strip);
                recall->SetStripState(strip, 1);
                recall->SetMismatch(strip, 0);
                recall->VerifyStrip(strip, true);
                recall->Redraw();
            } else if constexpr (std::is_same_v<Record, RecallCommandMessage>) {
                OnRecallCommand(record);
            } else if constexpr (std::is_same_v<Record, MonitorTableMessage>) {
                if (pages.pSettings) pages.pSettings->SetMonitorRecord(record);
            } else if constexpr (std::is_same_v<Record, ExtMonMessage>) {
                CLSKorExtMonModule* extMon = pages.pExtMon;
                if (record.show != 0) {
                    // The flag is set before the module is tested, so it follows the engine's wish
                    // even when no module was given.
                    m_nExtMonShown = 1;
                    if (!extMon) return;
                    extMon->Show(SW_SHOW);
                    // The record names one group, and exactly one frame is lit: group 0 lights
                    // frame A, any other value frame B.
                    const bool groupB = record.group != 0;
                    extMon->SetFrameA(!groupB);
                    extMon->SetFrameB(groupB);
                    extMon->Redraw();
                    extMon->SetSourceStates(record.lit);
                } else {
                    m_nExtMonShown = 0;
                    if (extMon) extMon->Show(SW_HIDE);
                }
            } else if constexpr (std::is_same_v<Record, EventMessage>) {
                // The decoded event structure carries its own type byte; a record with a type
                // other than kType is not treated as an event.
                if (record.type == EventMessage::kType) OnEvent(record);
            } else if constexpr (std::is_same_v<Record, ConverterStatusMessage>) {
                if (pages.pConfigurator) pages.pConfigurator->OnCardStatus(record);
            } else if constexpr (std::is_same_v<Record, Eq4BandMessage>) {
                if (pages.pEq4Band) pages.pEq4Band->SetState(record, 0);
            }
            // Types DeskScreen only sends, or no record uses (4, 7, 9, 12, 13, 19, 24, 27, 29),
            // do nothing here.
        },
        decoded.value());
}

void CDlgPacketDataProcessing::ShowPageFromEngine(std::int32_t page) {
    // Page -1 leaves everything alone, including a running recall, unlike the other unlisted
    // numbers, which stop it.
    if (page == -1) return;
    CWnd* main = GetMainWindow();
    if (page == ScreenPageNumber::Home) {
        // Home neither stops a recall nor brings the main window to the front.
        ShowPage(page, true);
    } else if ((page >= 1 && page <= 8) || page == ScreenPageNumber::TwoTrackBasic ||
               page == ScreenPageNumber::ProcessingOrder) {
        // The new page is shown first, then the recall is stopped and the window raised.
        // StopRecall does nothing when no recall runs, so it can be called unconditionally.
        ShowPage(page, true);
        StopRecall();
        ForceForegroundWindow(main);
    } else if (page == ScreenPageNumber::Recall) {
        // The recall page itself: a running recall goes on.
        ShowPage(page, true);
        ForceForegroundWindow(main);
    } else {
        // Page 11, 13 and every other number only stop a recall.
        StopRecall();
    }
}

void CDlgPacketDataProcessing::StopRecall() {
    CRecallWnd* recall = m_Pages.pRecall;
    if (!recall || !recall->IsRecallActive()) return;
    // The active flag is cleared before the command goes out, so a second call returns at the test
    // above and the engine gets one stop command per recall.
    recall->SetRecallActive(false);
    recall->SendRecallCommand(kRecallStopCommand, -1);
}

void CDlgPacketDataProcessing::SwitchToModuleEq() {
    // The flag changes even when neither page is visible, because link and lock events are routed
    // by it. The windows are swapped only if the four-band page is on screen, so an EQ record
    // never opens an EQ page over another page.
    m_nFourBand = 0;
    if (m_Pages.pEq4Band && m_Pages.pEq4Band->IsPageVisible()) {
        m_Pages.pEq4Band->Show(SW_HIDE);
        if (m_Pages.pEqModule) m_Pages.pEqModule->Show(SW_SHOW);
    }
}

void CDlgPacketDataProcessing::SwitchToFourBandEq() {
    // Mirror of SwitchToModuleEq: the flag is always set, and the windows change places only when
    // the module page is the visible one.
    m_nFourBand = 1;
    if (m_Pages.pEqModule && m_Pages.pEqModule->IsPageVisible()) {
        m_Pages.pEqModule->Show(SW_HIDE);
        if (m_Pages.pEq4Band) m_Pages.pEq4Band->Show(SW_SHOW);
    }
}

void CDlgPacketDataProcessing::ResetPanelTable(CConsolePanelMap& panelMap) { panelMap.Reset(); }

void CDlgPacketDataProcessing::ApplyPanelList(const PanelListMessage& list) {
    CConsolePanelMap* map = m_Pages.pPanelMap;
    // The list replaces the table rather than adding to it. The reset comes before the empty test,
    // so an empty list leaves an empty table and not the panels of the previous report.
    if (map) ResetPanelTable(*map);
    if (list.panels.empty()) {
        ShowNotice(kNoPanelsText, kNoPanelsCaption, kWarningIcon);
        return;
    }
    // The table is optional, but the notice above is shown without it.
    if (!map) return;
    for (const PanelEntry& entry : list.panels) map->AddFoundPanel(entry.link, entry.reply);
}

void CDlgPacketDataProcessing::OnStoreStatus(const StoreMessage& record) {
    CFilingWnd* filing = m_Pages.pFiling;
    const std::int32_t status = record.action;
    switch (status) {
        case StoreMessage::kLoadAsked:
        case StoreMessage::kSaveAsked:
            // Already on the filing page: the page takes the status; otherwise the switch is all.
            if (ShowPage(ScreenPageNumber::Filing, true) == 0 && filing) filing->PostStoreStatus(status);
            break;
        case StoreMessage::kEnded:
        // These two are passed on without asking for a page switch, so the operator stays on the
        // page in use.
        case StoreMessage::kEngineLoading:
            if (filing) filing->PostStoreStatus(status);
            break;
        case StoreMessage::kRefused:
            // The 'As Was' snapshot an exit waits for was refused (the engine logged why): the
            // exit's wait ends now, and the operator decides at once whether to leave without it.
            if (m_bExitStorePending) {
                // Leaving the switch here keeps the refusal from the filing page, which did not
                // ask for this store. The pending flag is left set, whereas a confirmed store
                // clears it.
                RearmDeferredExit(0);
                break;
            }
            // A refused load's or save's cause travels where the path stands.
            if (filing) filing->PostStoreRefusal(WideToAnsi(record.path));
            break;
        case StoreMessage::kDefaultSaved:
            // The store is confirmed, so a later refusal belongs to the filing page again and must
            // not trigger the exit timer.
            m_bExitStorePending = false;
            if (m_pStatusDlg) {
                m_pStatusDlg->SetMessage(kUpdatedText, "", 0);
                m_pStatusDlg->ShowStatus(SW_SHOW);
            }
            // This shortens the wait for the confirmation, 30000 ms, to the brief delay that lets
            // the message be read.
            RearmDeferredExit(kUpdateExitDelayMs);
            break;
        default: break;
    }
}

void CDlgPacketDataProcessing::RearmDeferredExit(UINT delayMs) {
    CWnd* main = GetMainWindow();
    if (main == nullptr || main->GetSafeHwnd() == nullptr) return;
    // The old timer is removed first, so the delay counts from this call and only one exit timer
    // runs. With no main window the method has already returned and no timer is set.
    main->KillTimer(kDeferredExitTimer);
    main->SetTimer(kDeferredExitTimer, delayMs);
}

void CDlgPacketDataProcessing::OnRecallBlock(std::span<const std::uint8_t> block) {
    CRecallWnd* recall = m_Pages.pRecall;
    if (!recall) return;
    recall->SetRequestPending(false);
    // The fixed-size first() requires at least kBlockBytes in the span; a shorter block would be
    // undefined behaviour, so callers must pass a decoded record's block.
    recall->SetStoredData(block.first<RecallBlockMessage::kBlockBytes>());
    recall->SetCurrentStrip(0);
    // Recall begins at strip 0 unless the stored data has no live section for it; NextStrip then
    // moves on, and the strip is read back below instead of being assumed to be 0.
    if (!recall->HasStoredSection(0, kLiveSection)) recall->NextStrip();
    // Cleared after the possible NextStrip, so whatever that move left in the flag, the recall
    // starts with it off.
    recall->SetEndReached(false);
    recall->ShowStripPanels(0, true);
    const int strip = recall->GetCurrentStrip();
    recall->SendRecallCommand(kRecallSelectCommand, strip);
    // Old live values of the strip are dropped so that it is not judged by readings from an
    // earlier recall; the engine's answer to the select command fills them again.
    recall->ClearLiveSection(strip, kLiveSection);
    recall->SetCurrentStrip(strip);
    // Set last, since OnRecallCommand ignores live values and selections while recall is inactive;
    // they count only once the stored data and the strip are in place.
    recall->SetRecallActive(true);
}

void CDlgPacketDataProcessing::OnRecallCommand(const RecallCommandMessage& command) {
    CRecallWnd* recall = m_Pages.pRecall;
    if (!recall) return;
    const int strip = command.data[0];
    switch (command.action) {
        case kRecallLiveValue: {
            if (!recall->IsRecallActive()) return;
            const int control = command.data[1];
            const std::uint8_t value = command.data[2];
            // A repeated value ends here, which spares a new verification for a control that has
            // not moved.
            if (recall->GetLiveValue(strip, kLiveSection, control) == value) return;
            recall->SetLiveValue(strip, kLiveSection, control, value);
            // The value is already stored at this point even if the control is not part of the
            // check, so a later verification of the strip sees it.
            if (!recall->IsControlChecked(strip, control)) return;
            recall->VerifyStrip(strip, true);
            // The flag is read after VerifyStrip, so it reflects the new value. At 0, the control
            // just moved becomes the strip's mismatch and the flashing stops.
            if (recall->GetControlFlag(strip, control) == 0) {
                recall->SetMismatch(strip, control);
                recall->StopFlash();
            }
            break;
        }
        case kRecallStripFailed:
            // The counterpart of a live section: the request is over, but the strip gets state 0
            // and is verified with false. It is not tied to an active recall.
            recall->SetRequestPending(false);
            recall->SetCurrentStrip(strip);
            recall->SetStripState(strip, 0);
            recall->VerifyStrip(strip, false);
            break;
        case kRecallSelection: {
            if (!recall->IsRecallActive()) return;
            // Selection code 68 gives strip 66, while 65 gives -1 and is ignored. Outside select
            // mode a valid code has no effect either.
            const int selected = RecallStripOfSelection(command.data[0]);
            if (selected >= 0 && recall->IsSelectMode()) {
                recall->SetPendingStrip(selected);
                recall->SelectStrip();
            }
            break;
        }
        default: break;  // 0 and 1 are the main dialog's
    }
}

void CDlgPacketDataProcessing::OnEvent(const EventMessage& event) {
    const CScreenPages& pages = m_Pages;
    const std::span<const std::uint8_t> data(event.data);
    // Three bytes are read before the code is known, so an event's data must hold at least three,
    // even for events that use none.
    const std::uint8_t d0 = data[0];
    const std::uint8_t d1 = data[1];
    const std::uint8_t d2 = data[2];
    switch (event.code) {
        case Event::SourceState:
            if (pages.pTimecodeWindow) pages.pTimecodeWindow->SetSourceState(event.value());
            break;
        case Event::DawSelectPort:
            if (pages.pDaw) pages.pDaw->SelectPort(d0);
            break;
        case Event::DeferredExit:
            // The engine has taken the exit event, so the save is no longer awaited, and the
            // re-armed timer replaces the longer wait that covers an engine that does not answer.
            m_bExitSavePending = false;
            RearmDeferredExit(kEngineExitDelayMs);
            break;
        case Event::RoutingLinkMode:
            if (pages.pRouting) pages.pRouting->SetMonitorPath(d0 != 0);
            break;
        case Event::RoutingChannelFlags:
            if (pages.pRouting) pages.pRouting->SetChannelFlags(d0, d1, d2);
            break;
        case Event::EqLink:
            // The target follows the last EQ record type received, not which page is visible.
            if (m_nFourBand) {
                if (pages.pEq4Band) pages.pEq4Band->SetLinkState(data);
            } else if (pages.pEqModule) {
                pages.pEqModule->SetLinkState(data);
            }
            break;
        case Event::DynamicsLink:
            if (pages.pDynModule) pages.pDynModule->SetLinkState(data);
            break;
        case Event::DawCheck:
            if (pages.pDaw) pages.pDaw->SetCheck(d0 != 0);
            break;
        case Event::DLine:
            if (pages.pSettings) pages.pSettings->SetDLine(d0 != 0);
            break;
        case Event::OrdRow:
            if (pages.pOrd) pages.pOrd->SetChannelState(data);
            break;
        case Event::DawActivePort:
            if (pages.pDaw) pages.pDaw->SetActivePort(d0, d1);
            break;
        case Event::PreampReply:
            if (pages.pPreamp) pages.pPreamp->SetChannelState(data);
            break;
        case Event::TwoTrackRemote:
            if (pages.pTwoTrack) pages.pTwoTrack->ApplyRemoteControl(d0, d1, d2);
            break;
        case Event::DynData:
            if (pages.pDynModule) pages.pDynModule->SetMeterData(data);
            break;
        case Event::OrdTables:
            if (pages.pOrd) pages.pOrd->SetPathNames(data);
            break;
        case Event::BackupRestore:
            if (pages.pFiling) pages.pFiling->BackupRestoreSettings();
            break;
        case Event::EightTrackGroups:
            if (pages.pSettings) pages.pSettings->Set8TGroups(data.first<2>());
            break;
        case Event::LockedMode:
            if (pages.pSettings) pages.pSettings->SetLockedMode(d0 != 0);
            break;
        case Event::ConverterStatusFlag:
            if (pages.pConfigurator) pages.pConfigurator->SetMonitorPhaseInvert(d0 != 0);
            break;
        case Event::ControlLock: {
            // Each page's own timer notices the flag and enables or disables its controls.
            const bool locked = d0 != 0;
            // As with the link event, only the EQ page in use gets the lock; the dynamics page
            // gets it in either case.
            if (m_nFourBand) {
                if (pages.pEq4Band) pages.pEq4Band->SetControlLock(locked);
            } else if (pages.pEqModule) {
                pages.pEqModule->SetControlLock(locked);
            }
            if (pages.pDynModule) pages.pDynModule->SetControlLock(locked);
            break;
        }
        case Event::LoadStore: {
            const std::string name = AnsiCodePageToUtf8(event.text());
            // The time is taken before LoadStore, so anything that reads it during the load
            // already sees this request. The dialog reports a load back to the engine within
            // kEngineLoadAnswerMs of it: one finishing after 59 s is reported, after 61 s it is
            // not.
            m_nLastStoreLoadTime = platform::uptimeMs();
            if (pages.pFiling) pages.pFiling->LoadStore(name, false);
            break;
        }
        case Event::PluginIndicator: {
            CTimecodeWindowTarget* timecode = pages.pTimecodeWindow;
            const bool on = d0 != 0;
            // Set only on a change, so repeated events do not update the indicator again.
            if (timecode && timecode->GetPluginFlag() != on) timecode->SetPluginFlag(on);
            break;
        }
        case Event::StatusText: {
            // The catalogue holds the argument to 1..260, so the text ends inside the data.
            const std::string text = AnsiCodePageToUtf8(event.text());
            CTimecodeWindowTarget* timecode = pages.pTimecodeWindow;
            if (timecode && timecode->GetSourceMode() == 4) timecode->ShowDawText(text);
            break;
        }
        case Event::FaderSettingComplete:
            ShowNotice(kFaderSettingText, kFaderSettingCaption, kSettingCompleteIcon);
            break;
        default: break;
    }
}

void CDlgPacketDataProcessing::ParseDawMessage(std::span<const std::uint8_t> packet) {
    auto decoded = BridgePacket::decodeFromBridge(packet);
    if (!decoded) return;
    const BridgePacket& record = decoded.value();
    CDAWWnd* daw = m_Pages.pDaw;
    // This test comes before the record is looked at, so without a DAW page the timecode text is
    // not passed on either.
    if (!daw) return;
    const int port = record.port();
    const int code = record.code();
    const std::uint8_t value = record.value();
    // Deferred in a lambda so that only the records that carry text pay for the conversion.
    const auto text = [&] { return WideToAnsi(record.text()); };

    // The per-strip records (mute, send mute and solo lamps, fader levels, meters, strip names)
    // have no view on the DAW page and are dropped.
    namespace R = ReportCode;
    // The tests run in order and the first match takes the record. Of the key lamp range only the
    // flip lamp is used; the other lamps end here without effect.
    if (R::kKeyLamps.holds(code)) {
        if (code == R::kFlipLamp) daw->SetFlipState(port, value > 0);
    } else if (R::kDisplayLines.holds(code)) {
        daw->SetParameterText(port, R::kDisplayLines.index(code), text());
    } else if (R::kParameterTexts.holds(code)) {
        daw->SetPortLine(port, R::kParameterTexts.index(code), text());
    } else if (R::kAutomationLamps.holds(code)) {
        daw->SetAutomationModes(port, R::kAutomationLamps.index(code), value);
    } else if (R::kRecordReadyLamps.holds(code)) {
        // Each port covers eight strips, and the page numbers channels across ports: port 2 with
        // index 3 is channel 19. The lamp's value is passed unchanged here, while the select lamp
        // below is reduced to on or off.
        daw->SetChannelRecArm(port, port * 8 + R::kRecordReadyLamps.index(code), value);
    } else if (R::kSelectLamps.holds(code)) {
        daw->SetChannelSelect(port, port * 8 + R::kSelectLamps.index(code), value != 0);
    } else if (code == R::kTimecode) {
        CTimecodeWindowTarget* timecode = m_Pages.pTimecodeWindow;
        // The window shows DAW text only in mode 1; in mode 4 the same display belongs to the
        // engine's status text, so the two sources do not overwrite each other.
        if (timecode && timecode->GetSourceMode() == 1) {
            timecode->ShowDawText(text());
        }
    } else if (code == R::kInsertName) {
        daw->SetPortTitle(port, text());
    } else if (R::kConsoleVpotRings.holds(code)) {
        daw->SetVPotValue(port, R::kConsoleVpotRings.index(code), value);
    } else if (code == R::kAssignMode) {
        daw->SetPortViewMode(port, value, true);
    } else if (code == R::kDawStatusLamp6) {
        daw->SetPortIndicatorA(port, value);
    } else if (code == R::kDawStatusLamp7) {
        daw->SetPortIndicatorB(port, value);
    } else if (code == R::kLinkStatus) {
        daw->SetPortByte(port, value);
    }
}

void CDlgPacketDataProcessing::OnPreampPacket(std::span<const std::uint8_t> packet) {
    auto decoded = PreampStatusRecord::decode(packet);
    // The decode result is tested before the page, and the record is read only after both tests,
    // since value() needs a successful decode.
    if (!decoded || !m_Pages.pPreamp) return;
    const PreampStatusRecord& record = decoded.value();
    m_Pages.pPreamp->OnPreampPacket(record.unit, record.kind, record.data);
}

void CDlgPacketDataProcessing::OnMonitorPacket(std::span<const std::uint8_t> packet) {
    auto decoded = MonitorSelectMessage::decode(packet);
    if (!decoded || !m_Pages.pSettings) return;
    // Only the selected entry is passed on; the settings page is the sole receiver of this link.
    m_Pages.pSettings->SetMonitorSelection(decoded->entry);
}

}  // namespace korvane
