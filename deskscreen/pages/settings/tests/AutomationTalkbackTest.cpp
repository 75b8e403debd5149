// The "Automation" dialog, its address entry and the external talkback dialog over a suite's own
// registry: what each writes, when the automation question comes and what its answers do, and the
// talkback's exclusion rules.

#include <gtest/gtest.h>

#include <QTimer>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "deskscreen/pages/settings/IPAddressEntry.h"
#include "deskscreen/pages/settings/KorAutomationSelDlg.h"
#include "deskscreen/pages/settings/KorExtTBDlg.h"
#include "deskscreen/res/DeskScreenResources.h"
#include "framework/dialogs/MessageBox.h"
#include "framework/drawing/Font.h"
#include "framework/windows/Monitors.h"
#include "framework/windows/tests/FrameworkTestSupport.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace {

using namespace korvane;
using A = CKorAutomationSelDlg;
using T = CKorExtTBDlg;

// Serves both as the default handed to ReadInt and as the expected result, so a value that was
// never written can be told from a stored 0.
constexpr int kAbsent = -99;

class SettingsDialogsTest : public ::testing::Test {
protected:
    // The answerer stands in for the operator: it records each message box's text and caption and
    // returns the answer the case has set, so no box waits for a click.
    SettingsDialogsTest() {
        res::RegisterDeskScreenResources();
        CMessageBox::SetAnswerer([this](const MessageBoxRequest& r) -> std::optional<int> {
            questions.push_back(r.text);
            captions.push_back(r.caption);
            return answer;
        });
    }
    // The answerer holds a pointer to this fixture and has to be removed before the fixture goes.
    ~SettingsDialogsTest() override { CMessageBox::SetAnswerer(nullptr); }

    // Runs the dialog; poke runs once it is open and returns what to press (0: nothing); a dialog
    // still open after that is ended with `closer` so the test goes on.
    template <typename Dialog>
    INT_PTR Run(Dialog& dialog, const std::function<int(Dialog&)>& poke, int closer) {
        // The timer is queued before DoModal and fires once the modal loop runs. Capturing by
        // reference works because DoModal does not return until the dialog has ended, so the
        // locals are still there. Press sends its message synchronously, which is why stillOpen
        // can be read straight after it.
        QTimer::singleShot(0, [&, closer] {
            const int press = poke(dialog);
            if (press != 0) Press(dialog, press);
            stillOpen = dialog.IsWindowVisible() != FALSE;
            if (stillOpen) Press(dialog, closer);
        });
        return dialog.DoModal();
    }
    // Sends the command straight to the dialog with no control handle, so it also works for
    // IDCANCEL, the command Escape produces, whether or not the dialog has such a button.
    static void Press(CWnd& dialog, int id) { dialog.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    // A click on a check box or radio button: it checks itself, then its parent hears of it.
    static void Click(CWnd& dialog, int id, bool radio = false) {
        // The state is set before the command goes out, so the dialog's handler already sees the
        // new state. A radio button always ends checked; a check box is toggled.
        auto* box = static_cast<CButton*>(dialog.GetDlgItem(id));
        box->SetCheck(radio || box->GetCheck() != BST_CHECKED ? BST_CHECKED : BST_UNCHECKED);
        Press(dialog, id);
    }
    static bool Checked(CWnd& dialog, int id) {
        return static_cast<CButton*>(dialog.GetDlgItem(id))->GetCheck() == BST_CHECKED;
    }
    // Each case starts from no values at all.
    void Clear() const {
        for (const char* name : {A::kTypeValue, A::kDirectValue}) user.DeleteValue(SuiteRegistryKey, name);
        user.DeleteValue(PluginRegistryKey, PluginEnabledValueName);
        for (const char* name : T::kValues) machine.DeleteValue(SuiteRegistryKey, name);
    }
    int User(std::string_view key, std::string_view name) const {
        int value = kAbsent;
        user.ReadInt(key, name, value, kAbsent);
        return value;
    }
    int Machine(std::string_view name) const {
        int value = kAbsent;
        machine.ReadInt(SuiteRegistryKey, name, value, kAbsent);
        return value;
    }

    // Declared before the two registry objects, so the suite is set up before they are built and
    // outlives them.
    testkit::ScopedSuite suite;
    CCurrentUserRegistryObject user;
    CLocalMachineRegistryObject machine;
    std::vector<std::string> questions, captions;
    int answer = IDOK;
    bool stillOpen = false;
};

// In these rows a question comes only when the change goes to or from Bravik, and a restart is
// asked for only after OK to that question. Cancelling it still closes the dialog but leaves the
// stored type and the plug-in value as they were.
TEST_F(SettingsDialogsTest, TheAutomationTypeIsWrittenAsTheQuestionsAnswerSays) {
    struct Case {
        const char* name;
        int stored;  // kAbsent: no value
        int radio;
        int answer;
        const char* question;  // nullptr: none asked
        int type, plugin, restart;
    };
    const char* toBravik = "Korvane Automation: Bravik.\r\nThe software will restart to apply the changes.";
    const char* toFaders = "Korvane Automation: Active Faders (DAW).\r\nThe software will restart to apply the changes.";
    const char* toPlugin = "Korvane Automation: Plugin.\r\nThe software will restart to apply the changes.";
    // The stored numbers are 0 for Active Faders, 1 for Bravik and 2 for the plug-in; the radio
    // column holds control ids. Rows that expect no question but carry IDCANCEL show that the
    // answer plays no part there: the new type is written all the same.
    const Case cases[] = {
        {"Bravik to Active Faders, cancelled", 1, A::ActiveFaders, IDCANCEL, toFaders, 1, kAbsent, 0},
        {"Bravik to Active Faders", 1, A::ActiveFaders, IDOK, toFaders, 0, 0, 1},
        {"Active Faders to Bravik, cancelled", 0, A::Bravik, IDCANCEL, toBravik, 0, kAbsent, 0},
        {"Active Faders to Bravik", 0, A::Bravik, IDOK, toBravik, 1, 0, 1},
        {"no type stored, to Bravik", kAbsent, A::Bravik, IDOK, toBravik, 1, 0, 1},
        {"Active Faders to the plug-in: no question, no restart", 0, A::Plugin, IDCANCEL, nullptr, 2, 1, 0},
        {"the plug-in to Active Faders", 2, A::ActiveFaders, IDCANCEL, nullptr, 0, 0, 0},
        {"Bravik to the plug-in", 1, A::Plugin, IDOK, toPlugin, 2, 1, 1},
        {"no change", 2, A::Plugin, IDOK, nullptr, 2, kAbsent, 0},
    };
    for (const Case& c : cases) {
        // The rows share one registry. Without this, the plug-in value 0 written by the second row
        // would still be there in the third, which expects none.
        Clear();
        questions.clear();
        captions.clear();
        if (c.stored != kAbsent) user.WriteInt(SuiteRegistryKey, A::kTypeValue, c.stored);
        answer = c.answer;
        A dialog;
        Run<A>(dialog, [&](A& d) { Click(d, c.radio, true); return A::OkButton; }, A::OkButton);
        EXPECT_FALSE(stillOpen) << c.name;
        if (c.question != nullptr) {
            EXPECT_EQ(questions, std::vector<std::string>{c.question}) << c.name;
            EXPECT_EQ(captions, std::vector<std::string>{"Korvane Automation"}) << c.name;
        } else {
            EXPECT_TRUE(questions.empty()) << c.name;
        }
        EXPECT_EQ(User(SuiteRegistryKey, A::kTypeValue), c.type) << c.name;
        EXPECT_EQ(User(PluginRegistryKey, PluginEnabledValueName), c.plugin) << c.name;
        EXPECT_EQ(dialog.m_bRestartNeeded, c.restart) << c.name;
    }
}

TEST_F(SettingsDialogsTest, TheAutomationDialogShowsTheStoredValuesAndClosesOnlyThroughOk) {
    user.WriteInt(SuiteRegistryKey, A::kTypeValue, 1);
    user.WriteString(PluginRegistryKey, DawIpValueName, "10.0.0.7");
    A dialog;
    std::vector<bool> radios;
    std::string address;
    // These start at the opposite of what is expected, so the checks fail if the poke never ran.
    bool direct = true, openAfterEscape = false;
    int directWritten = kAbsent;
    Run<A>(
        dialog,
        [&](A& d) {
            for (int id : {A::Bravik, A::ActiveFaders, A::Plugin}) radios.push_back(Checked(d, id));
            d.GetDlgItemText(A::AddressText, address);
            direct = Checked(d, A::DirectAudioCheck);
            Click(d, A::DirectAudioCheck);
            // Read while the dialog is still open, which separates a write at the click from one
            // made by OK.
            directWritten = User(SuiteRegistryKey, A::kDirectValue);
            // Neither the Escape command nor WM_CLOSE may end the dialog; openAfterEscape is taken
            // after both.
            Press(d, IDCANCEL);
            d.SendMessage(WM_CLOSE, 0, 0);
            openAfterEscape = d.IsWindowVisible() != FALSE;
            return A::OkButton;
        },
        A::OkButton);
    EXPECT_EQ(radios, (std::vector<bool>{true, false, false}));
    EXPECT_EQ(address, "10.0.0.7");
    EXPECT_FALSE(direct);
    EXPECT_EQ(directWritten, 1) << "written at the click";
    EXPECT_TRUE(openAfterEscape);
    EXPECT_EQ(User(SuiteRegistryKey, A::kDirectValue), 1) << "kept through OK without a type change";
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(dialog.m_bRestartNeeded, 0);
}

TEST_F(SettingsDialogsTest, AStoredTypeOutsideTheThreeChecksNoneAndOkWritesOnlyAChoice) {
    user.WriteInt(SuiteRegistryKey, A::kTypeValue, 7);
    std::vector<bool> radios;
    {
        // The first dialog lives in its own block, so it is gone before the second one opens on
        // the same values.
        A dialog;
        Run<A>(dialog, [&](A& d) {
            for (int id : {A::Bravik, A::ActiveFaders, A::Plugin}) radios.push_back(Checked(d, id));
            return A::OkButton;
        }, A::OkButton);
    }
    EXPECT_EQ(radios, (std::vector<bool>{false, false, false}));
    EXPECT_EQ(User(SuiteRegistryKey, A::kTypeValue), 7);
    EXPECT_EQ(User(PluginRegistryKey, PluginEnabledValueName), kAbsent);
    A dialog;
    // Whether a question comes here is not checked; the fixture's default answer, IDOK, would let
    // the change through.
    Run<A>(dialog, [&](A& d) { Click(d, A::Plugin, true); return A::OkButton; }, A::OkButton);
    EXPECT_EQ(User(SuiteRegistryKey, A::kTypeValue), 2);
    EXPECT_EQ(User(PluginRegistryKey, PluginEnabledValueName), 1);
}

TEST_F(SettingsDialogsTest, TheAddressEntryStoresItsAddressAtOkOnly) {
    std::string shown;
    {
        CIPAddressEntry entry;
        Run<CIPAddressEntry>(entry, [&](CIPAddressEntry& e) {
            e.Address().GetAddressString(shown);
            e.Address().SetAddressString("192.168.4.9");
            return IDCANCEL;
        }, IDCANCEL);
    }
    EXPECT_EQ(shown, "127.0.0.1") << "the default";
    EXPECT_EQ(CIPAddressEntry::StoredAddress(), "127.0.0.1");
    std::string stored;
    EXPECT_FALSE(user.ReadString(PluginRegistryKey, DawIpValueName, stored, "")) << "Cancel writes nothing";

    CIPAddressEntry entry;
    bool listShown = true;
    Run<CIPAddressEntry>(entry, [&](CIPAddressEntry& e) {
        listShown = e.GetDlgItem(CIPAddressEntry::UnusedList)->IsWindowVisible() != FALSE;
        e.Address().SetAddressString("192.168.4.9");
        return IDOK;
    }, IDCANCEL);
    EXPECT_FALSE(listShown);
    EXPECT_EQ(CIPAddressEntry::StoredAddress(), "192.168.4.9");
}

TEST_F(SettingsDialogsTest, SetNewIpRunsTheAddressEntryAndShowsTheAddressItStored) {
    A dialog;
    std::string before, after;
    bool found = false;
    Run<A>(dialog, [&](A& d) {
        d.GetDlgItemText(A::AddressText, before);
        // The address entry's own modal run: type an address and press its OK.
        QTimer::singleShot(0, [&] {
            // The entry is found by its caption because the automation dialog creates it itself.
            // FromHandlePermanent returns only an object already attached to the window, not a
            // temporary wrapper, which the cast to CIPAddressEntry relies on.
            const HWND entry = FindWindow(nullptr, CIPAddressEntry::kCaption);
            auto* wnd = static_cast<CIPAddressEntry*>(CWnd::FromHandlePermanent(entry));
            found = wnd != nullptr;
            if (wnd == nullptr) return;
            wnd->Address().SetAddressString("10.1.2.3");
            Press(*wnd, IDOK);
        });
        // This call does not return until the address entry has closed. The timer queued above
        // fires inside the entry's own modal loop, so the text read next is the one shown after
        // its OK.
        Press(d, A::SetAddressButton);
        d.GetDlgItemText(A::AddressText, after);
        return A::OkButton;
    }, A::OkButton);
    ASSERT_TRUE(found);
    EXPECT_EQ(before, "127.0.0.1");
    EXPECT_EQ(after, "10.1.2.3");
    EXPECT_EQ(CIPAddressEntry::StoredAddress(), "10.1.2.3");
}

// CUE 1, CUE 2 and TB may be on together; TB ALL and SPARE each stand alone. Checking a box clears
// those it excludes, and a stored mix that breaks the rules is settled at opening, with SPARE or
// TB ALL winning over the inputs.
TEST_F(SettingsDialogsTest, TalkbackBoxesExcludeEachOtherAsTheRulesSay) {
    struct Case {
        const char* name;
        std::array<int, 5> stored;  // CUE 1, CUE 2, TB, TB ALL, SPARE
        std::array<bool, 5> opened;
        int click;  // flag clicked, -1 none
        std::array<bool, 5> after;
    };
    const Case cases[] = {
        {"SPARE wins at opening", {1, 0, 0, 0, 1}, {0, 0, 0, 0, 1}, -1, {0, 0, 0, 0, 1}},
        {"TB ALL wins at opening", {1, 1, 0, 1, 0}, {0, 0, 0, 1, 0}, -1, {0, 0, 0, 1, 0}},
        {"TB ALL clears the three", {1, 1, 1, 0, 0}, {1, 1, 1, 0, 0}, T::TbAll, {0, 0, 0, 1, 0}},
        {"CUE 2 clears TB ALL", {0, 0, 0, 1, 0}, {0, 0, 0, 1, 0}, T::Cue2, {0, 1, 0, 0, 0}},
        {"TB clears SPARE", {0, 0, 0, 0, 1}, {0, 0, 0, 0, 1}, T::Tb, {0, 0, 1, 0, 0}},
        {"SPARE clears the inputs", {1, 0, 1, 0, 0}, {1, 0, 1, 0, 0}, T::Spare, {0, 0, 0, 0, 1}},
        {"unchecking SPARE changes nothing else", {0, 0, 0, 0, 1}, {0, 0, 0, 0, 1}, T::Spare, {0, 0, 0, 0, 0}},
        {"CUE 1, CUE 2 and TB combine", {1, 0, 1, 0, 0}, {1, 0, 1, 0, 0}, T::Cue2, {1, 1, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        Clear();
        // The columns of a row follow the order of T::kValues and T::kBoxes, so one index picks
        // the stored value, the box and the expected state. The click column is such an index too,
        // not a control id.
        for (int f = 0; f < T::kFlags; ++f)
            machine.WriteInt(SuiteRegistryKey, T::kValues[static_cast<std::size_t>(f)], c.stored[static_cast<std::size_t>(f)]);
        std::array<bool, 5> opened{}, after{};
        T dialog;
        Run<T>(dialog, [&](T& d) {
            for (int f = 0; f < T::kFlags; ++f) opened[static_cast<std::size_t>(f)] = Checked(d, T::kBoxes[static_cast<std::size_t>(f)]);
            if (c.click >= 0) Click(d, T::kBoxes[static_cast<std::size_t>(c.click)]);
            for (int f = 0; f < T::kFlags; ++f) after[static_cast<std::size_t>(f)] = Checked(d, T::kBoxes[static_cast<std::size_t>(f)]);
            return T::OkButton;
        }, T::OkButton);
        EXPECT_EQ(opened, c.opened) << c.name;
        EXPECT_EQ(after, c.after) << c.name;
        // OK writes all five values, a 0 for each unchecked box. In the first row CUE 1 is stored
        // as 1, is shown unchecked because SPARE wins, and ends up stored as 0.
        for (int f = 0; f < T::kFlags; ++f)
            EXPECT_EQ(Machine(T::kValues[static_cast<std::size_t>(f)]), after[static_cast<std::size_t>(f)] ? 1 : 0)
                << c.name << ": " << T::kValues[static_cast<std::size_t>(f)];
    }
}

TEST_F(SettingsDialogsTest, EscapeLeavesTheTalkbackDialogOpenAndWritesNothing) {
    T dialog;
    bool open = false;
    int written = 0;
    Run<T>(dialog, [&](T& d) {
        Click(d, T::kBoxes[T::Cue1]);
        Press(d, IDCANCEL);
        d.SendMessage(WM_CLOSE, 0, 0);
        open = d.IsWindowVisible() != FALSE;
        // Taken before OK is pressed: the box is checked but nothing is stored yet. After OK, CUE
        // 1 reads 1 and the untouched SPARE reads 0 rather than absent.
        written = Machine("ExtTB_CUE1");
        return T::OkButton;
    }, T::OkButton);
    EXPECT_TRUE(open);
    EXPECT_EQ(written, kAbsent);
    EXPECT_EQ(Machine("ExtTB_CUE1"), 1);
    EXPECT_EQ(Machine("ExtTB_SPARE"), 0);
}

TEST_F(SettingsDialogsTest, TheTalkbackOkCaptionKeepsTheDialogsFontSizeOnAWideScreen) {
    // Scaled to the screen a second time, the caption outgrew its button on a 1280 x 960 screen.
    CMonitors::Install(MonitorLayout::Single(1280, 960));
    T dialog;
    LOGFONT caption{};
    LOGFONT page{};
    Run<T>(dialog, [&](T& d) {
        // Grabbing the widget renders the button, so its font is read after a paint and includes
        // whatever painting did to it.
        test::WidgetOf(*d.GetDlgItem(T::OkButton))->grab();
        d.GetDlgItem(T::OkButton)->GetFont()->GetLogFont(&caption);
        d.GetFont()->GetLogFont(&page);
        return T::OkButton;
    }, T::OkButton);
    // The installed layout is global and would otherwise carry over into later tests.
    CMonitors::Uninstall();
    EXPECT_EQ(caption.lfHeight, page.lfHeight);
    EXPECT_EQ(caption.lfWeight, 600) << "bold";
}

}  // namespace
