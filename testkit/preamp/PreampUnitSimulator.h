#pragma once
// Up to 16 Q290 preamplifier units on one serial line, as PreampLink meets them: each unit
// answers its address. A poll (A 09 FF) is answered A 44 with four levels and their checksum,
// or, once after a change, A 46 (or A 05 after a start) to ask for a settings fetch; a settings
// request (A 14 FF) with the address and the 19-byte settings block. Set frames (mic, line and
// status bytes, the assignment number) are applied when their checksum is right, and every
// frame is recorded.
//
// The faults a line shows: stray bytes before a block, a wrong level or block checksum, a unit
// that falls silent or appears later, an answer later than a reader waits.
//
// The line is byte-driven and has no clock: OnBytes takes what the PC wrote and returns what
// the units answer and after how long; a transport (PreampUnitLine on a simulated COM port, or
// a test's in-process line) delivers it. Thread-safe.

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace korvane::testkit {

class PreampUnitSimulator {
public:
    static constexpr int kUnits = 16;
    static constexpr std::size_t kBlockBytes = 19;
    using Block = std::array<std::uint8_t, kBlockBytes>;
    using Levels = std::array<std::uint8_t, 4>;

    struct Faults {
        std::vector<std::uint8_t> strayBeforeBlock;  // sent between the address and the block
        int badLevelChecksums = 0;                   // this many level answers carry a wrong checksum
        int badBlockChecksums = 0;                   // this many blocks carry a wrong checksum
        bool silent = false;                         // answers nothing
        std::uint32_t answerDelayMs = 0;             // every answer comes this late
    };

    // One frame the PC wrote, as a unit reads it.
    struct Frame {
        std::vector<std::uint8_t> bytes;  // the address byte to 0xFF
        int unit = -1;
        std::uint8_t code = 0;
        bool checksumOk = false;          // set frames: their checksum was right and they were applied
    };

    struct Answer {
        std::vector<std::uint8_t> bytes;
        std::uint32_t delayMs = 0;
    };

    // A block with every channel's bytes at these values and its checksum.
    static Block MakeBlock(std::uint8_t micByte, std::uint8_t lineByte, std::uint8_t statusByte);
    static std::uint8_t Checksum(std::span<const std::uint8_t> bytes);

    // Puts a unit on the line (again); it answers from the next poll on and asks for a fetch.
    void AddUnit(int unit, const Block& settings = MakeBlock(0x03, 0x03, 0x23), Levels levels = {});
    void RemoveUnit(int unit);
    bool HasUnit(int unit) const;
    void SetLevels(int unit, Levels levels);
    // The unit's next poll answer is this code (0x46 or 0x05 ask for a fetch), once.
    void SetNextPollCode(int unit, std::uint8_t code);
    void SetFaults(int unit, const Faults& faults);
    void SetSilent(int unit, bool silent);

    // The PC's bytes in; the answers to every frame they complete, in order.
    std::vector<Answer> OnBytes(std::span<const std::uint8_t> bytes);

    std::vector<Frame> Frames() const;
    // Only the frames of a unit with this code.
    std::vector<Frame> FramesOf(int unit, std::uint8_t code) const;
    // The units addressed by each poll, in order.
    std::vector<int> PollOrder() const;
    Block Settings(int unit) const;
    std::uint8_t Assignment(int unit) const;

private:
    struct Unit {
        bool present = false;
        Block settings{};
        Levels levels{};
        std::optional<std::uint8_t> nextPollCode;
        Faults faults;
        std::uint8_t assignment = 0;
    };

    std::optional<Answer> OnFrame(const std::vector<std::uint8_t>& frame);  // lock held
    void Apply(Unit& unit, std::uint8_t code, std::span<const std::uint8_t> body, Frame& record);

    mutable std::mutex m_mutex;
    std::array<Unit, kUnits> m_units{};
    std::vector<std::uint8_t> m_partial;
    std::vector<Frame> m_frames;
};

}  // namespace korvane::testkit
