#pragma once
// The frames between the console and the plug-in host (README.md describes them for a host's
// author): a u32 length, then that many bytes. The console's frames start with a u32 message
// code; the host's are plug-in blocks. Defined once here for both ends.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace KCP {

class PluginFrame {
public:
    // Longest body either end accepts; a longer length ends the connection (the stream cannot
    // be followed any more).
    static constexpr std::uint32_t kMaxBody = 4096;

    // The console's message codes.
    enum Code : std::uint32_t {
        kDeskUsage = 0x100,        // the 44-byte desk usage record
        kParameter = 0x101,        // i32 channel, i32 parameter, f32 value
        kParameterTouch = 0x102,   // i32 channel, i32 parameter, u8 touched
        kKnobMove = 0x103,         // i32 channel, u8 control, i32 value
        kCommandData = 0x104,      // i32 command, i32 channel, the data bytes to the frame's end
        kCommandValue = 0x105,     // i32 command, i32 channel, i32 value
    };

    // The host's block types.
    enum BlockType : std::uint32_t { kValueBlock = 1, kTouchBlock = 2, kCommandBlock = 3, kChannelMapBlock = 6 };

    // A frame: the length, then the body.
    static std::vector<std::uint8_t> Frame(std::span<const std::uint8_t> body);

    // A console message body: the code, then the fields.
    class Writer {
    public:
        explicit Writer(std::uint32_t code) { U32(code); }
        Writer& U32(std::uint32_t v) { return Raw(&v, 4); }
        Writer& I32(std::int32_t v) { return Raw(&v, 4); }
        Writer& F32(float v) { return Raw(&v, 4); }
        Writer& U8(std::uint8_t v) { return Raw(&v, 1); }
        Writer& Bytes(std::span<const std::uint8_t> b) { return Raw(b.data(), b.size()); }
        const std::vector<std::uint8_t>& Body() const { return m_Body; }

    private:
        Writer& Raw(const void* p, std::size_t n);
        std::vector<std::uint8_t> m_Body;
    };

    // Reads fields of a body in order; every read past the end gives nullopt.
    class Reader {
    public:
        explicit Reader(std::span<const std::uint8_t> body) : m_Body(body) {}
        std::optional<std::uint32_t> U32();
        std::optional<std::int32_t> I32();
        std::optional<float> F32();
        std::optional<std::uint8_t> U8();
        std::span<const std::uint8_t> Rest() const { return m_Body.subspan(m_nAt); }

    private:
        bool Take(void* p, std::size_t n);
        std::span<const std::uint8_t> m_Body;
        std::size_t m_nAt = 0;
    };

    // Splits a byte stream into bodies: Feed what arrived, then Next until nullopt. A length
    // of 0 or above kMaxBody makes the stream broken (IsBroken) and nothing more comes out.
    class Splitter {
    public:
        void Feed(std::span<const std::uint8_t> bytes);
        std::optional<std::vector<std::uint8_t>> Next();
        bool IsBroken() const { return m_bBroken; }

    private:
        std::vector<std::uint8_t> m_Pending;
        bool m_bBroken = false;
    };
};

}  // namespace KCP
