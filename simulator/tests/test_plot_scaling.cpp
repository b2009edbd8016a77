// Plot scales: the end-of-run spans, the growth of automatic scales, the bands of
// distributed curves, and scales that must stay finite whatever the data.
#include "simulator/plot_scaling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();
const double NaN = std::nan("");

struct Span {
    double lo, hi, min, max;
};

} // namespace

// 0.13..0.87 gives 0..1; 1..99 gives 0..100; -1..1 gives -2.5..2.5; 0..10 is not given
// 0..10 (the lower end must lie below the data) but the next span, 20, centred: -6..14;
// constant data 3 gives 2.5..3.5. Data a step nearer the upper end than the lower one
// stays there (0..0.5 on -0.3..0.7, -1..0.8 on -1.2..0.8, where the sum of the doubles
// lies a little beyond the step), and an end at a round decimal is the step there, whatever
// its quotient by the step rounds to (-0.35 / 0.05 gives -6.999999999999999).
TEST(PlotScaling, EndOfRunSpansAreOneTwoOrFiveTimesAPowerOfTenCentredOnTheData)
{
    for (const Span& s : {Span{0.13, 0.87, 0, 1}, Span{1, 99, 0, 100}, Span{-1, 1, -2.5, 2.5}, Span{0, 10, -6, 14},
                          Span{3, 3, 2.5, 3.5}, Span{0, 0, -0.5, 0.5}, Span{1000, 1000, 999.5, 1000.5},
                          Span{-0.004, 0.0031, -0.005, 0.005}, Span{250, 380, 220, 420}, Span{0.5, 1.6, 0, 2},
                          Span{0, 0.5, -0.3, 0.7}, Span{-1, 0.8, -1.2, 0.8}, Span{-0.8, -0.35, -0.85, -0.35},
                          Span{-99, -1, -100, 0},
                          Span{3, 3 + 4e-16, 2.999999999999999, 3.000000000000001}}) {
        SCOPED_TRACE(testing::Message() << s.lo << ".." << s.hi);
        double min = -50, max = 50;
        ASSERT_TRUE(RoundScaleRange(s.lo, s.hi, min, max));
        EXPECT_NEAR(min, s.min, 1e-12 * std::max(1.0, std::fabs(s.min)));
        EXPECT_NEAR(max, s.max, 1e-12 * std::max(1.0, std::fabs(s.max)));
        // The same data again leaves the scale as it is, and says so.
        EXPECT_FALSE(RoundScaleRange(s.lo, s.hi, min, max));
    }
}

namespace {

/// The span's units of 1, 2 or 5 when max - min is such a span with both ends whole
/// tenths of it; 0 otherwise.
int roundSpanUnits(double min, double max)
{
    const double span = max - min;
    const double power = std::pow(10.0, std::floor(std::log10(span) + 1e-9));
    for (int k : {1, 2, 5})
        if (std::fabs(span / power - k) < 1e-9 * k) {
            const double tenths = min / (k * power / 10);
            return std::fabs(tenths - std::round(tenths)) < 1e-9 * std::max(1.0, std::fabs(tenths)) ? k : 0;
        }
    return 0;
}

/// The smaller span of the row 1, 2, 5, 10, ...
double smallerSpan(double span, int units) { return units == 2 ? span / 2 : units == 5 ? span * 0.4 : span / 2; }

} // namespace

// Over data of every size and place: the span is 1, 2 or 5 times a power of ten with
// both ends whole tenths of it; it holds the data with its lower end below it; the data
// sits within a tenth of its middle; and the next smaller span, ending at the first tenth
// at or above the data, would not reach below it.
TEST(PlotScaling, EveryEndOfRunScaleIsTheSmallestRoundSpanBelowTheDataAndCentred)
{
    std::uint64_t state = 88172645463325252ull;
    auto uniform = [&state] {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        return double(state >> 11) / double(1ull << 53);
    };
    for (int n = 0; n < 20000; ++n) {
        const double lo = 200 * uniform() - 100, range = std::pow(10.0, 6 * uniform() - 3), hi = lo + range;
        double min = 0, max = 0;
        ASSERT_TRUE(RoundScaleRange(lo, hi, min, max)) << lo << ".." << hi;
        const std::string what = testing::PrintToString(lo) + ".." + testing::PrintToString(hi) + " gives " +
                                 testing::PrintToString(min) + ".." + testing::PrintToString(max);
        const int units = roundSpanUnits(min, max);
        ASSERT_NE(units, 0) << what;
        const double span = max - min, step = span / 10;
        EXPECT_LT(min, lo) << what;
        EXPECT_GE(max, hi) << what;
        EXPECT_LE(std::fabs((lo - min) - (max - hi)), step * (1 + 1e-6)) << what;
        const double smaller = smallerSpan(span, units), smallerStep = smaller / 10;
        EXPECT_GE(std::ceil(hi / smallerStep - 1e-9) * smallerStep - smaller, lo - 1e-9 * smaller) << what;
    }
}

// Loops that would not end: a span of data lost in its own magnitude, where a step moves
// neither end, and data at the bound.
TEST(PlotScaling, EndOfRunSpansStayFiniteForDataAtTheBoundOrLostInItsOwnMagnitude)
{
    struct Case {
        double lo, hi;
    };
    for (const Case& c : {Case{-PlotBound, PlotBound}, Case{-Inf, Inf}, Case{1e20, 1e20 + 16384}, Case{1e20, 1.0000000000000003e20},
                          Case{5e15, 5000000000000002}, Case{5e306, PlotBound},
                          Case{1e-300, 2e-300}, Case{-1e308, -1e307}, Case{0, 5e-324}}) {
        SCOPED_TRACE(testing::Message() << c.lo << ".." << c.hi);
        double min = 0, max = 1;
        RoundScaleRange(c.lo, c.hi, min, max);
        EXPECT_TRUE(std::isfinite(min) && std::isfinite(max));
        EXPECT_LT(min, max);
        EXPECT_LE(min, std::clamp(c.lo, -PlotBound, PlotBound));
        EXPECT_GE(max, std::clamp(c.hi, -PlotBound, PlotBound));
    }
    // Constant data so large that a unit does not tell it apart, and NaN, leave the scale.
    for (const Case& c : {Case{1e20, 1e20}, Case{1e16, 1e16}, Case{PlotBound, Inf}, Case{NaN, 1}}) {
        double min = 0, max = 1;
        EXPECT_FALSE(RoundScaleRange(c.lo, c.hi, min, max));
        EXPECT_EQ(min, 0);
        EXPECT_EQ(max, 1);
    }
}

// A jump past max by x grows max to v + half the old range, two digits kept.
TEST(PlotScaling, AnAutomaticScaleGrowsHalfItsRangeBeyondTheValueRoundedToTwoDigits)
{
    double min = 0, max = 10;
    ScaleGrowth g = GrowScale(min, max, 13.7);
    EXPECT_TRUE(g.grew);
    EXPECT_FALSE(g.clamped);
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 19); // 13.7 + 5 = 18.7, as "%.1e" prints it
    g = GrowScale(min, max, -3.14159);
    EXPECT_EQ(min, -13); // -3.14159 - 9.5
    EXPECT_EQ(max, 19);
    EXPECT_FALSE(GrowScale(min, max, 5).grew);
    EXPECT_FALSE(GrowScale(min, max, NaN).grew);

    min = max = 2; // no range: one unit either way
    EXPECT_TRUE(GrowScale(min, max, 7).grew);
    EXPECT_EQ(min, 1);
    EXPECT_EQ(max, 3);
}

TEST(PlotScaling, AHugeValueWidensTheScaleOnlyToTheBound)
{
    for (double v : {1e308, Inf}) {
        double min = 0, max = 1;
        const ScaleGrowth g = GrowScale(min, max, v);
        EXPECT_TRUE(g.grew && g.clamped);
        EXPECT_EQ(max, 1.8e307);
        EXPECT_EQ(min, 0);
    }
    double min = -1, max = 1;
    EXPECT_TRUE(GrowScale(min, max, -Inf).clamped);
    EXPECT_EQ(min, -1.8e307);
}

// Two curves from 0 to 1 and from 10 to 20: -1.75..1.25 truncated to -1.7..1.2 (unit 0.1)
// on top, 7.5..37.5 truncated to 7..37 (unit 1) below.
TEST(PlotScaling, DistributedCurvesTakeBandsTruncatedToTheirUnit)
{
    double min = 0, max = 0;
    DistributeScale(0, 1, 2, 0, min, max);
    EXPECT_NEAR(min, -1.7, 1e-12);
    EXPECT_NEAR(max, 1.2, 1e-12);
    DistributeScale(10, 20, 2, 1, min, max);
    EXPECT_NEAR(min, 7, 1e-12);
    EXPECT_NEAR(max, 37, 1e-12);
    DistributeScale(5, 5, 1, 0, min, max); // equal ends get 0.1 either way: 4.85..5.15
    EXPECT_NEAR(min, 4.85, 0.011);
    EXPECT_NEAR(max, 5.15, 0.011);
}

TEST(PlotScaling, TruncatingEndsWithInfiniteOrNaNLimitsEndsAndKeepsTheScaleFinite)
{
    double min = -Inf, max = Inf;
    TruncateScale(min, max, Inf, -Inf);
    EXPECT_TRUE(std::isfinite(min) && std::isfinite(max));
    EXPECT_LE(max, PlotBound);
    EXPECT_GE(min, -PlotBound);

    min = -1.75, max = 1.25;
    TruncateScale(min, max, NaN, 0);
    EXPECT_EQ(min, -1.75);
    TruncateScale(min, max, 1, 1); // no range
    EXPECT_EQ(max, 1.25);

    min = 1e10, max = 1e10 + 3; // hundredths far beyond an int
    TruncateScale(min, max, 1e10 + 1.25, 1e10 - 0.25);
    EXPECT_NEAR(min, 1e10, 1);
    EXPECT_NEAR(max, 1e10 + 3, 1);
}

TEST(PlotScaling, FractionsAreClampedAndNaNStaysNaN)
{
    EXPECT_EQ(ScaleFraction(5, 0, 10), 0.5);
    EXPECT_EQ(ScaleFraction(-5, 0, 10), 0.0);
    EXPECT_EQ(ScaleFraction(Inf, 0, 10), 1.0);
    EXPECT_EQ(ScaleFraction(3, 3, 3), 0.0);
    EXPECT_EQ(ScaleFraction(4, 3, 3), 1.0);
    EXPECT_TRUE(std::isnan(ScaleFraction(NaN, 0, 1)));
}
