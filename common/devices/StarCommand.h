#pragma once
// The translator between the automation engine's console link and the PPC clients: console
// command data becomes records for the clients, and the clients' records become values for
// the console. A cache of the last values of 32 lines keeps unchanged values from reaching the
// console again. All of it runs on the engine's thread; the server threads only queue.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "common/devices/PPCSocket.h"
#include "common/devices/StarConsoleLink.h"

namespace korvane {

class CStarCommand : public CPPCSocket {
public:
    static constexpr int kLines = PpcRecord::kLines;
    static constexpr int kMaxLineType = 26;
    static constexpr int kType3Values = 64;
    static constexpr int kMaxType2Index = 63;
    static constexpr int kSubLines = PpcRecord::kSubLines;
    static constexpr std::size_t kTextSize = PpcRecord::kTextSize;
    // Records of types 5, 8 and 9 that follow one of their type this soon are sent again,
    // twice as often each time, up to this many extra copies.
    static constexpr std::uint32_t kRepeatWindowMs = 99;
    static constexpr int kMaxRepeats = 10;
    // Type 5 records of a new index pass at most this often.
    static constexpr std::uint32_t kType5IntervalMs = 500;
    // What one call of ProcessClientRecords may do: 25 records, a re-sent line counting 8.
    static constexpr int kRecordBudget = 25;
    static constexpr int kResendCost = 8;
    static constexpr int kMaxResendLines = 3;
    // The range the clients are given is every path.
    static constexpr int kAllPaths = PpcRecord::kPaths;

    explicit CStarCommand(StarConsoleLink& consoleLink);
    ~CStarCommand() override;

    // Console command data for the clients. Data shorter than the type needs is ignored.
    void SendCommandData(int type, int index, int ignored, std::span<const std::uint8_t> data);
    // A path value for the clients, when the path lies in the range they were given.
    void SendPathValue(int path, int byteA, int byteB, int value);
    void SendRecordType11(int index, int value);
    void SendRecordType13(int index);
    // The paths the clients see become all of them, from path 0, and the clients are told the
    // range starts there. Until then they are given no path values.
    void SetPathRange();
    // Handles what the clients sent, at most a budget's worth per call.
    void ProcessClientRecords();
    // Passes a line's value to the console when it differs from the cached one (or is of a
    // type that is not cached). False when nothing went to the console.
    bool SendLine(int type, int index, const std::uint8_t* data, int length);

    int GetPathCount() const { return m_nPathCount; }
    // Set from outside the suite (flag 1 of "msgHUIMIDIMessage"): the clients are sent every
    // console value that differs from its default. The engine takes it at its next frame.
    bool IsFullRefreshRequested() const { return m_bFullRefreshRequest; }
    void SetFullRefreshRequest(bool on) { m_bFullRefreshRequest = on; }
    // The last type 3 value of an index; nullopt outside 0..63.
    std::optional<std::int32_t> GetType3Value(int index) const;

private:
    using Text = std::array<std::uint8_t, kTextSize>;
    struct CacheLine {
        bool on = true;  // type 3
        std::int32_t value = 0;  // type 1
        std::int32_t first = 0;  // type 2
        std::int32_t second = 0;
        Text text = SpaceText();  // type 6
        std::array<Text, kSubLines> subTexts = SpaceTexts();  // type 7
        bool resend = false;
    };
    static constexpr Text SpaceText() {
        Text text{};
        text.fill(' ');
        return text;
    }
    static constexpr std::array<Text, kSubLines> SpaceTexts() {
        std::array<Text, kSubLines> texts{};
        for (Text& text : texts) text = SpaceText();
        return texts;
    }
    // The first bytes of data, space-filled to a text.
    static Text TextOf(const std::uint8_t* data, int length);

    void SendRepeated(const PpcRecord& record);
    void OfferMarkedLines(int& budget);

    StarConsoleLink& m_ConsoleLink;
    int m_nPathCount = 0;
    bool m_bFullRefreshRequest = false;
    std::array<std::int32_t, kType3Values> m_nType3Values{};

    // Repeated sending: the type and time of the last repeated record, and its repeat count.
    std::optional<std::int32_t> m_nRepeatType;
    std::uint32_t m_dwRepeatTime = 0;
    int m_nRepeatCount = 1;
    // Type 5: the index and time of the last record let through.
    std::optional<int> m_nLastType5Index;
    std::uint32_t m_dwType5Time = 0;

    std::array<CacheLine, kLines> m_Lines;
    Text m_SharedText = SpaceText();  // type 8
};

}  // namespace korvane
