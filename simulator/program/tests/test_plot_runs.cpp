// The plot of long runs and of multiple-run series in the simulator's window: a run whose
// plot buffers are full goes on to its end with its files whole, Continue Simulation and
// Read Datafile of a long run's data file keep none of its rows, and the runs of a Monte
// Carlo series or an optimisation are drawn on the scale that the frame shows.
#include "simulator_harness.h"
#include "dialog_actions.h"

#include "platform/core/metafile_reader.h"
#include "platform/core/metafile_records.h"
#include "platform/testing/qt_support.h"
#include "simulator/dynamic_vars_dialog.h"
#include "simulator/model_variables.h"
#include "simulator/multiple_run_dialog.h"
#include "simulator/multiple_runs.h"
#include "simulator/plot_buffers.h"
#include "simulator/plot_canvas.h"
#include "simulator/plot_drawing.h"
#include "simulator/program/simulator_menus.h"
#include "simulator/run_control.h"
#include "simulator/run_output.h"
#include "simulator/run_specs.h"
#include "simulator/run_state.h"
#include "simulator/simulator_state.h"
#include "simulator/tests/allocation_probe.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

/// A label as a failure names it: its curve's letter and its rectangle.
static void PrintTo(const LabelRect& r, std::ostream* out)
{
    *out << char('A' + r.curve) << " (" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

using simtest::click;
using simtest::selectLine;
using simtest::Simulator;
using simtest::type;

namespace {

/// The lines of a text file.
long long lineCount(const std::string& path)
{
    std::ifstream in(path);
    long long lines = 0;
    for (std::string line; std::getline(in, line);)
        ++lines;
    return lines;
}

/// Plot buffers that cannot grow past their first chunk.
void* firstChunkOnly(void* block, std::size_t bytes) { return block ? nullptr : std::realloc(block, bytes); }

/// Of the pixels inside the plot's frame, the share inked (any colour but the window's)
/// in one picture and not in the other, among those inked in either. With a reach, a
/// pixel inked in one picture counts only when the other has no ink that near it: a line
/// drawn step by step and the same line drawn whole may lie a pixel apart.
double inkDifference(const QImage& a, const QImage& b, const PlotArea& area, int reach = 0)
{
    const auto inked = [](const QImage& picture, int x, int y) {
        return (picture.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
    };
    const auto inkedNear = [&](const QImage& picture, int x, int y) {
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dx = -reach; dx <= reach; ++dx)
                if (inked(picture, x + dx, y + dy))
                    return true;
        return false;
    };
    long long either = 0, one = 0;
    for (int y = area.top + 2; y < area.bottom - 1; ++y)
        for (int x = area.left + 2; x < area.right - 1; ++x) {
            const bool inA = inked(a, x, y), inB = inked(b, x, y);
            either += inA || inB;
            one += (inA && !inkedNear(b, x, y)) || (inB && !inkedNear(a, x, y));
        }
    return either == 0 ? 0.0 : double(one) / double(either);
}

/// The plot window's picture once the steps waiting for it are drawn.
QImage plotPicture(Simulator& s)
{
    FlushPlotSteps();
    QApplication::processEvents();
    return s.window().canvas()->picture();
}

/// Where a picture goes: the grab folder when one is given, else nowhere.
std::string grabPath(const std::string& name)
{
    const char* where = std::getenv("ORVANTA_GRAB_DIR");
    return where && *where ? std::string(where) + "/" + name + ".png" : std::string();
}

/// The letters the plot area shows on the curves, as the hit list holds them (the legend
/// beside the plot area is left out).
std::vector<LabelRect> curveLetters()
{
    std::vector<LabelRect> letters;
    for (const BdLink<LabelRect>* link = Plot().labels.firstLink(); link; link = link->next())
        if (link->value().kind == LabelCurve && link->value().left >= Plot().area.left)
            letters.push_back(link->value());
    return letters;
}

/// Answers the boxes as the harness does; the box that gives the series' result first
/// takes the plot as it stands and compares it with the plot drawn afresh.
class ResultBoxWatch : public platform::MessageSink {
public:
    ResultBoxWatch(Simulator& s, std::string name) : m_s(s), m_name(std::move(name)) {}
    platform::BoxAnswer show(const platform::MessageBoxRequest& box) override
    {
        const std::string first = box.lines.empty() ? std::string() : box.lines[0];
        if (!seen && (first.rfind("Minimum value for:", 0) == 0 || first.rfind("Optimum found", 0) == 0)) {
            seen = true;
            keptRuns = 0;
            for (const RunSlot& slot : XRuns().slot)
                keptRuns += slot.count() > 0;
            const QImage shown = plotPicture(m_s);
            shown.save(QString::fromStdString(grabPath(m_name + "_result_box")));
            ClearPlotArea();
            RedrawPlot(1);
            difference = inkDifference(shown, plotPicture(m_s), Plot().area, 1);
        }
        return m_s.boxes().show(box);
    }

    bool seen = false;
    int keptRuns = 0;
    double difference = 1.0;

private:
    Simulator& m_s;
    std::string m_name;
};

/// In the multiple-run editor: the type's radio button, the first parameter (f`e) from 0.5
/// to 2, the field (steps or tolerance) and the criterion chosen in the variables chooser.
void specifySeries(Simulator& s, int typeButton, const std::string& field)
{
    s.command(CM_MULTIPLE_RUN_SPECS);
    TQNMultipleRunDialog* editor = MultipleRunEditorWindow();
    ASSERT_NE(editor, nullptr);
    click(*editor, typeButton);
    testsupport::answerNextModal([](QWidget& modal) {
        auto& names = static_cast<platform::Dialog&>(modal);
        names.selectIndex(multirun::NameList, 0);
        testsupport::findControl<QPushButton>(names, platform::IDOK)->click();
    });
    click(*editor, multirun::ChooseParameter);
    ASSERT_EQ(editor->itemCount(multirun::List), 1);
    type(*editor, multirun::Min, "0.5");
    type(*editor, multirun::Max, "2");
    type(*editor, multirun::Field, field);
    click(*editor, multirun::ChooseVariable);
    TQNDynamicVarsDialog* chooser = DynamicVarsChooserWindow();
    ASSERT_NE(chooser, nullptr);
    click(*chooser, dynvars::FirstRadio + 1); // the states
    selectLine(*chooser, dynvars::Lists[1], 1);
    click(*chooser, dynvars::Apply);
    click(*chooser, dynvars::Close);
    click(*editor, multirun::Ok);
    ASSERT_EQ(MultipleRunEditorWindow(), nullptr);
    ASSERT_TRUE(MultipleRunSpecs().hasCriterion());
}

} // namespace

// msd1 with its output at every 0.01 up to 50: 5001 points, where the plot's buffers cannot
// grow past their first 2048. The plot says so once and stops; the run goes on to its end
// and the data and MATLAB files take every point.
TEST(PlotInTheWindow, ARunWhosePlotIsFullGoesOnToItsEndWithItsFilesWhole)
{
    Simulator s;
    s.window().resize(900, 600);
    s.openExperiment("default");
    RunSpecs().finishTime = 50;
    SetPlotReallocate(firstChunkOnly);
    s.command(CM_START_SIMULATION);
    const bool ended = s.waitForRunEnd(60000);
    SetPlotReallocate(nullptr);
    ASSERT_TRUE(ended);
    EXPECT_EQ(s.boxes().transcriptLines(), (std::vector<std::string>{"Warning: no more buffer space for the curves."}));
    EXPECT_EQ(LastRunSummary().rfind("Simulation finished.", 0), 0u) << LastRunSummary();
    EXPECT_EQ(XRuns().slot[0].count(), PlotChunk);
    const auto data = ReadDataFileContent(Experiment().experimentDirectory + "/default.n", true);
    ASSERT_TRUE(data);
    ASSERT_EQ(data->rows.size(), 5001u);
    EXPECT_NEAR(data->rows.back()[0], 50.0, 1e-9);
    EXPECT_EQ(lineCount(Experiment().experimentDirectory + "/matlab/default.d"), 5001);
    plotPicture(s).save(QString::fromStdString(grabPath("simulator_window_full_plot")));
}

// Continue Simulation and Read Datafile read the whole data file into memory, Continue
// twice over, some 100 bytes a row of 33: a run of 10^7 rows took them past a gigabyte and
// ended the program on a failed allocation. Here a run whose plot is full at its first
// chunk, interrupted past 1500 (some 150,000 rows, 5 MB), then continued for 10 more:
// neither command holds more than a third of the file's size at once (the continued file
// is copied in pieces of 1 MB), the continued file holds the old rows and then the new,
// and the read fills the plot up to its bound, which it says.
// An allocation that fails in either ends the command with a box; the program goes on.
TEST(PlotInTheWindow, ContinueAndReadDatafileOfALongRunKeepNoneOfItsRows)
{
    Simulator s;
    s.window().resize(900, 600);
    s.openExperiment("default");
    RunSpecs().method = MethodEuler;
    RunSpecs().row(RowStep).value = 0.01;
    RunSpecs().finishTime = 1e9;
    SetPlotReallocate(firstChunkOnly);
    s.command(CM_START_SIMULATION);
    ASSERT_TRUE(s.waitFor([] { return SimulationTime > 1500.0; }, 60000));
    s.command(CM_INTERRUPT);
    ASSERT_TRUE(s.waitForRunEnd(60000));
    RunSpecs().finishTime = std::round(SimulationTime) + 10.0;
    const std::size_t rows = std::size_t(std::lround(RunSpecs().finishTime / 0.01)) + 1;
    const std::string path = Experiment().experimentDirectory + "/default.n";
    const std::size_t size = std::filesystem::file_size(path);
    ASSERT_GT(size, std::size_t(4) << 20);

    // No allocation of 32 KB or more can be had: the continuation does not start.
    const std::string interrupted = testsupport::readText(path);
    const double stopped = SimulationTime;
    s.boxes().clear();
    {
        allocprobe::Failing failing(32 * 1024);
        s.command(CM_CONTINUE_SIMULATION);
        EXPECT_TRUE(s.waitForRunEnd(60000));
        EXPECT_GT(failing.refused(), 0);
    }
    EXPECT_EQ(s.boxes().transcriptLines(), DataFileMemoryLines(path));
    EXPECT_EQ(SimulatorState, StateModelLoaded);
    EXPECT_EQ(SimulationTime, stopped);
    EXPECT_TRUE(testsupport::readText(path) == interrupted) << "the data file as the interrupted run left it";

    s.boxes().clear();
    std::size_t peak = 0;
    {
        allocprobe::Watch watch;
        s.command(CM_CONTINUE_SIMULATION);
        EXPECT_TRUE(s.waitForRunEnd(60000));
        peak = watch.peakBytes();
    }
    EXPECT_LT(peak, size / 3) << "bytes held at once while the run went on from the file";
    EXPECT_TRUE(s.boxes().transcript().empty()) << testing::PrintToString(s.boxes().transcriptLines());
    EXPECT_EQ(LastRunSummary().rfind("Simulation finished.", 0), 0u) << LastRunSummary();
    {
        const auto data = ReadDataFileContent(path, true);
        ASSERT_TRUE(data);
        ASSERT_EQ(data->rows.size(), rows);
        for (std::size_t i = 0; i < data->rows.size(); ++i)
            ASSERT_NEAR(data->rows[i][0], 0.01 * double(i), 1e-6) << "row " << i;
    }

    s.command(CM_CLEAR_ALL_RUNS);
    s.boxes().clear();
    {
        allocprobe::Watch watch;
        s.command(CM_READ_DATAFILE);
        peak = watch.peakBytes();
    }
    EXPECT_LT(peak, size / 3) << "bytes held at once while the file was read into the plot";
    EXPECT_EQ(s.boxes().transcriptLines(), (std::vector<std::string>{"Warning: no more buffer space for the curves."}));
    EXPECT_EQ(XRuns().slot[0].count(), PlotChunk);
    EXPECT_EQ(s.window().shownStatusText(), "Reading of datafile finished.");
    plotPicture(s).save(QString::fromStdString(grabPath("simulator_window_long_datafile_read")));
    SetPlotReallocate(nullptr);

    // No allocation of 32 KB or more can be had: the plot keeps what it has.
    s.boxes().clear();
    {
        allocprobe::Failing failing(32 * 1024);
        s.command(CM_READ_DATAFILE);
        EXPECT_GT(failing.refused(), 0);
    }
    EXPECT_EQ(s.boxes().transcriptLines(), DataFileMemoryLines(path));
    EXPECT_EQ(SimulatorState, StateModelLoaded);
    EXPECT_FALSE(Simulating);
    EXPECT_EQ(XRuns().slot[0].count(), PlotChunk);
}

// msd1 interrupted, continued, interrupted again and continued to its end, then run again
// with the first run kept and that run interrupted and continued: when each of them ends,
// every curve shows its letter once at each end of its line, where a redraw puts it, and
// the picture is the redraw's. The letters of the run it went on from stood at the old
// end, and those at the start were pushed aside by them: "AA", "BB", "CC".
TEST(PlotInTheWindow, ARunThatEndsShowsEachCurveLetterOnceAsARedrawDoes)
{
    Simulator s;
    s.window().resize(900, 600);
    s.openExperiment("default");
    RunSpecs().row(RowStep).value = 1e-5; // slow enough to be interrupted where the test says
    const auto runUntil = [&](int command, double interruptAt) {
        RunSpecs().finishTime = interruptAt > 0 ? 1e9 : 5.0;
        s.command(command);
        if (interruptAt > 0) {
            ASSERT_TRUE(s.waitFor([&] { return SimulationTime > interruptAt; }, 60000));
            s.command(CM_INTERRUPT);
        }
        ASSERT_TRUE(s.waitForRunEnd(60000));
        // Interrupted soon after the time asked for, past the extremes of the whole run.
        ASSERT_LT(SimulationTime, interruptAt > 0 ? interruptAt + 1.0 : 5.0 + 1e-9);
    };
    const auto expectAsRedrawn = [&](const std::string& name) {
        SCOPED_TRACE(name);
        const std::vector<LabelRect> letters = curveLetters();
        const QImage shown = plotPicture(s);
        shown.save(QString::fromStdString(grabPath("plot_letters_" + name)));
        for (int curve = 0; curve < 3; ++curve)
            EXPECT_EQ(std::count_if(letters.begin(), letters.end(), [&](const LabelRect& r) { return r.curve == curve; }),
                      2)
                << "letters of curve " << char('A' + curve);
        s.command(CM_REDRAW);
        EXPECT_EQ(curveLetters(), letters);
        EXPECT_EQ(inkDifference(shown, plotPicture(s), Plot().area), 0.0) << "the picture differs from a redraw";
    };

    ASSERT_NO_FATAL_FAILURE(runUntil(CM_START_SIMULATION, 1.3));
    expectAsRedrawn("interrupted");
    ASSERT_NO_FATAL_FAILURE(runUntil(CM_CONTINUE_SIMULATION, 2.5));
    expectAsRedrawn("continued_interrupted");
    ASSERT_NO_FATAL_FAILURE(runUntil(CM_CONTINUE_SIMULATION, 0));
    EXPECT_EQ(LastRunSummary().rfind("Simulation finished.", 0), 0u) << LastRunSummary();
    expectAsRedrawn("continued_to_end");
    ASSERT_NO_FATAL_FAILURE(runUntil(CM_START_SIMULATION, 0));
    expectAsRedrawn("second_run");
    EXPECT_TRUE(HasEarlierRunData());
    ASSERT_NO_FATAL_FAILURE(runUntil(CM_START_SIMULATION, 1.3));
    ASSERT_NO_FATAL_FAILURE(runUntil(CM_CONTINUE_SIMULATION, 0));
    expectAsRedrawn("continued_with_earlier_runs");

    // The metafile holds the texts the window shows, each letter once.
    s.command(CM_SIM_TO_METAFILE);
    const auto metafile = platform::readMetafile(Plot().lastMetafile);
    ASSERT_TRUE(metafile);
    EXPECT_EQ(metafile->recordsOf(platform::wmf::TextOut).size(), Plot().labels.length());
}

// A Monte Carlo series of 10 runs and an optimisation over f`e from 0.5 to 2: each run
// that widens the scale redraws the plot, so that while the result box is up the picture
// holds every run of the series on the scale its frame shows, as a fresh redraw does
// (the series' runs were drawn on the scales of their own time, past the frame's ends,
// under numbers that no longer held). After OK the series keeps only its last run.
TEST(PlotInTheWindow, TheRunsOfASeriesAreDrawnOnTheScaleTheFrameShows)
{
    struct Case {
        const char* name;
        int button;
        const char* field;
    };
    for (const Case& c : {Case{"monte_carlo", multirun::MonteCarlo, "10"},
                          Case{"optimization", multirun::Optimization, "0.01"}}) {
        SCOPED_TRACE(c.name);
        Simulator s;
        s.window().resize(900, 600);
        s.openExperiment("default");
        specifySeries(s, c.button, c.field);
        ResultBoxWatch watch(s, std::string("plot_series_") + c.name);
        platform::ScopedMessageSink scoped(watch);
        // The plot as it stands when the sixth run starts.
        bool grabbed = false;
        const std::function<void()> told = PlotCallbacks().numericValuesChanged;
        PlotCallbacks().numericValuesChanged = [&] {
            if (told)
                told();
            if (!grabbed && MultipleRunSeriesActive() && CurrentRunNumber() == 6) {
                grabbed = true;
                plotPicture(s).save(QString::fromStdString(grabPath(std::string("plot_series_") +
                                                                                     c.name + "_during")));
            }
        };
        s.command(CM_START_MULTIPLE_RUN);
        ASSERT_TRUE(s.waitFor([] { return !MultipleRunSeriesActive() && !Simulating && !StartRequested; }, 60000));
        PlotCallbacks().numericValuesChanged = told;
        ASSERT_TRUE(watch.seen) << testing::PrintToString(s.boxes().transcriptLines());
        EXPECT_GE(watch.keptRuns, 5) << "the series' runs are on the plot while the box says its result";
        EXPECT_LT(watch.difference, 0.02) << "the picture differs from the same runs drawn afresh";

        // After OK the series keeps its last run, drawn with its letters; Redraw shows the same.
        EXPECT_FALSE(HasEarlierRunData());
        EXPECT_TRUE(HasCurrentRunData());
        const QImage after = plotPicture(s);
        after.save(QString::fromStdString(grabPath(std::string("plot_series_") + c.name + "_after")));
        s.command(CM_REDRAW);
        EXPECT_EQ(inkDifference(after, plotPicture(s), Plot().area), 0.0);
        MultipleRunSpecs() = MultipleRunSpec{};
    }
}
