// The BDF method on the diode network of diode_models.h: N capacitive nodes and N nonlinear
// algebraic loops (2N integrated components), N = 200, 500, 1,000 and 2,000, processed by the model
// processor into code files and run by the run engine at rtol 1e-6, atol 1e-12 (states and loops).
// BM_Start runs to 1e-6 s, a run made almost wholly of the consistent start, from rest (every node
// at 0, where the start's system is solved by its first point) or charged (every node at 1 V, the
// diodes conducting, so that the start's Newton iteration works); BM_Run runs from rest to t = 1.
// Reported per run: the start's time (to the start's output sample) and its model evaluations,
// the run's time and processor time, steps, evaluations, Jacobians, message boxes (0 for a clean
// run), the peak resident size of the process and whether the BDF matrix is sparse. The final node
// voltages are written to a file for the comparison with scipy's.
// run_diode_network_benchmark.py runs each case in a process of its own (so that the peak is the
// run's) beside scipy's BDF on the reduced ODE.
//
// The code files are kept in $ORVANTA_DIODE_NETWORK_DIR (else a folder of the temporary directory),
// made by BM_Process, or by a run that finds its code file missing.
#include "bench/processed_keldor_model.h"
#include "bench/resident_memory.h"
#include "platform/core/message_sink.h"
#include "simulator/code_file_reader.h"
#include "simulator/integration_methods.h"
#include "simulator/jacobian_pattern.h"
#include "simulator/model_variables.h"
#include "simulator/run_control.h"
#include "simulator/run_specs.h"
#include "simulator/run_state.h"

#include "diode_models.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const int Nodes[] = {200, 500, 1000, 2000};
const double Finishes[] = {1e-6, 1.0};

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

using processedmodel::processorSeconds;

fs::path codeDirectory() { return processedmodel::codeDirectory("ORVANTA_DIODE_NETWORK_DIR", "orvanta-diode-network"); }

std::string modelName(int n) { return "dn" + std::to_string(n); }

std::string process(int n, double& seconds)
{
    return processedmodel::process(codeDirectory() / modelName(n), modelName(n), diodemodels::networkModel(n), seconds);
}

using processedmodel::indexByName;

/// Loads the network of n nodes with its part values, every node at `initial` volts.
bool load(int n, double initial)
{
    SetStatusFunction([](const std::string&, bool) {});
    const std::string file = processedmodel::keptCodeFile(codeDirectory() / modelName(n), modelName(n),
                                                          [n](double& s) { return process(n, s); });
    if (file.empty() || LoadCodeFile(file) != 0)
        return false;
    const std::map<std::string, double> parts = {{"R", 1000}, {"Ra", 1000}, {"Rb", 100},
                                                 {"Is", 1e-6}, {"Vt", 0.05}, {"A", 3}};
    const std::map<std::string, int> parameters = indexByName(KindParameter);
    for (const auto& [name, value] : parts) {
        const auto at = parameters.find(name);
        if (at == parameters.end())
            return false;
        SetVariableValue(KindParameter, at->second, value);
    }
    for (int i = 0; i < Variables().kinds[KindInitial].count; ++i)
        SetVariableValue(KindInitial, i, initial);
    ModelLoadErrors = 0;
    RunsAllowed = 1;
    return true;
}

/// What a run gave.
struct Outcome {
    double seconds = 0, processor = 0;
    double startSeconds = 0;
    long startEvaluations = 0;
    IntegrationCounters counters;
};

/// Runs the loaded model from 0 to `finish` with BDF at the case's tolerances.
Outcome run(double finish)
{
    RunSpecs() = RunSpecification::defaults();
    RunSpecs().method = MethodBdf;
    RunSpecs().finishTime = finish;
    RunSpecs().row(RowAbsErr).value = 1e-12;
    RunSpecs().row(RowRelErr).value = 1e-6;
    RunSpecs().row(RowAlgAbsErr).value = 1e-12;
    Outcome o;
    const double cpu = processorSeconds();
    const Clock::time_point start = Clock::now();
    bool started = false;
    RunOutput() = {};
    RunOutput().step = [&] {
        if (started)
            return;
        started = true;
        o.startSeconds = secondsSince(start);
        o.startEvaluations = MethodCounters().derivativeEvaluations;
    };
    RequestRun();
    RunUntilIdle();
    o.processor = processorSeconds() - cpu;
    o.seconds = secondsSince(start);
    o.counters = MethodCounters();
    return o;
}

/// Writes the node voltages v1 .. vN, one a line, to the kept folder; false when one is missing.
bool writeNodes(int n, const std::string& tag)
{
    std::vector<std::string> names;
    for (int i = 1; i <= n; ++i)
        names.push_back("v" + std::to_string(i));
    return processedmodel::writeStates(names, codeDirectory() / ("nodes-" + std::to_string(n) + "-" + tag + ".txt"));
}

void report(benchmark::State& state, int n, const Outcome& o, const platform::ScriptedMessageSink& sink)
{
    state.counters["nodes"] = n;
    state.counters["start_s"] = o.startSeconds;
    state.counters["start_evaluations"] = double(o.startEvaluations);
    state.counters["run_s"] = o.seconds;
    state.counters["run_cpu_s"] = o.processor;
    state.counters["steps"] = double(o.counters.steps);
    state.counters["evaluations"] = double(o.counters.derivativeEvaluations);
    state.counters["jacobians"] = double(o.counters.jacobianEvaluations);
    state.counters["boxes"] = double(sink.transcript().size());
    state.counters["t_end"] = SimulationTime;
    state.counters["peak_MiB"] = peakResidentMegabytes();
    state.counters["sparse_bdf"] = BdfSparseJacobian() != nullptr;
}

/// Arguments: index of N, finish index, 1 to start charged.
void BM_Run(benchmark::State& state)
{
    const int n = Nodes[state.range(0)];
    const double finish = Finishes[state.range(1)];
    const bool charged = state.range(2) != 0;
    platform::ScriptedMessageSink sink;
    platform::ScopedMessageSink scoped(sink);
    if (!load(n, charged ? 1.0 : 0.0)) {
        state.SkipWithError("the model does not process or load");
        return;
    }
    Outcome o;
    for (auto _ : state) {
        o = run(finish);
        state.SetIterationTime(o.seconds);
    }
    report(state, n, o, sink);
    const std::string tag = std::to_string(state.range(1)) + "-" + std::to_string(state.range(2));
    if (!writeNodes(n, tag))
        state.SkipWithError("a node voltage is missing");
    state.SetLabel(modelName(n) + (charged ? " charged" : " at rest") + " to " + std::to_string(finish));
}

void BM_Process(benchmark::State& state)
{
    const int n = Nodes[state.range(0)];
    if (!processedmodel::timeProcessing(state, [n](double& seconds) { return process(n, seconds); }))
        return;
    state.SetLabel(modelName(n));
}

void runArguments(benchmark::internal::Benchmark* b)
{
    for (int i = 0; i < int(std::size(Nodes)); ++i)
        for (int charged : {0, 1})
            b->Args({i, 0, charged});
    for (int i = 0; i < int(std::size(Nodes)); ++i)
        b->Args({i, 1, 0});
}

} // namespace

BENCHMARK(BM_Process)
    ->DenseRange(0, int(std::size(Nodes)) - 1)
    ->Unit(benchmark::kSecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK(BM_Run)->Apply(runArguments)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

BENCHMARK_MAIN();
