#pragma once
// What the section keys and the screen's section requests use of engine parts that live
// elsewhere: the centre-section lamps, the bypass lamp, the key modes and links keys, the link
// chain display, the path-link tables, the front panel's title, the knob acceleration and the
// DAW plug-in link. Each operation has the meaning the engine operation of the same name gives
// it. The engine's sections (CEngineSections) implement it.

#include <cstdint>
#include <string>

#include "common/wire/DeskRecords.h"

namespace korvane {

class CSectionKeysHost {
public:
    // The key modes of the section links (the selection modes' key-mode kinds).
    static constexpr int kEqLinksMode = 11;
    static constexpr int kDynLinksMode = 12;
    static constexpr int kEq4LinksMode = 13;
    // The path-link tables the sections follow.
    static constexpr int kRingB = 1;
    static constexpr int kRingC = 2;
    static constexpr int kRingD = 3;

    virtual ~CSectionKeysHost() = default;

    // One centre-section lamp of the monitor panel (the selection modes' SetF1).
    virtual void SetF1(int control, int state) = 0;
    virtual void RefreshBypassLamp() = 0;
    virtual void ShowLinkChain(int strip) = 0;
    // The selected strip (-1 none) and the last strip the EQ or dynamics section was on: the
    // selection modes' own, which the section keys move.
    virtual std::int32_t SelectedStrip() const = 0;
    virtual void SetSelectedStrip(std::int32_t strip) = 0;
    virtual void SetSectionStrip(std::int32_t strip) = 0;
    // The links keys return the section's links-mode flag after the key.
    virtual int EqLinksKey(int key, int state) = 0;
    virtual int Eq4LinksKey(int key, int state) = 0;
    virtual int DynLinksKey(int key, int state) = 0;
    // The links-mode flag of a kind (11, 12, 13).
    virtual int LinksModeFlag(int kind) const = 0;
    virtual void SetKeyMode(int kind, int current) = 0;
    virtual bool IsTrimMode() const = 0;
    // Leaving a section's links mode as a change of selection mode does: the links mode off
    // and both interrogate flags of the section cleared (kind 11, 12 or 13).
    virtual void EndLinksMode(int kind) = 0;
    virtual void ClearInterrogateFlags(int kind) = 0;
    virtual void ResetPathLinkTable(int ring) = 0;
    // The four-band function switches 1-4 the centre knobs set.
    virtual bool IsEq4FunctionSwitch(int number) const = 0;
    virtual void SetEqAccel(bool on) = 0;
    virtual void SetDynAccel(bool on) = 0;
    // FormatStripName, and the front panel's title.
    virtual std::string StripName(int strip) const = 0;
    virtual void SetWindowTitle(const std::string& title) = 0;

    // --- the DAW plug-in link
    virtual bool IsPluginChannel(int strip) const = 0;
    virtual bool IsPluginSectionControl() const = 0;
    virtual int PluginDynSectionMode() const = 0;
    virtual void SetPluginDynSectionMode(int mode) = 0;
    virtual void CyclePluginSectionMode(bool eq) = 0;
    virtual void SendPluginSectionMode(int strip, int mode) = 0;
    virtual void SetPluginTouch(int strip, int control, bool on) = 0;
    virtual void SyncEqParameters(const EqChannelMessage& before) = 0;
    virtual void SyncEq4BandParameters(const Eq4BandMessage& before) = 0;
    virtual void SyncDynamicsParameters(const DynChannelMessage& before) = 0;
    virtual void OnPluginChannelControl(int strip) = 0;
};

}  // namespace korvane
