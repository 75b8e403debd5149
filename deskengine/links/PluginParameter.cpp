/*
 * Builds the fixed table of plug-in parameter descriptors and converts between the host's unit
 * values and list indexes, integer ranges and fader positions. The value-name lists are
 * constructed first, then BuildTable copies them into list entries while appending every
 * descriptor in number order. GetDescriptor hands out copies, so a caller's edits never reach the
 * shared table. ValueToIndex and IndexToValue work from a descriptor's own name list, while the
 * scaling and fader functions at the end need no descriptor.
 */
#include "deskengine/links/PluginParameter.h"

#include <algorithm>
#include <array>
#include <utility>

#include "deskengine/base/FaderLaw.h"

namespace korvane {

namespace {

using Names = std::vector<std::string>;

// The value-name lists the list entries copy, built before the table.
const Names kPeakValues{"On", "Off"};
// Index 0 is the off state in this list and in the ones below, unlike kPeakValues, where "Off" is
// index 1.
const Names kBypassValues{"Off", "ByPassed"};
const Names kLowFreqValues{"Off", "35 Hz", "60 Hz", "110 Hz", "220 Hz"};
const Names kMidFreqValues{"Off", "350 Hz", "700 Hz", "1.6 KHz", "3.2 KHz", "4.8 KHz", "7.2 KHz"};
const Names kHighFreqValues{"Off", "16KHz", "12KHz", "10KHz"};
const Names kLinkValues{"Off", "Local Link", "Global Link"};
const Names kSideChainValues{"Off", "Key On", "EQ On"};

using P = CPluginParameter;

// An entry's number is simply its position, so inserting, dropping or moving a line renumbers
// everything after it. The sequence gives 0-49 for the single-channel entries, 50-89 for the eight
// master groups, 90-99 for the LR, aux and IMR entries and 100-107 for the four Rev pairs, which
// makes exactly kCount.
std::vector<CPluginParameter> BuildTable() {
    std::vector<CPluginParameter> t;
    t.reserve(CPluginParameter::kCount);
    const auto level = [&](const char* s, const char* l, float d, float steps = 256.0f) {
        t.push_back(P::Level(s, l, d, steps));
    };
    const auto sw = [&](const char* s, const char* l, bool on = false) { t.push_back(P::Switch(s, l, on)); };
    // The default is an index into names, not a unit value.
    const auto list = [&](const char* s, const char* l, int d, const Names& names, bool toggles) {
        t.push_back(P::List(s, l, d, names, toggles));
    };
    level("HPFFreqK7", "K77 HP Filter Frequency", 0.5f);
    level("LoFreqK7", "K77 Low Frequency", 0.5f);
    level("LoLevelK7", "K77 Low Level", 0.5f);
    level("M1FreqK7", "K77 Mid1 Frequency", 0.5f);
    level("M1LevelK7", "K77 Mid1 Level", 0.5f);
    level("M2FreqK7", "K77 Mid2 Frequency", 0.5f);
    level("M2LevelK7", "K77 Mid2 Level", 0.5f);
    level("HiFreqK7", "K77 High Frequency", 0.5f);
    level("HiLevelK7", "K77 High Level", 0.5f);
    sw("HPFK7", "K77 HPF On");
    // Default index 1 selects "Off", so both peak entries start off although the number is not
    // zero.
    list("LoPkK7", "K77 Low Peak", 1, kPeakValues, true);
    list("HiPkK7", "K77 High Peak", 1, kPeakValues, true);
    list("BypassK7", "K77 EQ Bypass", 0, kBypassValues, true);
    // The frequency lists are the ones built with toggles false; the two- and three-way lists pass
    // true.
    list("LoFreqQ517", "Q517 Low Frequency", 0, kLowFreqValues, false);
    level("LoLevelQ517", "Q517 Low Level", 0.5f);
    list("M1FreqQ517", "Q517 Mid Frequency", 0, kMidFreqValues, false);
    level("M1LevelQ517", "Q517 Mid Level", 0.5f);
    list("HiFreqQ517", "Q517 High Frequency", 0, kHighFreqValues, false);
    level("HiLevelQ517", "Q517 High Level", 0.5f);
    sw("HiQ", "Q517 High Q");
    list("BypassQ517", "Q517 Bypass", 0, kBypassValues, true);
    level("CompRatio", "Compressor Ratio", 0.5f);
    level("CompThres", "Compressor Thresold", 0.5f);
    level("CompRel", "Compressor Release", 0.5f);
    level("CompCompMakeUp", "Compressor MakeUp Gain", 0.5f);
    list("CompBypass", "Compressor Bypass", 0, kBypassValues, true);
    sw("CompFast", "Compressor Fast");
    sw("CompAutoMakeUp", "Compressor Auto MakeUp Gain", true);
    list("DynLink", "Dynamics Linking", 0, kLinkValues, true);
    list("DynSC", "SideChain", 0, kSideChainValues, true);
    level("GateRange", "Gate Range", 0.5f);
    level("GateThres", "Gate Threshold", 0.5f);
    level("GateRel", "Gate Release", 0.5f);
    sw("GateFast", "Gate Fast");
    sw("GateExp", "Expander Mode");
    list("GateBypass", "Gate Bypass", 0, kBypassValues, true);
    level("ChFader", "Channel Fader", 0.765f);
    sw("ChCut", "Channel Cut");
    level("MnFader", "Monitor Fader", 0.765f);
    sw("MnCut", "Monitor Cut");
    sw("Aux1", "Aux 1 On");
    sw("Aux2", "Aux 2 On");
    sw("Aux3", "Aux 3 On");
    sw("Aux4", "Aux 4 On");
    sw("Aux56", "Aux 5/6 On");
    sw("Insert1", "Insert 1 On");
    sw("Insert2", "Insert 2 On");
    sw("EqIn", "EQ On");
    sw("DynIn", "Dyn On");
    sw("AutoCtrl", "Aut On");
    // Five entries per master, so the fader of master m has number 50 + 5 * (m - 1): master 3 has
    // its fader at 60 and its cut at 61. The factories are called directly because the helpers
    // above take plain character pointers and these names are assembled strings.
    for (int m = 1; m <= 8; ++m) {
        const std::string n = std::to_string(m);
        t.push_back(P::Level("MasterFader" + n, "Master Fader " + n, 0.765f, 256.0f));
        t.push_back(P::Switch("MasterCut" + n, "Master Cut " + n, false));
        t.push_back(P::Switch("MasterIns" + n, "Master Ins " + n, false));
        t.push_back(P::Switch("MasterAuxA" + n, "Master Aux1.2 " + n, false));
        t.push_back(P::Switch("MasterAuxB" + n, "Master Aux5.6 " + n, false));
    }
    level("MasterFaderLR", "Master Fader LR", 1.0f);
    sw("MasterCutLR", "Master Cut LR");
    for (int a = 1; a <= 6; ++a) {
        const std::string n = std::to_string(a);
        t.push_back(P::Switch("MasterAux" + n, "Master Aux " + n, false));
    }
    sw("MasterLRIns", "Master LR Ins");
    sw("MasterIMR", "Master IMR");
    const std::array<const char*, 4> revNames{"Master Rev 1", "Master Rev 2", "Master REv 3", "Master Rev 4"};
    // Level and switch alternate, so Rev 3 has its level at 104 and its switch at 105. The levels
    // have 49 steps instead of the usual 256.
    for (int r = 1; r <= 4; ++r) {
        const std::string n = std::to_string(r);
        t.push_back(P::Level("MasterRev" + n, revNames[static_cast<std::size_t>(r - 1)], 1.0f, 49.0f));
        t.push_back(P::Switch("MasterRevOn" + n, "Master Rev On " + n, false));
    }
    return t;
}

// Must stay below the name lists: objects in one source file are constructed in order of
// definition, and BuildTable copies those lists.
const std::vector<CPluginParameter> kPluginParameterTable = BuildTable();

}  // namespace

CPluginParameter CPluginParameter::Level(std::string shortName, std::string longName, float defaultValue,
                                         float steps) {
    CPluginParameter p;
    p.m_strShortName = std::move(shortName);
    p.m_strLongName = std::move(longName);
    p.m_fDefault = defaultValue;
    p.m_fSteps = steps;
    return p;
}

// The range keeps its default of 1.0, so the two names sit at the unit values 0.0 and 1.0.
CPluginParameter CPluginParameter::Switch(std::string shortName, std::string longName, bool on) {
    CPluginParameter p;
    p.m_strShortName = std::move(shortName);
    p.m_strLongName = std::move(longName);
    p.m_bToggles = true;
    p.m_fDefault = on ? 1.0f : 0.0f;
    p.m_ValueNames = {"Off", "On"};
    p.m_bHasValueNames = true;
    p.m_fSteps = 2.0f;
    return p;
}

CPluginParameter CPluginParameter::List(std::string shortName, std::string longName, int defaultIndex,
                                        std::vector<std::string> valueNames, bool toggles) {
    CPluginParameter p;
    p.m_strShortName = std::move(shortName);
    p.m_strLongName = std::move(longName);
    p.m_bToggles = toggles;
    // The range is the number of names, not the last index: five names give range 5 and steps 5
    // with indexes 0-4. Both sizes are read before the vector is moved from below.
    p.m_fRange = static_cast<float>(valueNames.size());
    p.m_fDefault = static_cast<float>(defaultIndex);
    p.m_fSteps = static_cast<float>(valueNames.size());
    p.m_ValueNames = std::move(valueNames);
    p.m_bHasValueNames = true;
    return p;
}

CPluginParameter CPluginParameter::GetDescriptor(int number) {
    // The bound is kCount rather than the vector's size, so the table has to hold exactly that
    // many entries.
    if (number < 0 || number >= kCount) return {};
    return kPluginParameterTable[static_cast<std::size_t>(number)];
}

int CPluginParameter::ValueToIndex(float value) const {
    const int n = static_cast<int>(m_ValueNames.size());
    // With fewer than two names there is no interval to divide by, so levels, which have no names,
    // always give 0.
    if (n < 2) return 0;
    const float step = 1.0f / static_cast<float>(n - 1);
    // Adding a half before truncation rounds to the nearest index. With five names the step is
    // 0.25, so 0.6 becomes 2.4, then 2.9, and gives index 2.
    return static_cast<int>(std::clamp(value, 0.0f, 1.0f) / step + 0.5f);
}

float CPluginParameter::IndexToValue(int index) const {
    const int n = static_cast<int>(m_ValueNames.size());
    if (n < 2) return 0.0f;
    // Inverse of ValueToIndex: index 3 of five names gives 0.75, which converts back to 3.
    return 1.0f / static_cast<float>(n - 1) * static_cast<float>(std::clamp(index, 0, n - 1));
}

// For 0-4095 an x of 0.5 gives 2047.5 and returns 2047. The first test is written negated so that
// a NaN, which fails every comparison, also returns low.
std::int32_t ScaleUnitToRange(float x, std::int32_t low, std::int32_t high) {
    const float r = static_cast<float>(high - low) * x + static_cast<float>(low);
    // Held before the conversion: a value far outside the range would not fit an int32.
    if (!(r >= static_cast<float>(low))) return low;
    if (r >= static_cast<float>(high)) return high;
    return std::clamp(static_cast<std::int32_t>(r), low, high);
}

int FaderPositionToLevel(int position, int law) { return FaderToDb(position, law); }

// Always uses law 19, so it reverses FaderPositionToLevel only for positions taken on that law.
int FaderLevelToPosition(int level) { return DbToFader(level, 19); }

}  // namespace korvane
