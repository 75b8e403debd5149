#pragma once
// The keys and requests that act on the shared EQ and dynamics sections: the monitor panel's
// section keys while the selection mode is 1 (EQ) or 2 (dynamics) - bypass, copy, paste, links
// mode, interrogate links, step down and up -, the selection-step keys of local strip select
// (mode 12), the screen's EQ and dynamics requests (events 11 and 12) and the state record the
// screen gets after a section link changed a strip. The engine object's operations of these
// names (OnEqSectionKey, OnDynSectionKey, OnSelectStepKey, ReplyEqState, ReplyDynState,
// RefreshSectionRecord) are this object's. Runs on the "MainAss" thread.

#include <cstdint>
#include <functional>
#include <span>

#include "common/wire/DeskRecords.h"

namespace korvane {

class CConsolePanelMap;
class CDynLink;
class CEqLink;
class CGenericCommunicationsDevice;
class CSectionKeysHost;
struct MixSetupRecord;

class CSectionKeys {
public:
    // Monitor panel keys.
    static constexpr int kBypassKey = 100;
    static constexpr int kCopyKey = 102;
    static constexpr int kPasteKey = 104;
    static constexpr int kLinksModeKey = 106;
    static constexpr int kInterrogateKey = 108;
    static constexpr int kStepDownKey = 109;
    static constexpr int kStepUpKey = 111;
    // Screen events.
    static constexpr int kEqEvent = 11;
    static constexpr int kDynEvent = 12;
    static constexpr int kSelectChangeSet = 18;

    struct Links {
        MixSetupRecord* mixSetup = nullptr;
        const CConsolePanelMap* panelMap = nullptr;
        CEqLink* eq = nullptr;
        CDynLink* dyn = nullptr;
        CSectionKeysHost* host = nullptr;  // required
        CGenericCommunicationsDevice* toConsole = nullptr;
        std::function<void(std::span<const std::uint8_t>)> toScreen;
        // CMdacData::MarkChanged (the caller's filter of strips applies).
        std::function<void(int changeSet, int strip)> markChanged;
        // The local-select strip of selection mode 12 (-1 none), which the console input owns:
        // asked and set; either empty, the step keys are not taken.
        std::function<int()> localSelectStrip;
        std::function<void(int)> setLocalSelectStrip;
    };

    explicit CSectionKeys(Links links);
    CSectionKeys(const CSectionKeys&) = delete;
    CSectionKeys& operator=(const CSectionKeys&) = delete;

    // 0: not taken; 1 and 2: taken (1 also brings the screen and the other section up to date).
    int OnEqSectionKey(int key, bool pressed);
    int OnDynSectionKey(int key, bool pressed);
    // 1 when the key stepped the local-select strip, else 0.
    int OnSelectStepKey(int button, bool pressed);
    void ReplyEqState(int kind, int value);
    void ReplyDynState(int kind, int value);
    void RefreshSectionRecord(int strip);

    // The selected strip (-1 none): the selection modes', through the host.
    std::int32_t SelectedStrip() const;

private:
    int SelectionMode() const;
    void SendEvent(int event, std::span<const std::uint8_t> bytes);
    void SendRecord(const EqChannelMessage& record);
    void SendRecord(const Eq4BandMessage& record);
    void SendRecord(const DynChannelMessage& record);
    // The EQ or four-band record of the strip, by the panel that covers it.
    void SendEqRecordOf(int strip);
    void Mark(int changeSet, int strip) const;
    bool HasPanel(int strip, int panelType) const;
    // The keys of a strip on the EQ (panelType enEQ) or the EQ 4 Band panel (enEq4Band).
    int EqPanelKeys(int panelType, int key, bool pressed, int strip);
    void AfterEqKey(int strip);
    void AfterDynKey(int strip);

    Links m_Links;
    CSectionKeysHost& m_Host;
};

}  // namespace korvane
