// A whole generation of the stand-alone program, as the command-line driver makes it, on a
// model of N parameters, N initial conditions, N variables and N states (each rate is its
// parameter times its state, each variable its state) with an experiment that gives every
// parameter and initial condition its value and plots 26 of the last states: the time of
// reading the model, of reading the experiment and of writing the files, and the peak
// memory. Each generation runs in a child process, so that its peak resident size is its own.
// A step is linear when its time at 10 N is about 10 times its time at N.
//
//     build/bench/codegen/bench_generation
#include "codegen/generation.h"
#include "platform/core/file_system.h"
#include "platform/core/message_sink.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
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

std::string parameterText(int n)
{
    std::string text = "#Formatver\t3\n#Hclass\tchain\n#DParam \n";
    for (int i = 0; i < n; ++i)
        text += "\tk" + number(i) + "\t" + number(i % 97) + ".25\n";
    text += "#DIncond\n";
    for (int i = 0; i < n; ++i)
        text += "\ti" + number(i) + "\t-" + number(i % 89) + ".5\n";
    return text;
}

std::string plotText(int n)
{
    std::string text = "#Formatver\t3\n#Hclass\tchain\n#Oxaxis\t#Otime\t0\t5\t0\n";
    for (int c = 0; c < 26 && c < n; ++c)
        text += "#Oyaxis\t0\tx" + number(n - 1 - c) + "\t-1\t1\t" + number(c) + "\t1\t1\t1\t0\tcurve_" + number(c) +
                "\n";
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
        {"chain/exp.p", parameterText(n)},
        {"chain/exp.r", "#Hclass\tchain\n#Iprocsr\t0\n#Imethod\t2\n#Tstart \t0\n#Tfinish\t5\n#Tstep  \t0.01\n"},
        {"chain/exp.u", plotText(n)},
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
    const bool written =
        bool(GenerateStandAlone(request, [&marks](int percent) { marks.emplace_back(percent, Clock::now()); }));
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
    int fds[2];
    if (pipe(fds) != 0)
        throw std::runtime_error("no pipe");
    const pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("no child process");
    if (child == 0) {
        close(fds[0]);
        FILE* out = fdopen(fds[1], "w");
        generateAndReport(dir, out);
        std::fclose(out);
        _exit(0);
    }
    close(fds[1]);
    std::string text;
    char buffer[256];
    for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, std::size_t(got));
    close(fds[0]);
    int status = 0;
    struct rusage usage {};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the generating child failed");
    ChildRun run;
    std::istringstream in(text);
    int written = 0;
    in >> written >> run.seconds;
    run.written = written == 1;
    for (int percent; in >> percent;)
        in >> run.steps[percent];
    run.peakMegabytes = double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
    run.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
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
