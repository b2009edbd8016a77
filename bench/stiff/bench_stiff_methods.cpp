// The simulator's stiff methods, BDF (DDASSL) and Vode-Stiff (CVODE), as a run drives them:
// the model interpreted from its code file, one method step per run chunk. Two classic stiff
// problems at three tolerances: the Robertson kinetics to t = 1e11 (absolute tolerance 1e-6
// times the relative one) and the Van der Pol oscillator with mu = 1000 to t = 3000 (equal
// tolerances); for BDF alone, a transistor amplifier with two algebraic loops, from
// power-on to t = 0.1 (equal tolerances for the states, the loops' at their defaults), and the
// two-stage amplifier of the public test set to t = 0.2, its loops torn at the transistors'
// currents (absolute tolerances 1e-6 times the relative one, the loops' relative one at its
// default); and a mass-action scheme of eight species with rate constants 1e-9 to 1e10, to
// t = 1e10, at seven relative tolerances from 1e-4 to 1e-8 and the absolute tolerance 1e-10.
// Reported per run: the method's steps, the model evaluations, the Jacobians formed, the
// message boxes shown (0 for a clean run), the final state and the variables a problem names.
#include "platform/core/file_system.h"
#include "platform/core/message_sink.h"
#include "simulator/code_file_reader.h"
#include "simulator/integration_methods.h"
#include "simulator/model_variables.h"
#include "simulator/run_control.h"
#include "simulator/run_specs.h"
#include "simulator/run_state.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <iterator>
#include <string>
#include <vector>

namespace {

// y1' = y2, y2' = mu (1 - y1^2) y2 - y1.
const char* const VanDerPolText = "#Hclass\tvdp\n#Hversion\t1\n"
                                  "#DParam \t1\n\t#real\tmu\n"
                                  "#DIncond\t2\n\t#real\ty10\n\t#real\ty20\n"
                                  "#Dstate_ind\t2\n\t#real\ty1\n\t#real\ty2\n"
                                  "#DRate_ind\t2\n\t#real\tdy1\n\t#real\tdy2\n"
                                  "#DUnnamed\t1\n\t#real\n"
                                  "#EInitial\t2\n\tmov\ts0\tI0\n\tmov\ts1\tI1\n#Einputs\t0\n"
                                  "#Edynamic\t6\n\tmov\tR0\ts1\n\tmul\tU0\ts0\ts0\n\tsub\tU0\t1.0\tU0\n"
                                  "\tmul\tU0\tP0\tU0\n\tmul\tU0\tU0\ts1\n\tsub\tR1\tU0\ts0\n#Eoutputs\t0\n";

struct Parameter {
    const char* name;
    double value;
};

// The amplifier's part values: the common-emitter stage of the test data.
const std::vector<Parameter> AmplifierParts = {
    {"vcc", 12},     {"rsup", 10},     {"cd", 100e-6}, {"r1", 47e3},     {"r2", 10e3},    {"rc", 4.7e3},
    {"re", 1e3},     {"ce", 100e-6},   {"rs", 600},    {"c1", 10e-6},    {"c2", 10e-6},   {"ll", 1e-3},
    {"rl", 10e3},    {"is", 1e-14},    {"vt", 0.02585}, {"bf", 100},      {"br", 1},       {"vamp", 0.1},
    {"omega", 2000 * M_PI}};

// The two-stage amplifier's part values.
const std::vector<Parameter> TwoStageParts = {
    {"Ub", 6},    {"Uf", 0.026}, {"alpha", 0.99}, {"beta", 1e-6}, {"R0", 1000}, {"R1", 9000}, {"R2", 9000},
    {"R3", 9000}, {"R4", 9000},  {"R5", 9000},    {"R6", 9000},   {"R7", 9000}, {"R8", 9000}, {"R9", 9000},
    {"C1", 1e-6}, {"C2", 2e-6},  {"C3", 3e-6},    {"C4", 4e-6},   {"C5", 5e-6}};

// The reaction scheme's rate constants k1..k10.
const std::vector<Parameter> KineticsRates = {{"k1", 0.04}, {"k2", 3e7}, {"k3", 1e4}, {"k4", 1e-6}, {"k5", 1e3},
                                              {"k6", 1e10}, {"k7", 1e5}, {"k8", 1e-9}, {"k9", 200}, {"k10", 5e-3}};

const std::vector<double> ThreeTolerances = {1e-4, 1e-6, 1e-8};

struct Problem {
    const char* name;
    const char* codeFile; ///< under simulator/tests/data, or null for the Van der Pol text
    int states;
    double finish;
    double absolutePerRelative; ///< absolute tolerance = this x relative tolerance ...
    double absolute;            ///< ... or this one when it is not 0
    std::vector<double> initial;
    std::vector<Parameter> parameters;
    bool bdfOnly; ///< a model with algebraic loops: implicit, for BDF alone
    std::vector<double> relativeTolerances;
    bool loopsAbsoluteAsStates = false; ///< the loops' absolute tolerance the states', else its default
    std::vector<const char*> reported = {}; ///< states or variables reported by name after the run
};

const Problem Problems[] = {
    {"Robertson", "robertson.l", 3, 1e11, 1e-6, 0.0, {1.0, 0.0, 0.0}, {}, false, ThreeTolerances},
    {"VanDerPol", nullptr, 2, 3000.0, 1.0, 0.0, {2.0, 0.0}, {{"mu", 1000.0}}, false, ThreeTolerances},
    {"Amplifier", "amp1.l", 5, 0.1, 1.0, 0.0, {}, AmplifierParts, true, ThreeTolerances},
    {"Kinetics", "kinetics.l", 8, 1e10, 0.0, 1e-10, {1.0, 0.0, 0.0, 1e-3, 0.0, 0.0, 0.0, 0.0}, KineticsRates, false,
     {1e-4, 5e-5, 3e-5, 1e-5, 1e-6, 1e-7, 1e-8}},
    {"TwoStageAmplifier", "transam1.l", 5, 0.2, 1e-6, 0.0, {-3.0, 3.0, 3.0, 3.0, 6.0}, TwoStageParts, true,
     ThreeTolerances, true, {"U1", "U2", "U3", "U4", "U5", "U6", "U7", "U8"}},
};

/// The index of the variable of `kind` named `name`, or -1.
int indexByName(int kind, const char* name)
{
    for (int i = 0; i < Variables().kinds[kind].count; ++i)
        if (const char* n = GetVariableName(kind, i, 0); n && std::string(n) == name)
            return i;
    return -1;
}

/// The value of the state or variable `name` after a run, or NaN.
double reportedValue(const char* name)
{
    for (int kind : {KindState, KindVariable})
        if (const int i = indexByName(kind, name); i >= 0)
            return Variables().kinds[kind].values[i];
    return std::nan("");
}

bool loadProblem(const Problem& p)
{
    std::string text = VanDerPolText;
    if (p.codeFile)
        text = platform::readFile(std::string(ORVANTA_SOURCE_DIR) + "/simulator/tests/data/" + p.codeFile).value_or("");
    if (LoadCodeText(text) != 0 || Variables().kinds[KindState].count != p.states)
        return false;
    for (int i = 0; i < Variables().kinds[KindInitial].count; ++i)
        SetVariableValue(KindInitial, i, i < int(p.initial.size()) ? p.initial[std::size_t(i)] : 0.0);
    for (const Parameter& parameter : p.parameters) {
        const int found = indexByName(KindParameter, parameter.name);
        if (found < 0)
            return false;
        SetVariableValue(KindParameter, found, parameter.value);
    }
    ModelLoadErrors = 0;
    return true;
}

/// Arguments: problem, method (3 BDF, 5 Vode-Stiff), index in the problem's tolerances.
void stiffRun(benchmark::State& state)
{
    const Problem& p = Problems[state.range(0)];
    const int method = int(state.range(1));
    const double rtol = p.relativeTolerances[std::size_t(state.range(2))];
    platform::ScriptedMessageSink sink;
    platform::ScopedMessageSink scoped(sink);
    SetStatusFunction([](const std::string&, bool) {});
    if (!loadProblem(p)) {
        state.SkipWithError("the model does not load");
        return;
    }
    RunSpecs() = RunSpecification::defaults();
    RunSpecs().method = method;
    RunSpecs().finishTime = p.finish;
    RunSpecs().settings[method][RowRelErr].value = rtol;
    RunSpecs().settings[method][RowAbsErr].value = p.absolute != 0.0 ? p.absolute : p.absolutePerRelative * rtol;
    if (p.loopsAbsoluteAsStates)
        RunSpecs().settings[method][RowAlgAbsErr].value = RunSpecs().settings[method][RowAbsErr].value;
    RunOutput() = {};
    IntegrationCounters counters;
    long evaluations = 0;
    for (auto _ : state) {
        RequestRun();
        RunUntilIdle();
        counters = MethodCounters();
        evaluations = EvaluationCount;
    }
    state.SetLabel(std::string(p.name) + " " + IntegrationMethods[std::size_t(method)].name);
    state.counters["rtol"] = rtol;
    state.counters["steps"] = double(counters.steps);
    state.counters["evaluations"] = double(evaluations);
    state.counters["jacobians"] = double(counters.jacobianEvaluations);
    state.counters["boxes"] = double(sink.transcript().size());
    state.counters["t_end"] = SimulationTime;
    for (int i = 0; i < p.states; ++i)
        state.counters["y" + std::to_string(i + 1)] = Variables().kinds[KindState].values[i];
    for (const char* name : p.reported)
        state.counters[std::string("v_") + name] = reportedValue(name);
}

void arguments(benchmark::internal::Benchmark* b)
{
    for (int problem = 0; problem < int(std::size(Problems)); ++problem)
        for (int method : {MethodBdf, MethodVode})
            for (int tolerance = 0; tolerance < int(Problems[problem].relativeTolerances.size()); ++tolerance)
                if (method == MethodBdf || !Problems[problem].bdfOnly)
                    b->Args({problem, method, tolerance});
}

} // namespace

BENCHMARK(stiffRun)->Apply(arguments)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
