/*
 * Builds the front panel's dialog table in code. MakeItems appends the controls to one vector,
 * laying out regular groups by loops over small local tables, and finally moves the group boxes
 * behind everything else. Get runs it once, on its first call, and wraps the items in a template
 * with the font size asked for. Other code finds a control by its id, and several id ranges are
 * computed from a loop index, so ids and table order have to be changed with care.
 */
#include "deskengine/shell/FrontPanelTemplate.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace korvane {

namespace {

// WS_TABSTOP is named here so that the Tab key reaches the trackbars.
constexpr DWORD kTrackVert = TBS_VERT | TBS_BOTH | TBS_NOTICKS | WS_TABSTOP;
constexpr DWORD kTrackHorz = TBS_HORZ | TBS_BOTH | TBS_NOTICKS | WS_TABSTOP;
// The user can pick from such a list but not type into it. The large heights given to these combo
// boxes below are those of the opened list, not of the closed box.
constexpr DWORD kDropList = CBS_DROPDOWNLIST | WS_VSCROLL;

// The per-fader switch captions and their column labels.
const char* const kDigits[] = {"1", "2", "3", "4", "5", "6", "7", "8"};

// Several controls are adjusted through v.back() right after they are added, so nothing may be
// inserted between an add and the v.back() line that follows it.
std::vector<DialogItem> MakeItems() {
    std::vector<DialogItem> v;
    auto add = [&v](DialogItem item) { v.push_back(item); };

    // --- the faders: columns of "O", "M", "S", "G", the fader, its level and its name ---
    constexpr int kFaderIds[] = {1005, 1006, 1007, 1008, 1016, 1017, 1018, 1019};
    // Neither these ids nor the fader ids can be computed from the column: 1102 to 1105 are
    // monitor keys and 1108 is a check box.
    constexpr int kNameIds[] = {1101, 1106, 1107, 1109, 1110, 1111, 1112, 1113};
    constexpr int x0 = 7;
    constexpr int dx = 26;
    // Columns 0 to 7 are the channel faders and column 8 is the master, which takes its fader and
    // level ids from outside the channel ranges.
    for (int f = 0; f <= 8; ++f) {
        const int x = x0 + f * dx;
        // Four switch ids a column, in the order O, M, S, G. Column 2 starts at 1129, so its S is
        // 1131; the master column takes 1153 to 1156, just below Play at 1157.
        const int base = 1121 + 4 * f;
        add(PUSHBUTTON("O", base, x, 7, 22, 11, f == 8 ? WS_DISABLED : 0));
        // The master's O stays in the table, hidden and disabled, so its column keeps the same
        // four-id pattern as the others.
        if (f == 8) v.back().style &= ~WS_VISIBLE;
        add(PUSHBUTTON("M", base + 1, x, 19, 22, 11));
        add(PUSHBUTTON("S", base + 2, x, 31, 22, 11));
        add(PUSHBUTTON("G", base + 3, x, 43, 22, 11));
        add(CONTROL("", f < 8 ? kFaderIds[f] : 1159, TRACKBAR_CLASS, kTrackVert, x + 1, 56, 20, 80));
        // Level ids 1030 to 1037 end right before the selection buttons at 1038. The box is 25
        // wide on a pitch of 26, which leaves one unit between neighbours.
        add(EDITTEXT(f < 8 ? 1030 + f : 1160, x - 1, 138, 25, 11, ES_READONLY | ES_CENTER));
        if (f < 8)
            add(EDITTEXT(kNameIds[f], x, 151, 22, 11, ES_READONLY | ES_CENTER));
        else
            add(CTEXT("Master", 1502, x, 153, 22, 9));
    }

    // --- automation masters, keyboard keys, fader bank and button choice ---
    constexpr int ax = 245;
    const struct {
        const char* text;
        int id;
    } masters[] = {{"Run", 1114}, {"Rec", 1115}, {"Play", 1116}, {"Trim", 1166},
                   {"Glide", 1117}, {"To End", 1118}, {"+/-", 1119}, {"Shift", 1120}};
    // Four to a row: "To End" has i = 5, so column 1 of row 1, at x 275 and y 20. The bound is
    // written by hand, here and in the table loops below, and must match the number of entries.
    for (int i = 0; i < 8; ++i) add(PUSHBUTTON(masters[i].text, masters[i].id, ax + (i % 4) * 30, 7 + (i / 4) * 13, 28, 11));
    // Captions repeat on this panel (Play is also 1116, and "<" occurs several times), so only the
    // id tells such buttons apart.
    add(PUSHBUTTON("Play", 1157, ax, 34, 28, 11));
    add(PUSHBUTTON("Stop", 1158, ax + 30, 34, 28, 11));
    add(PUSHBUTTON("Internal TC", 1002, ax + 60, 34, 58, 11));
    add(LTEXT("Current ID", IDC_STATIC, ax, 50, 46, 8));
    add(COMBOBOX(1163, ax + 48, 48, 70, 120, kDropList));
    add(LTEXT("Solo Button Is", IDC_STATIC, ax, 64, 46, 8));
    add(COMBOBOX(1168, ax + 48, 62, 70, 160, kDropList));
    add(PUSHBUTTON("Link Faders", 1009, ax, 78, 58, 11));
    add(PUSHBUTTON("Fdr -10dB", 1004, ax + 60, 78, 58, 11));
    add(PUSHBUTTON("Test Glide", 1082, ax, 91, 58, 11));
    // ES_NUMBER limits typing to digits, so no minus sign can be typed; text set by code isn't
    // filtered.
    add(EDITTEXT(1083, ax + 60, 91, 58, 11, ES_NUMBER));

    // --- the monitor panel's keys: the 18 lamp keys in three rows, then the others ---
    constexpr int mx = 372;
    const struct {
        const char* text;
        int id;
    } keys[] = {{"EQ", 1011},   {"Aux", 1076},   {"DYN", 1012},  {"Pan", 1093},  {"2T", 1013},   {"Fads", 1099},
                {"F1", 1084},   {"Auto", 1100},  {"F2", 1095},   {"PLI", 1074},  {"F3", 1096},   {"Chans", 1102},
                {"F4", 1097},   {"Banks", 1103}, {"F5", 1098},   {"<", 1104},    {"DAW", 1014},  {">", 1105}};
    // Six to a row: "Auto" has i = 7 and lands in column 1 of row 1, at x 398 and y 20. The ids
    // follow no order, so each is listed beside its caption.
    for (int i = 0; i < 18; ++i) add(PUSHBUTTON(keys[i].text, keys[i].id, mx + (i % 6) * 26, 7 + (i / 6) * 13, 24, 11));
    add(PUSHBUTTON("SEL", 1015, mx, 46, 24, 11));
    add(PUSHBUTTON("Filing", 1020, mx + 26, 46, 24, 11));
    add(PUSHBUTTON("2T Set", 1026, mx + 52, 46, 24, 11));
    add(PUSHBUTTON("SR1", 1078, mx + 78, 46, 24, 11));
    add(PUSHBUTTON("S1", 1052, mx + 104, 46, 24, 11));
    add(PUSHBUTTON("S12", 1053, mx + 130, 46, 24, 11));
    add(GROUPBOX("Snapshots", IDC_STATIC, mx, 59, 76, 25));
    add(PUSHBUTTON("Save", 1077, mx + 4, 69, 32, 11));
    add(PUSHBUTTON("Load", 1079, mx + 40, 69, 32, 11));
    add(GROUPBOX("Logicators", IDC_STATIC, mx + 80, 59, 76, 25));
    // The choices are given in the item's text, one to a line, as for 1089 below.
    add(COMBOBOX(1073, mx + 84, 69, 20, 80, kDropList, "1\n2\n3\n4"));
    add(PUSHBUTTON("<", 1070, mx + 106, 69, 14, 11));
    add(PUSHBUTTON(">", 1071, mx + 122, 69, 14, 11));
    add(PUSHBUTTON("L1", 1072, mx + 138, 69, 14, 11));

    // --- the external monitor ---
    add(GROUPBOX("Ext Mon", IDC_STATIC, 245, 104, 160, 58));
    add(PUSHBUTTON("<", 1000, 249, 114, 18, 11));
    add(PUSHBUTTON(">", 1021, 269, 114, 18, 11));
    add(PUSHBUTTON("ExtMon", 1490, 289, 114, 34, 11));
    add(PUSHBUTTON("EMSum", 1491, 325, 114, 34, 11));
    // Ids 1038 to 1045, continued by Ch, Mn, L and R up to 1049. SelectButtonCaptions lists the
    // same captions in the same order, so keep the two in step.
    for (int i = 0; i < 8; ++i) add(PUSHBUTTON(kDigits[i], 1038 + i, 249 + i * 19, 127, 17, 11));
    add(PUSHBUTTON("Ch", 1046, 249, 140, 17, 11));
    add(PUSHBUTTON("Mn", 1047, 268, 140, 17, 11));
    add(PUSHBUTTON("L", 1048, 287, 140, 17, 11));
    add(PUSHBUTTON("R", 1049, 306, 140, 17, 11));

    // --- master functions ---
    const char* const functions[] = {"Line", "Mic", "DAW", "SWP", "Mix", "DAWS",
                                     "DAWR", "IP2", "DMON", "MIP", "MDS", "MDR"};
    // Ids 1057 to 1068 follow the order of the captions, three to a row: "IP2" has i = 7 and
    // becomes 1064 at x 452, y 122. A thirteenth entry would collide with Keep, 1069.
    for (int i = 0; i < 12; ++i)
        add(AUTOCHECKBOX(functions[i], 1057 + i, 412 + (i % 3) * 40, 100 + (i / 3) * 11, 38, 10));
    add(EDITTEXT(1054, 412, 146, 26, 11, ES_NUMBER));
    add(EDITTEXT(1055, 442, 146, 26, 11, ES_NUMBER));
    add(PUSHBUTTON("Master F", 1056, 472, 146, 50, 11));

    // --- the engineers' half ---
    add(GROUPBOX("Zet-Velk Engineers Only.....................", IDC_STATIC, 4, 168, 526, 177));
    const struct {
        const char* text;
        int id;
    } service[] = {{"Debug Win", 1001}, {"Key Map", 1003}, {"Diagnostics", 1508}, {"Recall", 1085},
                   {"Console", 1183},   {"Ext Debug", 1194}, {"Keep", 1069}};
    add(DEFPUSHBUTTON("BootLoader", 3, 10, 180, 56, 12));
    // The last of the seven ends at y 290, two units above Exit; another button here would run
    // into it.
    for (int i = 0; i < 7; ++i) add(PUSHBUTTON(service[i].text, service[i].id, 10, 194 + i * 14, 56, 12));
    add(PUSHBUTTON("Exit", 1, 10, 292, 56, 12));
    // Exit has id 1, which is IDOK. Clearing WS_VISIBLE hides the button but leaves the control
    // and its id in the dialog.
    v.back().style &= ~WS_VISIBLE;

    // Settings.
    constexpr int sx = 72;
    add(AUTOCHECKBOX("Dialog Allways Active", 1108, sx, 180, 110, 10));
    add(AUTOCHECKBOX("Pretend there is a desk!!!!!!!!", 1497, sx, 192, 110, 10));
    add(AUTOCHECKBOX("Calibration Debug", 1500, sx, 204, 110, 10));
    add(AUTOCHECKBOX("Show CC FireWire Debug", 1519, sx, 216, 110, 10));
    add(AUTOCHECKBOX("Plugin On Glide/Aut LED", 1501, sx, 228, 110, 10));
    add(LTEXT("FireWire MADI Testing", IDC_STATIC, sx, 243, 70, 8));
    add(PUSHBUTTON("ON", 1504, sx + 72, 241, 18, 11));
    add(PUSHBUTTON("OFF", 1505, sx + 92, 241, 18, 11));
    add(LTEXT("Timed Backup (Mon)", IDC_STATIC, sx, 257, 64, 8));
    add(COMBOBOX(1081, sx + 66, 255, 44, 120, kDropList));
    add(LTEXT("Com Ports Start At", IDC_STATIC, sx, 271, 64, 8));
    add(EDITTEXT(1024, sx + 66, 269, 44, 11, ES_NUMBER));
    add(GROUPBOX("Test Ports - Reboot After Change", IDC_STATIC, sx, 283, 112, 40));
    add(LTEXT("Test Port", IDC_STATIC, sx + 4, 295, 60, 8));
    add(EDITTEXT(1050, sx + 66, 293, 40, 11, ES_NUMBER));
    add(LTEXT("2nd Test Port", IDC_STATIC, sx + 4, 309, 60, 8));
    // The second test port's label and field are hidden separately, since each add makes its own
    // item.
    v.back().style &= ~WS_VISIBLE;
    add(EDITTEXT(1092, sx + 66, 307, 40, 11, ES_NUMBER));
    v.back().style &= ~WS_VISIBLE;

    // Link timing.
    constexpr int lx = 192;
    add(LTEXT("RTS (us)", IDC_STATIC, lx, 180, 60, 8));
    // The fields beside the trackbars don't follow the trackbars' id order: 1027 goes with 1025,
    // 1028 with 1022 and 1029 with 1023.
    add(CONTROL("", 1027, TRACKBAR_CLASS, kTrackHorz, lx, 189, 100, 12));
    add(EDITTEXT(1025, lx + 102, 189, 30, 11));
    add(LTEXT("Com Timeout (ms)", IDC_STATIC, lx, 203, 60, 8));
    add(CONTROL("", 1028, TRACKBAR_CLASS, kTrackHorz, lx, 212, 100, 12));
    add(EDITTEXT(1022, lx + 102, 212, 30, 11));
    add(LTEXT("WriteDelay (ms)", IDC_STATIC, lx, 226, 60, 8));
    add(CONTROL("", 1029, TRACKBAR_CLASS, kTrackHorz, lx, 235, 100, 12));
    add(EDITTEXT(1023, lx + 102, 235, 30, 11));
    add(LTEXT("Block Size", IDC_STATIC, lx, 251, 40, 8));
    add(EDITTEXT(1091, lx + 102, 249, 30, 11));
    add(LTEXT("Locate Time ", IDC_STATIC, lx, 265, 40, 8));
    add(PUSHBUTTON("1Hr<", 1494, lx + 42, 263, 28, 11));
    add(PUSHBUTTON(">1Hr", 1495, lx + 72, 263, 28, 11));
    add(EDITTEXT(1094, lx + 102, 263, 30, 11, ES_NUMBER));
    add(COMBOBOX(1196, lx, 279, 132, 100, kDropList));
    add(PUSHBUTTON("TagTimer Fdr", 1195, lx, 295, 50, 11));
    add(PUSHBUTTON("Tag Timer CH", 1197, lx + 52, 295, 50, 11));
    add(AUTOCHECKBOX("Repeat", 1198, lx + 103, 296, 38, 10));
    add(COMBOBOX(1496, lx, 309, 40, 100, kDropList));
    add(LTEXT("Build 7", 1075, lx + 44, 311, 88, 8));

    // The test tools.
    constexpr int tx = 334;
    const struct {
        const char* text;
        int id;
    } tools[] = {{"Sel Leds", 1162},    {"Glide Leds", 1161}, {"Event Leds", 1165}, {"Text Test", 1010},
                 {"Reset Mon", 1080},   {"Fail Counts", 1199}, {"Fader Levels", 1200}, {"Get Ch Type", 1503},
                 {"MixMatch", 1051},    {"All Aut", 1499}};
    // Two to a row: "Get Ch Type" has i = 7, so it stands in column 1 of row 3, at x 382 and y
    // 222.
    for (int i = 0; i < 10; ++i) add(PUSHBUTTON(tools[i].text, tools[i].id, tx + (i % 2) * 48, 180 + (i / 2) * 14, 46, 12));
    add(GROUPBOX("Recall", IDC_STATIC, 432, 176, 94, 104));
    add(COMBOBOX(1170, 436, 188, 86, 120, kDropList));
    add(COMBOBOX(1089, 436, 203, 86, 60, kDropList, "Chan\nRev\nMon"));
    add(COMBOBOX(1088, 436, 218, 86, 120, kDropList));
    add(PUSHBUTTON("<", 1086, 436, 234, 16, 11));
    add(CTEXT("128", 1169, 454, 236, 24, 8));
    add(PUSHBUTTON(">", 1087, 480, 234, 16, 11));
    add(CONTROL("", 1090, TRACKBAR_CLASS, kTrackVert, 502, 230, 18, 46));
    add(AUTOCHECKBOX("Recall Loopback", 1164, 436, 250, 64, 10));
    // The frames last: the first controls of a template lie on top, and a frame must not cover
    // what it frames.
    const auto isFrame = [](const DialogItem& item) {
        // The low four bits of a button's style are one type number, not separate flags, so they
        // are compared whole: BS_GROUPBOX is 7 and shares bits with BS_AUTOCHECKBOX, 3. Other
        // classes use these bits differently, hence the class test.
        return item.className == WC_BUTTON && (item.style & 0x0F) == BS_GROUPBOX;
    };
    // Stable, so the other controls keep the order they were added in, which is also their Tab
    // order. The result marks the first frame, and only the frames from there on are sorted by
    // area: Test Ports (4480) comes before the engineers' frame (93102) that encloses it.
    const auto frames = std::stable_partition(v.begin(), v.end(), [&](const DialogItem& item) { return !isFrame(item); });
    // A frame inside another lies above it.
    std::stable_sort(frames, v.end(), [](const DialogItem& a, const DialogItem& b) { return a.cx * a.cy < b.cx * b.cy; });
    return v;
}

}  // namespace

// Each call refills and returns the same static object, so a reference taken from Get(8) reads
// size 10 after Get(10). The lock covers the refill.
const DialogTemplate& FrontPanelTemplate::Get(int pointSize) {
    static const std::vector<DialogItem> items = MakeItems();
    static std::mutex mutex;
    static DialogTemplate dialog;
    std::lock_guard lock(mutex);
    // DS_SETFONT makes the font name and size count. WS_VISIBLE is left out, so a modeless panel
    // starts hidden and has to be shown.
    dialog = DialogTemplate{kId,        DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0, 0, 534,
                            349,        " ",      "Arial", pointSize, items, "#32770"};
    return dialog;
}

}  // namespace korvane
