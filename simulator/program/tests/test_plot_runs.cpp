// The plot of long runs in the simulator's window: a run whose plot buffers are full goes on
// to its end with its files whole.
#include "simulator_harness.h"
#include "dialog_actions.h"

#include "platform/testing/qt_support.h"
#include "simulator/model_variables.h"
#include "simulator/plot_buffers.h"
#include "simulator/plot_canvas.h"
#include "simulator/plot_drawing.h"
#include "simulator/program/simulator_menus.h"
#include "simulator/run_control.h"
#include "simulator/run_output.h"
#include "simulator/run_specs.h"
#include "simulator/run_state.h"
#include "simulator/simulator_state.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <fstream>

using simtest::Simulator;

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
    SetPlotReallocate([](void* block, std::size_t bytes) { return block ? nullptr : std::realloc(block, bytes); });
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
