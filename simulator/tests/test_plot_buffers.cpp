// Plot buffers and plot output: kept runs, growth and allocation failures, the start
// and continuation of plot output, layout, the hit list and clicks.
#include "plot_test_support.h"

#include <cstdlib>

using namespace plottest;

namespace {

// Counts the calls that ask for a fresh block (a null pointer). The count is incremented before
// the comparison, so the first fresh request is 1 and a g_failFresh of 0 never matches.
int g_fresh = 0;      ///< fresh buffers asked for
int g_failFresh = 0;  ///< the fresh buffer that fails (0: none)
// When set, every request to resize an existing block fails, so each buffer keeps the size of its
// first allocation.
bool g_failGrowth = false;

// Reallocation hook handed to SetPlotReallocate: a null block is a fresh buffer and a non-null one
// is a growth. Fresh requests are counted even when they succeed. So g_failFresh = 3 lets the
// first two through, refuses the third, and lets the fourth and later ones through again.
void* failingReallocate(void* block, std::size_t bytes)
{
    if (!block && ++g_fresh == g_failFresh)
        return nullptr;
    if (block && g_failGrowth)
        return nullptr;
    // Everything not refused goes to std::realloc, which allocates when block is null.
    return std::realloc(block, bytes);
}

class PlotBuffers : public PlotTest {
protected:
    // The three switches live at file scope and outlive a test, so each test starts with no
    // failures and a zeroed count.
    void SetUp() override
    {
        PlotTest::SetUp();
        g_fresh = g_failFresh = 0;
        g_failGrowth = false;
    }
};

// Copies the box's lines so a test can compare them with a vector literal in one expectation.
std::vector<std::string> lines(const platform::MessageBoxRequest& box) { return box.lines; }

} // namespace

// Run k has x values k and k + 0.5 and curve values k·10 + step. After 31 runs, slot k must
// therefore hold run 31 − k: slot 0 holds run 31 (x 31, curve 310 and 311), slot 1 holds run 30,
// and so on.
TEST_F(PlotBuffers, AThirtyFirstRunPushesTheOldestOutAndEarlierRunsMoveUpInOrder)
{
    show(0, "a");
    for (int run = 1; run <= 31; ++run)
        feed({double(run), run + 0.5}, [run](int, int s) { return run * 10.0 + s; });
    for (int k = 0; k < RunSlotCount; ++k) {
        const RunSlot& x = XRuns().slot[std::size_t(k)];
        const RunSlot& a = CurveRuns(0).slot[std::size_t(k)];
        ASSERT_EQ(x.count(), 2) << "slot " << k;
        EXPECT_EQ(x.values()[0], 31 - k);
        EXPECT_EQ(a.values()[1], (31 - k) * 10.0 + 1);
        // runMin is the value of step 0, (31 − k)·10, so it must have moved along with its run's
        // values.
        EXPECT_EQ(a.runMin, (31 - k) * 10.0) << "the extremes move with their run";
    }
    EXPECT_TRUE(HasCurrentRunData());
    EXPECT_TRUE(HasEarlierRunData());
    DiscardEarlierRuns();
    EXPECT_FALSE(HasEarlierRunData());
    int ended = 0;
    // The lambda captures the local counter by reference, so the callbacks are cleared right after
    // the discard. The count checks that discarding the current run ends the plain series exactly
    // once.
    PlotCallbacks().endPlainSeries = [&] { ++ended; };
    DiscardCurrentRun();
    PlotCallbacks() = {};
    EXPECT_FALSE(HasCurrentRunData());
    EXPECT_EQ(ended, 1);
    // None of the rotating or discarding raises a box.
    EXPECT_TRUE(sink.transcript().empty());
}

// 2049 values are one more than 2048, so the slot must have grown. The capacity of 4096 for both
// records, and the loop over every value, check that growth keeps what was written before it.
TEST_F(PlotBuffers, TheBufferGrowsByChunksAndKeepsItsValues)
{
    show(0, "a");
    feed(steps(2049), [](int, int s) { return s * 3.0; });
    const RunSlot& a = CurveRuns(0).slot[0];
    ASSERT_EQ(a.count(), 2049);
    EXPECT_EQ(a.capacity(), 4096);
    for (int s = 0; s < 2049; ++s)
        ASSERT_EQ(a.values()[s], s * 3.0);
    EXPECT_EQ(XRuns().slot[0].capacity(), 4096);
}

TEST_F(PlotBuffers, ACurveWhoseBufferCannotBeHadIsSwitchedOffAndTheOthersStillPlot)
{
    show(0, "a");
    show(1, "b");
    show(2, "c");
    SetPlotReallocate(failingReallocate);
    // So curve B (index 1) is refused, while curve C's request, the fourth, succeeds.
    g_failFresh = 3; // the X axis, curve A, then curve B
    feed(steps(5), [](int i, int s) { return i + s; });
    ASSERT_EQ(sink.transcript().size(), 1u);
    EXPECT_EQ(lines(sink.transcript()[0]), (std::vector<std::string>{"Memory-allocation failure for a curve."}));
    // The refused curve is switched off and the displayed count drops from 3 to 2. Curves 0 and 2
    // still take all 5 steps, and the failure raises a box without interrupting the run.
    EXPECT_EQ(PlotSpecs().curves[1].display, 0);
    EXPECT_EQ(PlotSpecs().displayed, 2);
    EXPECT_EQ(CurveRuns(0).slot[0].count(), 5);
    EXPECT_FALSE(CurveRuns(1).slot[0].holdsBuffer());
    EXPECT_EQ(CurveRuns(2).slot[0].count(), 5);
    EXPECT_EQ(InterruptRequested, 0);
}

// The plot stops where a buffer could not grow; the run goes on (its files take every
// step), and each run says it once.
TEST_F(PlotBuffers, BuffersThatCannotGrowSayItOnceARunAndTheRunGoesOn)
{
    show(0, "a");
    show(1, "b");
    SetPlotReallocate(failingReallocate);
    // First chunks are fresh requests and succeed; only growth past PlotChunk values fails.
    g_failGrowth = true;
    feed(steps(PlotChunk + 3), [](int, int s) { return s; });
    ASSERT_EQ(sink.transcript().size(), 1u) << "one box for all records";
    EXPECT_EQ(lines(sink.transcript()[0]), (std::vector<std::string>{"Warning: no more buffer space for the curves."}));
    EXPECT_EQ(InterruptRequested, 0);
    EXPECT_TRUE(PlotBuffersFull());
    // The X record and both curves stop at exactly PlotChunk values, so the records stay in step
    // with one another.
    for (const RecordRuns* r : {&XRuns(), &CurveRuns(0), &CurveRuns(1)})
        EXPECT_EQ(r->slot[0].count(), PlotChunk) << "every record stops at the same step";
    EXPECT_EQ(XRuns().fullWarned, 1);
    // Once full, AppendPlotValue refuses the value and returns false without a second box. The
    // record's fullWarned stays 1 until DiscardCurveRuns clears it.
    EXPECT_FALSE(AppendPlotValue(CurveRuns(0), 1.0));
    EXPECT_EQ(CurveRuns(0).fullWarned, 1);
    EXPECT_EQ(sink.transcript().size(), 1u);
    DiscardCurveRuns(0);
    EXPECT_EQ(CurveRuns(0).fullWarned, 0);

    // A new run moves the first run to slot 1 and warns again, so the warning comes once per run,
    // not once per program.
    feed(steps(PlotChunk + 3), [](int, int s) { return s; });
    EXPECT_EQ(sink.transcript().size(), 2u) << "the next run says it again";
    EXPECT_EQ(XRuns().slot[1].count(), PlotChunk) << "the first run is kept";
}

// The buffers of every record and kept run share one bound: a long run stops there, and
// the next run finds the room taken by the runs kept.
TEST_F(PlotBuffers, AllRunsTogetherStopAtTheBoundWithoutInterruptingTheRun)
{
    // With no surface the values are gathered without drawing, which keeps this long run off the
    // screen.
    SetPlotSurface(nullptr);
    show(0, "a");
    const int room = int(PlotMemoryLimit / sizeof(double) / 2); // the X axis and curve a
    // Three chunks beyond the room make sure the bound, not the feed, ends the gathering. Curve
    // values equal the step index, so the largest value kept is room − 1.
    feed(steps(room + 3 * PlotChunk, 1e-3), [](int, int s) { return s; });
    ASSERT_EQ(sink.transcript().size(), 1u);
    EXPECT_EQ(lines(sink.transcript()[0]), (std::vector<std::string>{"Warning: no more buffer space for the curves."}));
    EXPECT_EQ(InterruptRequested, 0);
    EXPECT_EQ(XRuns().slot[0].count(), room);
    EXPECT_EQ(CurveRuns(0).slot[0].count(), room);
    EXPECT_LE(PlotBufferBytes(), PlotMemoryLimit);
    EXPECT_EQ(CurveRuns(0).slot[0].runMax, room - 1) << "the run's extremes are those of the values kept";

    // Clearing the sink lets the second run's warning be counted on its own.
    sink.clear();
    feed(steps(PlotChunk + 1), [](int, int s) { return s; });
    EXPECT_EQ(sink.transcript().size(), 1u);
    // The first run, kept in slot 1, still fills the room, yet the new run gets PlotChunk values
    // in slot 0 before it stops.
    EXPECT_EQ(XRuns().slot[0].count(), PlotChunk) << "a new run still gets its first chunk";
    EXPECT_EQ(XRuns().slot[1].count(), room);
    // With the kept run gone only the first chunks remain: 2 · PlotChunk · sizeof(double) bytes
    // for X and curve a.
    DiscardEarlierRuns();
    EXPECT_EQ(PlotBufferBytes(), 2 * PlotChunk * sizeof(double));
}

TEST_F(PlotBuffers, AContinuationFollowsTheRunOnlyWithTheSameCurvesAndSpecifications)
{
    show(0, "a");
    show(1, "b");
    feed(steps(3), [](int, int s) { return s; });
    // BeginPlotOutput(1) continues the last run. With unchanged curves it succeeds, and the 4th
    // value lands in slot 0 instead of pushing the run to slot 1.
    ASSERT_TRUE(BeginPlotOutput(1));
    DrawPlotStep(0.3, {});
    EXPECT_EQ(XRuns().slot[0].count(), 4) << "a continuation goes on in the same slot";
    EXPECT_FALSE(XRuns().slot[1].holdsBuffer());

    // A third displayed curve changes the count, so the continuation is refused and the run is
    // marked suppressed.
    show(2, "c");
    EXPECT_FALSE(BeginPlotOutput(1));
    EXPECT_EQ(Plot().suppressed, 1);
    CollectPlotStep();
    EXPECT_EQ(XRuns().slot[0].count(), 4) << "a suppressed run gathers nothing";
    // Turning c off and recounting restores two curves, but specsChanged still blocks the
    // continuation with a box of its own.
    PlotSpecs().curves[2].display = 0;
    CountPlotCurves(PlotSpecs());
    Plot().specsChanged = 1;
    EXPECT_FALSE(BeginPlotOutput(1));
    ASSERT_EQ(sink.transcript().size(), 2u);
    EXPECT_EQ(lines(sink.transcript()[0]),
              (std::vector<std::string>{"Plot output cannot be continued with a different number of curves.",
                                        "No plot output is given in this simulation run."}));
    EXPECT_EQ(lines(sink.transcript()[1]),
              (std::vector<std::string>{"Plot output specifications have been changed.", "No continuation allowed."}));
    // A fresh run (argument 0) is allowed after both refusals and clears both flags.
    EXPECT_TRUE(BeginPlotOutput(0)) << "a new run takes the changed specifications";
    EXPECT_EQ(Plot().suppressed, 0);
    EXPECT_EQ(Plot().specsChanged, 0);
}

TEST_F(PlotBuffers, OutsidePlotModeNothingIsGatheredOrDrawn)
{
    show(0, "a");
    // Mode 1 takes the plot out of plot mode through ApplyPlotSettings. The recorded calls are
    // cleared so only what follows is checked.
    Settings().mode = 1;
    ApplyPlotSettings();
    surface.dc.clear();
    feed(steps(4), [](int, int s) { return s; });
    EXPECT_FALSE(XRuns().slot[0].holdsBuffer());
    CollectPlotStep();
    RedrawPlot(1);
    EXPECT_TRUE(surface.dc.calls().empty());
    Settings().mode = 0;
    ApplyPlotSettings();
    EXPECT_EQ(Plot().plotMode, 1);
}

// In an 800 × 500 window the area starts at (140, 24) and leaves 24 at the right and bottom: width
// 800 − 140 − 24 = 636, height 500 − 24 − 24 = 452.
TEST_F(PlotBuffers, TheLayoutLeavesRoomForTheTextsAndASquarePlotTakesTheSmallerSide)
{
    ComputePlotLayout(800, 500);
    const PlotArea& a = Plot().area;
    EXPECT_EQ((std::vector<int>{a.left, a.top, a.width, a.height, a.right, a.bottom}),
              (std::vector<int>{140, 24, 636, 452, 776, 476}));
    // ToggleSquarePlot returns the new state. When square, both sides take the smaller 452, and
    // right becomes 140 + 452 = 592.
    EXPECT_TRUE(ToggleSquarePlot());
    ComputePlotLayout(800, 500);
    EXPECT_EQ((std::vector<int>{a.width, a.height, a.right, a.bottom}), (std::vector<int>{452, 452, 592, 476}));
    EXPECT_FALSE(ToggleSquarePlot());
    // A window smaller than the margins gives zero width and height, so right and bottom equal
    // left and top.
    ComputePlotLayout(100, 30);
    EXPECT_EQ((std::vector<int>{a.width, a.height, a.right, a.bottom}), (std::vector<int>{0, 0, 140, 24}));
}

TEST_F(PlotBuffers, LabelsOverlapOnlyWhenTheyShareAreaBothWays)
{
    RegisterLabel(LabelAt(LabelCurve, 100, 100, 3, 4)); // 100..121 across, 87..100 down
    struct Case {
        int x, y, n;
        bool overlaps;
    };
    // A one-character label at (x, y) spans x .. x + 7 across and y − 13 .. y down. Sharing only
    // an edge does not count: at x 93 it ends at 100, the registered label's left edge, and at y
    // 113 it starts at 100, its bottom.
    for (const Case& c : {Case{100, 100, 1, true}, Case{120, 95, 1, true}, Case{121, 100, 1, false},
                          Case{94, 100, 1, true}, Case{93, 100, 1, false}, Case{100, 99, 1, true}, Case{100, 113, 1, false},
                          Case{100, 87, 1, false}, Case{110, 114, 1, false}}) {
        EXPECT_EQ(LabelOverlaps(c.x, c.y, c.n), c.overlaps) << c.x << "," << c.y;
    }
}

TEST_F(PlotBuffers, AClickOnALabelOpensTheEditorAndOneInThePlotMovesTheCursor)
{
    show(0, "a");
    show(3, "b");
    feed(steps(11), [](int, int s) { return s / 10.0; });
    PlotSpecs().x.max = 1;
    RedrawPlot(1);
    std::vector<int> opened;
    std::vector<std::pair<double, double>> chosen;
    PlotCallbacks().openPlotSpecs = [&](int curve) { opened.push_back(curve); };
    PlotCallbacks().pointChosen = [&](double x, double y) { chosen.emplace_back(x, y); };
    // Walks the hit list for the first label of that kind and curve. A missing label is recorded
    // as a failure and an empty label is returned, so the remaining clicks still run.
    auto find = [](int kind, int curve) {
        for (const BdLink<LabelRect>* l = Plot().labels.firstLink(); l; l = l->next())
            if (l->value().kind == kind && l->value().curve == curve)
                return l->value();
        ADD_FAILURE() << "no label " << kind << " " << curve;
        return LabelRect{};
    };
    const LabelRect d = find(LabelCurve, 3);
    // Clicks one pixel inside each label. The three label clicks open the editor twice, for curve
    // 3 and with 0, and none of them chooses a point.
    PlotClick(d.left + 1, d.top + 1);
    const LabelRect axis = find(LabelXAxis, 0);
    PlotClick(axis.left + 1, axis.bottom - 1);
    const LabelRect title = find(LabelTitle, 0);
    PlotClick(title.left + 1, title.top + 1);
    EXPECT_EQ(opened, (std::vector<int>{3, 0}));
    EXPECT_TRUE(chosen.empty());

    surface.dc.clear();
    const PlotArea& a = Plot().area;
    // A quarter across and half up the area maps to x 0.25 and y 0.5, and shows the cursor.
    PlotClick(a.left + a.width / 4, a.bottom - a.height / 2);
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_DOUBLE_EQ(chosen[0].first, 0.25);
    EXPECT_DOUBLE_EQ(chosen[0].second, 0.5);
    EXPECT_EQ(Plot().cursorShown, 1);
    EXPECT_EQ(callsStarting(surface.dc.calls(), "rop").size(), 2u) << "the cross is drawn inverting";
    PlotClick(5, 5); // outside the plot and every label
    EXPECT_EQ(chosen.size(), 1u);
    // The callbacks capture locals by reference and are cleared before the test returns.
    PlotCallbacks() = {};
}

// A curve whose display was off kept its slots while the X axis moved on: its slot 0
// holds the earlier, longer run. Only the values both hold are drawn.
TEST_F(PlotBuffers, ACurveThatKeptItsSlotsIsDrawnOnlyAsFarAsTheXValuesGo)
{
    show(0, "a");
    show(1, "b");
    feed(steps(50), [](int, int s) { return (s % 7) / 7.0; });
    // Switching b off before the short run leaves its slot 0 holding the 50-value run while X
    // moves on to the 3-value run.
    PlotSpecs().curves[1].display = 0;
    CountPlotCurves(PlotSpecs());
    feed(steps(3), [](int, int s) { return s / 3.0; });
    ASSERT_EQ(CurveRuns(1).slot[0].count(), 50);
    ASSERT_EQ(XRuns().slot[0].count(), 3);

    PlotSpecs().curves[0].display = 0;
    PlotSpecs().curves[1].display = 1;
    CountPlotCurves(PlotSpecs());
    surface.dc.clear();
    DrawCurve(1);
    const auto polylines = callsStarting(surface.dc.calls(), "polyline");
    ASSERT_FALSE(polylines.empty());
    // A polyline call is "polyline" followed by x y pairs, so it has twice as many spaces as
    // points. For example, "polyline 140 476 617 476" has 4 spaces and 2 points; no piece may
    // exceed the 3 X values.
    for (const std::string& call : polylines)
        EXPECT_LE(std::count(call.begin(), call.end(), ' ') / 2, 3) << call;
}

TEST_F(PlotBuffers, AWindowWithoutADrawingContextSaysSoOnce)
{
    show(0, "a");
    // With refuse set the surface gives no drawing context, so the context released here cannot be
    // made again.
    surface.refuse = true;
    ReleasePlotContext();
    EXPECT_FALSE(EnsurePlotContext());
    ASSERT_EQ(sink.transcript().size(), 1u);
    EXPECT_EQ(lines(sink.transcript()[0]), (std::vector<std::string>{"Initialization of plotwindow failed."}));
    // With the surface dropped entirely, gathering raises no further boxes.
    SetPlotSurface(nullptr);
    sink.clear();
    feed(steps(3), [](int, int s) { return s; });
    EXPECT_TRUE(sink.transcript().empty()) << "without a window the values are gathered quietly";
    EXPECT_EQ(CurveRuns(0).slot[0].count(), 3);
}
