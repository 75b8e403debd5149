#pragma once
// The keypad test dialog (template 131): a 5 x 5 copy of the console keypad. A click on key k sends
// DeskScreen that key's press and release (key numbers 13 to 37, row by row) as the console's keypad
// would; five indicators beside the rows mirror the keypad's lamps, and the fifth switches the
// captions between digits and letters.
//
// The front panel makes it once, hidden, and shows and hides it from its keypad button:
//     m_KeyPad.Create(CKeyPad::IDD, this); m_KeyPad.SetEngineRoot(root);
//     m_KeyPad.ShowWindow(SW_SHOW);   // and SetIndicator(i, state) for each keypad lamp update
// Enter and Escape hide it.

#include <array>
#include <cstdint>
#include <memory>

#include "deskengine/shell/DialogEngineHost.h"
#include "framework/dialogs/Dialog.h"

namespace korvane {

class CEngineRoot;

class CKeyPad : public CDialog {
public:
    static constexpr UINT IDD = 131;
    static constexpr int kFirstKey = 1082;
    static constexpr int kKeys = 25;
    static constexpr int kFirstIndicator = 1107;
    static constexpr int kIndicators = 5;
    static constexpr int kTextIndicator = 4;
    static constexpr std::uint8_t kFirstKeyNumber = 13;

    explicit CKeyPad(CWnd* parent = nullptr);
    ~CKeyPad() override;

    void SetEngineRoot(CEngineRoot* root);
    void SetEngineHost(DialogEngineHost* host) { m_pHost = host; }

    void OnKey(UINT id);
    void SetIndicator(int indicator, std::int32_t state);
    std::int32_t GetIndicator(int indicator) const { return m_Indicators.at(static_cast<std::size_t>(indicator)); }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override { ShowWindow(SW_HIDE); }
    void OnCancel() override { ShowWindow(SW_HIDE); }
    DECLARE_MESSAGE_MAP()

private:
    void Caption(bool text);

    std::unique_ptr<DialogEngineHost> m_pOwnedHost;
    DialogEngineHost* m_pHost = nullptr;
    std::array<std::int32_t, kIndicators> m_Indicators{};
};

}  // namespace korvane
