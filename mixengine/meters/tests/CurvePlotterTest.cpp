// The curve plotter: band responses at the points that show a fault (unity, corner, shelf and
// notch), the EQ picture's scale, clipping and byte form, and the dynamics curves of each
// section kind with the picture they draw.

#include <gtest/gtest.h>

#include <cmath>

#include "mixengine/meters/CurvePlotter.h"

namespace korvane {
namespace {

// Codes for a frequency in Hz, a gain in dB and a Q (codes are multiplied by 4 first).
std::int16_t FrequencyCode(double hz) { return static_cast<std::int16_t>(std::lround(std::log10(hz / 500.0) * 1024)); }
std::int16_t GainCode(double db) { return static_cast<std::int16_t>(std::lround(db / 20.0 * 1600)); }

class CurvePlotterTest : public ::testing::Test {
protected:
    CurvePlotterTest() : m_Plotter(1) {
        m_Plotter.Setup(100, 100, 100, 101);
        m_Record = CCurvePlotter::Record{};
    }
    // Band row (1..8) or filter row (9, 10).
    void Band(int row, double hz, double db, int order, int type, bool in = true) {
        auto& r = m_Record[static_cast<std::size_t>(row)];
        r[0] = FrequencyCode(hz);
        r[1] = GainCode(db);
        r[2] = static_cast<std::int16_t>(order);
        r[3] = 0;  // Q of 0.707
        r[5] = static_cast<std::int16_t>(type);
        r[7] = in ? 1 : 0;
    }
    void Types(std::initializer_list<std::int32_t> words, std::array<std::int32_t, 2> modes = {0, 1}) {
        std::array<std::int32_t, 11> description;
        description.fill(-1);
        std::copy(words.begin(), words.end(), description.begin());
        m_Plotter.Update(description, modes);
    }
    double At(int section, double hz) {
        m_Plotter.SetRecord(m_Record);
        return m_Plotter.Response(section, hz);
    }

    CCurvePlotter m_Plotter;
    CCurvePlotter::Record m_Record;
};

TEST_F(CurvePlotterTest, BandResponsesAtTheirTellingPoints) {
    struct Case {
        const char* what;
        int type, order;
        double db, at, expected;
    } const cases[] = {
        {"a bell of 0 dB is flat", CCurvePlotter::kBell, 2, 0, 1000, 0},
        {"a bell of 0 dB far away", CCurvePlotter::kBell, 2, 0, 50, 0},
        {"a bell of +12 dB at its centre", CCurvePlotter::kBell, 2, 12, 1000, 12},
        {"a bell of -12 dB at its centre", CCurvePlotter::kBell, 2, -12, 1000, -12},
        {"second-order high pass at its corner", CCurvePlotter::kHighPass, 2, 0, 1000, -3.0103},
        {"second-order low pass at its corner", CCurvePlotter::kLowPass, 2, 0, 1000, -3.0103},
        {"first-order high pass at its corner", CCurvePlotter::kHighPass, 1, 0, 1000, -3.0103},
        {"fourth-order high pass an octave below", CCurvePlotter::kHighPass, 4, 0, 500, -24.1},
        {"high pass of order 5 is flat", CCurvePlotter::kHighPass, 5, 0, 100, 0},
        {"low shelf of +6 dB far below", CCurvePlotter::kLowShelf, 2, 6, 20, 6},
        {"low shelf of +6 dB far above", CCurvePlotter::kLowShelf, 2, 6, 20000, 0},
        {"high shelf of +6 dB far above", CCurvePlotter::kHighShelf, 2, 6, 20000, 6},
        {"notch far away", CCurvePlotter::kNotch, 2, 0, 20000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Band(1, 1000, c.db, c.order, c.type);
        EXPECT_NEAR(At(0, c.at), c.expected, 0.15);
    }
    Band(1, 1000, 0, 2, CCurvePlotter::kNotch);
    EXPECT_LT(At(0, 1000.0 * 1.0001), -40);
    // Band-type codes above 5 read through the table, on the eighth band too.
    Band(8, 1000, 12, 2, 6);
    EXPECT_NEAR(At(7, 1000), 12, 0.15);
}

TEST_F(CurvePlotterTest, TheEqPictureSumsTheBandsInAndOutAndClipsToHalfItsHeight) {
    Types({4, 1});  // two bands, one filter
    Band(1, 1000, 12, 2, CCurvePlotter::kBell);
    Band(2, 1000, -12, 2, CCurvePlotter::kBell, false);
    Band(9, 20, 0, 2, CCurvePlotter::kHighPass);
    Band(3, 1000, 30, 2, CCurvePlotter::kBell);  // a third band, not counted
    m_Plotter.SetRecord(m_Record);
    m_Plotter.ComputeEq();
    const auto& f = m_Plotter.frequencies();
    ASSERT_EQ(f.size(), 100u);
    EXPECT_NEAR(f.back(), 22000, 1);
    const std::size_t at1k = static_cast<std::size_t>(std::min_element(f.begin(), f.end(), [](double a, double b) {
                                                          return std::abs(a - 1000) < std::abs(b - 1000);
                                                      }) - f.begin());
    const auto value = [](std::uint8_t byte) { return byte & 0x80 ? -(byte & 0x7F) : byte; };
    EXPECT_NEAR(value(m_Plotter.curveIn()[at1k]), 50 * 12 / 24, 2);
    EXPECT_NEAR(value(m_Plotter.curveOut()[at1k]), -50 * 12 / 24, 2);
    EXPECT_EQ(m_Plotter.curveIn()[0], m_Plotter.curveIn()[1]);

    Band(1, 1000, 30, 2, CCurvePlotter::kBell);
    m_Plotter.SetRecord(m_Record);
    m_Plotter.ComputeEq();
    EXPECT_EQ(m_Plotter.curveIn()[at1k], 50);  // +30 dB clips to the half height
    EXPECT_EQ(CCurvePlotter::PixelByte(-5), 0x85);
    EXPECT_EQ(CCurvePlotter::PixelByte(5), 0x05);
}

TEST_F(CurvePlotterTest, SetValueSaysWhichPictureToComputeAgain) {
    struct Case {
        int row, control, expected;
    } const cases[] = {{1, 0, 1}, {8, 7, 1}, {9, 0, 1}, {10, 3, 1}, {11, 1, 2}, {13, 2, 2}, {19, 5, 2}, {22, 1, 2},
                       {23, 6, 2}, {23, 5, 0}, {14, 0, 0}, {0, 0, 0}, {36, 0, 0}, {5, 9, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.row << "/" << c.control);
        EXPECT_EQ(m_Plotter.SetValue(c.row, c.control, 100), c.expected);
    }
}

TEST_F(CurvePlotterTest, DynamicsSectionsFollowTheirCurves) {
    // Threshold -20 dB, ratio 4, hard knee, no makeup: above the threshold a quarter of the rise.
    m_Record[11] = {0, -400, static_cast<std::int16_t>(std::lround(std::log10(4.0) * 1024)), 0, 0, 0, 0};
    m_Record[19] = {0, -800, 0, 0, 0, 20 * 4 * 20, 0};  // gate at -40 dB, range 20 dB
    m_Record[13] = {0, -600, static_cast<std::int16_t>(std::lround(std::log10(2.0) * 1024)), 0, 0, 0, 200};
    m_Record[12] = m_Record[11];
    m_Plotter.SetRecord(m_Record);
    Types({8});
    // Codes are steps of a 1024th of a decade: ratios come within a few thousandths.
    EXPECT_NEAR(m_Plotter.Dynamics(CCurvePlotter::kCompressor, -40), -40, 1e-6);
    EXPECT_NEAR(m_Plotter.Dynamics(CCurvePlotter::kCompressor, 0), -15, 0.02);
    EXPECT_NEAR(m_Plotter.Dynamics(CCurvePlotter::kLimiter, 0), -20 + 0.2, 1e-3);  // row 12's flag: a limiter
    EXPECT_NEAR(m_Plotter.Dynamics(CCurvePlotter::kGate, -50), -70, 1e-6);
    EXPECT_NEAR(m_Plotter.Dynamics(CCurvePlotter::kGate, -30), -30, 1e-6);
    EXPECT_NEAR(m_Plotter.Dynamics(CCurvePlotter::kExpander, -40), -50, 0.02);  // twice the fall below -30 dB
    EXPECT_NEAR(m_Plotter.Dynamics(CCurvePlotter::kExpander, -90), -100, 1e-3);  // never beyond its 10 dB range
    // A soft knee joins the two slopes without a step.
    m_Record[11][5] = 10 * 20;  // 10 dB
    m_Plotter.SetRecord(m_Record);
    double previous = m_Plotter.Dynamics(CCurvePlotter::kCompressor, -40);
    for (double x = -39.9; x < 0; x += 0.1) {
        const double y = m_Plotter.Dynamics(CCurvePlotter::kCompressor, x);
        EXPECT_GE(y, previous - 1e-9);
        EXPECT_LE(y - previous, 0.1 + 1e-6);
        previous = y;
    }
}

TEST_F(CurvePlotterTest, TheDynamicsPictureIsOneUnbrokenRunPerColumnInsideThePicture) {
    m_Record[11] = {0, -400, static_cast<std::int16_t>(std::lround(std::log10(4.0) * 1024)), 0, 0, 0, 0};
    m_Plotter.SetRecord(m_Record);
    Types({8, 21});
    m_Plotter.ComputeDynamics();
    const auto& columns = m_Plotter.dynamicsColumns();
    ASSERT_EQ(columns.size(), 100u);
    for (std::size_t c = 0; c < columns.size(); ++c) {
        SCOPED_TRACE(c);
        EXPECT_GE(columns[c].start, 0);
        EXPECT_LE(columns[c].start + columns[c].length, 101);
        if (c > 0 && columns[c].length > 0 && columns[c - 1].length > 0) {
            EXPECT_LE(columns[c].start, columns[c - 1].start + columns[c - 1].length);  // no gap
        }
    }
    // The line rises at full slope below the threshold and at a quarter above it.
    EXPECT_GE(columns[30].start - columns[20].start, 9);
    EXPECT_LT(columns[90].start - columns[80].start, 5);
    // No dynamics in the path: nothing is drawn.
    Types({3});
    CCurvePlotter fresh(1);
    fresh.Setup(100, 100, 100, 101);
    fresh.Update(std::array<std::int32_t, 11>{3, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}, std::array<std::int32_t, 2>{0, 1});
    fresh.ComputeDynamics();
    EXPECT_TRUE(std::all_of(fresh.dynamicsColumns().begin(), fresh.dynamicsColumns().end(),
                            [](const CCurvePlotter::Run& run) { return run.length == 0 && run.start == 0; }));
}

TEST(CurvePlotterDefaults, TheDefaultRecordsOrderTheirBandsByConsoleType) {
    const CCurvePlotter::Record a = CCurvePlotter::DefaultRecord(2), other = CCurvePlotter::DefaultRecord(1);
    EXPECT_EQ(a[1][0], 5329);
    EXPECT_EQ(a[1][5], 3);
    EXPECT_EQ(a[8][0], -2862);
    EXPECT_EQ(other[1][0], -2862);
    EXPECT_EQ(other[1][5], 1);
    EXPECT_EQ(other[4][0], 5329);
    EXPECT_EQ(CCurvePlotter::DefaultRecord(5)[19][5], 1920);
    EXPECT_EQ(other[10][3], 1);
}

}  // namespace
}  // namespace korvane
