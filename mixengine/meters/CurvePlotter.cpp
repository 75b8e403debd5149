/*
 * Turns integer control codes for one path into physical values, and those into an EQ response
 * curve and a dynamics transfer curve as pixels. The raw codes stay in the record; SetRecord and
 * SetValue store them and rebuild the sections that depend on them, while Update supplies the type
 * words saying which sections the path has and in what order. Setup sizes the frequency grid and
 * the output buffers, so it has to come before either compute call does any work. ComputeEq and
 * ComputeDynamics then read sections, type words and geometry together. Nothing redraws on its
 * own: after a change the caller runs the matching compute method again.
 */
#include "mixengine/meters/CurvePlotter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "common/registry/ConsoleConfig.h"

namespace korvane {

namespace {

constexpr double kRootHalf = 0.70710677;
constexpr double kSqrt2 = std::numbers::sqrt2;
// Keeps ratios strictly above 1, because the knee formulas in Dynamics divide by R - 1 and by 1 -
// 1/R.
constexpr double kMinRatio = 1.0000001;

// The scale is logarithmic around code 0, which is 500 Hz; negative codes lie below it.
double Frequency(int code) { return 500.0 * std::pow(10.0, 4.0 * code / 4096.0); }
double Quality(int code) { return kRootHalf * std::pow(10.0, 4.0 * code / 4096.0); }
// An amplitude factor, not dB: code 640 gives 10^0.4, about 2.51. Code 0 has to be exactly 1,
// since Response compares shelf gains with 1 to find a flat section.
double Gain(int code) { return code == 0 ? 1.0 : std::pow(10.0, 4.0 * code / 6400.0); }
double Level(int code) { return 4.0 * code / 80.0; }
double Ratio(int code) { return std::pow(10.0, 4.0 * code / 4096.0); }
// Takes a squared magnitude, hence the factor 10. Zero power, as at the centre of a notch, becomes
// -200 dB instead of minus infinity, so sums of sections stay finite.
double Db(double power) { return power > 0 ? 10.0 * std::log10(power) : -200.0; }

// The second-order pass term with damping k (cos^2 of the pole angle); a high pass has f on top.
double SecondOrder(double f, double fc, double k, bool highPass) {
    const double f2 = f * f, c2 = fc * fc;
    const double top = highPass ? f2 * f2 : c2 * c2;
    // Equals (f^2 - fc^2)^2 + 4k f^2 fc^2. At f = fc the result is 1 / (4k), so k = 0.5 gives one
    // half, about -3 dB.
    return top / (c2 * c2 - 2 * f2 * c2 + f2 * f2 + 4 * k * f2 * c2);
}
double FirstOrder(double f, double fc, bool highPass) {
    return highPass ? 1.0 / (fc * fc / (f * f) + 1) : 1.0 / (f * f / (fc * fc) + 1);
}

}  // namespace

CCurvePlotter::CCurvePlotter() : CCurvePlotter(GetConsoleConfiguration().BravikConsoleType) {}

// Leaves the geometry at zero, so both compute methods return without drawing until Setup has run.
// The type words start at -1, which matches no section type.
CCurvePlotter::CCurvePlotter(int consoleType) {
    m_Description.fill(-1);
    SetRecord(DefaultRecord(consoleType));
}

CCurvePlotter::Record CCurvePlotter::DefaultRecord(int consoleType) {
    Record record{};
    const bool reversed = !(consoleType == 2 || consoleType == 4 || consoleType == 5 || consoleType == 7);
    static constexpr std::int16_t kFrequencies[] = {5329, 1233, -396, -2862};
    static constexpr std::int16_t kTypes[] = {3, 2, 2, 1};
    for (int band = 0; band < kBands; ++band) {
        // The eight bands are two groups of four with the same defaults, and the console type
        // decides which end comes first. Band index 4 (row 5) takes entry 0, a high shelf, on type
        // 2, but entry 3, a low shelf, on type 1.
        const int n = reversed ? 3 - band % 4 : band % 4;
        record[static_cast<std::size_t>(band + 1)][0] = kFrequencies[n];
        record[static_cast<std::size_t>(band + 1)][5] = kTypes[n];
    }
    // Fills a row from column 0 and leaves the remaining columns at zero. The list may hold at
    // most kControls values; the copy doesn't check.
    auto row = [&record](int r, std::initializer_list<std::int16_t> values) {
        std::copy(values.begin(), values.end(), record[static_cast<std::size_t>(r)].begin());
    };
    // Column 1 of both filter rows is the order. It stays 0 here, for which Response returns 0 dB,
    // so the default filters are flat until an order from 1 to 4 is set.
    row(9, {-2862});
    row(10, {5329, 0, 0, 1});
    row(11, {0, 640, 0, 100, 100, 80});
    row(12, {0, 640, 0, 100, 100, 80});
    row(13, {0, -1600, 0, 100, 100, 80, 2400});
    row(14, {-8192, 0, 1});
    row(15, {0, 0, 0, 0, -32768, -32768, 1});
    row(16, {0, 0, 0, 0, -32768, -32768, 1});
    row(17, {0, 0, 0, 0, 1, 0, -32768});
    row(18, {0, 0, 0, 0, 1, 0, -32768});
    row(19, {0, -1600, 0, 100, 100, 1920, 2400});
    row(20, {-396, 0, 0, 0, 0, 2});
    row(21, {0, 0, 0, 0, -32768});
    row(22, {0, -1600, 640, 100, 100});
    row(23, {0, 0, 0, 1});
    return record;
}

// Discards both EQ curves and all dynamics columns, so both pictures have to be computed again
// afterwards. Negative sizes count as zero.
void CCurvePlotter::Setup(int points, int height, int width, int dynHeight) {
    m_nPoints = std::max(points, 0);
    m_nHalfHeight = std::max(height, 0) / 2;
    m_nWidth = std::max(width, 0);
    m_nDynHeight = std::max(dynHeight, 0);
    m_Frequencies.assign(static_cast<std::size_t>(m_nPoints), 0.0);
    // Logarithmic steps from 12 Hz up to 22 kHz. Index 0 is already one step above 12 Hz and the
    // last index lands on 22 kHz: with two points the grid is about 514 Hz and 22000 Hz.
    for (int i = 0; i < m_nPoints; ++i)
        m_Frequencies[static_cast<std::size_t>(i)] =
            std::pow(10.0, std::log10(12.0) + (i + 1.0) / m_nPoints * std::log10(1833.3333));
    m_CurveA.assign(static_cast<std::size_t>(m_nPoints), 0);
    m_CurveB.assign(static_cast<std::size_t>(m_nPoints), 0);
    m_Columns.assign(static_cast<std::size_t>(m_nWidth), Run{});
}

void CCurvePlotter::Update(std::span<const std::int32_t> pathDescription, std::span<const std::int32_t, 2> sectionModes) {
    // Clears first, so that a description shorter than the last one leaves no old types behind.
    // Words beyond kDescriptionWords are dropped.
    m_Description.fill(-1);
    std::copy_n(pathDescription.begin(), std::min<std::size_t>(pathDescription.size(), kDescriptionWords),
                m_Description.begin());
    std::copy(sectionModes.begin(), sectionModes.end(), m_SectionModes.begin());
    // The mode flags decide between compressor and limiter ratios, so the dynamics sections have
    // to be rebuilt whenever they change.
    BuildDynamics();
}

// Folds a second numbering of the band types onto BandType: 6 becomes a bell, 9 and 10 both a
// notch, 11 a low pass. An unknown code gives -1, which Response treats as flat.
int CCurvePlotter::MapBandType(int code) {
    static constexpr int kTable[] = {2, 1, 3, 5, 5, 4};  // codes 6 to 11
    if (code >= 6 && code <= 11) return kTable[code - 6];
    return code >= 0 && code <= 5 ? code : -1;
}

// Rows count from 1 and sections from 0, so row 1 fills section 0. Only rows 1 to kBands may be
// passed.
void CCurvePlotter::BuildBand(int row) {
    const auto& values = m_Record[static_cast<std::size_t>(row)];
    Section& band = m_Sections[static_cast<std::size_t>(row - 1)];
    band.frequency = Frequency(values[0]);
    band.gain = Gain(values[1]);
    band.order = values[2];
    band.q = Quality(values[3]);
    band.type = MapBandType(values[5]);
    band.in = values[7] > 0;
}

void CCurvePlotter::BuildFilter(int row) {
    const auto& values = m_Record[static_cast<std::size_t>(row)];
    Section& filter = m_Sections[static_cast<std::size_t>(row - 1)];
    filter.frequency = Frequency(values[0]);
    filter.gain = 1;
    filter.order = values[1];
    // Column 3 alone picks the kind, not the row, so either filter can be a high pass or a low
    // pass.
    filter.type = values[3] != 0 ? kLowPass : kHighPass;
    filter.in = values[5] > 0;
}

// Rebuilds every dynamics section in one go, because they share inputs: row 11's ratio also serves
// the compressor of row 12.
void CCurvePlotter::BuildDynamics() {
    const auto& gate = m_Record[19];
    Section& g = m_Sections[kGate];
    g.threshold = Level(gate[1]);
    // The integer division comes first and drops any remainder: 1920 gives 480, and from that 24
    // dB.
    g.makeup = Level(gate[5] / 4);  // the range
    const auto& expander = m_Record[13];
    Section& x = m_Sections[kExpander];
    x.threshold = Level(expander[1]);
    x.ratio = std::max(Ratio(expander[2]), kMinRatio);
    x.knee = std::max(Level(expander[5]), 0.0);
    x.makeup = Level(expander[6]);
    // Rows 11 and 12: a row whose section-mode flag is 1 is a limiter; compressors take row 11's ratio.
    for (int n = 0; n < 2; ++n) {
        const auto& row = m_Record[static_cast<std::size_t>(11 + n)];
        Section& c = m_Sections[static_cast<std::size_t>(kCompressor + n)];
        const bool limiter = m_SectionModes[static_cast<std::size_t>(n)] == 1;
        c.threshold = Level(row[1]);
        // At 100:1, output above the knee rises by only 0.01 dB for each dB of input.
        c.ratio = std::max(limiter ? 100.0 : Ratio(m_Record[11][2]), kMinRatio);
        c.knee = std::max(Level(row[5]), 0.0);
        c.makeup = Level(row[6] / 4);
    }
    const auto& combined = m_Record[22];
    Section& k = m_Sections[kCombined];
    k.threshold = Level(combined[1]);
    k.makeup = Level(combined[2]);  // the depth
    k.ratio = std::max(Ratio(combined[5]), kMinRatio);
    // The cached knee constants come from ratio and knee; kept across a change, they would draw
    // the old knee.
    for (Section& section : m_Sections) section.cacheValid = false;
}

void CCurvePlotter::SetRecord(const Record& record) {
    m_Record = record;
    for (int row = 1; row <= kBands; ++row) BuildBand(row);
    BuildFilter(9);
    BuildFilter(10);
    BuildDynamics();
}

// The value is stored even when 0 is returned, as for a row no picture uses. Coordinates outside
// the record are ignored. For example, row 3, control 1, value 640 rebuilds section 2 with a gain
// of about 2.51 and returns 1.
int CCurvePlotter::SetValue(int row, int control, std::int16_t value) {
    if (row < 0 || row >= kRows || control < 0 || control >= kControls) return 0;
    m_Record[static_cast<std::size_t>(row)][static_cast<std::size_t>(control)] = value;
    if (row >= 1 && row <= kBands) return BuildBand(row), 1;
    if (row == 9 || row == 10) return BuildFilter(row), 1;
    if (row == 11 || row == 12 || row == 13 || row == 19 || row == 22 || (row == 23 && control == 6))
        return BuildDynamics(), 2;
    return 0;
}

int CCurvePlotter::BandCount() const {
    static constexpr std::pair<int, int> kCounts[] = {{3, 1}, {36, 1}, {4, 2}, {37, 2}, {5, 3}, {38, 3}, {6, 4}, {39, 4},
                                                      {32, 5}, {40, 5}, {33, 6}, {41, 6}, {34, 7}, {42, 7}, {35, 8}, {43, 8}};
    // The first word that names a band count wins, so the order of the description matters and
    // later counts are ignored.
    for (std::int32_t word : m_Description)
        for (const auto& [type, count] : kCounts)
            if (word == type) return count;
    return 0;
}

int CCurvePlotter::FilterCount() const {
    for (std::int32_t word : m_Description)
        if (word == 1 || word == 2) return word;
    return 0;
}

bool CCurvePlotter::HasType(std::int32_t type) const {
    return std::find(m_Description.begin(), m_Description.end(), type) != m_Description.end();
}

// 26 is the combined section, 8 a compressor, 9 an expander and 10 a gate, as ComputeDynamics uses
// them.
bool CCurvePlotter::HasDynamicsTypes() const {
    return HasType(26) || HasType(8) || HasType(9) || HasType(10);
}

double CCurvePlotter::Response(int n, double f) const {
    // An invalid section or frequency yields 0 dB, which leaves the sum in ComputeEq unchanged.
    if (n < 0 || n >= kBands + kFilters || f <= 0) return 0;
    const Section& s = m_Sections[static_cast<std::size_t>(n)];
    const double fc = s.frequency, g = s.gain, q = s.q;
    switch (s.type) {
        case kHighPass:
        case kLowPass: {
            const bool high = s.type == kHighPass;
            switch (s.order) {
                case 1: return Db(FirstOrder(f, fc, high));
                case 2: return Db(SecondOrder(f, fc, 0.5, high));
                case 3: return Db(SecondOrder(f, fc, 0.25, high) * FirstOrder(f, fc, high));
                case 4: {
                    // Damping for the two pole pairs of a fourth-order Butterworth filter. At the
                    // corner frequency the two terms multiply to one half, so it sits at -3 dB
                    // like the lower orders.
                    const double a = std::cos(5 * std::numbers::pi / 8), b = std::cos(7 * std::numbers::pi / 8);
                    return Db(SecondOrder(f, fc, a * a, high) * SecondOrder(f, fc, b * b, high));
                }
                default: return 0;
            }
        }
        case kBell: {
            // c is the gain at which the bell's width is measured, chosen between 1 and g so the
            // bandwidth comes out positive. For g = 2, c^2 is 2 and the bandwidth (1 - 2) / (2 -
            // 4) = 0.5. At f = fc the quotient below reduces to g^2, here about 6 dB.
            const double c = g > kSqrt2 ? g / kSqrt2 : g > 1 ? g - (g - 1) * 0.95 : g > 1 / kSqrt2 ? (1 - g) * 0.95 + g : g * kSqrt2;
            const double denominator = c * c - g * g;
            if (denominator == 0) return 0;
            const double bandwidth = (1 - c * c) / denominator;
            if (bandwidth < 0) return 0;
            const double d = std::sqrt(bandwidth), a = fc * fc, x = f * f;
            const double top = 4 * std::pow(g * d / (2 * q), 2) * a * x + x * x - 2 * a * x + a * a;
            const double bottom = 4 * std::pow(d / (2 * q), 2) * a * x + x * x - 2 * a * x + a * a;
            return bottom > 0 ? Db(top / bottom) : 0;
        }
        case kLowShelf:
        case kHighShelf: {
            if (g == 1) return 0;
            const double b = g > 1 ? g / 1.414213 : g * 1.414213;
            const double denominator = b * b - g * g;
            if (denominator == 0) return 0;
            const double bandwidth = (1 - b * b) / denominator;
            if (bandwidth < 0) return 0;
            const double c = std::pow(bandwidth, 0.25);
            const double s2 = std::pow(std::sqrt(2.0), 2);
            // A ratio of two second-order terms with corners qq and p, scaled by m^2. For the low
            // shelf it tends to (qq / p)^4 = g^2 at low frequencies and to 1 at high ones; the
            // high shelf swaps the corners and passes g as m, which reverses the ends.
            auto shelf = [f, s2](double p, double qq, double m) {
                const double f2 = f * f;
                const double top = std::pow(f2 - qq * qq, 2) + s2 * f2 * qq * qq;
                const double bottom = std::pow(f2 - p * p, 2) + s2 * f2 * p * p;
                return bottom > 0 ? top / bottom * m * m : 0.0;
            };
            return s.type == kLowShelf ? Db(shelf(c * fc, std::sqrt(g) * c * fc, 1))
                                       : Db(shelf(std::sqrt(g) * c * fc, c * fc, g));
        }
        case kNotch: {
            const double f2 = f * f, c2 = fc * fc;
            const double bottom = f2 * f2 - 2 * f2 * c2 + f2 * c2 / (q * q) + c2 * c2;
            return bottom > 0 ? Db(std::pow(c2 - f2, 2) / bottom) : 0;
        }
        default: return 0;
    }
}

std::uint8_t CCurvePlotter::PixelByte(int pixel) {
    // The limit of 127 keeps the magnitude out of the sign bit: -5 becomes 0x85, and 200 becomes
    // 0x7F.
    const int magnitude = std::min(std::abs(pixel), 127);
    return static_cast<std::uint8_t>(pixel < 0 ? 0x80 | magnitude : magnitude);
}

void CCurvePlotter::ComputeEq() {
    if (m_nPoints < 2) return;
    const int bands = std::max(BandCount(), FilterCount());
    const int filters = FilterCount();
    auto pixel = [this](double db) {
        // The half height stands for 24 dB, so with 48 pixels 6 dB is pixel 12. Floor rounds
        // downwards on both sides of zero, so -0.1 dB is already pixel -1.
        const int p = static_cast<int>(std::floor(m_nHalfHeight * db / 24.0));
        return std::clamp(p, -m_nHalfHeight, m_nHalfHeight);
    };
    for (int i = 1; i < m_nPoints; ++i) {
        const double f = m_Frequencies[static_cast<std::size_t>(i)];
        // Sections in series multiply, so their dB values add. Switched-out sections are summed
        // apart to give the second curve.
        double in = 0, out = 0;
        for (int band = 0; band < std::min(bands, kBands); ++band)
            (m_Sections[static_cast<std::size_t>(band)].in ? in : out) += Response(band, f);
        for (int filter = 0; filter < filters; ++filter)
            (m_Sections[static_cast<std::size_t>(kBands + filter)].in ? in : out) += Response(kBands + filter, f);
        m_CurveA[static_cast<std::size_t>(i)] = PixelByte(pixel(in));
        m_CurveB[static_cast<std::size_t>(i)] = PixelByte(pixel(out));
    }
    // The loop starts at 1, so the first point repeats its neighbour; this is why at least two
    // points are needed.
    m_CurveA[0] = m_CurveA[1];
    m_CurveB[0] = m_CurveB[1];
}

// Not const, because the knee constants are computed on first use and kept in the section.
double CCurvePlotter::Dynamics(int n, double x) {
    if (n < kGate || n > kCombined) return x;
    Section& s = m_Sections[static_cast<std::size_t>(n)];
    const double T = s.threshold, R = s.ratio, K = s.knee, M = s.makeup;
    switch (n) {
        case kGate:
            return x <= T ? x - M : x;
        case kExpander: {
            if (!s.cacheValid) {
                // The knee is a circular arc tangent to the unity line and to the line of slope R,
                // touching each at distance K from the threshold point. s.s is the arc centre's
                // horizontal offset from the threshold and s.r its squared radius.
                s.c = std::sqrt(R * R + 1);
                s.s = (R * kSqrt2 + s.c) * K / (R - 1);
                s.r = 2 * std::pow(s.s - K / kSqrt2, 2);
                s.cacheValid = true;
            }
            const double f = x - T;
            double y;
            if (f > K / kSqrt2) y = x;
            else if (f < -K / s.c) y = T + R * f;
            else y = T + std::sqrt(std::max(s.r - (f - s.s) * (f - s.s), 0.0)) + K * kSqrt2 - s.s;
            // Caps the reduction at the range. With T = -40, R = 2, no knee and M = 20, input -50
            // gives -60, but input -70 gives -90 rather than -100.
            return std::max(y, x - M);
        }
        case kCompressor:
        case kLimiter: {
            if (!s.cacheValid) {
                // Same arc construction as the expander, with slope 1/R above the threshold. With
                // T = -20, R = 4, no knee and M = 6, input 0 comes out at -20 + 5 + 6 = -9.
                s.d = 1 / R;
                s.c = std::sqrt(s.d * s.d + 1);
                s.s = (s.d * kSqrt2 + s.c) * K / (1 - s.d);
                s.r = 2 * std::pow(K / kSqrt2 + s.s, 2);
                s.cacheValid = true;
            }
            const double f = x - T;
            if (f < -K / kSqrt2) return T + f + M;
            if (f > K / s.c) return T + s.d * f + M;
            return T + std::sqrt(std::max(s.r - (f - s.s) * (f - s.s), 0.0)) - K * kSqrt2 - s.s + M;
        }
        case kCombined:
            // Unity above the threshold, falling by the ratio below it, at most by the depth.
            return x >= T ? x : std::max(T + (x - T) * R, x - M);
        default:
            return x;
    }
}

void CCurvePlotter::ComputeDynamics() {
    if (m_nWidth <= 0 || m_nDynHeight <= 0) return;
    const bool combined = HasType(26) && m_Record[22][0] != 0;
    // Returns with the previous columns untouched, so callers can't take them as cleared.
    if (!combined && !HasDynamicsTypes()) return;
    std::vector<double> grid{0, 20};
    for (int i = 0; i < m_nWidth; ++i) grid.push_back(i / (m_nWidth / 80.0) - 60);
    // Sorting puts the extra 0 dB point in its place among the column levels, and only the first
    // m_nWidth entries are read. At width 80, columns 60 and 61 both stand for 0 dB.
    std::sort(grid.begin(), grid.end());
    for (Section& section : m_Sections) section.cacheValid = false;
    // Maps -60 to +20 dB onto the picture height: at 160 pixels, -20 dB is height 80. Lower levels
    // stop at 0; levels that are too high are dealt with after the runs are built.
    auto height = [this](double y) { return std::max(0, static_cast<int>((y + 60) * m_nDynHeight / 80.0)); };
    std::vector<int> heights(static_cast<std::size_t>(m_nWidth));
    for (int column = 0; column < m_nWidth; ++column) {
        double y = grid[static_cast<std::size_t>(column)];
        if (combined) {
            y = Dynamics(kCombined, y);
        } else {
            int compressors = 0;
            // Sections act in the order of the type words, each taking the previous one's output
            // as input. The second word 8 uses section kLimiter, further ones are skipped, and
            // word 21 ends the chain.
            for (std::int32_t type : m_Description) {
                if (type == 21) break;
                if (type == 10) y = Dynamics(kGate, y);
                else if (type == 9) y = Dynamics(kExpander, y);
                else if (type == 8 && compressors < 2) y = Dynamics(kCompressor + compressors++, y);
            }
        }
        heights[static_cast<std::size_t>(column)] = height(y);
    }
    // Each column continues the line from the one before it.
    for (int column = 0; column < m_nWidth; ++column) {
        const int p = heights[static_cast<std::size_t>(column)];
        Run& run = m_Columns[static_cast<std::size_t>(column)];
        if (column == 0) {
            run = {p, p > 0 ? 1 : 0};
            continue;
        }
        const Run previous = m_Columns[static_cast<std::size_t>(column - 1)];
        const int top = previous.start + previous.length;
        // Rising, the run fills the gap from just above the previous one: after {10, 1}, height 15
        // gives {11, 4}. Falling to 7 instead gives {7, 3}, which ends right below the previous
        // start.
        if (top < p) run = {top, std::max(p - top, 1)};
        else if (p < previous.start) run = {p, previous.start - p};
        else if (p < 1) run = {0, 0};
        else run = {p, 1};
    }
    Run& last = m_Columns.back();
    if (last.length > 0) last.length = 1;
    // Runs join the next column's start; nothing may reach above the picture.
    for (int column = 0; column + 1 < m_nWidth; ++column) {
        Run& run = m_Columns[static_cast<std::size_t>(column)];
        const Run& next = m_Columns[static_cast<std::size_t>(column + 1)];
        if (run.length > 0 && next.length > 0 && next.start > run.start + run.length) run.length = next.start - run.start;
    }
    // The first run past the top empties its own column and every column to its right, even those
    // that would fit again.
    const auto above = std::find_if(m_Columns.begin(), m_Columns.end(),
                                    [this](const Run& run) { return run.start + run.length > m_nDynHeight; });
    if (above != m_Columns.end()) std::fill(above, m_Columns.end(), Run{});
    else if (last.length > 0 && last.start + last.length + 1 < m_nDynHeight - 1) ++last.length;
}

}  // namespace korvane
