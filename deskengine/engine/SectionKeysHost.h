#pragma once
// What the section keys and the screen's section requests use of engine parts that live
// elsewhere: the centre-section lamps, the bypass lamp, the key modes and links keys, the link
// chain display, the path-link tables, the front panel's title, the knob acceleration and the
// DAW plug-in link. Each operation has the meaning the engine operation of the same name gives
// it. The bodies here are the stand-ins for parts not built yet: they do nothing, and the
// queries answer "off", "not a plug-in channel" and "no links mode". The engine's host
// overrides what the engine has; tests override them to see the calls.

#include <cstdint>
#include <string>

#include "common/wire/DeskRecords.h"

namespace korvane {

class CSectionKeysHost {
public:
    // The key modes of the section links (CMainAss::SetKeyMode kinds).
    static constexpr int kEqLinksMode = 11;
    static constexpr int kDynLinksMode = 12;
    static constexpr int kEq4LinksMode = 13;
    // The path-link tables the sections follow.
    static constexpr int kRingB = 1;
    static constexpr int kRingC = 2;
    static constexpr int kRingD = 3;

    virtual ~CSectionKeysHost() = default;

    // CMainAss::SetF1: one centre-section lamp of the monitor panel.
    virtual void SetF1(int control, int state) { (void)control, (void)state; }
    virtual void RefreshBypassLamp() {}
    virtual void ShowLinkChain(int strip) { (void)strip; }
    // The links keys return the section's links-mode flag after the key.
    virtual int EqLinksKey(int key, int state) { return (void)key, (void)state, 0; }
    virtual int Eq4LinksKey(int key, int state) { return (void)key, (void)state, 0; }
    virtual int DynLinksKey(int key, int state) { return (void)key, (void)state, 0; }
    // The links-mode flag of a kind (11, 12, 13).
    virtual int LinksModeFlag(int kind) const { return (void)kind, 0; }
    virtual void SetKeyMode(int kind, int current) { (void)kind, (void)current; }
    virtual bool IsTrimMode() const { return false; }
    // Leaving a section's links mode as a change of selection mode does: the links mode off
    // and both interrogate flags of the section cleared (kind 11, 12 or 13).
    virtual void EndLinksMode(int kind) { (void)kind; }
    virtual void ClearInterrogateFlags(int kind) { (void)kind; }
    virtual void ResetPathLinkTable(int ring) { (void)ring; }
    // The four-band function switches 1-4 the centre knobs set.
    virtual bool IsEq4FunctionSwitch(int number) const { return (void)number, false; }
    virtual void SetEqAccel(bool on) { (void)on; }
    virtual void SetDynAccel(bool on) { (void)on; }
    // FormatStripName, and the front panel's title.
    virtual std::string StripName(int strip) const { return std::to_string(strip + 1); }
    virtual void SetWindowTitle(const std::string& title) { (void)title; }

    // --- the DAW plug-in link
    virtual bool IsPluginChannel(int strip) const { return (void)strip, false; }
    virtual bool IsPluginSectionControl() const { return false; }
    virtual int PluginDynSectionMode() const { return 4; }
    virtual void SetPluginDynSectionMode(int mode) { (void)mode; }
    virtual void CyclePluginSectionMode(bool eq) { (void)eq; }
    virtual void SendPluginSectionMode(int strip, int mode) { (void)strip, (void)mode; }
    virtual void SetPluginTouch(int strip, int control, bool on) { (void)strip, (void)control, (void)on; }
    virtual void SyncEqParameters(const EqChannelMessage& before) { (void)before; }
    virtual void SyncEq4BandParameters(const Eq4BandMessage& before) { (void)before; }
    virtual void SyncDynamicsParameters(const DynChannelMessage& before) { (void)before; }
    virtual void OnPluginChannelControl(int strip) { (void)strip; }
};

}  // namespace korvane
