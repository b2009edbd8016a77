// Plot drawing: a whole plot against its golden call list, the drawing of each step,
// rescaling while and after a run, the grid, thinning, pens, letters, the cursor,
// printing and the metafile, and plot output driven by real runs.
#include "allocation_probe.h"
#include "plot_test_support.h"

#include "common/startup.h"
#include "platform/core/file_system.h"
#include "platform/core/metafile_reader.h"
#include "platform/core/metafile_records.h"
#include "platform/testing/temp_dir.h"
#include "simulator/integration_methods.h"
#include "simulator/plot_export.h"
#include "simulator/plot_scaling.h"
#include "simulator/run_control.h"
#include "simulator/run_output.h"
#include "simulator/run_specs.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

using namespace plottest;
using platform::Point;

namespace {

// Ends every line, the last included, with a newline, giving one call per line in the golden
// files.
std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

/// Compares with a golden file; ORVANTA_UPDATE_GOLDEN=1 rewrites it instead.
void expectGolden(const std::string& name, const std::string& text)
{
    // Goldens live under the source tree, so a rewrite changes the checked-in file.
    const std::string path = std::string(ORVANTA_SOURCE_DIR) + "/simulator/tests/golden/" + name;
    // Only the variable's presence is tested: any value, not just 1, rewrites the golden and skips
    // the comparison.
    if (std::getenv("ORVANTA_UPDATE_GOLDEN")) {
        ASSERT_TRUE(platform::writeFileAtomically(path, text));
        return;
    }
    const std::optional<std::string> expected = platform::readFile(path);
    // A missing golden fails the test here, naming the path.
    ASSERT_TRUE(expected) << path;
    EXPECT_EQ(text, *expected);
}

class PlotDrawing : public PlotTest {
protected:
    /// Three curves over x from 0 to 1: a rising, b falling, c a hump.
    void threeCurves()
    {
        PlotSpecs().x.min = 0;
        PlotSpecs().x.max = 1;
        show(0, "a", 0, 2);
        show(1, "b", -1, 1);
        show(2, "c", 0, 1);
    }
    // x = step / 4, so steps 0 .. 4 cover 0 .. 1. Then a = 2x runs 0 .. 2, b = 1 − 2x runs 1 ..
    // −1, and c = 4x(1 − x) peaks at 1 for x = 0.5, each inside the scale threeCurves gives it.
    static double value(int curve, int step)
    {
        const double x = step / 4.0;
        return curve == 0 ? 2 * x : curve == 1 ? 1 - 2 * x : 4 * x * (1 - x);
    }
};

} // namespace

TEST_F(PlotDrawing, AWholePlotDrawsTheRecordedPrimitivesOfItsGoldenList)
{
    threeCurves();
    // The grid needs both the settings flag and the plot's own flag.
    Settings().sim_grid = 1;
    Plot().gridOn = 1;
    feed(steps(5, 0.25), value);
    std::vector<std::string> calls = surface.dc.calls();
    const auto pixels = callsStarting(calls, "pixel");
    // The grid: nine lines each way, dots height/100 (vertical) and width/100 (horizontal) apart.
    EXPECT_GT(pixels.size(), 1500u);
    // The grid's thousands of dots are dropped from both lists, so the golden holds the frame,
    // texts and curves of the run and of the redraw.
    calls.erase(std::remove_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("pixel", 0) == 0; }),
                calls.end());
    surface.dc.clear();
    RedrawPlot(1);
    std::vector<std::string> redraw = surface.dc.calls();
    redraw.erase(std::remove_if(redraw.begin(), redraw.end(), [](const std::string& c) { return c.rfind("pixel", 0) == 0; }),
                 redraw.end());
    expectGolden("plot_three_curves.txt",
                 "# a run drawn step by step\n" + joined(calls) + "# the redraw\n" + joined(redraw));
}

TEST_F(PlotDrawing, TheGridIsDottedInTenPiecesPerLineAndErasedInTheWindowColour)
{
    ComputePlotLayout(800, 500); // 636 x 452 from (140, 24)
    // The context must exist before the grid can be drawn; clearing afterwards leaves only the
    // grid's calls.
    ASSERT_TRUE(EnsurePlotContext());
    surface.dc.clear();
    DrawPlotGrid(1);
    const auto dots = callsStarting(surface.dc.calls(), "pixel");
    // A vertical line at x = 140 + 63.6 i: dots 4.52 apart in each tenth of 45.2, from its top.
    EXPECT_EQ(std::count(dots.begin(), dots.end(), "pixel 203 24 000000"), 1);
    EXPECT_EQ(std::count(dots.begin(), dots.end(), "pixel 203 28 000000"), 1);
    EXPECT_GE(std::count(dots.begin(), dots.end(), "pixel 203 69 000000"), 1) << "the second piece restarts at 69.2";
    // A horizontal line at y = 24 + 45.2 i: dots 6.36 apart, 0.1 after each piece's start.
    EXPECT_EQ(std::count(dots.begin(), dots.end(), "pixel 140 69 000000"), 1);
    EXPECT_EQ(std::count(dots.begin(), dots.end(), "pixel 146 69 000000"), 1);
    // Collects the y of each dot in the first piece of the line at x 203. 24 + 4.52·i truncated
    // gives 24, 28, 33, 37, 42, 46, 51, 55, 60, 64, all below the next piece's 69.
    std::vector<std::string> firstPiece;
    for (const std::string& d : dots) {
        int x = 0, y = 0;
        if (std::sscanf(d.c_str(), "pixel %d %d", &x, &y) == 2 && x == 203 && y < 69)
            firstPiece.push_back(std::to_string(y));
    }
    EXPECT_EQ(firstPiece, (std::vector<std::string>{"24", "28", "33", "37", "42", "46", "51", "55", "60", "64"}));
    surface.dc.clear();
    // Drawing with 0 repeats every dot in the window colour FFFFFF, as many dots as were drawn.
    DrawPlotGrid(0);
    const auto erased = callsStarting(surface.dc.calls(), "pixel");
    EXPECT_EQ(erased.size(), dots.size());
    EXPECT_EQ(erased.front().substr(erased.front().size() - 6), "FFFFFF");
    surface.dc.clear();
    // The grid counts as gone after erasing, so a second erase draws nothing.
    DrawPlotGrid(0);
    EXPECT_TRUE(surface.dc.calls().empty()) << "no grid is there to erase";
}

TEST_F(PlotDrawing, EachStepDrawsALineOnlyWhereThePixelChanges)
{
    threeCurves();
    // BeginPlotOutput draws the empty plot; clearing afterwards leaves only what the steps draw.
    ASSERT_TRUE(BeginPlotOutput(0));
    surface.dc.clear();
    DrawPlotStep(0.0, {0.0, 1.0, 0.0});
    EXPECT_TRUE(callsStarting(surface.dc.calls(), "lineTo").empty()) << "one point makes no line";
    // This step's lines are not drawn at once. The change count shows the window was told which
    // region changed, and nothing reaches the context until FlushPlotSteps.
    DrawPlotStep(0.5, {1.0, 0.0, 0.0});
    EXPECT_GE(surface.changes, 1) << "the window is told where";
    EXPECT_TRUE(surface.dc.calls().empty()) << "the lines wait for the window to show them";
    DrawPlotStep(0.75, {1.5, 0.0, 0.0});
    // The pixels work out as follows. x 0.5 maps to 140 + 318 = 458 and x 0.75 to 617. On b's −1
    // .. 1 scale, 0 is y 250 and 1 is y 24. On a's 0 .. 2 scale, 1.5 is 476 − 0.75·452 = 137. C's
    // three points share one row, so its middle point is thinned away.
    FlushPlotSteps();
    // From the last curve to the first, each in its bright colour; C stays at its height
    // but moves along, in one straight line from its first point to its last.
    EXPECT_EQ(surface.dc.calls(),
              (std::vector<std::string>{"pen solid 1 0000FF", "polyline 140 476 617 476", "pen solid 1 FF00FF",
                                        "polyline 140 24 458 250 617 250", "pen solid 1 FF0000",
                                        "polyline 140 476 458 250 617 137", "pen solid 1 000000"}));
    surface.dc.clear();
    // The same values at the same x give the same pixels, so no line is drawn.
    DrawPlotStep(0.75, {1.5, 0.0, 0.0});
    FlushPlotSteps();
    EXPECT_TRUE(callsStarting(surface.dc.calls(), "polyline").empty()) << "nothing moved";
}

// The extremes of a run leave NaN out, hold what lies beyond the bound at it (and
// interrupt the run), and of -0 and 0 keep the one that came first, wherever the values
// stand in the run.
TEST_F(PlotDrawing, TheExtremesOfARunLeaveNaNOutAndHoldTheBound)
{
    const double nan = std::nan(""), inf = HUGE_VAL;
    struct Case {
        std::vector<double> values;
        double lo, hi;
        bool held;
    };
    // Each case lists its values, the expected extremes, and whether the bound was reached.
    const std::vector<Case> cases = {
        {{nan, nan, 3, nan, -2, 7, nan, 1, 5}, -2, 7, false},
        {{4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, -inf}, -PlotBound, 4, true},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1e308, 11}, 1, PlotBound, true},
        {{inf, -1e308, inf}, -PlotBound, PlotBound, true},
        {{-0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0}, -0.0, -0.0, false},
        {{0.0, -0.0, -0.0, -0.0, -0.0, -0.0, -0.0, -0.0}, 0.0, 0.0, false},
        {{1, 5, -0.0, 5, 5, 0.0, 5, 0.0, 5}, -0.0, 5, false},
        {{nan, nan}, nan, nan, false},
    };
    for (std::size_t n = 0; n < cases.size(); ++n) {
        // Up to four copies of the first value (NaN when it is NaN) are put before the case, so
        // its values stand later in the run.
        for (int shift = 0; shift < 5; ++shift) {
            std::vector<double> values(std::size_t(shift), cases[n].values.front());
            if (std::isnan(cases[n].values.front()))
                values.assign(std::size_t(shift), nan);
            values.insert(values.end(), cases[n].values.begin(), cases[n].values.end());
            // A local RecordRuns, not the plot's records, so only RoundScale's extremes are
            // tested.
            RecordRuns runs;
            ASSERT_TRUE(runs.slot[0].allocate());
            for (double v : values)
                runs.slot[0].append(v);
            PlotCurve spec;
            spec.min = -1;
            spec.max = 1;
            // Cleared before each case so a held value in one case is not seen in the next.
            InterruptRequested = 0;
            RoundScale(spec, runs);
            const RunSlot& s = runs.slot[0];
            const std::string where = "case " + std::to_string(n) + " shifted by " + std::to_string(shift);
            EXPECT_EQ(InterruptRequested, cases[n].held ? 1 : 0) << where;
            if (std::isnan(cases[n].lo)) {
                EXPECT_TRUE(std::isnan(s.runMin) && std::isnan(s.runMax)) << where;
                continue;
            }
            EXPECT_EQ(s.runMin, cases[n].lo) << where;
            EXPECT_EQ(s.runMax, cases[n].hi) << where;
            // EXPECT_EQ treats −0 and 0 as equal, so the sign bits are compared on their own.
            EXPECT_EQ(std::signbit(s.runMin), std::signbit(cases[n].lo)) << where;
            EXPECT_EQ(std::signbit(s.runMax), std::signbit(cases[n].hi)) << where;
        }
    }
    // Leaves the flag clear for the tests that follow in this process.
    InterruptRequested = 0;
}

TEST_F(PlotDrawing, AnAutomaticScaleThatMustGrowRedrawsThePlot)
{
    threeCurves();
    // Scaling 2 grows this curve's scale during the run whenever a value leaves it.
    PlotSpecs().curves[0].scaling = 2;
    ASSERT_TRUE(BeginPlotOutput(0));
    DrawPlotStep(0.0, {1.0, 0.0, 0.0});
    surface.dc.clear();
    DrawPlotStep(0.25, {3.7, 0.0, 0.0});
    EXPECT_EQ(PlotSpecs().curves[0].min, 0);
    EXPECT_EQ(PlotSpecs().curves[0].max, 4.7); // 3.7 + 2 / 2
    // Growing the scale erases the area once and draws the curves again on the new scale, without
    // a box.
    EXPECT_EQ(callsStarting(surface.dc.calls(), "fillRect").size(), 1u) << "erased and redrawn";
    EXPECT_FALSE(callsStarting(surface.dc.calls(), "polyline").empty());
    EXPECT_TRUE(sink.transcript().empty());
}

TEST_F(PlotDrawing, AnXAxisOnAVariableGrowsWhileTheRunGoesAndIsRoundedAtItsEnd)
{
    PlotSpecification& specs = PlotSpecs();
    // With xIsTime off, the X axis follows the variable b that FindPlotVariable looks up, and
    // scaling 2 lets the axis grow.
    specs.xIsTime = 0;
    ASSERT_TRUE(FindPlotVariable("b", specs.x.kind, specs.x.variable, specs.x.nameIndex));
    specs.x.min = 0;
    specs.x.max = 1;
    specs.x.scaling = 2;
    show(0, "a", 0, 1);
    ASSERT_TRUE(BeginPlotOutput(0));
    // The axis name is centred under the area: 458 is the middle of 140 .. 776, and 477 is one
    // pixel below the bottom.
    EXPECT_NE(std::find(surface.dc.calls().begin(), surface.dc.calls().end(), "text 458 477 b"),
              surface.dc.calls().end()) << "the X axis is named for its variable";
    DrawPlotStep(0.5, {0.5});
    surface.dc.clear();
    DrawPlotStep(1.6, {0.6});
    EXPECT_EQ(specs.x.max, 2.1); // 1.6 + 1 / 2
    EXPECT_EQ(callsStarting(surface.dc.calls(), "fillRect").size(), 1u) << "redrawn on the grown scale";
    // A step back to 1.3 stays inside the grown scale; FinishPlotOutput then rounds the run's 0.5
    // .. 1.6.
    DrawPlotStep(1.3, {0.7});
    FinishPlotOutput();
    EXPECT_NEAR(specs.x.min, 0, 1e-12) << "0.5 .. 1.6 takes a span of 2 in steps of 0.2, centred";
    EXPECT_NEAR(specs.x.max, 2, 1e-12);
}

// The last run's data 0.13 .. 0.87 on a post-scaled curve take the scale 0 .. 1 when it ends.
TEST_F(PlotDrawing, TheEndOfARunScalesPostAndAutoScaledRecordsOverTheirKeptRuns)
{
    threeCurves();
    PlotSpecs().curves[0] = PlotSpecs().curves[0];
    // Scaling 1 leaves the manual −50 .. 50 in place during the run and rescales only at its end.
    PlotSpecs().curves[0].scaling = 1;
    PlotSpecs().curves[0].min = -50;
    PlotSpecs().curves[0].max = 50;
    feed({0, 0.5, 1}, [](int c, int s) { return c == 0 ? (s == 0 ? 0.13 : s == 1 ? 0.5 : 0.87) : 0.5; });
    EXPECT_NEAR(PlotSpecs().curves[0].min, 0, 1e-12);
    EXPECT_NEAR(PlotSpecs().curves[0].max, 1, 1e-12);
    EXPECT_EQ(PlotSpecs().curves[1].min, -1) << "manual scales stay";
    // The end-of-run rescale asks for the area to be erased before the next redraw.
    EXPECT_EQ(Plot().eraseOnRedraw, 1);

    // A second run from 1 to 99 widens the scale over both runs.
    feed({0, 1}, [](int c, int s) { return c == 0 ? (s == 0 ? 1.0 : 99.0) : 0.5; });
    EXPECT_NEAR(PlotSpecs().curves[0].min, 0, 1e-9);
    EXPECT_NEAR(PlotSpecs().curves[0].max, 100, 1e-9);
    // This drops run 1 and keeps run 2 (1 .. 99). The next run pushes run 2 to slot 1, so the
    // scale covers −1 .. 99 and widens to −60 .. 140.
    DiscardEarlierRuns();
    feed({0, 1}, [](int c, int s) { return c == 0 ? (s == 0 ? -1.0 : 1.0) : 0.5; });
    EXPECT_NEAR(PlotSpecs().curves[0].min, -60, 1e-9) << "the run before is still kept";
    EXPECT_NEAR(PlotSpecs().curves[0].max, 140, 1e-9);
    // Now run 2 is dropped. Run 3 (−1 .. 1) is kept under run 4 with the same values, giving −2.5
    // .. 2.5.
    DiscardEarlierRuns();
    feed({0, 1}, [](int c, int s) { return c == 0 ? (s == 0 ? -1.0 : 1.0) : 0.5; });
    EXPECT_NEAR(PlotSpecs().curves[0].min, -2.5, 1e-12);
    EXPECT_NEAR(PlotSpecs().curves[0].max, 2.5, 1e-12);
    EXPECT_EQ(InterruptRequested, 0);
}

TEST_F(PlotDrawing, DataBeyondTheBoundAtTheEndOfARunAreHeldThereAndInterrupt)
{
    threeCurves();
    // Only curve c is post-scaled; its values are 1, +∞ and NaN.
    PlotSpecs().curves[2].scaling = 1;
    feed({0, 1, 2}, [](int c, int s) { return c == 2 ? (s == 1 ? INFINITY : s == 2 ? NAN : 1.0) : 0.5; });
    // The infinite value interrupts the run. The scale ends finite, at or beyond PlotBound, with 1
    // still inside it.
    EXPECT_EQ(InterruptRequested, 1);
    EXPECT_TRUE(std::isfinite(PlotSpecs().curves[2].max));
    EXPECT_GE(PlotSpecs().curves[2].max, PlotBound);
    EXPECT_LE(PlotSpecs().curves[2].min, 1);
    EXPECT_TRUE(sink.transcript().empty()) << "silently";
}

TEST_F(PlotDrawing, DistributingCurvesStacksTheirBandsAndMakesTheirScalesManual)
{
    PlotSpecs().x.min = 0;
    PlotSpecs().x.max = 1;
    // The fifth argument gives a scaling 1 and b scaling 2; distributing sets both to 0.
    show(0, "a", 0, 1, 1);
    show(1, "b", 0, 1, 2);
    feed({0, 0.5, 1}, [](int c, int s) { return c == 0 ? s / 2.0 : 10 + 5.0 * s; });
    DistributeCurves();
    const PlotCurve& a = PlotSpecs().curves[0];
    const PlotCurve& b = PlotSpecs().curves[1];
    // a's data 0 .. 1 sit at 0.59 .. 0.93 of −1.7 .. 1.2, and b's 10 .. 20 at 0.1 .. 0.43 of 7 ..
    // 37. So the bands do not overlap, with a above b.
    EXPECT_NEAR(a.min, -1.7, 1e-12);
    EXPECT_NEAR(a.max, 1.2, 1e-12);
    EXPECT_NEAR(b.min, 7, 1e-12);
    EXPECT_NEAR(b.max, 37, 1e-12);
    EXPECT_EQ(a.scaling, 0);
    EXPECT_EQ(b.scaling, 0);
}

TEST_F(PlotDrawing, ThinningKeepsCornersAndDropsRepeatsAndStraightRuns)
{
    struct Case {
        std::vector<Point> in, out;
    };
    // A run of identical points shrinks to two of them, and points on one heading collapse to
    // their ends. A reversal along one column, 9 back to 2, is kept as a corner.
    const std::vector<Case> cases = {
        {{}, {}},
        {{{1, 1}}, {{1, 1}}},
        {{{0, 0}, {0, 0}, {0, 0}}, {{0, 0}, {0, 0}}},
        {{{0, 0}, {1, 0}, {2, 0}, {3, 0}}, {{0, 0}, {3, 0}}},
        {{{0, 0}, {1, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}}, {{0, 0}, {2, 0}, {2, 2}}},
        {{{0, 0}, {0, 5}, {0, 9}, {0, 2}}, {{0, 0}, {0, 9}, {0, 2}}},
        {{{0, 0}, {2, 1}, {4, 2}, {5, 3}}, {{0, 0}, {4, 2}, {5, 3}}},
        // 1000 x atan2 in whole milliradians: (100, 1) and (200, 2) share 9; (3, 0) has 0.
        {{{0, 0}, {100, 1}, {200, 2}, {203, 2}}, {{0, 0}, {200, 2}, {203, 2}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ThinPlotPoints(c.in), c.out);
}

// A long run that sweeps the plot again and again: its lines go out in
// polylines of at most 2047 points that share their ends and make up the thinned line.
TEST_F(PlotDrawing, ALongJaggedRunIsDrawnInPiecesThatMakeUpItsThinnedLine)
{
    PlotSpecs().x.max = 1;
    show(0, "a", -1, 1);
    const int n = 20000;
    // The run and layout are set up by hand, so values are appended directly and nothing is drawn
    // until the redraw.
    StartPlotRun();
    ComputePlotLayout(surface.width, surface.height);
    std::vector<Point> mapped;
    for (int m = 0; m < n; ++m) {
        // x cycles through 997 positions, and y jumps between −sin, 0 and +sin with m % 3, so the
        // line sweeps back and forth across the whole plot.
        const double x = double(m % 997) / 997, y = (m % 3 - 1) * std::sin(m * 1e-3); // sweeps again and again
        AppendPlotValue(XRuns(), x);
        AppendPlotValue(CurveRuns(0), y);
        const PlotArea& a = Plot().area;
        // Each value's expected pixel: truncated left + width·x, and bottom − height·fraction of
        // the −1 .. 1 scale.
        mapped.push_back({int(a.left + a.width * x), int(a.bottom - a.height * ScaleFraction(y, -1, 1))});
    }
    surface.dc.clear();
    RedrawPlot(1);
    // The expected line: the points reduced per column, then thinned.
    const std::vector<Point> whole = ThinPlotPoints(ReduceColumns(mapped));
    std::vector<Point> drawn;
    for (const std::string& call : callsStarting(surface.dc.calls(), "polyline")) {
        std::istringstream in(call.substr(8));
        std::vector<Point> piece;
        for (Point p; in >> p.x >> p.y;)
            piece.push_back(p);
        ASSERT_LE(piece.size(), 2047u);
        ASSERT_GE(piece.size(), 2u);
        if (!drawn.empty()) {
            EXPECT_EQ(piece.front(), drawn.back()) << "the pieces share their ends";
            // Each piece starts with the last point of the one before, so that shared point is
            // dropped once to make the concatenation match the whole line.
            drawn.pop_back();
        }
        drawn.insert(drawn.end(), piece.begin(), piece.end());
    }
    // More than 2 · 2047 points means at least three pieces were needed.
    EXPECT_GT(whole.size(), 2 * 2047u);
    EXPECT_EQ(drawn, whole);
}

// The plot once took memory for every point of a run to draw it, and a long run ended
// the program when that could not be had: a million points now take no more than the
// picture's few thousand.
TEST_F(PlotDrawing, DrawingALongRunHoldsMemoryOfThePictureNotOfTheRun)
{
    // A million doubles make 8 MB for each of the three records.
    const int n = 1000000;
    PlotSpecs().x.max = n;
    show(0, "a", -1, 1);
    show(1, "b", -1, 1);
    StartPlotRun();
    for (int m = 0; m < n; ++m) {
        AppendPlotValue(XRuns(), m);
        AppendPlotValue(CurveRuns(0), std::sin(m * 1e-4));
        AppendPlotValue(CurveRuns(1), (m % 2) - 0.5);
    }
    surface.dc.clear();
    // The peak is measured only over the redraw, after all values are stored, so the records
    // themselves do not count against the 1 MiB bound.
    allocprobe::Watch watch;
    RedrawPlot(1);
    EXPECT_LT(watch.peakBytes(), std::size_t(1) << 20) << "a run of 8 MB a record";
    EXPECT_FALSE(callsStarting(surface.dc.calls(), "polyline").empty());
}

// An allocation that fails while the plot draws the end of a run is told in a box and
// ends the run (a series goes no further); the program goes on.
TEST_F(PlotDrawing, AnAllocationThatFailsInTheEndOfRunDrawingIsToldAndEndsTheRun)
{
    PlotSpecs().x.max = 1;
    show(0, "a", -1, 1);
    ASSERT_TRUE(BeginPlotOutput(0));
    for (int m = 0; m < 5000; ++m)
        DrawPlotStep(m / 5000.0, {double(m % 2)});
    // Simulating is raised as during a run, so the failure ends the run through
    // InterruptRequested; it is lowered again after.
    Simulating = 1;
    {
        // Allocations are refused while failing is in scope; the braces end the refusal before the
        // expectations.
        allocprobe::Failing failing(4096);
        EXPECT_NO_THROW(FinishPlotOutput());
        EXPECT_GT(failing.refused(), 0);
    }
    Simulating = 0;
    ASSERT_EQ(sink.transcript().size(), 1u);
    EXPECT_EQ(sink.transcript()[0].lines, (std::vector<std::string>{"Memory-allocation failure for a curve."}));
    EXPECT_EQ(InterruptRequested, 1);
    sink.clear();
    InterruptRequested = 0;
    // With allocations working again, the redraw completes without a box.
    RedrawPlot(1);
    EXPECT_TRUE(sink.transcript().empty());
    EXPECT_FALSE(callsStarting(surface.dc.calls(), "polyline").empty()) << "what failed is drawn later";
}

TEST_F(PlotDrawing, CurvePensFollowTheSettingsAndWhatTheDeviceCanDo)
{
    ASSERT_TRUE(EnsurePlotContext());
    Settings().colors = 1;
    // With colours on, curve 7's bright pen is FF00FF and its other pen 800080.
    EXPECT_EQ(CurvePen(7, true).color, 0xFF00FFu);
    EXPECT_EQ(CurvePen(7, false).color, 0x800080u);
    // A monochrome device with dashing gives the curve a dotted pen. A device without styled lines
    // falls back to the plain foreground pen.
    Plot().monochrome = true;
    Settings().dashing = 1;
    EXPECT_EQ(CurvePen(7, true).style, platform::PenStyle::Dot);
    Plot().noStyledLines = true;
    EXPECT_EQ(CurvePen(7, true), Plot().pens.foreground);
    // The widths follow the setting only once the context is made again, so it is released and
    // remade: a line width of 3 gives foreground 4 and cursor 6.
    Settings().linewidth = 3;
    ReleasePlotContext();
    ASSERT_TRUE(EnsurePlotContext());
    EXPECT_EQ(Plot().pens.foreground.width, 4);
    EXPECT_EQ(Plot().pens.cursor.width, 6);
}

TEST_F(PlotDrawing, LegendNamesEndBeforeTheFrameAndItsRowsStandApart)
{
    // "W" is 7 units wide and a line 13 high: a name starts at 10 and must end by 137,
    // half a "W" before the frame at 140, so 18 characters fit.
    struct Case {
        const char* label;
        const char* shown;
    };
    // A name of 19 or more characters keeps 15 and adds "...", 18 in all: 10 + 18·7 = 136, within
    // 137.
    const Case cases[] = {
        {"a", "a"},
        {"eighteen_chars_abc", "eighteen_chars_abc"},
        {"nineteen_chars_abcd", "nineteen_chars_..."},
        {"spring`p.f_indep_state", "spring`p.f_inde..."},
    };
    threeCurves();
    for (int i = 0; i < 4; ++i)
        show(i, "a").label = cases[i].label;
    ASSERT_TRUE(EnsurePlotContext());
    surface.dc.clear();
    RedrawPlot(1);
    std::vector<int> rows;
    // Legend names are texts at x 10. %63s reads up to the first blank, and none of these names
    // contain one.
    for (const std::string& call : callsStarting(surface.dc.calls(), "text 10 ")) {
        int y = 0;
        char name[64] = {};
        ASSERT_EQ(std::sscanf(call.c_str(), "text 10 %d %63s", &y, name), 2) << call;
        rows.push_back(y);
        EXPECT_EQ(name, std::string(cases[rows.size() - 1].shown)) << cases[rows.size() - 1].label;
        EXPECT_LE(10 + 7 * int(std::strlen(name)), 137) << name;
    }
    ASSERT_EQ(rows.size(), 4u);
    for (std::size_t j = 1; j < rows.size(); ++j)
        EXPECT_GE(rows[j] - rows[j - 1], 13 + 2) << "rows a line high and a gap apart";
    // The maxima column stands at x 129, and its first two rows must be as far apart as the names.
    const auto maxima = callsStarting(surface.dc.calls(), "text 129 ");
    ASSERT_GE(maxima.size(), 2u);
    int first = 0, second = 0;
    std::sscanf(maxima[0].c_str(), "text 129 %d", &first);
    std::sscanf(maxima[1].c_str(), "text 129 %d", &second);
    EXPECT_GE(second - first, 13 + 2) << "the rows of the maxima too";
}

TEST_F(PlotDrawing, LettersAvoidTheLabelsAndTheEndOfARunSaysWhichCurveFitsNowhere)
{
    threeCurves();
    // B stays at 5, above its −1 .. 1 scale at every step, so the end of the run names it in the
    // status line.
    feed(steps(5, 0.25), [](int c, int s) { return c == 1 ? 5.0 : value(c, s); }); // B is above its scale
    EXPECT_EQ(status->texts.back(), "Warning: curve B outside scaling boundaries.");
    const auto texts = callsStarting(surface.dc.calls(), "text");
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(), [](const std::string& t) { return t.back() == 'A'; }), 3 + 2);
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(), [](const std::string& t) { return t.back() == 'B'; }), 3);
    // No two curve letters share a spot.
    std::vector<LabelRect> letters;
    // Curve letters are curve labels one character (7 units) wide; two equal rectangles would mean
    // two letters on one spot.
    for (const BdLink<LabelRect>* l = Plot().labels.firstLink(); l; l = l->next())
        if (l->value().kind == LabelCurve && l->value().right - l->value().left == 7)
            letters.push_back(l->value());
    for (std::size_t i = 0; i < letters.size(); ++i)
        for (std::size_t j = i + 1; j < letters.size(); ++j)
            EXPECT_FALSE(letters[i] == letters[j]);
}

TEST_F(PlotDrawing, TheCursorIsAnInvertingCrossThatASecondDrawingRemoves)
{
    threeCurves();
    feed(steps(5, 0.25), value);
    surface.dc.clear();
    // The pixel works out as x 0.5 → 458 and a = 1 on 0 .. 2 → 250. The arms reach 15 each way
    // (443 .. 473, 235 .. 265) in NOT mode, and the pen and copy mode are restored after.
    MoveCursorToSample(2, 0, 0); // x 0.5, a = 1 on 0..2
    // The move draws the cross and ShowCursor(0) draws it again. NOT applied twice restores the
    // picture, so the calls repeat and cursorShown is 0.
    ShowCursor(0);
    const std::vector<std::string> expected = {"pen solid 3 000000", "rop not",  "moveTo 443 250", "lineTo 473 250",
                                               "moveTo 458 235",       "lineTo 458 265", "rop copy",  "pen solid 1 000000"};
    std::vector<std::string> twice = expected;
    twice.insert(twice.end(), expected.begin(), expected.end());
    EXPECT_EQ(surface.dc.calls(), twice);
    EXPECT_EQ(Plot().cursorShown, 0);
    surface.dc.clear();
    ShowCursor(1);
    EXPECT_EQ(surface.dc.calls(), expected);
    surface.dc.clear();
    // A redraw paints over the cross and draws it once more.
    RedrawPlot(1);
    EXPECT_EQ(callsStarting(surface.dc.calls(), "rop not").size(), 1u) << "drawn again on the fresh picture";
    // A sample or argument out of range leaves cursorX at 0.5.
    MoveCursorToSample(99, 0, 0);
    MoveCursorToSample(0, 0, 7);
    EXPECT_EQ(Plot().cursorX, 0.5) << "no such sample: the cursor stays";
}

TEST_F(PlotDrawing, PrintingScalesTheWindowToThePageAndLeavesTheWindowsLabels)
{
    threeCurves();
    feed(steps(5, 0.25), value);
    const std::size_t labels = Plot().labels.length();
    platform::RecordingDeviceContext printer;
    // 2400 / 776 rounds down to 3 and 2000 / 476 to 4. The smaller, 3, scales everything: the font
    // from 13 to 39, and the frame.
    ASSERT_TRUE(PrintPlot(printer, 2400, 2000, false)); // scale min(3, 4) = 3
    const auto& calls = printer.calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "font DejaVu Sans 39 0"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "rectangle 420 72 2329 1429"), calls.end())
        << "the frame from (140, 24) to (776.5, 476.5), times 3";
    EXPECT_TRUE(callsStarting(calls, "fillRect").empty()) << "paper is not erased";
    EXPECT_FALSE(callsStarting(calls, "polyline").empty());
    // The window's hit list, drawing mode and context are the same after printing as before.
    EXPECT_EQ(Plot().labels.length(), labels);
    EXPECT_EQ(Plot().mode, PlotDrawingMode::Screen);
    EXPECT_EQ(Plot().dc, &surface.dc);
}

TEST_F(PlotDrawing, ClipboardPicturesAre250MillimetresAcrossThePlotAndNoSideBeyond65535)
{
    // The window is 1.1 times right and bottom, 853.6 × 523.6, at 25000 hundredths of a mm per
    // plot width. That gives 853.6 · 25000 / 636 = 33553 and 523.6 · 25000 / 636 = 20581.
    EXPECT_EQ(ClipboardPictureExtents(776, 476, 636), (PictureExtents{33553, 20581}));
    // With zero plot width, 25000 goes across the whole window, and 523.6 / 853.6 · 25000 = 15335.
    EXPECT_EQ(ClipboardPictureExtents(776, 476, 0), (PictureExtents{25000, 15335}));
    // 1100 · 25000 / 300 would pass 65535, so the longer side is held at 65534 and the other keeps
    // the ratio: 32767.
    EXPECT_EQ(ClipboardPictureExtents(1000, 500, 300), (PictureExtents{65534, 32767}));
    EXPECT_EQ(ClipboardPictureExtents(500, 1000, 100), (PictureExtents{32767, 65534}));
}

TEST_F(PlotDrawing, TheMetafileHoldsTheWholePlotInTheWindowOfItsArea)
{
    testsupport::TempDir dir;
    // The metafile goes under the working directory, here a temporary one.
    Startup().WorkingDirectory = dir.path();
    threeCurves();
    feed(steps(5, 0.25), value);
    ASSERT_TRUE(CopySimulationToMetafile(1));
    const std::string path = dir.path() + "/curves/trial.wmf";
    EXPECT_EQ(status->texts.back(), "Simulation result is printed as metafile: " + path);
    const std::optional<std::string> bytes = platform::readFile(path);
    ASSERT_TRUE(bytes);
    std::string error;
    const auto file = platform::readMetafile(*bytes, &error);
    ASSERT_TRUE(file) << error;
    EXPECT_TRUE(file->checksumMatches);
    // The window is 1.1 times the plot area's right (776) and bottom (476).
    EXPECT_EQ((std::vector<int>{file->left, file->top, file->right, file->bottom}), (std::vector<int>{0, 0, 853, 523}));
    const std::vector<std::string> names = file->recordNames();
    ASSERT_GE(names.size(), 8u);
    // The writer's own start, then the plot's mapping and text settings.
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 6),
              (std::vector<std::string>{"SETBKMODE", "SETMAPMODE", "SETWINDOWEXT", "SETWINDOWORG", "SETTEXTALIGN",
                                        "SETBKMODE"}));
    EXPECT_EQ(file->records[1].value(0), 8) << "anisotropic";
    // SETWINDOWEXT holds the height (523) before the width (853).
    EXPECT_EQ((std::vector<int>{file->records[2].value(0), file->records[2].value(1)}), (std::vector<int>{523, 853}));
    EXPECT_EQ((std::vector<int>{file->records[3].value(0), file->records[3].value(1)}), (std::vector<int>{0, 0}));
    EXPECT_EQ(file->records[4].value(0), 0) << "left and top";
    EXPECT_EQ(file->records[5].value(0), 1) << "transparent";
    EXPECT_FALSE(file->recordsOf(platform::wmf::Rectangle).empty());
    // One polyline per curve.
    EXPECT_EQ(file->recordsOf(platform::wmf::Polyline).size(), 3u);
    EXPECT_EQ(file->recordsOf(platform::wmf::TextOut).size(), 3u + 3u * 6u + 1u + 3u * 2u)
        << "the X texts, three rows of texts per curve, the title, two letters a curve";
    EXPECT_EQ(Plot().lastMetafile, *bytes);
    EXPECT_EQ(names.back(), "EOF");

    // The clipboard gets the same drawing at the size of that window.
    surface.picture.clear();
    // Argument 0 sends the same drawing to the clipboard instead of a file.
    ASSERT_TRUE(CopySimulationToMetafile(0));
    EXPECT_EQ(surface.pictureSize, (std::array<int, 3>{853, 523, 65})) << "853 units in 33553 hundredths of a mm";
    EXPECT_EQ(callsStarting(surface.picture.calls(), "polyline").size(), 3u);
    EXPECT_EQ(status->texts.back(), "Simulation result is copied to the clipboard.");
    // A clipboard that cannot be opened gives a box, a status line and false.
    surface.clipboard = false;
    EXPECT_FALSE(CopySimulationToMetafile(0));
    EXPECT_EQ(sink.transcript().back().lines,
              (std::vector<std::string>{"Error: Could not get control of the clipboard", "since it is used by another program."}));
    EXPECT_EQ(status->texts.back(), "Error: Clipboard in use.");
}

TEST_F(PlotDrawing, AMetafileThatCannotBeMadeSaysWhereAndKeepsThePlot)
{
    testsupport::TempDir dir;
    // A file named curves blocks the folder the metafile needs, so the error names that folder.
    dir.write("curves", "a file where the folder should be");
    Startup().WorkingDirectory = dir.path();
    threeCurves();
    feed(steps(3), value);
    const std::size_t calls = surface.dc.calls().size();
    EXPECT_FALSE(CopySimulationToMetafile(1));
    EXPECT_EQ(sink.transcript().back().lines, (std::vector<std::string>{"Error: could not create " + dir.path() + "/curves"}));
    Startup().WorkingDirectory = dir.mkdir("work");
    // With no experiment name the file name is empty, leaving only the extension in the path
    // shown.
    Experiment().experimentName.clear();
    EXPECT_FALSE(CopySimulationToMetafile(1));
    EXPECT_EQ(sink.transcript().back().lines,
              (std::vector<std::string>{"Error: could not create " + dir.path() + "/work/curves/.wmf"}));
    // Neither failure draws on the window.
    EXPECT_EQ(surface.dc.calls().size(), calls);
}

namespace {

/// Plot output driven by runs of the curves model through the run engine.
class PlotRuns : public PlotDrawing {
protected:
    void SetUp() override
    {
        PlotDrawing::SetUp();
        // Defaults, then RK4 from 0 to 1 in steps of 0.01: 101 output samples, 0 and 1 included.
        RunSpecs() = RunSpecification::defaults();
        RunSpecs().method = MethodRungeKutta4;
        RunSpecs().finishTime = 1.0;
        RunSpecs().settings[MethodRungeKutta4][RowStep].value = 0.01;
        // Together with InstallRunOutput, this routes each output step of the run engine to the
        // plot.
        PlotSpecsInForce = 0;
        InstallRunOutput();
    }
    void TearDown() override
    {
        // The run output is cleared before the base teardown.
        RunOutput() = {};
        PlotDrawing::TearDown();
    }
};

} // namespace

TEST_F(PlotRuns, EveryOutputStepOfARunReachesThePlot)
{
    PlotSpecs().x.max = 1;
    show(0, "a", 0, 2);
    show(1, "b", 0, 1);
    RequestRun();
    ASSERT_GT(RunUntilIdle(), 0);
    // A box here fails the test and prints the first box's lines.
    ASSERT_TRUE(sink.transcript().empty()) << testing::PrintToString(sink.transcript().front().lines);
    const RunSlot& x = XRuns().slot[0];
    const RunSlot& b = CurveRuns(1).slot[0];
    // 101 samples: x[50] is 0.5, and b follows sin t to within 1e-9.
    ASSERT_EQ(x.count(), 101);
    ASSERT_EQ(b.count(), 101);
    EXPECT_NEAR(x.values()[50], 0.5, 1e-12);
    EXPECT_NEAR(b.values()[50], std::sin(0.5), 1e-9);
    EXPECT_NEAR(CurveRuns(0).slot[0].values()[100], 2.0, 1e-9);
    EXPECT_NEAR(b.runMax, std::sin(1.0), 1e-9);
    EXPECT_FALSE(callsStarting(surface.dc.calls(), "lineTo").empty());
    // The clear-run commands are enabled by what the plot holds.
    const std::uint32_t runBits = 0x38000000u;
    EXPECT_EQ(CommandMaskOf(StateModelLoaded) & runBits, 0x28000000u);

    RequestRun();
    RunUntilIdle();
    EXPECT_EQ(XRuns().slot[1].count(), 101) << "the first run is kept";
    EXPECT_EQ(CommandMaskOf(StateModelLoaded) & runBits, runBits);
    DiscardCurrentRun();
    DiscardEarlierRuns();
    EXPECT_EQ(CommandMaskOf(StateModelLoaded) & runBits, 0u);
}

// An allocation that fails while a run draws its steps ends the run with one box; the next
// run is drawn whole.
TEST_F(PlotRuns, AnAllocationThatFailsWhileARunDrawsEndsTheRunWithABox)
{
    PlotSpecs().x.max = 100;
    // 100 time units at 0.01 give 10001 samples, which the second run must hold in full.
    RunSpecs().finishTime = 100;
    show(0, "a", 0, 200);
    show(1, "b", -1, 1);
    {
        allocprobe::Failing failing(4096);
        RequestRun();
        EXPECT_NO_THROW(RunUntilIdle());
        EXPECT_GT(failing.refused(), 0);
    }
    // The failure ends the run: Simulating is back to 0 and the time stopped short of 100.
    EXPECT_EQ(Simulating, 0);
    ASSERT_EQ(sink.transcript().size(), 1u);
    EXPECT_EQ(sink.transcript()[0].lines, (std::vector<std::string>{"Memory-allocation failure for a curve."}));
    EXPECT_LT(SimulationTime, 100.0) << "the run ended there";
    sink.clear();
    RequestRun();
    ASSERT_GT(RunUntilIdle(), 0);
    EXPECT_TRUE(sink.transcript().empty());
    EXPECT_EQ(XRuns().slot[0].count(), 10001);
}

// c = p = 1e308 on an automatic scale: the scale stops at the bound, rounded to 1.8e307,
// the box says so, and the run is interrupted.
TEST_F(PlotRuns, AHugeValueOnAnAutomaticScaleWidensItOnlyToTheBoundAndInterruptsTheRun)
{
    PlotSpecs().x.max = 1;
    show(2, "c", 0, 1, 2);
    // Parameter 0 set to 1e308 makes c overflow on its very first sample.
    SetVariableValue(KindParameter, 0, 1e308);
    RequestRun();
    ASSERT_GT(RunUntilIdle(), 0);
    EXPECT_EQ(PlotSpecs().curves[2].max, 1.8e307);
    ASSERT_FALSE(sink.transcript().empty());
    EXPECT_EQ(sink.transcript().front().lines,
              (std::vector<std::string>{"Graphics-library exception", "", "Overflow error in variable c",
                                        "Check your model and integration method parameters"}));
    EXPECT_EQ(SimulationTime, 0.0) << "the first sample overflowed: no step was made";
    EXPECT_EQ(LastRunSummary().rfind("Simulation stopped at time 0.", 0), 0u) << "not by the user: " << LastRunSummary();
}

// The overflow on the first sample is honoured by the first step of every method: the
// run ends at its start time with that one sample.
TEST_F(PlotRuns, AnOverflowOnTheFirstSampleEndsTheRunBeforeItsFirstStepInEveryMethod)
{
    for (int method : {MethodEuler, MethodAdamsBashforth, MethodRungeKutta4, MethodBdf, MethodRkf, MethodVode}) {
        // The plot and specifications are reset on each pass, so every method starts from the same
        // empty plot with c on an automatic scale.
        ResetPlot();
        ResetPlotSpecs(PlotSpecs());
        PlotSpecs().x.max = 1;
        show(2, "c", 0, 1, 2);
        SetVariableValue(KindParameter, 0, 1e308);
        RunSpecs().method = method;
        sink.clear();
        RequestRun();
        ASSERT_GT(RunUntilIdle(), 0) << IntegrationMethods[method].name;
        EXPECT_EQ(SimulationTime, 0.0) << IntegrationMethods[method].name;
        EXPECT_EQ(XRuns().slot[0].count(), 1) << IntegrationMethods[method].name;
        EXPECT_EQ(LastRunSummary().rfind("Simulation stopped at time 0.", 0), 0u) << LastRunSummary();
    }
}
