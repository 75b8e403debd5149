#pragma once
// The frame every bridge program runs in: a dialog that is built hidden and off screen, holds
// the bridge's console link and its six surface ports, and can be shown as an engineering test
// panel. Any program shows or hides it with the bridge's registered message (wParam non-zero
// shows, 0 hides); its close box and Escape only broadcast the hide, so the bridge keeps running;
// only "Exit" (IDOK) ends it. At construction it ends the other programs of its kind (never
// itself), so one bridge of a kind runs at a time. The font of its template is replaced at run
// time by "Arial" at BridgeDialogFontSize, optionally rescaled to the primary monitor; changing
// that option offers a restart of the program.
//
// A bridge derives from it, gives its template, its message name, the programs it replaces and
// the registry value of its rescale option, and builds its ports with its port factory (or in its
// own CreatePort). Its engineering panel's buttons queue console events on a port exactly as if
// DeskEngine had sent them, each by its PanelAction; the panel's clear button empties the debug
// list.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bridges/core/BridgeConsoleLink.h"
#include "bridges/core/BridgePort.h"
#include "framework/dialogs/Dialog.h"
#include "framework/dialogs/DialogTemplate.h"

namespace korvane {

class CSocketComms;

class CBridgeDlg : public CDialog {
public:
    static constexpr int kPortCount = CBridgeConsoleLink::kPortCount;
    static constexpr const char* kFontFace = "Arial";
    static constexpr const char* kRestartQuestion = "Restart Required, Do Now?";

    // Builds surface port i on the DeskEngine and DeskScreen sockets.
    using PortFactory = std::function<std::unique_ptr<CBridgePort>(int, CSocketComms*, CSocketComms*)>;

    // One engineering-panel button: what it queues on a port.
    struct PanelAction {
        enum class Kind { Press, Event, Packet };
        int id;
        Kind kind;
        std::uint8_t code;
        std::uint8_t b1;  // Event: the value; Packet: byte 1
        std::uint8_t b2;  // Packet: byte 2

        // A key pressed and released: value 1, then 0.
        static constexpr PanelAction Press(int id, std::uint8_t code) { return {id, Kind::Press, code, 0, 0}; }
        static constexpr PanelAction Event(int id, std::uint8_t code, std::uint8_t value) {
            return {id, Kind::Event, code, value, 0};
        }
        static constexpr PanelAction Packet(int id, std::uint8_t code, std::uint8_t b1, std::uint8_t b2) {
            return {id, Kind::Packet, code, b1, b2};
        }
        // Queues the action on port, with code in place of its own.
        void PostOn(CBridgePort& port, std::uint8_t code) const;
    };
    // The action of a control id; null for an id that has none.
    static const PanelAction* FindPanelAction(std::span<const PanelAction> actions, int id);

    struct Setup {
        const DialogTemplate* dialogTemplate = nullptr;
        std::string_view showHideMessage;         // the registered message's name
        std::vector<std::string> programsToEnd;   // image names ended at construction
        std::string_view rescaleValueName;        // HKCU number under the suite key; empty: no option,
                                                  // and the template's own font
        std::string_view programPath;             // what a restart starts
        int enginePort = CBridgeConsoleLink::kEnginePort;
        int screenPort = CBridgeConsoleLink::kScreenPort;
        UINT iconId = 128;
        // A popup while the link and the ports are built (none when empty), with its text.
        std::string_view popupTitle{};
        std::string_view popupText{};
        // Built hidden and minimised instead of above the screen.
        bool minimise = false;
        // The ports are built from 5 down to 0.
        bool portsDescending = false;
    };

    explicit CBridgeDlg(Setup setup, CWnd* parent = nullptr);
    // The ports are the factory's.
    CBridgeDlg(Setup setup, PortFactory factory, CWnd* parent);
    // Stops the dispatch, tears the ports down in order 0 to 5, then deletes the link.
    ~CBridgeDlg() override;

    // Runs the dialog from a copy of its template whose font is kFontFace at FontSize();
    // -1 when the template is missing.
    INT_PTR DoModal() override;
    // The point size this run uses (the rescale flag and the primary monitor's height).
    int FontSize() const;

    BOOL OnInitDialog() override;
    // The clear button empties the debug list.
    void OnOK() override;
    void OnCancel() override;
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;

    // wParam 0 hides, anything else shows; then the window is centred. Returns 0.
    LRESULT OnShowHide(WPARAM wp, LPARAM lp);

    bool GetRescale() const { return m_nRescale != 0; }
    UINT GetShowHideMessage() const { return m_nShowHideMessage; }
    CBridgeConsoleLink* GetConsoleLink() { return m_pConsoleLink.get(); }
    CBridgePort* GetPort(int index) const;

    // Ends every other running copy of the programs given (waits 1 ms for each): the caller is
    // never ended.
    static void EndOtherPrograms(std::span<const std::string> programs);

protected:
    // Builds surface port i on the link's sockets (by default with the port factory); null
    // leaves the slot empty.
    virtual std::unique_ptr<CBridgePort> CreatePort(int index, CBridgeConsoleLink& link);
    // The operator changed the rescale option: store it and offer the restart (Yes restarts the
    // program, which the new copy's construction then ends us from).
    void OnRescaleChanged(bool checked);

    Setup m_Setup;

private:
    void TearDown();
    void BuildLinkAndPorts();

    PortFactory m_PortFactory;
    int m_nRescale = 0;
    UINT m_nShowHideMessage = 0;
    HICON m_hIcon = nullptr;
    DialogTemplate m_RunTemplate{};
    std::unique_ptr<CBridgeConsoleLink> m_pConsoleLink;
    std::array<std::unique_ptr<CBridgePort>, kPortCount> m_Ports{};
};

}  // namespace korvane
