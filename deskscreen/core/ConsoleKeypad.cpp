#include "deskscreen/core/ConsoleKeypad.h"

#include <QGuiApplication>

#include <charconv>

#include "common/base/EventLogEntry.h"
#include "common/names/RegistryNames.h"
#include "common/names/WindowMessageNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/wire/DeskRecords.h"
#include "deskscreen/pages/PageSink.h"
#include "deskscreen/core/FocusKeyboard.h"
#include "deskscreen/core/XTestKeyboard.h"
#include "framework/windows/WinConstants.h"
#include "framework/windows/Wnd.h"
#include "platform/system/Clock.h"

namespace korvane {

namespace {

using KeyKind = CKeypadOutput::KeyKind;

constexpr std::string_view kKeyPadModeValueName = "KeyPadMode";
constexpr std::string_view kDesktopKey = "Control Panel\\Desktop";
constexpr std::string_view kCursorBlinkRateValueName = "CursorBlinkRate";
constexpr int kDefaultBlinkMs = 500;

// SuiteLauncher's remote keys: store a virtual key or a scan code, then perform it.
constexpr WPARAM kRemoteVirtualKey = 0;
constexpr WPARAM kRemoteScanCode = 1;
constexpr WPARAM kRemotePressVirtual = 2;
constexpr WPARAM kRemoteTapScan = 3;

constexpr std::uint8_t kVkBack = 0x08;
constexpr std::uint8_t kVkTab = 0x09;
constexpr std::uint8_t kVkReturn = 0x0D;
constexpr std::uint8_t kVkShift = 0x10;
constexpr std::uint8_t kVkControl = 0x11;
constexpr std::uint8_t kVkMenu = 0x12;
constexpr std::uint8_t kVkLeft = 0x25;
constexpr std::uint8_t kVkUp = 0x26;
constexpr std::uint8_t kVkRight = 0x27;
constexpr std::uint8_t kVkDown = 0x28;
constexpr std::uint8_t kVkPadEnter = 0x2B;  // SuiteLauncher sends it as the keypad's Enter
constexpr std::uint8_t kVkDelete = 0x2E;
constexpr std::uint8_t kVkLeftWindows = 0x5B;
constexpr std::uint8_t kVkNumpad0 = 0x60;
constexpr std::uint8_t kVkMultiply = 0x6A;
constexpr std::uint8_t kVkDecimal = 0x6E;
constexpr std::uint8_t kVkDivide = 0x6F;
constexpr std::uint8_t kVkEquals = 0xBB;

// Each digit key's entries in tap order, as set-1 scan codes (US layout); row 7 is punctuation:
// period, keypad plus, minus, apostrophe, keypad star.
constexpr std::array<std::array<std::uint8_t, 6>, 10> kLetters = {{
    {0x39, 0x0B},                    // space 0
    {0x19, 0x10, 0x13, 0x1F, 0x02},  // p q r s 1
    {0x14, 0x16, 0x2F, 0x03},        // t u v 2
    {0x11, 0x2D, 0x15, 0x2C, 0x04},  // w x y z 3
    {0x22, 0x23, 0x17, 0x05},        // g h i 4
    {0x24, 0x25, 0x26, 0x06},        // j k l 5
    {0x32, 0x31, 0x18, 0x07},        // m n o 6
    {0x34, 0x4E, 0x0C, 0x28, 0x37},  // . + - ' *
    {0x1E, 0x30, 0x2E, 0x09},        // a b c 8
    {0x20, 0x12, 0x21, 0x0A},        // d e f 9
}};
constexpr std::array<std::uint8_t, 10> kTapCounts = {2, 5, 4, 5, 4, 4, 4, 5, 4, 4};

// The digit of a console key, or -1.
int DigitOf(std::uint8_t keyCode) {
    switch (keyCode) {
        case 19: return 7;
        case 20: return 8;
        case 21: return 9;
        case 24: return 4;
        case 25: return 5;
        case 26: return 6;
        case 29: return 1;
        case 30: return 2;
        case 31: return 3;
        case CConsoleKeypad::kKeyDigit0: return 0;
        default: return -1;
    }
}

// The keys go to whichever program has the focus where the display server lets DeskScreen type
// (X11 with XTest); elsewhere only into DeskScreen's own focused window, as the event log says.
std::unique_ptr<CKeypadOutput> SystemKeyboard() {
    const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
    if (x11)
        if (auto keyboard = CXTestKeyboard::Open()) return keyboard;
    // On X11 without XTest other programs' windows are there but cannot be typed into: a fault
    // of the machine's set-up. Without a shared display there is nothing else to type into.
    const std::string text = "The console keypad types into DeskScreen's own windows only: the display server (" +
                             QGuiApplication::platformName().toStdString() +
                             ") offers no way to type into other programs";
    if (x11)
        CEventLogEntry().LogWarning(text);
    else
        CEventLogEntry().LogInformation(text);
    return std::make_unique<CFocusKeyboard>();
}

}  // namespace

CConsoleKeypad::CConsoleKeypad(CPageSink* link) : CConsoleKeypad(link, SystemKeyboard()) {}

CConsoleKeypad::CConsoleKeypad(CPageSink* link, std::unique_ptr<CKeypadOutput> local)
    : m_LetterTable(kLetters), m_TapCounts(kTapCounts), m_pLink(link), m_pLocal(std::move(local)) {
    const CCurrentUserRegistryObject user;
    int mode = kNumeric;
    user.ReadInt(SuiteRegistryKey, kKeyPadModeValueName, mode, kNumeric);
    m_nMode = mode == kText ? kText : kNumeric;
    std::string blinkRate;
    user.ReadString(kDesktopKey, kCursorBlinkRateValueName, blinkRate, "500");
    m_nNormalBlinkTime = ParseBlinkRate(blinkRate);
    m_pLocal->SetCaretBlinkTime(m_nNormalBlinkTime);
    m_nRemoteMessage = RegisterWindowMessage(MessageName::msgKorvaneRKControl);
}

void CConsoleKeypad::PostRemote(std::uint32_t wParam, std::uint32_t lParam) const {
    ::korvane::PostMessage(HWND_BROADCAST, m_nRemoteMessage, wParam, lParam);
}

CConsoleKeypad::~CConsoleKeypad() {
    if (m_bCaretHint) m_pLocal->SetCaretBlinkTime(m_nNormalBlinkTime);
}

int CConsoleKeypad::ParseBlinkRate(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value <= 0) return kDefaultBlinkMs;
    return value;
}

void CConsoleKeypad::Key(KeyKind kind, std::uint8_t code, bool pressed) {
    if (!m_bRemote) {
        m_pLocal->Key(kind, code, pressed);
        return;
    }
    if (kind == KeyKind::Virtual) {
        PostRemote(kRemoteVirtualKey, code);
        PostRemote(kRemotePressVirtual, pressed ? 1 : 0);
    } else if (pressed) {
        // SuiteLauncher performs a scan code as a whole tap.
        PostRemote(kRemoteScanCode, code);
        PostRemote(kRemoteTapScan, 1);
    }
}

void CConsoleKeypad::Tap(KeyKind kind, std::uint8_t code) {
    if (!m_bRemote) {
        m_pLocal->Tap(kind, code);
        return;
    }
    if (kind == KeyKind::Scan) {
        Key(kind, code, true);
        return;
    }
    Key(kind, code, true);
    Key(kind, code, false);
}

void CConsoleKeypad::StartHint() {
    m_bCaretHint = true;
    m_pLocal->SetCaretBlinkTime(kHintBlinkMs);
}

void CConsoleKeypad::StopHint() {
    if (!m_bCaretHint) return;
    m_bCaretHint = false;
    m_pLocal->SetCaretBlinkTime(m_nNormalBlinkTime);
}

void CConsoleKeypad::TextTap(int digit) {
    const auto d = static_cast<std::size_t>(digit);
    StopHint();
    m_nLastTapTime = platform::uptimeMs();
    // Another key while a letter is open: the open letter stays, and this key starts afresh.
    if (digit != m_nLastDigit && m_nLastDigit != kNoDigit && !m_bCommitted) {
        m_TapIndex[m_nLastDigit] = 0;
        Tap(KeyKind::Scan, m_nPendingLetter);
    }
    m_nPendingLetter = m_LetterTable[d][m_TapIndex[d]];
    m_TapIndex[d] = static_cast<std::uint8_t>((m_TapIndex[d] + 1) % m_TapCounts[d]);
    // The letter the previous tap typed gives way to this one.
    if (!m_bCommitted) Tap(KeyKind::Virtual, kVkBack);
    Tap(KeyKind::Scan, m_nPendingLetter);
    m_nLastDigit = static_cast<std::uint8_t>(digit);
    m_bCommitted = false;
    StartHint();
}

void CConsoleKeypad::Poll() {
    if (!m_bCaretHint || platform::uptimeMs() - m_nLastTapTime < kCommitAfterMs) return;
    if (m_nLastDigit != kNoDigit) m_TapIndex[m_nLastDigit] = 0;
    m_bCommitted = true;
    StopHint();
}

void CConsoleKeypad::ToggleMode() {
    m_nMode = m_nMode == kNumeric ? kText : kNumeric;
    CCurrentUserRegistryObject().WriteInt(SuiteRegistryKey, kKeyPadModeValueName, m_nMode);
    SendKeyLamp(kKeyMode, m_nMode == kText);
}

void CConsoleKeypad::SendKeyLamp(std::uint8_t keyCode, bool on) {
    if (m_pLink == nullptr) return;
    KeyMessage lamp;
    lamp.key = keyCode;
    lamp.state = on ? 1 : 0;
    m_pLink->Send(lamp.encode().span());
}

void CConsoleKeypad::OnConsoleKey(std::uint8_t keyCode, bool pressed) {
    const bool text = m_nMode == kText;
    if (const int digit = DigitOf(keyCode); digit >= 0) {
        if (text) {
            if (pressed) TextTap(digit);
        } else {
            VirtualKey(static_cast<std::uint8_t>(kVkNumpad0 + digit), pressed);
        }
        return;
    }
    switch (keyCode) {
        case kKeyLeft: VirtualKey(kVkLeft, pressed); break;
        case kKeyDown: VirtualKey(kVkDown, pressed); break;
        case kKeyUp: VirtualKey(kVkUp, pressed); break;
        case kKeyRight: VirtualKey(kVkRight, pressed); break;
        case kKeyTab: VirtualKey(kVkTab, pressed); break;
        case kKeyCtrlRemote:
            if (!text) {
                VirtualKey(kVkControl, pressed);
            } else if (pressed) {
                m_bRemote = !m_bRemote;
                SendKeyLamp(kKeyCtrlRemote, m_bRemote);
            }
            break;
        case kKeyStar: VirtualKey(text ? kVkDivide : kVkMultiply, pressed); break;
        case kKeyAlt: VirtualKey(kVkMenu, pressed); break;
        case kKeyEquals: VirtualKey(text ? kVkDelete : kVkEquals, pressed); break;
        case kKeyWindows: VirtualKey(kVkLeftWindows, pressed); break;
        case kKeyEnter: VirtualKey(kVkReturn, pressed); break;
        case kKeyMode:
            if (pressed) ToggleMode();
            break;
        case kKeyShift: VirtualKey(kVkShift, pressed); break;
        case kKeyPoint:
            if (pressed && m_nLastDigit != kNoDigit) m_TapIndex[m_nLastDigit] = 0;
            VirtualKey(kVkDecimal, pressed);
            break;
        case kKeyPadEnter: VirtualKey(kVkPadEnter, pressed); break;
        default: break;
    }
}

}  // namespace korvane
