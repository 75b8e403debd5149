#pragma once
// Sends the automation to the PC client that keeps it (the automation client, whose handle is
// the local-filing handle): the pass's events (whole, or from the fast-save start), the mode
// tables whole or as the records of the paths that changed since the last send, the start values
// whole or path by path, the path map and the extra-process base. Large tables go through
// CPcSender::SendLargeTable (inline chunks or the shared block buffer). Engine thread only.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "mixengine/events/EventEngine.h"

namespace korvane {

class CControlModes;
class CPcAnswers;
class CPendingConsoleWork;
class CSharedBlockBuffer;

class CServerSender {
public:
    static constexpr int kPaths = CEventEngine::kPaths;
    static constexpr int kDifferenceLimit = 100;
    static constexpr std::int32_t kDataVersion = 28;
    // Block ids of the tables.
    enum Block : std::int32_t {
        kVersion = 20, kEvents = 101, kEnds = 2, kEndsExtra = 3, kAutomationBits = 4, kArmed = 6, kMode = 9,
        kTouchNotMode = 11, kMeta = 13, kTouch = 15, kIssValues = 17, kPathMap = 19, kExtraBase = 8, kGangs = 102
    };

    // What the sender asks of the engine around it, which makes the block buffer with its loop
    // and learns the connect reply's flags after the sender is made.
    class Host {
    public:
        // The PC client's block buffer while the engine loop runs, else null (tables go inline).
        virtual CSharedBlockBuffer* BlockBuffer() = 0;
        // The connect reply's fourth flag: every send carries the mode tables whole.
        virtual bool FullModeTables() const = 0;

    protected:
        ~Host() = default;
    };

    // A send stops the control modes' sweep first, asks the pending console work for the link and
    // gang tables after it, and sends the gang membership the PC answers keep.
    CServerSender(CEventEngine& events, CControlModes& modes, CPendingConsoleWork& pending, const CPcAnswers& answers,
                  Host& host)
        : m_Events(events), m_Modes(modes), m_Pending(pending), m_Answers(answers), m_Host(host) {}

    void SendAutomationToServer(bool full, bool fast, bool replayFast);

    // Marks in bitmap (500 bits) the paths whose wordsPerPath words differ from the shadow,
    // counts the differing words, and copies the table into the shadow.
    static void CompareWithShadow(std::span<const std::uint32_t> table, std::span<std::uint32_t> shadow,
                                  int wordsPerPath, std::array<std::uint8_t, 64>& bitmap, int& changed);
    // A mode table by its differences: whole above 100 differing words, else one record a path.
    void SendTableDifferences(std::span<const std::uint32_t> table, std::span<std::uint32_t> shadow, int wordsPerPath,
                              std::int32_t id);
    // ACS_desk_snapshot for a path, through pc: its 90 bytes of values, the snapshot scope's
    // 20-byte entry, its 8 bytes of extra values and the extra scope's 4-byte entry.
    static void SendDeskSnapshot(CPcSender& pc, const CPcAnswers* answers, std::int32_t handle, int path,
                                 const CEventEngine::ValueTable& values);

private:
    void SendTable(std::span<const std::uint8_t> bytes, std::int32_t id, std::int32_t recordSize);
    template <class T>
    void SendWords(std::span<const T> words, std::int32_t id, std::int32_t recordSize) {
        SendTable({reinterpret_cast<const std::uint8_t*>(words.data()), words.size_bytes()}, id, recordSize);
    }
    void SendEvents(CEventEngine::Buffer buffer, std::int32_t from, std::int32_t to);

    CEventEngine& m_Events;
    CControlModes& m_Modes;
    CPendingConsoleWork& m_Pending;
    const CPcAnswers& m_Answers;
    Host& m_Host;
    // The tables as last sent by difference: Ends, its extra entries, automation bits, Armed,
    // Mode, TouchNotMode, Meta, Touch.
    std::array<std::vector<std::uint32_t>, 8> m_Shadows;
};

}  // namespace korvane
