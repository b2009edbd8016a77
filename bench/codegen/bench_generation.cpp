// A whole generation of the stand-alone program, as the command-line driver makes it, on a
// model of N parameters, N initial conditions, N variables and N states (each rate is its
// parameter times its state, each variable its state) with an experiment that gives every
// parameter and initial condition its value, sets the run in N lines and plots 26 of the last
// states and rates: the time of reading the model, of reading the experiment and of writing
// the files, and the peak memory. Each generation runs in a child process, so that its peak
// resident size is its own. A step is linear when its time at 10 N is about 10 times its
// time at N.
//
//     build/bench/codegen/bench_generation
#include "bench/chain_experiment.h"
#include "bench/child_process.h"
#include "codegen/generation.h"
#include "platform/core/file_system.h"
#include "platform/core/message_sink.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string number(int i) { return std::to_string(i); }

std::string declarations(const char* header, const char* prefix, int n)
{
    std::string text = std::string(header) + "\t" + number(n) + "\n";
    for (int i = 0; i < n; ++i)
        text += std::string("\t#real\t") + prefix + number(i) + "\n";
    return text + "\n";
}

std::string equationText(int n)
{
    std::string text = "#Hclass\tchain\n#Hversion\t1\n\n";
    text += declarations("#DParam ", "k", n);
    text += declarations("#DIncond", "i", n);
    text += declarations("#DVariable", "y", n);
    text += declarations("#Dstate_ind", "x", n);
    text += declarations("#DRate_ind", "dx", n);
    text += "#EInitial\t0\n\n#Einputs\t0\n\n#Edynamic\t" + number(2 * n) + "\n";
    for (int i = 0; i < n; ++i)
        text += "    R" + number(i) + " = -P" + number(i) + " * s" + number(i) + "\n";
    text += "\n#Eoutputs\t" + number(n) + "\n";
    for (int i = 0; i < n; ++i)
        text += "    V" + number(i) + " = s" + number(i) + "\n";
    return text;
}

/// A fresh folder with chain.e and the experiment chain/exp.p, .r and .u.
std::string prepareDirectory(int n)
{
    const fs::path dir = fs::temp_directory_path() / ("orvanta-bench-codegen-" + std::to_string(getpid()) + "-" +
                                                       std::to_string(n));
    fs::remove_all(dir);
    fs::create_directories(dir / "chain");
    fs::create_directories(dir / "out");
    const std::pair<const char*, std::string> files[] = {
        {"chain.e", equationText(n)},
        {"chain/exp.p", chainexperiment::parameterText(n)},
        {"chain/exp.r", chainexperiment::runSpecText(n)},
        {"chain/exp.u", chainexperiment::plotSpecText(n)},
    };
    for (const auto& [name, text] : files)
        if (!platform::writeFileAtomically((dir / name).string(), text))
            throw std::runtime_error("the model's files cannot be written");
    return dir.string();
}

/// The steps of a generation, named by the percentage reported when each one ends.
const std::map<int, const char*> kStepNames = {{20, "model_s"}, {35, "experiment_s"}, {100, "write_s"}};

/// Generates once in this process and writes "written seconds", then one line per step
/// with its time, to `out`.
void generateAndReport(const std::string& dir, FILE* out)
{
    using Clock = std::chrono::steady_clock;
    platform::ScriptedMessageSink sink;
    platform::ScopedMessageSink scoped{sink};
    GenerationRequest request{dir + "/chain.e", dir + "/chain/exp", "exp", dir + "/out", 2, true};
    std::vector<std::pair<int, Clock::time_point>> marks;
    const Clock::time_point start = Clock::now();
    // A box would mean that something was refused or not given: no figure of a whole generation.
    const bool written =
        bool(GenerateStandAlone(request, [&marks](int percent) { marks.emplace_back(percent, Clock::now()); })) &&
        sink.transcript().empty();
    const Clock::time_point end = Clock::now();
    std::fprintf(out, "%d %.9f\n", written ? 1 : 0, std::chrono::duration<double>(end - start).count());
    Clock::time_point from = start;
    for (const auto& [percent, at] : marks)
        if (kStepNames.count(percent)) {
            std::fprintf(out, "%d %.9f\n", percent, std::chrono::duration<double>(at - from).count());
            from = at;
        } else if (percent == 50) {
            from = at; // the writing starts
        }
}

struct ChildRun {
    bool written = false;
    double seconds = 0;
    std::map<int, double> steps;
    double peakMegabytes = 0;
    double cpuSeconds = 0;
};

ChildRun runInChild(const std::string& dir)
{
    const ChildOutput output = runInChildProcess([&dir](FILE* out) { generateAndReport(dir, out); });
    ChildRun run;
    std::istringstream in(output.text);
    int written = 0;
    in >> written >> run.seconds;
    run.written = written == 1;
    for (int percent; in >> percent;)
        in >> run.steps[percent];
    run.peakMegabytes = output.peakMegabytes;
    run.cpuSeconds = output.cpuSeconds;
    return run;
}

void BM_GenerateStandAlone(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    ChildRun run;
    for (auto _ : state) {
        const std::string dir = prepareDirectory(n);
        run = runInChild(dir);
        fs::remove_all(dir);
        if (!run.written)
            throw std::runtime_error("the program was not generated");
        state.SetIterationTime(run.seconds);
    }
    state.counters["initial_conditions"] = n;
    state.counters["peak_MB"] = run.peakMegabytes;
    state.counters["cpu_s"] = run.cpuSeconds;
    for (const auto& [percent, name] : kStepNames)
        state.counters[name] = run.steps[percent];
}

BENCHMARK(BM_GenerateStandAlone)
    ->Arg(20000)
    ->Arg(40000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

} // namespace

BENCHMARK_MAIN();
