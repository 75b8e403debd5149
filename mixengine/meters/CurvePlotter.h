#pragma once
// One path's EQ and dynamics settings turned into two small pictures for a meter screen: the EQ
// response (the sum of the bands switched in, and of those switched out, against a log frequency
// grid from 12 Hz to 22 kHz, +-24 dB over half the picture's height) and the dynamics transfer
// curve (input against output level over 80 dB, as one (start, length) run per column). The
// path's settings are its parameter record: 36 rows of 9 values, row r for console process r.
// Only the TFT meters make plotters, and MixEngine makes no TFT meters.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace korvane {

class CCurvePlotter {
public:
    static constexpr int kRows = 36, kControls = 9;
    using Record = std::array<std::array<std::int16_t, kControls>, kRows>;  // 648 bytes
    static constexpr int kDescriptionWords = 11;
    static constexpr int kBands = 8, kFilters = 2, kSections = 15;
    // Band types.
    enum BandType { kHighPass = 0, kLowShelf = 1, kBell = 2, kHighShelf = 3, kLowPass = 4, kNotch = 5 };
    // Dynamics sections.
    enum { kGate = 10, kExpander = 11, kCompressor = 12, kLimiter = 13, kCombined = 14 };

    struct Section {
        double frequency = 1000, gain = 1, q = 0.70710677;
        int type = kBell, order = 2;
        bool in = false;
        // Dynamics: threshold, ratio, knee, makeup or range (dB), and the cached knee constants.
        double threshold = 0, ratio = 1, knee = 0, makeup = 0;
        bool cacheValid = false;
        double d = 0, c = 0, s = 0, r = 0;
    };

    // The default record of the process's console type, every section built from it.
    CCurvePlotter();
    explicit CCurvePlotter(int consoleType);
    virtual ~CCurvePlotter() = default;

    static Record DefaultRecord(int consoleType);

    // Geometry: frequency points, EQ picture height, dynamics picture width and height.
    void Setup(int points, int height, int width, int dynHeight);
    // The path's type words and its two section-mode flags.
    void Update(std::span<const std::int32_t> pathDescription, std::span<const std::int32_t, 2> sectionModes);
    void SetRecord(const Record& record);
    // One value: 1 when the EQ picture needs computing again, 2 the dynamics one, 0 neither.
    int SetValue(int row, int control, std::int16_t value);
    void ComputeEq();
    void ComputeDynamics();

    // What the path's type words hold.
    int BandCount() const;
    int FilterCount() const;
    bool HasType(std::int32_t type) const;
    bool HasEqTypes() const { return BandCount() > 0 || FilterCount() > 0; }
    bool HasDynamicsTypes() const;

    // The response of a section (0..9) in dB at f Hz.
    double Response(int section, double f) const;
    // A dynamics section's output level for input x dB (gate, expander, compressor, limiter).
    double Dynamics(int section, double x);
    // Sign and magnitude in one byte: bit 7 set for a negative pixel.
    static std::uint8_t PixelByte(int pixel);

    const Record& record() const { return m_Record; }
    const Section& section(int n) const { return m_Sections.at(static_cast<std::size_t>(n)); }
    const std::vector<double>& frequencies() const { return m_Frequencies; }
    const std::vector<std::uint8_t>& curveIn() const { return m_CurveA; }
    const std::vector<std::uint8_t>& curveOut() const { return m_CurveB; }
    struct Run {
        int start = 0, length = 0;
        bool operator==(const Run&) const = default;
    };
    const std::vector<Run>& dynamicsColumns() const { return m_Columns; }
    int halfHeight() const { return m_nHalfHeight; }

private:
    void BuildBand(int row);
    void BuildFilter(int row);
    void BuildDynamics();
    static int MapBandType(int code);

    Record m_Record{};
    std::array<Section, kSections> m_Sections{};
    std::array<std::int32_t, kDescriptionWords> m_Description{};
    std::array<std::int32_t, 2> m_SectionModes{-1, -1};
    int m_nPoints = 0, m_nHalfHeight = 0, m_nWidth = 0, m_nDynHeight = 0;
    std::vector<double> m_Frequencies;
    std::vector<std::uint8_t> m_CurveA, m_CurveB;
    std::vector<Run> m_Columns;
};

}  // namespace korvane
