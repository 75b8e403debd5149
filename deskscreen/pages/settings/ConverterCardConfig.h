#pragma once
// One converter card's configuration: two 32-bit words W0 and W1 (W1 uses bits 0-23), kept per
// card and rate family in the registry as 14 lowercase hexadecimal digits and sent to DeskEngine
// with the send-time bits filled in. The monitor converter (card 4) uses W0 only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvane {

struct ConverterCardConfig {
    static constexpr int kCards = 5;
    static constexpr int kMonitorCard = 4;
    static constexpr std::size_t kTextLength = 14;
    static constexpr std::string_view kChannelDefault = "01bffc03ffc020";
    static constexpr std::string_view kMonitorDefault = "00000000000000";

    std::uint32_t W0 = 0;
    std::uint32_t W1 = 0;

    // The stored text: W1 bits 23-0, W0 bits 31-24 without 26-27, 23-8, and 7-0 keeping only
    // bits 0, 1 and 5. A monitor record's first eight digits are always 0.
    std::string ToText(bool monitor) const;
    // Reads a stored text into this record (W1 bits 24-31 stay); false, with nothing changed, for
    // a text that is not exactly 14 lowercase hexadecimal digits.
    bool ReadText(std::string_view text);
    static bool IsValidText(std::string_view text);
    static std::string_view DefaultText(int card) { return card == kMonitorCard ? kMonitorDefault : kChannelDefault; }

    // Bit fields (pos = lowest bit, n = width) of either word.
    static std::uint32_t Field(std::uint32_t word, int pos, int n) { return (word >> pos) & ((1u << n) - 1u); }
    static void SetField(std::uint32_t& word, int pos, int n, std::uint32_t value) {
        const std::uint32_t mask = ((1u << n) - 1u) << pos;
        word = (word & ~mask) | ((value << pos) & mask);
    }
    static bool Bit(std::uint32_t word, int bit) { return ((word >> bit) & 1u) != 0; }
    static void SetBit(std::uint32_t& word, int bit, bool on) { SetField(word, bit, 1, on ? 1u : 0u); }

    bool operator==(const ConverterCardConfig&) const = default;
};

// Routing of one board of a channel card (master or slave), unpacked from the record.
struct ConverterBoardRouting {
    int toDaw = 0;       // To-DAW code 0-7
    int aesTx = 0;       // AES-transmitter source code 0-3
    int dlineIn = 0;     // channel DLINE input code 0-3
    int dmonIn = 0;      // channel DMON input code 0-3
    int dlineSrc = 0;    // sample-rate converters on AES receiver DLINE pairs 1-4 (bits 0-3)
    int dmonSrc = 0;     // sample-rate converters on AES receiver DMON pairs 1-4 (bits 0-3)

    static ConverterBoardRouting Read(const ConverterCardConfig& record, bool slave);
    void Write(ConverterCardConfig& record, bool slave) const;

    // The To-DAW code as the three sources it sends: Channels Direct Output, AES Receivers DLINE,
    // AES Receivers DMON; and back (all three or none give 0).
    struct Sources {
        bool directOut = false, dline = false, dmon = false;
        int Count() const { return int(directOut) + int(dline) + int(dmon); }
        bool operator==(const Sources&) const = default;
    };
    static Sources ToDawSources(int code);
    static int ToDawCode(Sources sources);
};

// The words as sent: the stored record with the detected flag, rate, sync-master bits and the
// card's fixed send-time bits filled in.
struct ConverterSendOptions {
    bool detected = false;
    int rateIndex = 0;
    bool syncMaster = false;
    int clockSource = 0;
    bool monitorPhaseInvert = true;
    bool clearSyncMaster = false;  // production test with slave sync on
};
ConverterCardConfig ConverterWordsAsSent(const ConverterCardConfig& stored, int card, const ConverterSendOptions& options);

// Rate index 0-5 <-> Hz; families Lo (0), Mid (1), Hi (2).
int ConverterRateIndexFromHz(std::uint32_t hz);
std::uint32_t ConverterRateHz(int rateIndex);
inline int ConverterRateFamily(int rateIndex) { return rateIndex / 2; }

}  // namespace korvane
