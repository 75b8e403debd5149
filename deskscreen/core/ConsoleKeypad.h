#pragma once
// The console's keypad as the PC's keyboard. DeskEngine reports each press and release of the
// keypad's keys; they become keys of this PC: typed into DeskScreen's focused window, or, in
// remote mode, broadcast as "msgKorvaneRKControl" for SuiteLauncher to perform. Numeric mode
// types digits and navigation keys; text mode types letters by repeated taps of a digit key,
// as on a telephone: each further tap within 700 ms replaces the letter it typed before.
// The keypad also lights two of its keys' lamps on the console (mode and remote) through the
// link to DeskEngine. Every call comes from the main dialog's thread.

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "deskscreen/pages/PageSink.h"
#include "deskscreen/core/KeypadOutput.h"

namespace korvane {

class CConsoleKeypad {
public:
    // Console key codes (byte 1 of a key message).
    enum : std::uint8_t {
        kKeyLeft = 13,
        kKeyDown = 14,
        kKeyUp = 15,
        kKeyRight = 16,
        kKeyTab = 17,
        kKeyCtrlRemote = 18,  // Ctrl in numeric mode; in text mode toggles remote
        kKeyStar = 22,
        kKeyAlt = 23,
        kKeyEquals = 27,
        kKeyWindows = 28,
        kKeyEnter = 32,
        kKeyMode = 33,
        kKeyShift = 34,
        kKeyDigit0 = 35,
        kKeyPoint = 36,
        kKeyPadEnter = 37,
    };
    enum Mode : std::int32_t { kNumeric = 0, kText = 1 };

    // A letter stays open for another tap while less than this has passed since its tap.
    static constexpr std::uint64_t kCommitAfterMs = 700;
    static constexpr int kHintBlinkMs = 50;
    static constexpr std::uint8_t kNoDigit = 255;

    // link: the 5501 link to DeskEngine for the lamps (may be null until it exists). Local keys go
    // to the focused window. Reads "KeyPadMode" and the desktop's "CursorBlinkRate".
    explicit CConsoleKeypad(CPageSink* link);
    // The same with the outputs given: local keys and the caret go to `local`.
    CConsoleKeypad(CPageSink* link, std::unique_ptr<CKeypadOutput> local);
    ~CConsoleKeypad();
    CConsoleKeypad(const CConsoleKeypad&) = delete;
    CConsoleKeypad& operator=(const CConsoleKeypad&) = delete;

    // One key message from DeskEngine (type 3, length 3): key code, pressed (non-zero) or released.
    void OnConsoleKey(std::uint8_t keyCode, bool pressed);
    // From the main dialog's 10 ms timer: commits the open letter once 700 ms have passed.
    void Poll();
    // Sends the key message {3, key, on} to DeskEngine, which lights the key's lamp.
    void SendKeyLamp(std::uint8_t keyCode, bool on);

    Mode GetMode() const { return m_nMode; }
    bool IsRemote() const { return m_bRemote; }
    // True while the fast caret blink marks an open letter (the main dialog swallows mouse
    // messages meanwhile).
    bool IsCaretHint() const { return m_bCaretHint; }

    // The desktop's blink rate text as milliseconds: a number, or 500 when it is none.
    static int ParseBlinkRate(const std::string_view text);

private:
    void Key(CKeypadOutput::KeyKind kind, std::uint8_t code, bool pressed);
    void PostRemote(std::uint32_t wParam, std::uint32_t lParam) const;
    void Tap(CKeypadOutput::KeyKind kind, std::uint8_t code);
    void VirtualKey(std::uint8_t vk, bool pressed) { Key(CKeypadOutput::KeyKind::Virtual, vk, pressed); }
    void TextTap(int digit);
    void ToggleMode();
    void StartHint();
    void StopHint();

    std::array<std::array<std::uint8_t, 6>, 10> m_LetterTable{};
    std::array<std::uint8_t, 10> m_TapCounts{};
    std::array<std::uint8_t, 10> m_TapIndex{};
    std::uint8_t m_nPendingLetter = 0;
    std::uint8_t m_nLastDigit = kNoDigit;
    // The first tap after start is not preceded by a Backspace: nothing was typed before it.
    bool m_bCommitted = true;
    std::uint64_t m_nLastTapTime = 0;
    Mode m_nMode = kNumeric;
    bool m_bRemote = false;
    bool m_bCaretHint = false;
    int m_nNormalBlinkTime = 500;
    CPageSink* m_pLink = nullptr;
    // "msgKorvaneRKControl" in this suite.
    std::uint32_t m_nRemoteMessage = 0;
    std::unique_ptr<CKeypadOutput> m_pLocal;
};

}  // namespace korvane
