// The BDF start of a model with many algebraic loops: the diode network of the benchmark written
// in Keldor, processed by the model processor and loaded, N nodes and N nonlinear loops.
#include "model_test_support.h"
#include "processed_examples.h"

#include "bench/diode_network/diode_models.h"
#include "platform/core/message_sink.h"
#include "simulator/code_file_reader.h"
#include "simulator/integration_methods.h"
#include "simulator/jacobian_pattern.h"
#include "simulator/model_variables.h"
#include "simulator/run_control.h"
#include "simulator/run_specs.h"
#include "simulator/run_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

/// The values of the first sample of a BDF run: the start's.
struct Start {
    std::vector<double> y, yPrime;
    long evaluations = 0; ///< model evaluations of the start, the loops' solution's included
    bool sparse = false;  ///< the start's system was solved on its sparse structure
};

class ManyLoopStart : public ::testing::Test {
protected:
    void TearDown() override
    {
        SetJacobianChoice(JacobianChoice::FromStructure);
        RunOutput() = {};
    }

    /// Processes and loads the network of n nodes, every node charged to `volts`.
    void load(int n, double volts)
    {
        const std::string work = modeltest::libraryFolder(m_dir);
        const std::string file = "dn" + std::to_string(n) + "1.mf0";
        std::ofstream(work + "/" + file) << diodemodels::networkModel(n);
        const modeltest::Processed processed = modeltest::processIn(work, file, 6);
        ASSERT_EQ(processed.result, 3) << testing::PrintToString(processed.messages);
        modeltest::StatusCapture status;
        ASSERT_EQ(LoadCodeFile(processed.codeFile), 0) << LastCodeFileReport();
        modeltest::resetRunFlags();
        ASSERT_EQ(Variables().kinds[KindLoopInput].count, n);
        const std::map<std::string, double> parts = {{"R", 1000}, {"Ra", 1000}, {"Rb", 100},
                                                     {"Is", 1e-6}, {"Vt", 0.05}, {"A", 3}};
        for (const auto& [name, value] : parts)
            ASSERT_TRUE(SetVariableValue(KindParameter, modeltest::indexOf(KindParameter, name), value)) << name;
        for (int i = 0; i < Variables().kinds[KindInitial].count; ++i)
            ASSERT_TRUE(SetVariableValue(KindInitial, i, volts));
    }

    /// BDF to `finish` at `rtol`, atol 1e-12 (states and loops).
    static void specify(double finish, double rtol)
    {
        RunSpecs() = RunSpecification::defaults();
        RunSpecs().method = MethodBdf;
        RunSpecs().finishTime = finish;
        RunSpecs().row(RowAbsErr).value = 1e-12;
        RunSpecs().row(RowRelErr).value = rtol;
        RunSpecs().row(RowAlgAbsErr).value = 1e-12;
    }

    /// Starts a BDF run to t = 1 at rtol 1e-6 and stops it after its start.
    Start start()
    {
        specify(1.0, 1e-6);
        Start s;
        RunOutput() = {};
        RunOutput().step = [&s] {
            if (!s.y.empty())
                return;
            const ModelVariables& v = Variables();
            s.y.assign(v.y.begin(), v.y.begin() + v.integratedTotal);
            s.yPrime.assign(v.yPrime.begin(), v.yPrime.begin() + v.integratedTotal);
            s.evaluations = EvaluationCount;
            numerics::SparseJacobian* matrix = StartSparseJacobian();
            s.sparse = matrix && matrix->lu() && matrix->lu()->factorisations() > 0;
            InterruptCommand();
        };
        platform::ScriptedMessageSink sink;
        platform::ScopedMessageSink scoped(sink);
        modeltest::StatusCapture status;
        RequestRun();
        EXPECT_GT(RunUntilIdle(1000), 0);
        EXPECT_TRUE(sink.transcript().empty()) << testing::PrintToString(sink.transcript());
        return s;
    }

    /// Runs from the start to `finish` at `rtol` (specify); the steps taken.
    long run(double finish, double rtol)
    {
        specify(finish, rtol);
        RunOutput() = {};
        platform::ScriptedMessageSink sink;
        platform::ScopedMessageSink scoped(sink);
        modeltest::StatusCapture status;
        RequestRun();
        EXPECT_GT(RunUntilIdle(100000000), 0);
        EXPECT_EQ(SimulationTime, finish);
        EXPECT_TRUE(sink.transcript().empty()) << testing::PrintToString(sink.transcript());
        return long(MethodCounters().steps);
    }

    testsupport::TempDir m_dir;
};

// 200 nodes charged to 0.5 V (the diodes conducting, every node moving): the start solved on its
// sparse structure, a Newton iteration of a few Jacobians, gives the loop voltages and the
// derivatives of every component that the dense hybrid solver gives, within the run's tolerances.
TEST_F(ManyLoopStart, SparseStartGivesTheDenseStartsConsistentValues)
{
    constexpr int n = 200;
    load(n, 0.5);
    if (HasFatalFailure())
        return;
    SetJacobianChoice(JacobianChoice::Dense);
    const Start dense = start();
    SetJacobianChoice(JacobianChoice::FromStructure);
    ASSERT_NE(StartSparseJacobian(), nullptr);
    ASSERT_NE(LoopSparseJacobian(), nullptr);
    const Start sparse = start();
    ASSERT_EQ(dense.y.size(), 2u * n);
    ASSERT_EQ(sparse.y.size(), 2u * n);
    EXPECT_FALSE(dense.sparse);
    EXPECT_TRUE(sparse.sparse);
    double largestRate = 0.0;
    for (const double rate : dense.yPrime)
        largestRate = std::max(largestRate, std::fabs(rate));
    ASSERT_GT(largestRate, 100.0);
    for (std::size_t k = 0; k < 2u * n; ++k) {
        EXPECT_NEAR(sparse.y[k], dense.y[k], 0.1 * (1e-6 * std::fabs(dense.y[k]) + 1e-12)) << "component " << k;
        // The derivatives to the precision the start's differences give them (some 1e-9 of the
        // largest), far inside the tolerance.
        EXPECT_NEAR(sparse.yPrime[k], dense.yPrime[k], 1e-7 * largestRate) << "component " << k;
    }
    // The diodes conduct: the loop voltages are well off the linear network's.
    EXPECT_GT(*std::max_element(sparse.y.begin() + n, sparse.y.end()), 0.25);
    // Some 3,800 evaluations of the model for the dense start, 70 for the sparse one.
    EXPECT_LT(sparse.evaluations * 20, dense.evaluations);
}

// Every node charged to 1 V, where the dense hybrid solver found the loops "not making good
// progress" and refused the run: the start is made, and its cost does not grow with the loops.
// Four times the nodes take the same model evaluations (some 70: a few Jacobians of three and six
// column groups), where differencing every unknown took N for each Jacobian of the loops and
// 2 x 2N for each of the start.
TEST_F(ManyLoopStart, StartEvaluationsDoNotGrowWithTheLoops)
{
    std::map<int, long> evaluations;
    for (int n : {120, 480}) {
        load(n, 1.0);
        if (HasFatalFailure())
            return;
        const Start s = start();
        ASSERT_EQ(s.y.size(), 2u * std::size_t(n));
        EXPECT_TRUE(s.sparse);
        evaluations[n] = s.evaluations;
    }
    EXPECT_LT(evaluations[120], 120);
    EXPECT_LE(evaluations[480], evaluations[120] + 10);
}

// The network of 50 nodes from rest to t = 0.25 at rtol 1e-8: its loops hold node voltages behind
// resistors, which carry the nodes' errors at a twentieth of their size and no more, and are
// tested as the states are, the states at their own weights. It takes some 400 steps and ends
// within a few tolerances of the reference (Radau IIA at rtol 1e-11 on the network reduced to its
// nodes); with every loop out of the error test and the states tested at a sixteenth of their
// weights it took 640 for accuracy nobody asked for.
TEST_F(ManyLoopStart, LoopsThatDoNotAmplifyTheStatesErrorsCostNoExtraSteps)
{
    constexpr int n = 50;
    load(n, 0.0);
    if (HasFatalFailure())
        return;
    const long steps = run(0.25, 1e-8);
    EXPECT_LT(steps, 480);
    const std::map<int, double> reference = {{1, 1.2443228862653486},
                                             {10, 0.11132138903724108},
                                             {25, 0.0341227557921739},
                                             {37, 0.00337921775773093},
                                             {50, 5.705302597890971e-06}};
    for (const auto& [node, want] : reference) {
        const int index = modeltest::indexOf(KindState, "v" + std::to_string(node));
        ASSERT_GE(index, 0) << node;
        EXPECT_NEAR(Variables().kinds[KindState].values[index], want, 10.0 * (1e-8 * std::fabs(want) + 1e-12))
            << "v" << node;
    }
}

} // namespace
