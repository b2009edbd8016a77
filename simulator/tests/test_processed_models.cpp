// The example models taken through complete processing, loaded by the simulator and
// checked against their textbook state equations, and two of them run end to end.
#include "model_test_support.h"
#include "processed_examples.h"

#include "common/settings_table.h"
#include "modelproc/display_hooks.h"
#include "modelproc/model_records.h"
#include "modelproc/processing_pipeline.h"
#include "modelproc/record_release.h"
#include "platform/core/message_sink.h"
#include "platform/testing/temp_dir.h"
#include "simulator/integration_methods.h"
#include "simulator/jacobian_pattern.h"
#include "simulator/run_control.h"
#include "simulator/run_output.h"
#include "simulator/plot_specs.h"
#include "simulator/run_specs.h"
#include "simulator/simulator_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using modeltest::indexOf;
using modeltest::libraryFolder;
using modeltest::namesOf;
using modeltest::processExample;
using modeltest::Processed;
using modeltest::processIn;

/// Runs the four instruction tables once, as the start of a run does.
void evaluateAll(double t)
{
    ModelEvaluators.initialization();
    ModelEvaluators.excitation();
    EvaluateModel(t);
    ModelEvaluators.output();
}

/// Faults of the instruction sections of a code file: a V, R, S or A element that is read
/// before it is defined, defined twice, never defined or not declared.
std::vector<std::string> definitionFaults(const std::string& text)
{
    static const std::map<std::string, char> DefinedKinds = {
        {"#DVariable", 'V'}, {"#DRate_ind", 'R'}, {"#DState_dept", 'S'}, {"#DAlgloop", 'A'}};
    std::map<char, int> declared;
    std::map<std::string, int> definitions;
    std::vector<std::string> faults;
    std::istringstream in(text);
    std::string line;
    int lineNumber = 0;
    bool inEquations = false;
    auto isChecked = [](const std::string& operand) {
        return operand.size() > 1 && std::string("VRSA").find(operand[0]) != std::string::npos;
    };
    auto where = [&lineNumber] { return " (line " + std::to_string(lineNumber) + ")"; };
    while (std::getline(in, line)) {
        ++lineNumber;
        std::vector<std::string> words;
        std::istringstream fields(line);
        for (std::string w; fields >> w;)
            words.push_back(w);
        if (words.empty())
            continue;
        if (words[0].rfind("#D", 0) == 0) {
            auto kind = DefinedKinds.find(words[0]);
            if (kind != DefinedKinds.end() && words.size() > 1)
                declared[kind->second] = std::stoi(words[1]);
            continue;
        }
        if (words[0].rfind("#E", 0) == 0) {
            inEquations = true;
            continue;
        }
        if (!inEquations || words[0][0] == '#')
            continue;
        const std::string& op = words[0];
        if (op == "mra" || op == "mar") {
            faults.push_back("element access with a computed offset is not checked" + where());
            continue;
        }
        // Jumps and index checks only read; every other instruction writes its first operand.
        const bool writes = op != "jmp" && op != "jfa" && op != "plf";
        for (std::size_t i = 1; i < words.size(); ++i) {
            const std::string& operand = words[i];
            if (!isChecked(operand))
                continue;
            const bool isDestination = writes && i == 1;
            const int element = std::stoi(operand.substr(1));
            if (element >= declared[operand[0]])
                faults.push_back(operand + " is not declared" + where());
            else if (isDestination && definitions.count(operand))
                faults.push_back(operand + " is defined twice" + where());
            else if (!isDestination && !definitions.count(operand))
                faults.push_back(operand + " is read before it is defined" + where());
            if (isDestination)
                definitions[operand] = lineNumber;
        }
    }
    for (const auto& [kind, count] : declared)
        for (int i = 0; i < count; ++i)
            if (!definitions.count(kind + std::to_string(i)))
                faults.push_back(kind + std::to_string(i) + " is never defined");
    return faults;
}

using Values = std::vector<double>;

/// A model with its textbook state equations: the rates of the named states (in that
/// order) from the named parameters and the states.
struct TextbookModel {
    const char* file;
    std::vector<std::string> parameters;
    std::vector<std::string> states;
    std::function<Values(const Values& p, const Values& x)> rates;
};

const std::vector<TextbookModel>& textbookModels()
{
    static const std::vector<TextbookModel> models = {
        // Force F on mass m, spring of compliance c, damper r; momentum p and spring deflection q:
        //   dp/dt = F - q/c - r p/m,  dq/dt = p/m
        {"msd1.mg0", {"f`e", "m`i", "k`c", "d`r"}, {"m`p.e_indep_state", "k`p.f_indep_state"},
         [](const Values& p, const Values& x) {
             return Values{p[0] - x[1] / p[2] - p[3] * x[0] / p[1], x[0] / p[1]};
         }},
        // Current source I, resistor r, inductor L (flux phi) and capacitor c (charge q) on one
        // node: the source's current leaves through the other three, I = e/r + phi/L + dq/dt
        // with e = q/c:
        //   dphi/dt = q/c,  dq/dt = I - q/(r c) - phi/L
        {"rlc1.mg0", {"src`f", "res`r", "ind`i", "cap`c"}, {"ind`p.e_indep_state", "cap`p.f_indep_state"},
         [](const Values& p, const Values& x) {
             return Values{x[1] / p[3], p[0] - x[1] / (p[1] * p[3]) - x[0] / p[2]};
         }},
        // DC motor: voltage V, armature R and L (flux lambda), motor constant K, rotor inertia J
        // (momentum h) and friction b:
        //   dlambda/dt = V - R lambda/L - K h/J,  dh/dt = K lambda/L - b h/J
        {"motor1.mg0", {"u`e", "ra`r", "la`i", "km`r", "jm`i", "b`r"}, {"la`p.e_indep_state", "jm`p.e_indep_state"},
         [](const Values& p, const Values& x) {
             return Values{p[0] - p[1] * x[0] / p[2] - p[3] * x[1] / p[4], p[3] * x[0] / p[2] - p[5] * x[1] / p[4]};
         }},
        // The same motor with its electrical side as a submodel.
        {"mload1.mg0", {"drive`u`e", "drive`ra`r", "drive`la`i", "drive`km`r", "jm`i", "b`r"},
         {"drive`la`p.e_indep_state", "jm`p.e_indep_state"},
         [](const Values& p, const Values& x) {
             return Values{p[0] - p[1] * x[0] / p[2] - p[3] * x[1] / p[4], p[3] * x[0] / p[2] - p[5] * x[1] / p[4]};
         }},
        // Quarter car: road velocity vr, tyre compliance ct (deflection qt), wheel mass mu
        // (momentum pu), suspension compliance cs (deflection qs) and damper b, body mass ms
        // (momentum ps) and weight W. With the suspension force Fs = qs/cs + b (pu/mu - ps/ms):
        //   dqt/dt = vr - pu/mu,  dpu/dt = qt/ct - Fs,  dqs/dt = pu/mu - ps/ms,  dps/dt = Fs - W
        {"qcar1.mg0", {"road`f", "kt`c", "mu`i", "ks`c", "bs`r", "ms`i", "weight`e"},
         {"kt`p.f_indep_state", "mu`p.e_indep_state", "ks`p.f_indep_state", "ms`p.e_indep_state"},
         [](const Values& p, const Values& x) {
             const double vu = x[1] / p[2], vs = x[3] / p[5];
             const double fs = x[2] / p[3] + p[4] * (vu - vs);
             return Values{p[0] - vu, x[0] / p[1] - fs, vu - vs, fs - p[6]};
         }},
        // Pendulum: dphi/dt = omega, domega/dt = -g/l sin(phi).
        {"pend1.mf0", {"l", "g"}, {"phi", "omega"},
         [](const Values& p, const Values& x) {
             return Values{x[1], -p[1] / p[0] * std::sin(x[0])};
         }},
        // Van der Pol: dx/dt = v, dv/dt = mu (1 - x^2) v - x.
        {"vdp1.mf0", {"mu"}, {"x", "v"},
         [](const Values& p, const Values& x) {
             return Values{x[1], p[0] * (1 - x[0] * x[0]) * x[1] - x[0]};
         }},
    };
    return models;
}

/// The example models that complete processing must take.
const std::vector<std::string>& exampleModels()
{
    static const std::vector<std::string> models = {"msd1.mg0",   "rlc1.mg0",  "motor1.mg0", "mload1.mg0",
                                                    "qcar1.mg0",  "gears1.mg0", "dcspeed1.mg0", "loop1.mf0",
                                                    "pend1.mf0",  "vdp1.mf0"};
    return models;
}

bool near(double got, double want) { return std::fabs(got - want) <= 1e-12 * std::max(1.0, std::fabs(want)); }

class ProcessedModels : public ::testing::Test {
protected:
    /// Processes the example completely and loads its code file.
    void load(const std::string& model) { loadProcessed(processExample(m_dir, model, 6)); }

    /// Writes a model beside the element library in a folder of its own, processes it completely
    /// and loads its code file; the folder.
    std::string loadWritten(const std::string& file, const std::string& text)
    {
        const std::string work = libraryFolder(m_dir);
        std::ofstream(work + "/" + file) << text;
        loadProcessed(processIn(work, file, 6));
        return work;
    }

    /// Loads the code file of a complete processing.
    void loadProcessed(const Processed& processed)
    {
        m_processed = processed;
        ASSERT_EQ(m_processed.result, 3) << testing::PrintToString(m_processed.messages);
        modeltest::StatusCapture status;
        ASSERT_EQ(LoadCodeFile(m_processed.codeFile), 0) << LastCodeFileReport();
        modeltest::resetRunFlags();
        SelectModelEvaluators();
    }

    double& value(int kind, const std::string& name)
    {
        const int index = indexOf(kind, name);
        if (index < 0) {
            ADD_FAILURE() << "no " << KindLetters[kind] << " named " << name << " among: " << namesOf(kind);
            static double dummy;
            return dummy;
        }
        return Variables().kinds[kind].values[index];
    }

    testsupport::TempDir m_dir;
    Processed m_processed;
    platform::ScriptedMessageSink m_sink;
    platform::ScopedMessageSink m_scoped{m_sink};
};

} // namespace

TEST_F(ProcessedModels, EveryVariableIsDefinedOnceBeforeItIsRead)
{
    for (const std::string& model : exampleModels()) {
        SCOPED_TRACE(model);
        testsupport::TempDir dir;
        const Processed p = processExample(dir, model, 6);
        ASSERT_EQ(p.result, 3) << testing::PrintToString(p.messages);
        const std::string text = testsupport::readText(p.codeFile);
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(definitionFaults(text), std::vector<std::string>{}) << text;
    }
}

// What the editors' example runs leave to the real simulator, which would show it in a box:
// each example's experiment loads without a message and gives every parameter and initial
// condition a value, a method the model can be run with and a curve to plot and store.
TEST_F(ProcessedModels, EveryExampleExperimentLoadsWithoutAMessageAndGivesEveryValue)
{
    for (const std::string& model : exampleModels()) {
        SCOPED_TRACE(model);
        testsupport::TempDir dir;
        const Processed p = processExample(dir, model, 6);
        ASSERT_EQ(p.result, 3) << testing::PrintToString(p.messages);
        const std::filesystem::path code = p.codeFile;
        const std::string directory = code.parent_path().string(), name = code.stem().string();
        SimulatorState = StateNoModel;
        m_sink.clear();
        ASSERT_EQ(LoadModel(directory, name), 1);
        ASSERT_EQ(LoadExperiment(directory + "/" + name, "default"), 1);
        EXPECT_EQ(m_sink.transcriptLines(), std::vector<std::string>{});
        EXPECT_EQ(CheckValuesPresent(KindParameter), 1);
        EXPECT_EQ(CheckValuesPresent(KindInitial), 1);
        if (Variables().needsDae) {
            EXPECT_EQ(RunSpecs().method, MethodBdf) << "an implicit model runs with BDF only";
            EXPECT_GT(Variables().kinds[KindState].count, 0) << "BDF runs no implicit model without states";
        }
        CountPlotCurves(PlotSpecs());
        EXPECT_GE(PlotSpecs().displayed, 1);
        EXPECT_GE(PlotSpecs().stored, 1);
    }
}

TEST_F(ProcessedModels, RatesMatchTheTextbookStateEquations)
{
    std::mt19937 random(20261208);
    std::uniform_real_distribution<double> positive(0.5, 2.0), signedValue(-1.5, 1.5);
    for (const TextbookModel& m : textbookModels()) {
        SCOPED_TRACE(m.file);
        load(m.file);
        ASSERT_EQ(Variables().kinds[KindState].count, int(m.states.size())) << namesOf(KindState);
        ASSERT_EQ(Variables().kinds[KindRate].count, int(m.states.size()));
        for (int trial = 0; trial < 20; ++trial) {
            Values p, x;
            for (const std::string& name : m.parameters)
                p.push_back(value(KindParameter, name) = positive(random));
            for (const std::string& name : m.states)
                x.push_back(value(KindState, name) = signedValue(random));
            evaluateAll(0.0);
            const Values want = m.rates(p, x);
            for (std::size_t i = 0; i < m.states.size(); ++i) {
                // The rate of a state sits at the state's own position.
                const double got = Variables().kinds[KindRate].values[indexOf(KindState, m.states[i])];
                EXPECT_TRUE(near(got, want[i])) << "d" << m.states[i] << "/dt = " << got << ", expected " << want[i];
            }
        }
    }
}

// The gear pair ties the shafts (omega2 = n omega1), so one inertia's momentum is a dependent
// state: causal analysis gives the first one derivative causality. The pair moves as one body
// of inertia J1 + n^2 J2 on shaft 1:
//   (J1 + n^2 J2) domega1/dt = tau - n^2 b omega1.
// The dependent rate (the torque on J1) is given consistently, as the integrator would.
TEST_F(ProcessedModels, RigidlyCoupledInertiasMoveWithTheEquivalentInertia)
{
    load("gears1.mg0");
    ASSERT_EQ(Variables().kinds[KindState].count, 1);
    ASSERT_EQ(Variables().kinds[KindDependentState].count, 1);
    ASSERT_EQ(Variables().kinds[KindDependentRate].count, 1);
    EXPECT_TRUE(Variables().needsDae);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> positive(0.5, 2.0), signedValue(-1.5, 1.5);
    for (int trial = 0; trial < 20; ++trial) {
        const double tau = value(KindParameter, "tq`e") = signedValue(random);
        const double j1 = value(KindParameter, "in1`i") = positive(random);
        const double j2 = value(KindParameter, "in2`i") = positive(random);
        const double n = value(KindParameter, "gear`n") = positive(random);
        const double b = value(KindParameter, "b`r") = positive(random);
        const double h2 = value(KindState, "in2`p.e_indep_state") = signedValue(random);
        const double omega1 = h2 / j2 / n;
        const double accel1 = (tau - n * n * b * omega1) / (j1 + n * n * j2);
        value(KindDependentRate, "in1`p.e") = j1 * accel1;
        evaluateAll(0.0);
        EXPECT_TRUE(near(Variables().kinds[KindRate].values[0], j2 * n * accel1))
            << Variables().kinds[KindRate].values[0] << " vs " << j2 * n * accel1;
        EXPECT_TRUE(near(value(KindDependentState, "in1`p.e_dep_state"), j1 * omega1));
    }
}

// x = 0.5 y + u, y = 0.5 x + 1: x is torn; the loop output is x computed from its input
// x_algin0 through y, and for u = 1 the solution x = y = 2 is the fixed point.
TEST_F(ProcessedModels, AlgebraicLoopIsTornIntoAnInputAndAnOutput)
{
    load("loop1.mf0");
    EXPECT_EQ(m_processed.loopInputs, std::vector<std::string>{"x_algin0"});
    const std::string text = testsupport::readText(m_processed.codeFile);
    EXPECT_NE(text.find("\n#DAlgloop\t1\n\t#real\tx\n"), std::string::npos) << text;
    ASSERT_EQ(Variables().kinds[KindLoopResult].count, 1);
    double& input = Variables().kinds[KindLoopInput].values[0];
    for (double u : {1.0, 0.25})
        for (double guess : {2.0, 0.0, -3.0, 10.0}) {
            value(KindState, "u") = u;
            input = guess;
            evaluateAll(0.0);
            EXPECT_TRUE(near(value(KindVariable, "y"), 0.5 * guess + 1));
            EXPECT_TRUE(near(Variables().kinds[KindLoopResult].values[0], 0.5 * (0.5 * guess + 1) + u));
        }
}

namespace {

// One cell of a mass-spring chain: the mass on a 1-junction, then the spring on a 0-junction.
const char* const kCell = "bond graph cell version 1\ninterface\n  ports: pin, pout\nsubclasses\n  1j;1 j(3)\n"
                          "  i;1 m\n  0j;1 z(3)\n  c;1 k\nconnections\n  pin -- j`p[1]\n  j`p[2] -> m`p\n"
                          "  j`p[3] -> z`p[1]\n  z`p[2] -> k`p\n  z`p[3] -- pout\n";

/// What a parameter or state of a chain model is, whatever way the chain was written: its role
/// ("force", "damper", "mass", "spring", "momentum", "deflection") and its cell from 1 (0 for the
/// force and the damper). A cell's number is the last index of an array's name ("c`m`i[3]") or
/// the digits of the cell's own name ("c3`m`i").
std::string chainRole(const std::string& name)
{
    std::string role;
    if (name == "f`e")
        return "force";
    if (name == "d`r")
        return "damper";
    if (name.find("m`i") != std::string::npos)
        role = "mass";
    else if (name.find("k`c") != std::string::npos)
        role = "spring";
    else if (name.find(".e_indep_state") != std::string::npos)
        role = "momentum";
    else if (name.find(".f_indep_state") != std::string::npos)
        role = "deflection";
    else
        return "";
    std::string cell;
    if (!name.empty() && name.back() == ']')
        cell = name.substr(name.rfind('[') + 1, name.size() - name.rfind('[') - 2);
    else
        for (std::size_t i = 1; i < name.size() && std::isdigit(static_cast<unsigned char>(name[i])); ++i)
            cell += name[i];
    return role + " " + cell;
}

} // namespace

// A chain of ten mass-spring cells between a force and a damper, written three ways: as an array
// of the graph submodel cell whose elements are bonded one to the next, as that array inside a
// submodel chain(n), and cell by cell. All three have the same states and the same rates at
// random parameters and states.
TEST_F(ProcessedModels, ChainOfCellsAsArrayMatchesTheChainCellByCell)
{
    const std::string array = "bond graph arr version 1\nsubclasses\n  se;1 f\n  cell;1 c[10]\n  r;1 d\n"
                              "connections\n  f`p -> c[1]`pin\n  c[1..9]`pout -> c[2..10]`pin\n  c[10]`pout -> d`p\n";
    const std::string chain = "bond graph chain(n) version 1\ninterface\n  ports: pin, pout\nsubclasses\n"
                              "  cell;1 c[n]\nconnections\n  pin -- c[1]`pin\n  c[1..n-1]`pout -> c[2..n]`pin\n"
                              "  c[n]`pout -- pout\n";
    const std::string inChain = "bond graph sub version 1\nsubclasses\n  se;1 f\n  chain;1 ch(10)\n  r;1 d\n"
                                "connections\n  f`p -> ch`pin\n  ch`pout -> d`p\n";
    std::string cells = "bond graph cbc version 1\nsubclasses\n  se;1 f\n  cell;1 c1";
    std::string bonds = "connections\n  f`p -> c1`pin\n";
    for (int k = 2; k <= 10; ++k) {
        cells += ", c" + std::to_string(k);
        bonds += "  c" + std::to_string(k - 1) + "`pout -> c" + std::to_string(k) + "`pin\n";
    }
    cells += "\n  r;1 d\n" + bonds + "  c10`pout -> d`p\n";

    std::mt19937 random(1012);
    std::uniform_real_distribution<double> positive(0.5, 2.0), signedValue(-1.5, 1.5);
    std::vector<std::map<std::string, double>> inputs(5);
    for (auto& values : inputs) {
        values["force"] = signedValue(random);
        values["damper"] = positive(random);
        for (int k = 1; k <= 10; ++k) {
            const std::string cell = " " + std::to_string(k);
            values["mass" + cell] = positive(random);
            values["spring" + cell] = positive(random);
            values["momentum" + cell] = signedValue(random);
            values["deflection" + cell] = signedValue(random);
        }
    }
    // The rates of each way, by the role of their state.
    std::vector<std::vector<std::map<std::string, double>>> rates;
    for (const auto& [model, text] : std::vector<std::pair<std::string, std::string>>{
             {"cbc.mg0", cells}, {"arr.mg0", array}, {"sub.mg0", inChain}}) {
        SCOPED_TRACE(model);
        const std::string work = libraryFolder(m_dir);
        for (const auto& [name, content] : {std::pair<std::string, std::string>{"cell1.sg0", kCell},
                                            {"chain1.sg0", chain}, {model, text}})
            std::ofstream(work + "/" + name) << content;
        loadProcessed(processIn(work, model, 6));
        if (HasFatalFailure())
            return;
        ASSERT_EQ(Variables().kinds[KindState].count, 20) << namesOf(KindState);
        ASSERT_EQ(Variables().kinds[KindParameter].count, 22) << namesOf(KindParameter);
        rates.emplace_back();
        for (const auto& values : inputs) {
            for (int kind : {KindParameter, KindState}) {
                const VariableKind& k = Variables().kinds[kind];
                for (std::size_t i = 0; i < k.entries.size(); ++i) {
                    const auto value = values.find(chainRole(k.entries[i].names.front()));
                    ASSERT_NE(value, values.end()) << k.entries[i].names.front();
                    k.values[i] = value->second;
                }
            }
            evaluateAll(0.0);
            std::map<std::string, double> byRole;
            const VariableKind& states = Variables().kinds[KindState];
            for (std::size_t i = 0; i < states.entries.size(); ++i)
                byRole[chainRole(states.entries[i].names.front())] = Variables().kinds[KindRate].values[i];
            ASSERT_EQ(byRole.size(), 20u);
            rates.back().push_back(byRole);
        }
    }
    ASSERT_EQ(rates.size(), 3u);
    for (std::size_t way = 1; way < rates.size(); ++way)
        for (std::size_t trial = 0; trial < inputs.size(); ++trial)
            for (const auto& [role, want] : rates[0][trial]) {
                const double got = rates[way][trial].at(role);
                EXPECT_TRUE(near(got, want)) << "way " << way << ", d(" << role << ")/dt = " << got << ", cell by cell "
                                             << want;
            }
}

// The step generator of the element library switches at tstart: an integrator fed by it has a
// rate of 0 before tstart and amp after it.
TEST_F(ProcessedModels, StepGeneratorSwitchesAtItsStartTime)
{
    loadWritten("sg.mg0", "bond graph sg version 1\nsubclasses\n  stepgen;1 s\n  intgrl;1 i\n"
                          "connections\n  s`y -: i`u\n");
    if (HasFatalFailure())
        return;
    ASSERT_EQ(Variables().kinds[KindRate].count, 1);
    value(KindParameter, "s`amp") = 2.5;
    value(KindParameter, "s`tstart") = 3.0;
    for (const auto& [t, rate] : std::vector<std::pair<double, double>>{{0.0, 0.0}, {2.9, 0.0}, {3.0, 2.5}, {7.0, 2.5}}) {
        evaluateAll(t);
        EXPECT_EQ(Variables().kinds[KindRate].values[0], rate) << "t = " << t;
    }
}

namespace {

/// Whole runs of processed models without a window.
class ProcessedRuns : public ProcessedModels {
protected:
    void SetUp() override
    {
        RunSpecs() = RunSpecification::defaults();
        RunsAllowed = 1;
        ModelLoadErrors = 0;
        MathErrorOccurred = 0;
        InterruptRequested = 0;
        RunOutput() = {};
        RunOutput().step = [this] { m_times.push_back(SimulationTime), m_samples.push_back(states()); };
    }
    void TearDown() override { RunOutput() = {}; }

    static Values states()
    {
        const VariableKind& s = Variables().kinds[KindState];
        return Values(s.values, s.values + s.count);
    }

    void set(int kind, const std::string& name, double v)
    {
        const int index = indexOf(kind, name);
        ASSERT_GE(index, 0) << name << " among " << namesOf(kind);
        ASSERT_TRUE(SetVariableValue(kind, index, v));
    }

    /// Processes and loads the model `file` of the test data.
    void loadTestData(const std::string& file)
    {
        std::ifstream model(std::string(ORVANTA_SOURCE_DIR) + "/simulator/tests/data/" + file);
        loadWritten(file, std::string(std::istreambuf_iterator<char>(model), {}));
    }

    /// Every initial condition 0.
    void startAtRest()
    {
        for (int i = 0; i < Variables().kinds[KindInitial].count; ++i)
            ASSERT_TRUE(SetVariableValue(KindInitial, i, 0.0));
    }

    /// Runs to `finish` with the method and settings given, keeping the states at every step.
    void runTo(double finish)
    {
        RunSpecs().finishTime = finish;
        m_times.clear();
        m_samples.clear();
        RequestRun();
        ASSERT_GT(RunUntilIdle(10000000), 0);
        ASSERT_EQ(SimulationTime, finish);
        ASSERT_TRUE(m_sink.transcript().empty()) << testing::PrintToString(m_sink.transcript());
    }

    void runRungeKutta(double finish, double step)
    {
        RunSpecs().method = MethodRungeKutta4;
        RunSpecs().settings[MethodRungeKutta4][RowStep].value = step;
        runTo(finish);
    }

    std::vector<double> m_times;
    std::vector<Values> m_samples;
};

} // namespace

// Unit mass on a spring of stiffness (2 pi)^2 with damping ratio 0.1, pushed by a unit force
// from rest: q(t) = F/k (1 - e^(-zeta w t) (cos wd t + zeta w / wd sin wd t)) and
// p(t) = m F/k w^2/wd e^(-zeta w t) sin wd t.
TEST_F(ProcessedRuns, MassSpringDamperFollowsItsAnalyticSolution)
{
    load("msd1.mg0");
    const double zeta = 0.1, w = 2 * M_PI, mass = 1.0, k = w * w, force = 1.0;
    const double wd = w * std::sqrt(1 - zeta * zeta);
    set(KindParameter, "f`e", force);
    set(KindParameter, "m`i", mass);
    set(KindParameter, "k`c", 1 / k);
    set(KindParameter, "d`r", 2 * zeta * w * mass);
    startAtRest();
    const int p = indexOf(KindState, "m`p.e_indep_state"), q = indexOf(KindState, "k`p.f_indep_state");
    ASSERT_GE(p, 0);
    ASSERT_GE(q, 0);
    runRungeKutta(5.0, 1e-3);
    double worst = 0;
    for (std::size_t i = 0; i < m_samples.size(); ++i) {
        const double t = m_times[i], decay = std::exp(-zeta * w * t);
        const double qExact = force / k * (1 - decay * (std::cos(wd * t) + zeta * w / wd * std::sin(wd * t)));
        const double pExact = mass * force / k * w * w / wd * decay * std::sin(wd * t);
        worst = std::max({worst, std::fabs(m_samples[i][q] - qExact), std::fabs(m_samples[i][p] - pExact)});
    }
    EXPECT_LT(worst, 1e-6);
}

// J = 0.01, b = 0.1, K = 0.01, R = 1, L = 0.5 on 1 V: the speed settles at
// K V / (R b + K^2) = 0.0999 rad/s, flat and with the motor as a submodel alike.
TEST_F(ProcessedRuns, DcMotorSettlesAtItsSteadySpeed)
{
    struct Case {
        const char* file;
        const char* prefix; ///< of the motor's own elements
    };
    for (const Case& c : {Case{"motor1.mg0", ""}, Case{"mload1.mg0", "drive`"}}) {
        SCOPED_TRACE(c.file);
        load(c.file);
        const std::string in = c.prefix;
        set(KindParameter, in + "u`e", 1.0);
        set(KindParameter, in + "ra`r", 1.0);
        set(KindParameter, in + "la`i", 0.5);
        set(KindParameter, in + "km`r", 0.01);
        set(KindParameter, "jm`i", 0.01);
        set(KindParameter, "b`r", 0.1);
        startAtRest();
        const int h = indexOf(KindState, "jm`p.e_indep_state");
        ASSERT_GE(h, 0);
        runRungeKutta(10.0, 1e-3);
        const double speed = m_samples.back()[h] / 0.01;
        EXPECT_NEAR(speed, 0.0999, 1e-4);
        EXPECT_NEAR(speed, 0.01 / (1.0 * 0.1 + 0.01 * 0.01), 1e-9);
    }
}

// The speed-controlled motor of the examples: the PI controller's integral time cancels the
// rotor's mechanical time constant J R / K^2 = 0.4 s, so the speed follows the set speed's step
// as a first-order lag of time constant ti / (kp K / (R b + K^2)) = 0.104 s, without overshoot,
// and the integral leaves no error.
TEST_F(ProcessedRuns, SpeedControlledMotorFollowsItsSetSpeedWithoutOvershoot)
{
    load("dcspeed1.mg0");
    for (const auto& [name, v] : std::vector<std::pair<std::string, double>>{
             {"ref`amp", 100}, {"ref`tstart", 0.1}, {"ctl`kp", 0.2}, {"ctl`ti", 0.4}, {"ra`r", 1},
             {"b`r", 0.0001}, {"la`i", 0.01}, {"jm`i", 0.001}, {"km`r", 0.05}})
        set(KindParameter, name, v);
    startAtRest();
    const int h = indexOf(KindState, "jc`p[2].e_indep_state");
    ASSERT_GE(h, 0) << namesOf(KindState);
    runRungeKutta(2.0, 1e-4);
    double highest = 0, atLag = 0;
    for (std::size_t i = 0; i < m_samples.size(); ++i) {
        highest = std::max(highest, m_samples[i][h] / 0.001);
        if (std::fabs(m_times[i] - (0.1 + 0.104)) < 5e-5)
            atLag = m_samples[i][h] / 0.001;
    }
    EXPECT_NEAR(atLag, 100 * (1 - std::exp(-1.0)), 2.0) << "one time constant after the step";
    EXPECT_LT(highest, 100.5);
    EXPECT_NEAR(m_samples.back()[h] / 0.001, 100, 0.05);
}

// A force F on two masses joined by a 1-junction and held by a spring: the second mass gets
// derivative causality, its momentum m2 v a dependent state and the force on it, m2 dv/dt, a
// dependent rate. The pair moves as one mass m1 + m2 on the spring, and the force on the second
// one is m2 F / (m1 + m2) cos(w t), w = 1 / sqrt((m1 + m2) C), from the first row of the data
// file on.
TEST_F(ProcessedRuns, ForceOnAMassInDerivativeCausalityIsConsistentFromTheFirstRow)
{
    const std::string work = loadWritten("masses1.mg0", "bond graph masses version 1\nsubclasses\n  se;1 f\n"
                                                        "  1j;1 j(4)\n  i;1 i_1, i_2\n  c;1 k\nconnections\n"
                                                        "  f`p -> j`p[1]\n  j`p[2] -> i_2`p\n  j`p[3] -> i_1`p\n"
                                                        "  j`p[4] -> k`p\n");
    if (HasFatalFailure())
        return;
    ASSERT_EQ(Variables().kinds[KindDependentRate].count, 1) << namesOf(KindDependentRate);
    const double force = 1.0, m1 = 1.0, m2 = 1.0, compliance = 1.0;
    set(KindParameter, "f`e", force);
    set(KindParameter, "i_1`i", m1);
    set(KindParameter, "i_2`i", m2);
    set(KindParameter, "k`c", compliance);
    startAtRest();

    ResetPlotSpecs(PlotSpecs());
    for (const auto& [curve, name] : {std::pair<int, const char*>{0, "i_2`p.e"}, {1, "i_1`p.e"}}) {
        PlotCurve& c = PlotSpecs().curves[std::size_t(curve)];
        ASSERT_TRUE(FindPlotVariable(name, c.kind, c.variable, c.nameIndex)) << name;
        c.display = c.store = 1;
    }
    PlotSpecsInForce = 1;
    Experiment().modelName = "masses";
    Experiment().experimentName = "start";
    Experiment().experimentDirectory = work + "/masses";
    InstallRunOutput();
    RunSpecs().method = MethodBdf;
    RunSpecs().finishTime = 2.0;
    RunSpecs().row(RowAbsErr).value = 1e-5;
    RunSpecs().row(RowRelErr).value = 1e-5;
    RequestRun();
    ASSERT_GT(RunUntilIdle(10000000), 0);
    ASSERT_EQ(SimulationTime, 2.0);
    EXPECT_TRUE(m_sink.transcript().empty()) << testing::PrintToString(m_sink.transcript());

    const auto content = ReadDataFileContent(work + "/masses/start.n", true);
    ASSERT_TRUE(content);
    ASSERT_GT(content->rows.size(), 10u);
    const double w = 1.0 / std::sqrt((m1 + m2) * compliance);
    for (std::size_t i = 0; i < content->rows.size(); ++i) {
        const double t = content->rows[i][0];
        const double exact = force / (m1 + m2) * std::cos(w * t);
        // Within the tolerance over the run, and without a spike in the first steps.
        const double within = t < 1e-3 ? 1e-7 : 1e-4;
        EXPECT_NEAR(content->rows[i][1], m2 * exact, within) << "row " << i << ", t = " << t;
        EXPECT_NEAR(content->rows[i][2], m1 * exact, within) << "row " << i << ", t = " << t;
    }
}

// An effort source E = A sin(w t) and n stores on one 1-junction: one flow through them all, and
// their efforts sum to E.
// - Capacitors of capacitances C_k = 1 / k are in series: one of them gets derivative causality,
//   and every charge is the one of the equivalent capacitance, q_k = C E with 1 / C = sum 1 / C_k.
// - Inertias I_k = k move as one of inertia M = sum I_k: all but one get derivative causality,
//   and the momenta are p_k = I_k v with v = A (1 - cos w t) / (w M).
TEST_F(ProcessedRuns, StoresOnOneJunctionFollowTheirEquivalentStore)
{
    const double amp = 2.0, omega = 3.0, finish = 2.0;
    struct Case {
        const char* type;
        const char* state; ///< the suffix of a store's state, after its port's name
        bool capacitors;
    };
    for (const Case& c : {Case{"c", ".f", true}, Case{"i", ".e", false}})
        for (const int n : {3, 10}) {
            SCOPED_TRACE(std::to_string(n) + " of " + c.type);
            std::string model = "bond graph series version 1\nsubclasses\n  sinwave;1 wave\n  mse;1 u\n  1j;1 j(" +
                                std::to_string(n + 1) + ")\n";
            std::string connections = "connections\n  wave`y -: u`e\n  u`p -> j`p[1]\n";
            for (int k = 1; k <= n; ++k) {
                model += "  " + std::string(c.type) + ";1 s" + std::to_string(k) + "\n";
                connections += "  j`p[" + std::to_string(k + 1) + "] -> s" + std::to_string(k) + "`p\n";
            }
            loadWritten("series1.mg0", model + connections);
            if (HasFatalFailure())
                return;
            const int dependent = c.capacitors ? 1 : n - 1;
            ASSERT_EQ(Variables().kinds[KindState].count, n - dependent) << namesOf(KindState);
            ASSERT_EQ(Variables().kinds[KindDependentState].count, dependent) << namesOf(KindDependentState);
            set(KindParameter, "wave`amp", amp);
            set(KindParameter, "wave`omega", omega);
            set(KindParameter, "wave`phi", 0.0);
            double sum = 0;
            for (int k = 1; k <= n; ++k) {
                set(KindParameter, "s" + std::to_string(k) + "`" + c.type, c.capacitors ? 1.0 / k : double(k));
                sum += k;
            }
            const auto expected = [&](int k, double t) {
                return c.capacitors ? amp * std::sin(omega * t) / sum : k * amp * (1 - std::cos(omega * t)) / (omega * sum);
            };
            // The store of each independent state.
            std::vector<int> storeOf(std::size_t(Variables().kinds[KindState].count), 0);
            for (int k = 1; k <= n; ++k) {
                const std::string port = "s" + std::to_string(k) + "`p" + c.state;
                if (const int i = indexOf(KindState, port + "_indep_state"); i >= 0)
                    storeOf[std::size_t(i)] = k;
                else
                    ASSERT_GE(indexOf(KindDependentState, port + "_dep_state"), 0) << port;
            }
            startAtRest();
            RunSpecs().method = MethodBdf;
            RunSpecs().row(RowAbsErr).value = 1e-9;
            RunSpecs().row(RowRelErr).value = 1e-9;
            runTo(finish);
            if (HasFatalFailure())
                return;
            ASSERT_GT(m_samples.size(), 20u);
            double worst = 0;
            for (std::size_t row = 0; row < m_samples.size(); ++row)
                for (std::size_t i = 0; i < storeOf.size(); ++i)
                    worst = std::max(worst, std::fabs(m_samples[row][i] - expected(storeOf[i], m_times[row])));
            EXPECT_LT(worst, 1e-6);
            for (int k = 1; k <= n; ++k)
                if (const int i = indexOf(KindDependentState, "s" + std::to_string(k) + "`p" + c.state + "_dep_state");
                    i >= 0)
                    EXPECT_NEAR(Variables().kinds[KindDependentState].values[i], expected(k, finish), 1e-6) << "s" << k;
        }
}

// Bonds over ranges run as the single bonds they stand for, element to element in order: a source
// of four flows f whose port elements p[2..4] fill the capacitors k[1..3], so that k[i] takes
// f[i + 1], and a capacitor q of charge Q that empties through four dampers on a 1-junction,
// three of them on one bond over p[2..4], which, met first, must not be the one that gives the
// junction its flow: q = Q e^(-t / (C R)), R the dampers' sum. Each charge follows its curve, and
// the same as with one bond for each element.
TEST_F(ProcessedRuns, BondsOverRangesRunAsTheSingleBondsTheyStandFor)
{
    const std::string source = "# Four flow sources in one.\nclass vsf version 1\ninterface\n  ports: p[4]\n"
                               "  causality restrictions\n    fixed\n      flow p\nparameters\n  real f[4]\n"
                               "equations\n  p.f = f\n";
    const std::string subclasses = "subclasses\n  vsf;1 v\n  c;1 s, k[3], q\n  1j;1 j(5)\n  r;1 d[3], g\n"
                                   "connections\n";
    const std::string others = "  v`p[1] -> s`p\n  j`p[1] -> q`p\n  j`p[5] -> g`p\n";
    const double f[] = {0.5, -1.0, 2.0, 3.5}, r[] = {0.3, 0.2, 0.4}, g = 0.1, c = 0.5, charge = 1.0;
    const auto expected = [&](const std::string& store, double t) {
        return store == "q" ? charge * std::exp(-t / (c * (r[0] + r[1] + r[2] + g)))
                            : f[store == "s" ? 0 : store[2] - '0'] * t;
    };
    std::vector<std::vector<Values>> runs;
    for (const bool ranged : {true, false}) {
        SCOPED_TRACE(ranged ? "ranged" : "single");
        std::string bonds = "  v`p[2..4] -> k[1..3]`p\n  j`p[2..4] -> d[1..3]`p\n";
        if (!ranged) {
            bonds.clear();
            for (int i = 1; i <= 3; ++i)
                bonds += "  v`p[" + std::to_string(i + 1) + "] -> k[" + std::to_string(i) + "]`p\n  j`p[" +
                         std::to_string(i + 1) + "] -> d[" + std::to_string(i) + "]`p\n";
        }
        const std::string work = libraryFolder(m_dir);
        std::ofstream(work + "/vsf1.sf0") << source;
        std::ofstream(work + "/ranges1.mg0") << "bond graph ranges version 1\n" + subclasses + bonds + others;
        loadProcessed(processIn(work, "ranges1.mg0", 6));
        if (HasFatalFailure())
            return;
        for (int i = 1; i <= 4; ++i)
            set(KindParameter, "v`f[" + std::to_string(i) + "]", f[i - 1]);
        for (int i = 1; i <= 3; ++i) {
            set(KindParameter, "d`r[" + std::to_string(i) + "]", r[i - 1]);
            set(KindParameter, "k`c[" + std::to_string(i) + "]", double(i));
        }
        set(KindParameter, "g`r", g);
        set(KindParameter, "q`c", c);
        set(KindParameter, "s`c", 1.0);
        startAtRest();
        set(KindInitial, "q`p.f_indep_state", charge);
        // The state of each store, by the name each form gives it.
        std::map<std::string, int> stateOf;
        for (const std::string store : {"s", "q", "k[1]", "k[2]", "k[3]"}) {
            const std::string name = ranged && store[0] == 'k' ? "k[1..3]`p.f_indep_state[" + store.substr(2, 1) + "]"
                                                               : store + "`p.f_indep_state";
            stateOf[store] = indexOf(KindState, name);
            ASSERT_GE(stateOf[store], 0) << name << " among " << namesOf(KindState);
        }
        // The dampers make an algebraic loop.
        RunSpecs().method = MethodBdf;
        RunSpecs().row(RowAbsErr).value = 1e-9;
        RunSpecs().row(RowRelErr).value = 1e-9;
        runTo(1.0);
        if (HasFatalFailure())
            return;
        ASSERT_GT(m_samples.size(), 20u);
        runs.emplace_back();
        for (std::size_t row = 0; row < m_samples.size(); ++row) {
            runs.back().push_back({m_times[row]});
            for (const auto& [store, state] : stateOf) {
                runs.back().back().push_back(m_samples[row][std::size_t(state)]);
                EXPECT_NEAR(runs.back().back().back(), expected(store, m_times[row]), 1e-6)
                    << store << " at " << m_times[row];
            }
        }
    }
    // The single bonds give the flow to another damper: the loop is solved in another order.
    ASSERT_EQ(runs[0].size(), runs[1].size());
    for (std::size_t row = 0; row < runs[0].size(); ++row)
        for (std::size_t i = 0; i < runs[0][row].size(); ++i)
            EXPECT_NEAR(runs[0][row][i], runs[1][row][i], 1e-9) << "row " << row << ", column " << i;
}

// An algebraic loop that reads a dependent rate: u' = 1 - u - a / 2 with a = b / 2 + r,
// b = a / 2 + 1 and r = d(2 u)/dt, so a = 2/3 + 8/3 u' and u' = (2 - 3 u) / 7 from the start:
// u = 2/3 (1 - exp(-3 t / 7)). The loop, the dependent rate and the states' rate hold together
// from the first sample, where solving the loop with r = 0 and then the rates would not.
TEST_F(ProcessedRuns, LoopThatReadsADependentRateStartsOnItsSolution)
{
    loadWritten("dloop1.mf0", "class dloop version 1\nvariables\n  real u, q, r, a, b\nequations\n"
                              "  u = int(1 - u - 0.5 * a)\n  q = 2 * u\n  r = ddt(q)\n  a = 0.5 * b + r\n"
                              "  b = 0.5 * a + 1\n");
    if (HasFatalFailure())
        return;
    ASSERT_EQ(Variables().kinds[KindLoopInput].count, 1);
    ASSERT_EQ(Variables().kinds[KindDependentRate].count, 1);
    startAtRest();
    struct Sample {
        double t, u, r, a;
    };
    std::vector<Sample> samples;
    RunOutput().step = [&samples] {
        samples.push_back({SimulationTime, modeltest::cell('s', 0), modeltest::cell('r', 0), modeltest::cell('a', 0)});
    };
    RunSpecs().method = MethodBdf;
    RunSpecs().finishTime = 5.0;
    for (int row : {RowAbsErr, RowRelErr, RowAlgAbsErr, RowAlgRelErr})
        RunSpecs().row(row).value = 1e-8;
    RequestRun();
    ASSERT_GT(RunUntilIdle(10000000), 0);
    ASSERT_EQ(SimulationTime, 5.0);
    EXPECT_TRUE(m_sink.transcript().empty()) << testing::PrintToString(m_sink.transcript());
    ASSERT_GT(samples.size(), 10u);
    EXPECT_NEAR(samples[0].r, 4.0 / 7.0, 1e-9);
    EXPECT_NEAR(samples[0].a, 10.0 / 7.0, 1e-9);
    for (const Sample& s : samples) {
        const double rate = 2.0 / 7.0 * std::exp(-3.0 * s.t / 7.0);
        EXPECT_NEAR(s.u, 2.0 / 3.0 * (1.0 - std::exp(-3.0 * s.t / 7.0)), 1e-6) << "t = " << s.t;
        EXPECT_NEAR(s.r, 2.0 * rate, 1e-5) << "t = " << s.t;
        EXPECT_NEAR(s.a, 2.0 / 3.0 + 8.0 / 3.0 * rate, 1e-5) << "t = " << s.t;
    }
}

// A current 2 sin 5t through an inductance of 0.5 into a node held by 1 ohm to ground and joined
// by 2 ohms to a capacitor of 0.5 (with 3 ohms to ground): the inductance, in derivative causality,
// has the effort L di/dt = 5 cos 5t, and with the capacitor empty the source's effort adds the
// node's 2 i / 3. Whenever the run starts, at 0, a moment from it or later, at the default and at
// tight tolerances, the first row has both, the dependent rate differenced from the source's
// motion at the start time:
// - the start's solver could not tell that derivative closer than its roundoff, called that no
//   progress, and the start took the rate as 0 (at 0.2 to 2 at 1e-5, at 0.05 at 1e-9, at both at
//   1e-12), and at 1e-11 the difference over a step moving each value by its weight had it 1.5e-5
//   off;
// - a moment from 0 (1e-300 to 1e-8 either side) the loop's value near 0 was solved to its
//   roundoff and the solver, finding no smaller step to take, called that no progress and the run
//   was refused; or the start's solver, whose first step may go 100 times as far as its start
//   is from 0, crept from values near 0 towards the derivative of 5 by doublings of that step and
//   gave up, and the rate started at 0.
TEST_F(ProcessedRuns, DependentRateBesideALoopStartsOnTheSourcesMotionWheneverTheRunStarts)
{
    loadTestData("indl1.mg0");
    if (HasFatalFailure())
        return;
    ASSERT_EQ(Variables().kinds[KindDependentRate].count, 1) << namesOf(KindDependentRate);
    ASSERT_EQ(Variables().kinds[KindLoopInput].count, 1) << namesOf(KindLoopInput);
    for (const auto& [name, value] : std::map<std::string, double>{{"gen`amp", 2.0}, {"gen`omega", 5.0}, {"l`i", 0.5},
                                                                  {"r1`r", 1.0}, {"r2`r", 2.0}, {"r3`r", 3.0},
                                                                  {"cb`c", 0.5}})
        set(KindParameter, name, value);
    startAtRest();
    const int effort = indexOf(KindVariable, "src`p.e");
    ASSERT_GE(effort, 0) << namesOf(KindVariable);
    struct First {
        bool taken = false;
        double t = 0.0, inductance = 0.0, source = 0.0;
    };
    First first;
    RunOutput().step = [&first, effort] {
        if (!first.taken)
            first = {true, SimulationTime, modeltest::cell('r', 0), modeltest::cell('V', effort)};
    };
    RunSpecs().method = MethodBdf;
    for (const auto& [tolerance, finish] : {std::pair{1e-5, 2.0}, {1e-9, 1.0}, {1e-11, 1.0}, {1e-12, 1.0}})
        for (const double start : {0.0, 1e-300, -1e-12, 1e-8, -1e-8, 0.05, 0.2, M_PI / 10}) {
            SCOPED_TRACE(testing::Message() << "tolerance " << tolerance << ", start " << start);
            RunSpecs().startTime = start;
            RunSpecs().finishTime = finish;
            for (int row : {RowAbsErr, RowRelErr, RowAlgAbsErr, RowAlgRelErr})
                RunSpecs().row(row).value = tolerance;
            first = {};
            m_sink.clear();
            RequestRun();
            ASSERT_GT(RunUntilIdle(10000000), 0);
            EXPECT_EQ(SimulationTime, finish);
            EXPECT_TRUE(m_sink.transcript().empty()) << testing::PrintToString(m_sink.transcriptLines());
            ASSERT_TRUE(first.taken);
            ASSERT_EQ(first.t, start);
            const double inductance = 5.0 * std::cos(5.0 * start);
            EXPECT_NEAR(first.inductance, inductance, 1e-6 * 5.0);
            EXPECT_NEAR(first.source, inductance + 4.0 / 3.0 * std::sin(5.0 * start), 1e-6 * 5.0);
        }
}

/// An RC ladder of n stages in Keldor: node i has a capacitance to ground, the capacitances
/// spread evenly in their logarithm from 1e-6 at the first node to 1 at the last, a resistance
/// R between neighbours, the first node fed through R from sin(2 pi t), the last open.
std::string ladderModel(int n)
{
    std::string text = "class ladder version 1\nparameters\n  real R\nvariables\n  real vs\n";
    for (int i = 1; i <= n; ++i)
        text += "  real v" + std::to_string(i) + "\n";
    text += "equations\n  vs = sin(6.283185307179586 * t)\n";
    for (int i = 1; i <= n; ++i) {
        char capacitance[32];
        std::snprintf(capacitance, sizeof capacitance, "%.17g", std::pow(10.0, -6.0 + 6.0 * (i - 1) / (n - 1)));
        const std::string v = "v" + std::to_string(i);
        const std::string left = i == 1 ? std::string("vs") : "v" + std::to_string(i - 1);
        const std::string right = i < n ? " - 2.0 * " + v + " + v" + std::to_string(i + 1) : " - " + v;
        text += "  " + v + " = int((" + left + right + ") / (R * " + capacitance + "))\n";
    }
    return text;
}

// The ladder of 200 stages charged to 0.1 is linear: its Jacobian never changes, and Vode-Stiff
// forms it, on the sparse structure, when CVODE's own iteration asks for it, a few times a run
// (the first node's swing settles the steps). It ends within a few tolerances of the largest
// node of the DAE integrator's run at 1e-10. Formed every tenth step, the Jacobian cost the
// ladder of 2,000 stages 18 of its 218 steps and bought no accuracy.
TEST_F(ProcessedRuns, LinearLadderUnderVodeStiffFormsItsJacobianAtCvodesPace)
{
    constexpr int stages = 200;
    loadWritten("ladder1.mf0", ladderModel(stages));
    if (HasFatalFailure())
        return;
    ASSERT_EQ(Variables().kinds[KindState].count, stages);
    set(KindParameter, "R", 1.0);
    for (int i = 0; i < stages; ++i)
        ASSERT_TRUE(SetVariableValue(KindInitial, i, 0.1));
    auto run = [this](int method, double atol, double rtol) {
        RunSpecs().method = method;
        RunSpecs().finishTime = 2.0;
        RunSpecs().row(RowAbsErr).value = atol;
        RunSpecs().row(RowRelErr).value = rtol;
        RequestRun();
        EXPECT_GT(RunUntilIdle(100000000), 0);
        EXPECT_EQ(SimulationTime, 2.0);
        EXPECT_TRUE(m_sink.transcript().empty()) << testing::PrintToString(m_sink.transcript());
        return states();
    };
    const Values reference = run(MethodBdf, 1e-14, 1e-10);
    ASSERT_NE(VodeSparseJacobian(), nullptr);
    for (const auto& [atol, rtol] : {std::pair{1e-10, 1e-4}, std::pair{1e-12, 1e-6}}) {
        SCOPED_TRACE(testing::Message() << "rtol " << rtol);
        const Values ladder = run(MethodVode, atol, rtol);
        const IntegrationCounters counters = MethodCounters();
        EXPECT_LT(counters.jacobianEvaluations * 20, counters.steps);
        double largest = 0.0, error = 0.0;
        for (std::size_t i = 0; i < reference.size(); ++i)
            largest = std::max(largest, std::fabs(reference[i]));
        for (std::size_t i = 0; i < reference.size(); ++i)
            error = std::max(error, std::fabs(ladder[i] - reference[i]) / (rtol * largest + atol));
        EXPECT_LT(error, 5.0);
    }
}

namespace {

/// The common-emitter amplifier of the test data, processed and loaded with its part values,
/// at rest before the supply comes on and driven with 0.1 V at 1 kHz.
class Amplifier : public ProcessedRuns {
protected:
    void SetUp() override
    {
        ProcessedRuns::SetUp();
        loadTestData("amp1.mf0");
        if (HasFatalFailure())
            return;
        ASSERT_EQ(Variables().kinds[KindState].count, 5) << namesOf(KindState);
        ASSERT_EQ(Variables().kinds[KindLoopInput].count, 2) << namesOf(KindLoopInput);
        for (const auto& [name, value] : Parts)
            set(KindParameter, name, value);
        startAtRest();
        RunSpecs().method = MethodBdf;
        RunSpecs().finishTime = 0.1;
    }

    /// A run with every tolerance of the states `tolerance` and those of the loops `loops`.
    IntegrationCounters run(double tolerance, double loops)
    {
        RunSpecs().row(RowAbsErr).value = RunSpecs().row(RowRelErr).value = tolerance;
        RunSpecs().row(RowAlgAbsErr).value = RunSpecs().row(RowAlgRelErr).value = loops;
        RequestRun();
        EXPECT_GT(RunUntilIdle(100000000), 0);
        EXPECT_EQ(SimulationTime, 0.1);
        EXPECT_TRUE(m_sink.transcript().empty()) << testing::PrintToString(m_sink.transcript());
        return MethodCounters();
    }

    /// The states at t = 0.1 from an independent solution (Radau at 1e-12, the loops solved by
    /// Newton's method inside the right-hand side).
    static inline const std::map<std::string, double> Reference = {
        {"v1", -1.2686375171979105}, {"vd", 11.985322888187127}, {"ve", 0.6695793358632114},
        {"il", 0.000299413489659699}, {"v2", 3.549784339221382}};

    /// The largest error of the states at t = 0.1 in units of the tolerance.
    double errorInTolerances(double tolerance)
    {
        double largest = 0.0;
        for (const auto& [name, want] : Reference)
            largest = std::max(largest, std::fabs(value(KindState, name) - want) / (tolerance * std::fabs(want) + tolerance));
        return largest;
    }

    static inline const std::map<std::string, double> Parts = {
        {"vcc", 12},   {"rsup", 10}, {"cd", 100e-6}, {"r1", 47e3}, {"r2", 10e3},     {"rc", 4.7e3},
        {"re", 1e3},   {"ce", 100e-6}, {"rs", 600},  {"c1", 10e-6}, {"c2", 10e-6},   {"ll", 1e-3},
        {"rl", 10e3},  {"is", 1e-14}, {"vt", 0.02585}, {"bf", 100}, {"br", 1},        {"vamp", 0.1},
        {"omega", 2000 * M_PI}};
};

} // namespace

// Loop tolerances as tight as the states' cost a few times the default ones, not more, and are
// met: at t = 0.1 the states and both loop voltages lie within ten tolerances of a run at 1e-12
// (the states' figure moves between 2 and 9, the collector's between 2 and 19, as the
// tolerances move by a fifth either way; it was so before the error test kept the base voltage).
TEST_F(Amplifier, TightLoopTolerancesAreMetForAFewTimesTheDefaultCost)
{
    if (HasFatalFailure())
        return;
    const IntegrationCounters loose = run(1e-7, 1e-5);
    const IntegrationCounters tight = run(1e-7, 1e-7);
    EXPECT_LT(tight.steps, 3 * loose.steps);
    EXPECT_LT(tight.derivativeEvaluations, 3 * loose.derivativeEvaluations);
    EXPECT_LT(tight.jacobianEvaluations, 2 * loose.jacobianEvaluations);
    EXPECT_LT(tight.jacobianEvaluations, tight.steps / 2);
    for (const auto& [name, want] : Reference)
        EXPECT_NEAR(value(KindState, name), want, 1e-6 * (std::fabs(want) + 1e-3)) << name;
    EXPECT_NEAR(Variables().kinds[KindLoopInput].values[0], 1.32040439101673, 1e-6 * 1.3) << "vb";
    EXPECT_NEAR(Variables().kinds[KindLoopInput].values[1], 6.53861871291068, 1e-6 * 6.5) << "vc";
}

// At rtol = atol = 1e-4 for the states and the loops' default tolerances, the run keeps its
// steps and ends within ten tolerances of the reference (7 to 9.5 as the tolerance moves between
// 0.7e-4 and 1.4e-4). With both loop voltages out of the error test and the states tested at a
// sixteenth of their weights it ended 19 to 26 tolerances off; the base voltage, which carries
// the states' errors at their size, is tested again, the collector's, which amplifies the
// emitter's hundreds of times, is not.
TEST_F(Amplifier, LooseTolerancesEndWithinTenTolerances)
{
    if (HasFatalFailure())
        return;
    const IntegrationCounters c = run(1e-4, 1e-5);
    EXPECT_LT(c.steps, 6500);
    EXPECT_LT(errorInTolerances(1e-4), 10.0);
}

// At the states' tolerance of 1e-6 and the loops' default one the run to t = 0.1 takes about
// 9,000 steps of 7 evaluations each, its steps set by the transistor's turning into and out of
// saturation twice a period, and ends within two tolerances of the reference. A corrector that
// takes the loop variables' first iterate as converged on a rate from earlier steps took about
// 18,700 steps and missed by about 30 tolerances; with the loop voltages in the error test it
// took 14,600 steps and 81,000 evaluations.
TEST_F(Amplifier, DefaultLoopTolerancesKeepTheStepsBoundedAndTheStatesWithinTheirTolerance)
{
    if (HasFatalFailure())
        return;
    const IntegrationCounters c = run(1e-6, 1e-5);
    EXPECT_LT(c.steps, 11000);
    EXPECT_LT(EvaluationCount, 72000);
    EXPECT_LT(c.jacobianEvaluations, c.steps / 2);
    EXPECT_LT(errorInTolerances(1e-6), 2.5);
}

// At power-on every state is 0 and only the supply filter's voltage moves, at vcc / (rsup cd); the
// loop voltages start moving with it: the base as the divider, the source and the capacitor
// currents have it, the collector with the supply, its resistor carrying no current yet.
TEST_F(Amplifier, LoopVoltagesStartMovingAsTheSupplyDrivesThemAtTightTolerances)
{
    if (HasFatalFailure())
        return;
    std::vector<double> first;
    RunOutput().step = [&first] {
        if (first.empty())
            first = Variables().yPrime;
    };
    RunSpecs().finishTime = 1e-6;
    for (int row : {RowAbsErr, RowRelErr, RowAlgAbsErr, RowAlgRelErr})
        RunSpecs().row(row).value = 1e-9;
    RequestRun();
    ASSERT_GT(RunUntilIdle(100000000), 0);
    ASSERT_EQ(first.size(), 8u);
    const auto part = [](const char* name) { return Parts.at(name); };
    const double supply = part("vcc") / (part("rsup") * part("cd"));
    const double g2 = part("r2") / part("rs"), g1 = part("r2") / part("r1");
    const double base = (g2 * part("vamp") * part("omega") + g1 * supply) / (1 + g2 + g1);
    EXPECT_NEAR(first[1], supply, 1e-9 * supply);
    EXPECT_NEAR(first[5], base, 1e-6 * base);
    EXPECT_NEAR(first[6], supply, 1e-6 * supply);
}

namespace {

/// The two-stage transistor amplifier of the public initial-value test set, from its own start,
/// with its loops torn at the transistors' currents (see the model's header).
class TwoStageAmplifier : public ProcessedRuns {
protected:
    void SetUp() override
    {
        ProcessedRuns::SetUp();
        loadTestData("transam.mf0");
        if (HasFatalFailure())
            return;
        ASSERT_EQ(Variables().kinds[KindState].count, 5) << namesOf(KindState);
        ASSERT_EQ(Variables().kinds[KindLoopInput].count, 2);
        const double r = 9000.0;
        for (const auto& [name, v] : std::map<std::string, double>{
                 {"Ub", 6}, {"Uf", 0.026}, {"alpha", 0.99}, {"beta", 1e-6}, {"R0", 1000}, {"R1", r}, {"R2", r},
                 {"R3", r}, {"R4", r}, {"R5", r}, {"R6", r}, {"R7", r}, {"R8", r}, {"R9", r}, {"C1", 1e-6},
                 {"C2", 2e-6}, {"C3", 3e-6}, {"C4", 4e-6}, {"C5", 5e-6}})
            set(KindParameter, name, v);
        for (const auto& [name, v] :
             std::map<std::string, double>{{"z1", -3}, {"U3", 3}, {"z3", 3}, {"U6", 3}, {"z5", 6}})
            set(KindInitial, name, v);
        RunSpecs().method = MethodBdf;
        RunSpecs().finishTime = 0.2;
    }

    /// A run at `rtol` with the absolute tolerances 1e-6 of it and the loops' relative tolerance
    /// left at its default; its steps, and the largest error of the node voltages at t = 0.2 against
    /// the test set's reference in units of rtol |U| + atol.
    std::pair<long, double> run(double rtol)
    {
        RunSpecs().row(RowRelErr).value = rtol;
        RunSpecs().row(RowAbsErr).value = RunSpecs().row(RowAlgAbsErr).value = rtol * 1e-6;
        RequestRun();
        EXPECT_GT(RunUntilIdle(100000000), 0);
        EXPECT_EQ(SimulationTime, 0.2);
        EXPECT_TRUE(m_sink.transcript().empty()) << testing::PrintToString(m_sink.transcript());
        static const std::map<std::string, double> Reference = {
            {"U1", -0.5562145012262709e-02}, {"U2", 0.3006522471903042e+01}, {"U3", 0.2849958788608128e+01},
            {"U4", 0.2926422536206241e+01},  {"U5", 0.2704617865010554e+01}, {"U6", 0.2761837778393145e+01},
            {"U7", 0.4770927631616772e+01},  {"U8", 0.1236995868091548e+01}};
        double largest = 0.0;
        for (const auto& [name, want] : Reference) {
            const int kind = indexOf(KindState, name) >= 0 ? KindState : KindVariable;
            largest = std::max(largest, std::fabs(value(kind, name) - want) / (rtol * std::fabs(want) + rtol * 1e-6));
        }
        return {long(MethodCounters().steps), largest};
    }
};

} // namespace

// scipy's BDF solves this model, its base nodes found inside the right-hand side, in about 605,
// 1,295 and 2,839 steps at rtol 1e-4, 1e-6 and 1e-8, ending 3-5, 10-25 and 41 tolerances off.
// Holding the loop currents to their own tolerance in the error test cost 8,854, 18,832 and
// 5,071 steps: near a transistor's turn-on the formula fell to order 1 and stayed there in
// bursts of doubled steps failing on the currents' error and halved ones passing.
TEST_F(TwoStageAmplifier, TakesAtMostTwiceAPeersStepsAndEndsWithinTenTolerances)
{
    if (HasFatalFailure())
        return;
    for (const auto& [rtol, peerSteps] : std::vector<std::pair<double, long>>{{1e-4, 605}, {1e-6, 1295}, {1e-8, 2839}}) {
        const auto [steps, error] = run(rtol);
        EXPECT_LE(steps, 2 * peerSteps) << "rtol " << rtol;
        EXPECT_LT(error, 10.0) << "rtol " << rtol;
    }
}
