// The converter configurator over a suite's own registry, with DeskEngine's end of the console
// link listening and the suite's clock in the test's hands: the first-status sequence and its
// waits, what a status sends and when, the rate following a card, the routing rules and the
// channel capacity, MADI duplicates and chains, and the inputs it refuses.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "common/wire/DeskMessage.h"
#include "common/wire/EventMessage.h"
#include "deskscreen/pages/settings/Dlg_ReAssign.h"
#include "deskscreen/pages/settings/FW_Configurator.h"
#include "deskscreen/pages/tests/PageTest.h"
#include "common/gui/DisplayScaler.h"
#include "common/gui/DisplaySettingsNames.h"
#include "framework/drawing/Bitmap.h"
#include "framework/windows/Monitors.h"
#include "framework/windows/TimerQueue.h"
#include "framework/windows/tests/FrameworkTestSupport.h"
#include "framework/windows/tests/WindowPicture.h"
#include "testkit/fixtures/ManualTime.h"

namespace {

using namespace korvane;
using namespace std::chrono_literals;
using C = CFW_Configurator;


// What crossed the link, in order: "E35", "E36:card:id", "E37:card", "C:card:w0:w1:start".
using Sent = std::vector<std::string>;

std::string Describe(const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty()) return "?";
    if (bytes[0] == EventMessage::kType) {
        const auto e = EventMessage::decode(bytes);
        if (!e.ok()) return "bad event";
        const auto& v = e.value();
        if (v.code == 36) return "E36:" + std::to_string(v.data[0]) + ":" + std::to_string(v.data[1]);
        if (v.code == 37) return "E37:" + std::to_string(v.data[0]);
        if (v.code == 35) return "E35:" + std::to_string(v.data[0]);
        return "E" + std::to_string(v.code);
    }
    if (bytes[0] == ConverterConfigMessage::kType) {
        const auto m = ConverterConfigMessage::decode(bytes);
        if (!m.ok()) return "bad config";
        const auto& r = m.value().record;
        auto word = [&](int at) {
            return static_cast<std::uint32_t>(r[at]) | (static_cast<std::uint32_t>(r[at + 1]) << 8) |
                   (static_cast<std::uint32_t>(r[at + 2]) << 16) | (static_cast<std::uint32_t>(r[at + 3]) << 24);
        };
        char text[64];
        std::snprintf(text, sizeof text, "C:%d:%08x:%06x:%d", r[2], word(4), word(8), r[12]);
        return text;
    }
    return "type " + std::to_string(bytes[0]);
}

ConverterStatusMessage Status(int card, int rate, int lock, int fireWire, int slave = 0, int madi = 0, int rx = 0) {
    ConverterStatusMessage s;
    s.status[2] = static_cast<std::uint8_t>(card);
    s.status[4] = static_cast<std::uint8_t>(rate);
    s.status[6] = static_cast<std::uint8_t>(lock);
    s.status[7] = static_cast<std::uint8_t>(fireWire);
    s.status[8] = static_cast<std::uint8_t>(slave);
    s.status[9] = static_cast<std::uint8_t>(madi);
    s.status[10] = static_cast<std::uint8_t>(rx);
    return s;
}

class ConverterConfiguratorTest : public test::PageTest {
protected:
    ConverterConfiguratorTest() {
        answer = IDNO;
        OpenMain(main);
    }

    void Machine(std::string_view name, int value) { machine.WriteInt(SuiteRegistryKey, name, value); }
    int MachineInt(std::string_view name, int def = -99) const {
        int v = def;
        machine.ReadInt(SuiteRegistryKey, name, v, def);
        return v;
    }
    // Cards 0 and 1 under channels 1-8 and 9-16 (card 1 with a slave on 17-24 when asked).
    void TwoCards(bool madi = false, std::uint32_t extraBits = 0) {
        Machine("BucketsDetected", static_cast<int>(0x5u | extraBits));
        Machine("Start Channel for CardId 00", 1);
        Machine("Start Channel for CardId 01", 9);
        Machine("MADI Selected", madi ? 1 : 0);
    }
    void Open() {
        ASSERT_TRUE(config.Create(C::IDD, &main));
        Drain();  // nothing is sent before the first status
    }
    // Everything the configurator sent up to now, in order.
    Sent Drain() {
        Sent out;
        for (auto bytes = sink.Next(); !bytes.empty(); bytes = sink.Next()) out.push_back(Describe(bytes));
        return out;
    }
    // Moves the clock past a running wait.
    void EndWait(int ms) {
        ASSERT_TRUE(config.IsWaiting());
        test::AdvanceTimers(time, static_cast<std::uint64_t>(ms) + C::kWaitTickMs);
        test::AdvanceTimers(time, C::kWaitTickMs);
    }
    void FinishWaits() {
        for (int i = 0; i < 40 && config.IsWaiting(); ++i) test::AdvanceTimers(time, 3100);
        ASSERT_FALSE(config.IsWaiting());
    }
    void Click(int id) {
        CWnd* box = config.GetDlgItem(id);
        ASSERT_NE(box, nullptr);
        if (config.IsDlgButtonChecked(id) == BST_CHECKED)
            config.CheckDlgButton(id, BST_UNCHECKED);
        else
            config.CheckDlgButton(id, BST_CHECKED);
        config.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(box->m_hWnd));
    }
    bool Checked(int id) { return config.IsDlgButtonChecked(id) == BST_CHECKED; }
    bool Enabled(int id) { return config.GetDlgItem(id)->IsWindowEnabled() != FALSE; }
    std::string Text(int id) {
        std::string t;
        config.GetDlgItemText(id, t);
        return t;
    }
    // The first statuses of both cards, their waits run out.
    void StartTwoCards(int rate = 0) {
        config.OnCardStatus(Status(0, rate, 1, 1));
        FinishWaits();
        config.OnCardStatus(Status(1, rate, 1, 1));
        FinishWaits();
    }

    testkit::ManualTime time{1000};
    CLocalMachineRegistryObject machine;
    CWnd main;
    C config{sink, {}};
};

// Grown from its 640 x 480 design to a 1280 x 1024 monitor: every control, its four picture
// buttons among them, is drawn and within reach, and each picture button shows its picture at
// the button's grown size.
TEST_F(ConverterConfiguratorTest, GrownToALargeMonitorItsPictureButtonsShowTheirPicturesWhole) {
    CMonitors::Install(MonitorLayout::Single(1280, 1024));
    CCurrentUserRegistryObject().WriteBool(InterfaceSettingsKey, NormalDisplayValueName, false);
    CDisplayScaler::s_ColourScheme = ColourScheme{};
    Open();
    config.ShowWindow(SW_SHOW);
    test::Pump();
    CRect window;
    config.GetWindowRect(&window);
    EXPECT_GT(window.Width(), 1000) << "grown from 640";
    EXPECT_EQ(test::WindowPicture(config).Faults(), std::vector<std::string>{});
    EXPECT_EQ(test::WindowPicture::OutOfReach(config), std::vector<std::string>{});
    for (const int id : {C::BoardMappingButton, C::ApplyButton, C::RescanButton, C::CloseButton}) {
        CStaticBitmapButton& button = config.Button(id);
        CRect client;
        button.GetClientRect(&client);
        BITMAP shown{};
        ASSERT_NE(CBitmap::FromHandle(button.GetShownBitmap())->GetBitmap(&shown), 0) << id;
        EXPECT_GT(client.Width(), 90) << id << ": grown from 90";
        EXPECT_EQ(CSize(shown.bmWidth, shown.bmHeight), client.Size()) << id;
        button.SetState(CStaticBitmapButton::OffPressed);
        ASSERT_NE(CBitmap::FromHandle(button.GetShownBitmap())->GetBitmap(&shown), 0) << id;
        EXPECT_EQ(CSize(shown.bmWidth, shown.bmHeight), client.Size()) << id << " pressed";
        button.SetState(CStaticBitmapButton::Off);
    }
    config.DestroyWindow();
    CDisplayScaler::s_ColourScheme = ColourScheme{};
    CMonitors::Uninstall();
}

TEST_F(ConverterConfiguratorTest, TheFirstStatusStartsTheSequenceAndQueuesWhatComesDuringItsWaits) {
    TwoCards();
    Open();
    config.OnCardStatus(Status(0, 0, 1, 1));
    // Event 35 first; initialising from the registry sends both placed cards once (not yet
    // detected), then the 15 s wait runs.
    EXPECT_EQ(Drain(), (Sent{"E35:0", "C:0:0003c020:01803c:1", "C:1:0003c000:01803c:9"}));
    EXPECT_TRUE(config.IsWaiting());
    ASSERT_NE(config.GetProgress(), nullptr);
    EXPECT_EQ(config.GetProgress()->Text(), "Initialising Digital Converter System [FireWire].\nPlease Wait...");
    EXPECT_EQ(config.PendingMask(), 0x5u);
    EXPECT_EQ(config.GetSyncMaster(), 0);

    // A status during the wait waits too.
    config.OnCardStatus(Status(1, 0, 1, 1));
    EXPECT_EQ(config.QueuedSteps(), 2u) << "the rest of the first status, then card 1's";
    test::AdvanceTimers(time, 14000);
    EXPECT_TRUE(config.IsWaiting());
    EXPECT_TRUE(Drain().empty());

    EndWait(1000);
    // Card 0 gives up its bucket bit and its ID; card 1 then empties the mask, so its
    // configuration goes out (detected now) with the card's send wait.
    EXPECT_EQ(Drain(), (Sent{"E36:0:0", "E36:1:0", "C:1:0003c002:01803c:9"}));
    EXPECT_EQ(config.PendingMask(), 0u);
    EXPECT_TRUE(config.IsWaiting());
    EXPECT_EQ(config.GetProgress()->Text(), "Updating System Configuration [ID: 1].\nPlease Wait...");
    EndWait(C::kCardWaitMs);
    EXPECT_FALSE(config.IsWaiting());
    EXPECT_EQ(Text(C::LockText), "Locked");

    // Card 0's next status: detected since its last send, so it goes out; then it is quiet.
    config.OnCardStatus(Status(0, 0, 1, 1));
    FinishWaits();
    EXPECT_EQ(Drain(), (Sent{"C:0:0003c022:01803c:1"}));
    config.OnCardStatus(Status(0, 0, 1, 1));
    EXPECT_FALSE(config.IsWaiting());
    EXPECT_TRUE(Drain().empty()) << "nothing changed since the last send";
    // Lock lost on the sync master.
    config.OnCardStatus(Status(0, 0, 0, 1));
    EXPECT_EQ(Text(C::LockText), "NOT Locked");
    EXPECT_FALSE(config.IsLocked());
}

TEST_F(ConverterConfiguratorTest, ASlaveBitInTheDetectedMaskDoesNotHoldBackTheSends) {
    TwoCards(false, 0x2);  // slot 1, card 0's slave, also present
    Machine("Start Channel for CardId 01", 17);
    Open();
    StartTwoCards();
    EXPECT_EQ(config.PendingMask(), 0u);
    const Sent sent = Drain();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().substr(0, 4), "C:1:") << "card 1 was sent once the master bits were gone";
}

TEST_F(ConverterConfiguratorTest, TheRateFollowsACardAndEveryCardIsSentAtItsNextStatus) {
    TwoCards();
    Open();
    StartTwoCards();
    Drain();
    EXPECT_TRUE(config.RateFollowsCard());
    EXPECT_FALSE(Enabled(C::RateList)) << "the rate comes from the cards";
    config.OnCardStatus(Status(0, 3, 1, 1));
    FinishWaits();
    EXPECT_EQ(config.GetRateIndex(), 3);
    EXPECT_EQ(MachineInt("FirewireSampleRate"), 96000);
    EXPECT_EQ(config.GetSampleRateIndex(), 3);
    // Rate bits 2-4 = 3: card 0 goes out now, card 1 at its own next status.
    EXPECT_EQ(Drain(), (Sent{"C:0:0003c02e:01803c:1"}));
    config.OnCardStatus(Status(1, 3, 1, 1));
    FinishWaits();
    EXPECT_EQ(Drain(), (Sent{"C:1:0003c00e:01803c:9"}));
}

TEST_F(ConverterConfiguratorTest, TheMonitorPhaseInvertSendsEveryCardAgain) {
    TwoCards(false, 0x100);  // and the monitor
    Open();
    StartTwoCards();
    config.OnCardStatus(Status(4, 0, 1, 1));
    FinishWaits();
    Drain();
    config.SetMonitorPhaseInvert(false);
    FinishWaits();
    const Sent off = Drain();
    ASSERT_EQ(off.size(), 3u);
    EXPECT_EQ(off[2], "C:4:00008002:000000:65") << "bits 16-17 clear with the flag off";
    config.SetMonitorPhaseInvert(true);
    FinishWaits();
    const Sent on = Drain();
    ASSERT_EQ(on.size(), 3u);
    EXPECT_EQ(on[2], "C:4:00038002:000000:65");
}

TEST_F(ConverterConfiguratorTest, RoutingRulesHoldTheBoxesToWhatTheSystemCarries) {
    TwoCards();
    Open();
    StartTwoCards();
    config.OnBlockRadio(1146);
    ASSERT_EQ(config.GetCurrentCard(), 0);
    // Two sources to the DAW at most: the third box is disabled.
    Click(C::ToDawDirect);
    Click(C::ToDawDline);
    EXPECT_FALSE(Enabled(C::ToDawDmon));
    ConverterCardConfig stored;
    config.ReadCardConfig(0, stored);
    EXPECT_EQ(ConverterBoardRouting::Read(stored, false).toDaw, 3) << "DO+DL is stored at once";
    EXPECT_EQ(config.TotalChannels(), 176);
    EXPECT_EQ(config.FreeChannels(), 176 - 16);
    EXPECT_EQ(Text(C::FwCount), "160/176 free.");
    // One DAW return: choosing it for the channels' DLINE input excludes the AES receivers.
    Click(C::DlineFromDaw);
    EXPECT_TRUE(Checked(C::DlineFromDaw));
    EXPECT_FALSE(Enabled(C::DlineFromAes));
    EXPECT_EQ(config.FreeChannels(), 176 - 24);
    // At 176.4 kHz over FireWire only one source may go to the DAW.
    config.OnCardStatus(Status(0, 4, 1, 1));
    FinishWaits();
    config.OnBlockRadio(1146);
    EXPECT_FALSE(Checked(C::ToDawDirect)) << "the high family keeps a routing of its own";
    Click(C::ToDawDirect);
    EXPECT_TRUE(Checked(C::ToDawDirect));
    EXPECT_FALSE(Enabled(C::ToDawDline));
    EXPECT_FALSE(Enabled(C::ToDawDmon));
    EXPECT_EQ(config.TotalChannels(), 44);
}

TEST_F(ConverterConfiguratorTest, AClickThatNeedsChannelsThereAreNotIsUndone) {
    // Eight cards' worth of routing on four cards with slaves fills the high family's 44 channels.
    Machine("BucketsDetected", 0xFF);
    for (int c = 0; c < 4; ++c) Machine("Start Channel for CardId 0" + std::to_string(c), 1 + 16 * c);
    Machine("FirewireSampleRate", 176400);
    Open();
    for (int c = 0; c < 4; ++c) {
        config.OnCardStatus(Status(c, 4, 1, 1));
        FinishWaits();
    }
    int clicked = 0;
    for (int id : {1146, 1147, 1148, 1151, 1152}) {
        config.OnBlockRadio(static_cast<UINT>(id));
        if (config.FreeChannels() >= 8) {
            Click(C::ToDawDirect);
            ++clicked;
            EXPECT_TRUE(Checked(C::ToDawDirect));
        }
    }
    EXPECT_EQ(clicked, 5);
    EXPECT_EQ(config.FreeChannels(), 4);
    config.OnBlockRadio(1153);
    Click(C::ToDawDirect);
    EXPECT_FALSE(Checked(C::ToDawDirect)) << "4 channels free: the click is undone";
    ConverterCardConfig stored;
    config.ReadCardConfig(2, stored);
    EXPECT_EQ(ConverterBoardRouting::Read(stored, true).toDaw, 0) << "and nothing was stored";
}

TEST_F(ConverterConfiguratorTest, MadiSendsTheChannelChoicesAndRefusesDuplicatesOnApply) {
    TwoCards(true);
    Machine("MADI Port To Bucket 0 Assign", 0);
    Machine("MADI Port To Bucket 1 Assign", 0);
    Open();
    config.OnCardStatus(Status(0, 0, 1, 0, 0, 1));
    FinishWaits();
    config.OnCardStatus(Status(1, 0, 1, 0, 0, 1));
    FinishWaits();
    EXPECT_EQ(Drain(), (Sent{"E35:1", "C:0:0003c020:01803c:1", "C:1:0003c000:01803c:9", "E36:0:0", "E36:1:0",
                             "C:1:0003c002:01803c:9"}));
    // Card 0's next status sends it and empties the second mask: over MADI every card goes out
    // once more, each after its channel choices.
    config.OnCardStatus(Status(0, 0, 1, 0, 0, 1));
    FinishWaits();
    const Sent resend = Drain();
    EXPECT_EQ(resend, (Sent{"C:0:0003c022:01803c:1", "E37:0", "C:0:0003c022:01803c:1", "E37:1",
                            "C:1:0003c002:01803c:9"}));
    // Both cards send Channels Direct Output on the same MADI group.
    config.OnBlockRadio(1146);
    Click(C::ToDawDirect);
    config.OnBlockRadio(1147);
    Click(C::ToDawDirect);
    config.OnApply();
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{C::kDuplicateText});
    EXPECT_TRUE(Drain().empty()) << "a duplicate sends nothing";
    // Another group for card 1: Apply sends its choices (event 37) before its record.
    config.SetMadiSelection(2, 0, 0, 1);
    config.OnApply();
    FinishWaits();
    const Sent sent = Drain();
    ASSERT_EQ(sent.size(), 4u) << "card 0 changed since its last send, card 1 is the current card";
    EXPECT_EQ(sent[0], "E37:0");
    EXPECT_EQ(sent[2], "E37:1");
    EXPECT_EQ(sent[3].substr(0, 4), "C:1:");
}

TEST_F(ConverterConfiguratorTest, TheBoardMappingWorksOutTheChainsAndPlacesTheCards) {
    TwoCards(true, 0x100);
    Open();
    ConverterBoardMapping mapping = config.BoardMappingData();
    mapping.slotTable[0] = {1, 17};
    mapping.slotTable[2] = {1, 1};
    mapping.slotTable[8] = {1, 65};
    mapping.madiPort = {1, 1, 0, 0, 1};
    answer = IDNO;
    config.ApplyBoardMapping(mapping);
    // Port 1: the monitor first, then by rising start channel: card 1 (1), card 0 (17).
    EXPECT_EQ(Drain(), (Sent{"E36:4:0", "E36:1:1", "E36:0:2"}));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{C::kRestartText});
    EXPECT_EQ(config.ChainPosition(1, 4), 0);
    EXPECT_EQ(config.ChainPosition(1, 0), 2);
    EXPECT_EQ(config.ChainPosition(0, 0), 255);
    EXPECT_EQ(MachineInt("Start Channel for CardId 00"), 17);
    EXPECT_EQ(MachineInt("Start Channel for CardId 01"), 1);
    EXPECT_EQ(MachineInt("MADI Port To Bucket 4 Assign"), 1);
    EXPECT_EQ(MachineInt("MADI Port 1 Bucket 0 ID "), 2);
    int chain = -1;
    machine.ReadInt(std::string(SuiteRegistryKey) + "\\MADI_Chain", "MADI Chain Port 1 Bucket 1 ID ", chain, -1);
    EXPECT_EQ(chain, 1);
    EXPECT_EQ(config.BlockSlot(2), 0);
    EXPECT_EQ(config.BlockSlot(0), 2);
    EXPECT_EQ(config.GetSyncMaster(), 1) << "the card on channel 1 is the sync master";
}

TEST_F(ConverterConfiguratorTest, CancelInTheBoardMappingAppliesNothing) {
    TwoCards(true);
    Open();
    config.OnCardStatus(Status(0, 0, 1, 0, 0, 1));
    FinishWaits();
    Drain();
    int handedStart = -1;
    config.m_RunBoardMapping = [&](CDlg_ReAssign& dialog) -> INT_PTR {
        handedStart = dialog.GetSlots()[2].startChannel;
        return IDCANCEL;
    };
    config.OnBoardMapping();
    EXPECT_EQ(handedStart, 9) << "the dialog is handed the slot table";
    EXPECT_TRUE(Drain().empty()) << "no bucket IDs";
    EXPECT_TRUE(boxes.empty()) << "no restart question";
    int chain = -1;
    machine.ReadInt(std::string(SuiteRegistryKey) + "\\MADI_Chain", "MADI Chain Port 0 Bucket 0 ID ", chain, -1);
    EXPECT_EQ(chain, -1) << "nothing written";
    // OK takes back what the dialog holds and applies it.
    config.m_RunBoardMapping = [](CDlg_ReAssign&) -> INT_PTR { return IDOK; };
    config.OnBoardMapping();
    EXPECT_EQ(Drain(), (Sent{"E36:0:0", "E36:1:1"}));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{C::kRestartText});
}

TEST_F(ConverterConfiguratorTest, BadInputIsRefusedOrReadAsTheDefault) {
    TwoCards();
    Machine("Start Channel for CardId 01", 12);  // not where a block starts: card 1 is not mapped
    machine.WriteString(SuiteRegistryKey, "FirewireBucketPair0_Lo", "01BFFC03FFC020");
    Open();
    config.OnCardStatus(Status(5, 0, 1, 1));
    EXPECT_FALSE(config.IsWaiting()) << "a card above 4 is refused";
    EXPECT_TRUE(Drain().empty());
    ConverterCardConfig record;
    EXPECT_EQ(config.ReadCardConfig(5, record), "");
    EXPECT_EQ(config.ReadCardConfig(0, record), "01bffc03ffc020") << "an unreadable text reads as the default";
    config.OnCardStatus(Status(0, 0, 1, 1));
    EXPECT_EQ(config.BlockSlot(0), 0);
    EXPECT_EQ(config.BlockSlot(1), -1);
    EXPECT_FALSE(Enabled(1147));
    EXPECT_EQ(config.SlotStart(2), 0);
    // Only card 0 goes out at start-up.
    EXPECT_EQ(Drain(), (Sent{"E35:0", "C:0:0003c020:01803c:1"}));
}

TEST_F(ConverterConfiguratorTest, ProductionTestSlaveSyncSendsEveryCardWithoutTheSyncMasterBits) {
    Machine("FWProductionTesting", 1);
    Machine("BucketsDetected", 0x1);
    Open();
    std::string caption;
    config.GetWindowText(caption);
    EXPECT_EQ(caption, std::string(C::kCaption) + C::kTestModeSuffix);
    EXPECT_EQ(Text(C::InfoShow), "Set Slave Sync");
    EXPECT_EQ(MachineInt("Start Channel for Slave CardId 02"), 9);
    config.OnCardStatus(Status(0, 0, 1, 1));
    FinishWaits();
    config.OnCardStatus(Status(0, 0, 1, 1));
    FinishWaits();
    const auto w0 = [](const std::string& sent) { return std::stoul(sent.substr(4, 8), nullptr, 16); };
    Sent sent = Drain();
    ASSERT_FALSE(sent.empty());
    EXPECT_NE(w0(sent.back()) & 0x20, 0u) << "the test configuration goes out as sync master";
    Click(C::InfoShow);
    FinishWaits();
    EXPECT_EQ(MachineInt("ProdTest_SlaveSync"), 1);
    sent = Drain();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(w0(sent[0]) & 0x1C0001E0u, 0u) << "bits 5-8 and 26-28 clear: " << sent[0];
    EXPECT_FALSE(config.IsStatusShownOnDesktop()) << "the box is no status display in test mode";
}

TEST_F(ConverterConfiguratorTest, ClearAllRoutingWritesEveryCardsDefaultOnYes) {
    TwoCards();
    Open();
    StartTwoCards();
    config.OnBlockRadio(1146);
    Click(C::ToDawDirect);
    answer = IDNO;
    config.OnClearAllRoutingCommand();
    ConverterCardConfig record;
    EXPECT_NE(config.ReadCardConfig(0, record), "01bffc03ffc020") << "No keeps the routing";
    answer = IDYES;
    config.OnClearAllRoutingCommand();
    EXPECT_EQ(config.ReadCardConfig(0, record), "01bffc03ffc020");
    std::string text;
    machine.ReadString(SuiteRegistryKey, "FirewireBucketPair4_Hi", text, "");
    EXPECT_EQ(text, "00000000000000");
    EXPECT_FALSE(Checked(C::ToDawDirect));
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{C::kClearText, C::kClearText}));
}

TEST_F(ConverterConfiguratorTest, AChangeOfSystemSendsEvent35AtOnceAndStartsOver) {
    TwoCards();
    Open();
    StartTwoCards();
    Drain();
    config.SendMessage(WM_COMMAND, MAKEWPARAM(C::MadiRadio, BN_CLICKED), 0);
    EXPECT_EQ(Drain(), (Sent{"E35:1"}));
    EXPECT_EQ(MachineInt("MADI Selected"), 1);
    EXPECT_TRUE(config.IsWaiting());
    EXPECT_EQ(config.GetProgress()->Text(), "Changing Digital Converter System [MADI].\nPlease Wait...");
    config.OnCardStatus(Status(0, 0, 1, 0, 0, 1));  // queued behind the change
    EndWait(C::kSystemWaitMs);
    // The queued status is the first again over MADI.
    const Sent sent = Drain();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0], "E35:1");
}

}  // namespace
