#pragma once
// The external monitor's sources as the engine keeps them: the whole 29-byte ExtMonMessage in
// the mix setup (byte 0 its type 25, bytes 1-19 the lit states of sources 0-18, the show flag
// at 20, the group flag at 24, byte 28 the source remembered while source 0 is off, 255 none).
// Sources 3-18 are two groups of one choice each (3-10, 11-18) while source 0 is off; source 0
// on lets them stack, and off again brings the remembered one back.

#include <array>
#include <cstdint>

namespace korvane {

class CExtMonSources {
public:
    static constexpr int kSources = 19;
    static constexpr std::uint8_t kNone = 255;
    using Record = std::array<std::uint8_t, 29>;

    explicit CExtMonSources(Record& record) : m_Record(record) {}

    bool IsLit(int source) const;  // false outside 0..18
    std::int32_t GetShow() const;
    std::int32_t GetGroup() const;
    std::uint8_t GetRemembered() const { return m_Record[28]; }

    // Source p takes the value v by the sources' rule; nothing for p outside 0..18.
    void SetSource(int p, std::uint8_t v);
    // Sources 0..18 take the opposite of their state; any higher number toggles the show flag.
    // Negative numbers change nothing.
    void Toggle(int p);

private:
    void SetInt(std::size_t offset, std::int32_t value);
    std::int32_t GetInt(std::size_t offset) const;

    Record& m_Record;
};

}  // namespace korvane
