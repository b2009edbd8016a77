// Memory of a long run in the simulator's window: the example msd1 (processed by the real
// model processor) run with Euler steps of 0.01 up to 100,000, which gives 10^7 output
// points, with its three curves plotted and stored in the data file and for MATLAB. The
// window is the program's own, made in this process, with every box answered. The
// counters give the resident size before the run and its peak, the run's seconds, the
// points the plot kept, and the rows of the data and MATLAB files, which must hold every
// output point up to the end of the run. This process makes nothing else, so its peak is
// the run's.
#include "bench/resident_memory.h"

#include "common/startup.h"
#include "platform/core/message_sink.h"
#include "platform/core/window_messages.h"
#include "platform/testing/qt_support.h"
#include "platform/testing/temp_dir.h"
#include "simulator/plot_buffers.h"
#include "simulator/program/simulator_messages.h"
#include "simulator/program/simulator_window.h"
#include "simulator/run_state.h"
#include "simulator/simulator_state.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QProcess>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr double FinishTime = 100000.0;
constexpr double Step = 0.01;

/// The examples copied into `dir` with msd1 processed and its experiment made long; the
/// settings file, or empty when processing failed.
std::string prepareExamples(const testsupport::TempDir& dir)
{
    const fs::path source = ORVANTA_SOURCE_DIR "/examples";
    fs::copy(source / "models", dir.file("models"), fs::copy_options::recursive);
    fs::copy(source / "library", dir.file("library"), fs::copy_options::recursive);
    const std::string settingsFile = dir.file("models/orvanta.ini");
    std::string settings = testsupport::readText(settingsFile);
    const auto replace = [&settings](const std::string& key, const std::string& value) {
        const std::size_t at = settings.find("\n" + key + "=") + 1;
        settings.replace(at, settings.find('\n', at) - at, key + "=" + value);
    };
    replace("model_dirs", dir.file("models") + ";" + dir.file("library"));
    replace("messages", "0");
    dir.write("models/orvanta.ini", settings);
    QProcess processor;
    processor.setWorkingDirectory(QString::fromStdString(dir.file("models")));
    processor.start(QStringLiteral(ORVANTAMPX_PATH),
                    {"-rc_file", QString::fromStdString(settingsFile), "-model", "msd1"});
    if (!processor.waitForFinished(120000) || processor.exitStatus() != QProcess::NormalExit ||
        processor.exitCode() != 0)
        return {};
    // Euler (method 0), output at every step.
    dir.write("models/msd1/default.r", "#Hclass\tmsd\n#Iprocsr\t0\n#Imethod\t0\n#Tstart \t0\n#Tfinish\t100000\n"
                                       "#Tstep  \t0.01\n#Tcomint\t1\t0.01\n");
    return settingsFile;
}

/// The rows of a data file (".n", binary rows) and the time of its last row; -1 rows when
/// its size does not come to whole rows.
long long dataFileRows(const std::string& path, double& lastTime)
{
    std::ifstream in(path, std::ios::binary);
    std::string line;
    int names = -1;
    for (int i = 0; i < 3 && std::getline(in, line); ++i)
        if (line.rfind("#Nvariables", 0) == 0)
            names = std::atoi(line.c_str() + 11);
    for (int i = 0; i < names; ++i)
        std::getline(in, line);
    if (names < 0 || !in)
        return -1;
    const std::streamoff start = in.tellg();
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg() - start;
    const std::streamoff row = std::streamoff(names + 1) * 8 + 1;
    if (size % row != 0)
        return -1;
    const long long rows = size / row;
    if (rows > 0) {
        in.seekg(start + (rows - 1) * row);
        in.read(reinterpret_cast<char*>(&lastTime), sizeof lastTime);
    }
    return rows;
}

/// The lines of a MATLAB data file and the time (first column) of its last line.
long long matlabRows(const std::string& path, double& lastTime)
{
    std::ifstream in(path);
    long long rows = 0;
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty()) {
            ++rows;
            last.swap(line);
        }
    lastTime = last.empty() ? NAN : std::strtod(last.c_str(), nullptr);
    return rows;
}

void LongRunOfMsd1(benchmark::State& state)
{
    testsupport::TempDir dir;
    const std::string settings = prepareExamples(dir);
    if (settings.empty()) {
        state.SkipWithError("msd1 could not be processed");
        return;
    }
    platform::ScriptedMessageSink boxes;
    platform::ScopedMessageSink scopedBoxes(boxes);
    TQNSIMApp app(testsupport::testApplication(), SplitCommandLine("-rc_file " + settings + " -model msd1"));
    if (!app.InitInstance()) {
        state.SkipWithError("the simulator's window could not be made");
        return;
    }
    TQNSIMWindow& window = *app.mainWindow();
    window.resize(900, 600);
    platform::postMessage(window.handle(), SM_OPEN_EXPERIMENT, 0, 0, std::string("default"));
    platform::dispatchPendingMessages();
    QApplication::processEvents();
    if (Experiment().experimentName != "default") {
        state.SkipWithError("the experiment did not load");
        return;
    }
    double before = 0, seconds = 0;
    for (auto _ : state) {
        before = residentMegabytes(::getpid());
        const auto start = std::chrono::steady_clock::now();
        window.runCommand(277); // Start Simulation
        while (StartRequested || Simulating)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    double dataEnd = NAN, matlabEnd = NAN;
    const long long rows = dataFileRows(Experiment().experimentDirectory + "/default.n", dataEnd);
    const long long lines = matlabRows(Experiment().experimentDirectory + "/matlab/default.d", matlabEnd);
    const long long expected = std::llround(FinishTime / Step) + 1;
    state.counters["rss_before_MB"] = before;
    state.counters["peak_MB"] = peakResidentMegabytes();
    state.counters["run_s"] = seconds;
    state.counters["plot_points"] = XRuns().slot[0].count();
    state.counters["data_rows"] = double(rows);
    state.counters["matlab_rows"] = double(lines);
    state.counters["boxes"] = double(boxes.transcript().size());
    if (rows != expected || lines != expected || dataEnd != FinishTime || std::fabs(matlabEnd - FinishTime) > 1e-6)
        state.SkipWithError("the data or MATLAB file does not hold every output point of the run");
}

} // namespace

BENCHMARK(LongRunOfMsd1)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    testsupport::testApplication();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
