// Memory of a long run in the simulator's window: the example msd1 (processed by the real
// model processor) run with Euler steps of 0.01 up to 100,000, which gives 10^7 output
// points, with its three curves plotted and stored in the data file and for MATLAB. The
// window is the program's own, made in this process, with every box answered. The
// counters give the resident size before the run and its peak, the run's seconds, the
// points the plot kept, and the rows of the data and MATLAB files, which must hold every
// output point up to the end of the run. This process makes nothing else, so its peak is
// the run's.
//
// Two more go on from such a run as a user does: the run set
// to end at 100,100 and interrupted once past 100,000, then Continue Simulation up to the
// end, with the continued data file checked whole (every row's time, the old rows first,
// then the new); and Clear All Runs after the run, then Read Datafile of its 10^7 rows.
// Their peak is the command's: the process's peak is set back to its size now before it.
// Without a filter, each benchmark runs in a process of its own.
#include "bench/resident_memory.h"

#include "common/startup.h"
#include "platform/core/message_sink.h"
#include "platform/core/window_messages.h"
#include "platform/testing/qt_support.h"
#include "platform/testing/temp_dir.h"
#include "simulator/plot_buffers.h"
#include "simulator/program/simulator_messages.h"
#include "simulator/program/simulator_window.h"
#include "simulator/run_specs.h"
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
#include <optional>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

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
/// its size does not come to whole rows. With `stepped`, whether the time of every row is
/// its index times the step.
long long dataFileRows(const std::string& path, double& lastTime, bool* stepped = nullptr)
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
    if (stepped) {
        *stepped = true;
        in.seekg(start);
        std::string bytes(std::size_t(row), '\0');
        for (long long i = 0; i < rows && *stepped; ++i) {
            in.read(bytes.data(), row);
            double time = NAN;
            std::memcpy(&time, bytes.data(), sizeof time);
            *stepped = in && std::fabs(time - double(i) * Step) < 1e-6;
        }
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

/// Sets the peak resident size of this process back to its size now.
void resetPeakResident()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

/// The simulator's window on msd1 with its long experiment loaded, every box answered.
class LongRunWindow {
public:
    /// Empty when all is ready, else why not.
    std::string prepare()
    {
        const std::string settings = prepareExamples(m_dir);
        if (settings.empty())
            return "msd1 could not be processed";
        m_app.emplace(testsupport::testApplication(), SplitCommandLine("-rc_file " + settings + " -model msd1"));
        if (!m_app->InitInstance())
            return "the simulator's window could not be made";
        window().resize(900, 600);
        platform::postMessage(window().handle(), SM_OPEN_EXPERIMENT, 0, 0, std::string("default"));
        platform::dispatchPendingMessages();
        QApplication::processEvents();
        if (Experiment().experimentName != "default")
            return "the experiment did not load";
        return {};
    }

    TQNSIMWindow& window() { return *m_app->mainWindow(); }
    platform::ScriptedMessageSink& boxes() { return m_boxes; }

    /// Runs the command and serves the window until no run or reading goes on, with the
    /// Interrupt command once the run is past `interruptAt`; its seconds.
    double command(int id, double interruptAt = INFINITY)
    {
        const auto start = std::chrono::steady_clock::now();
        window().runCommand(id);
        while (StartRequested || Simulating) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            if (Simulating && SimulationTime > interruptAt && !InterruptRequested)
                window().runCommand(280); // Interrupt
        }
        QApplication::processEvents();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    /// The resident size before a command, its peak and its seconds.
    struct Measured {
        double before = 0, peak = 0, seconds = 0;
    };
    /// Runs the command as `command` does, with the process's peak set back to its size
    /// before, so that the peak is the command's.
    Measured measured(int id)
    {
        Measured m;
        m.before = residentMegabytes(::getpid());
        resetPeakResident();
        m.seconds = command(id);
        m.peak = peakResidentMegabytes();
        return m;
    }

    std::string dataFile() const { return Experiment().experimentDirectory + "/default.n"; }
    std::string matlabFile() const { return Experiment().experimentDirectory + "/matlab/default.d"; }

private:
    testsupport::TempDir m_dir;
    platform::ScriptedMessageSink m_boxes;
    platform::ScopedMessageSink m_scopedBoxes{m_boxes};
    std::optional<TQNSIMApp> m_app;
};

void LongRunOfMsd1(benchmark::State& state)
{
    LongRunWindow w;
    if (const std::string why = w.prepare(); !why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    double before = 0, seconds = 0;
    for (auto _ : state) {
        before = residentMegabytes(::getpid());
        seconds = w.command(277); // Start Simulation
    }
    double dataEnd = NAN, matlabEnd = NAN;
    const long long rows = dataFileRows(w.dataFile(), dataEnd);
    const long long lines = matlabRows(w.matlabFile(), matlabEnd);
    const long long expected = std::llround(FinishTime / Step) + 1;
    state.counters["rss_before_MB"] = before;
    state.counters["peak_MB"] = peakResidentMegabytes();
    state.counters["run_s"] = seconds;
    state.counters["plot_points"] = XRuns().slot[0].count();
    state.counters["data_rows"] = double(rows);
    state.counters["matlab_rows"] = double(lines);
    state.counters["boxes"] = double(w.boxes().transcript().size());
    if (rows != expected || lines != expected || dataEnd != FinishTime || std::fabs(matlabEnd - FinishTime) > 1e-6)
        state.SkipWithError("the data or MATLAB file does not hold every output point of the run");
}

/// The long run in the window up to `finish`, interrupted once past `interruptAt`, its
/// data file checked whole up to there; false (the benchmark skipped) when not.
bool runLong(benchmark::State& state, LongRunWindow& w, double finish = FinishTime, double interruptAt = INFINITY)
{
    if (const std::string why = w.prepare(); !why.empty()) {
        state.SkipWithError(why.c_str());
        return false;
    }
    RunSpecs().finishTime = finish;
    w.command(277, interruptAt); // Start Simulation
    double end = NAN;
    if (dataFileRows(w.dataFile(), end) != std::llround(end / Step) + 1 ||
        end < std::min(finish, interruptAt)) {
        state.SkipWithError("the long run's data file is not whole");
        return false;
    }
    return true;
}

void ContinueAfterLongRun(benchmark::State& state)
{
    constexpr double ContinuedTo = FinishTime + 100.0;
    LongRunWindow w;
    if (!runLong(state, w, ContinuedTo, FinishTime))
        return;
    double stopped = NAN;
    const long long runRows = dataFileRows(w.dataFile(), stopped);
    LongRunWindow::Measured m;
    for (auto _ : state)
        m = w.measured(279); // Continue Simulation
    // The continued file: the run's rows, then the continuation's without its first point
    // (the run's last); the MATLAB data file is the continuation's own.
    double dataEnd = NAN, matlabEnd = NAN;
    bool stepped = false;
    const long long rows = dataFileRows(w.dataFile(), dataEnd, &stepped);
    const long long lines = matlabRows(w.matlabFile(), matlabEnd);
    state.counters["run_rows"] = double(runRows);
    state.counters["rss_before_MB"] = m.before;
    state.counters["peak_MB"] = m.peak;
    state.counters["continue_s"] = m.seconds;
    state.counters["data_rows"] = double(rows);
    state.counters["matlab_rows"] = double(lines);
    state.counters["boxes"] = double(w.boxes().transcript().size());
    if (rows != std::llround(ContinuedTo / Step) + 1 || !stepped || dataEnd != ContinuedTo ||
        lines != rows - runRows + 1 || std::fabs(matlabEnd - ContinuedTo) > 1e-6)
        state.SkipWithError("the continued data or MATLAB file does not hold every output point");
}

void ReadDatafileOfLongRun(benchmark::State& state)
{
    LongRunWindow w;
    if (!runLong(state, w))
        return;
    w.command(283); // Clear All Runs: the file's rows may fill the plot up to its bound
    w.boxes().clear();
    LongRunWindow::Measured m;
    for (auto _ : state)
        m = w.measured(278); // Read Datafile
    state.counters["rss_before_MB"] = m.before;
    state.counters["peak_MB"] = m.peak;
    state.counters["read_s"] = m.seconds;
    state.counters["plot_points"] = XRuns().slot[0].count();
    state.counters["boxes"] = double(w.boxes().transcript().size());
    // The plot takes the file's rows up to its bound, which it says once.
    if (XRuns().slot[0].count() < PlotChunk || w.boxes().transcriptLines() !=
        std::vector<std::string>{"Warning: no more buffer space for the curves."})
        state.SkipWithError("Read Datafile did not fill the plot up to its bound");
}

} // namespace

BENCHMARK(LongRunOfMsd1)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(ContinueAfterLongRun)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(ReadDatafileOfLongRun)->Iterations(1)->Unit(benchmark::kSecond);

namespace {

/// Runs each benchmark in a process of its own, this program with a filter for it: the
/// simulator's state lives as long as the process, and so does its peak. The worst status.
int runEachAlone(int argc, char** argv)
{
    int worst = 0;
    for (const char* name : {"LongRunOfMsd1", "ContinueAfterLongRun", "ReadDatafileOfLongRun"}) {
        std::vector<std::string> arguments(argv, argv + argc);
        arguments.push_back(std::string("--benchmark_filter=^") + name + "/");
        std::vector<char*> pointers;
        for (std::string& a : arguments)
            pointers.push_back(a.data());
        pointers.push_back(nullptr);
        std::fflush(stdout);
        const pid_t child = ::fork();
        if (child == 0) {
            ::execv("/proc/self/exe", pointers.data());
            std::_Exit(127);
        }
        int status = 0;
        if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
            worst = std::max(worst, 1);
        else
            worst = std::max(worst, WEXITSTATUS(status));
    }
    return worst;
}

} // namespace

int main(int argc, char** argv)
{
    bool filtered = false;
    for (int i = 1; i < argc; ++i)
        filtered = filtered || std::strncmp(argv[i], "--benchmark_filter", 18) == 0;
    if (!filtered)
        return runEachAlone(argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    testsupport::testApplication();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
