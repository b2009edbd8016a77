// The DAE integrator on components that pass through zero at a loose relative tolerance and a
// small absolute one, driven one step per call towards a stop time as the simulator drives it.
#include "simulator/numerics/ddassl.h"
#include "simulator/numerics/ddastp.h"
#include "simulator/numerics/sparse_jacobian.h"
#include "simulator/numerics/tests/dae_problem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

using namespace numerics;

namespace {

const double TwoPi = 2.0 * std::acos(-1.0);

/// A problem run one step per call towards a stop time, with vector tolerances, the dense matrix
/// or the sparse one attached; counts the steps taken at order 1 after `warmUp`, and the error
/// test's failures until a quarter after the time a run starts from.
struct SteppedProblem : daetest::DaeProblem {
    int orderOneSteps = 0;
    int earlyFailures = 0;

    SteppedProblem(std::vector<double> y0, std::vector<double> yp0, double rt, double at,
                   SparseJacobian *sparse = nullptr)
        : DaeProblem(std::move(y0), std::move(yp0), rt, at, sparse)
    {
        info[3] = 1; // a stop time
    }

    /// Steps to the stop time; false when a call fails or it takes too many.
    bool runTo(DaeResidual res, double tstop, double warmUp = 0.01)
    {
        rwork[LTSTOP - 1] = tstop;
        const double start = t;
        const int failuresBefore = iwork[LETF - 1];
        for (int calls = 0; calls < 100000; ++calls) {
            const double from = t;
            DDASSL(res, &neq, &t, y.data(), yp.data(), &tstop, info.data(), rtol.data(), atol.data(), &idid,
                   rwork.data(), &lrw, iwork.data(), &liw, &rpar, &ipar, nullptr);
            if (idid < 0)
                return false;
            if (t != from && t > warmUp && iwork[LKOLD - 1] == 1)
                ++orderOneSteps;
            if (t <= start + 0.25)
                earlyFailures = iwork[LETF - 1] - failuresBefore;
            if (idid != 1)
                return t == tstop;
        }
        return false;
    }
};

// y1' = 2 pi cos(2 pi t), so y1 = sin(2 pi t); y2' = -y2.
void sineBesideDecay(const double *t, const double *y, const double *yp, double *delta, int *, double *, int *)
{
    delta[0] = TwoPi * std::cos(TwoPi * *t) - yp[0];
    delta[1] = -y[1] - yp[1];
}

/// y follows sin(2 pi t) ten thousand times faster than it moves: y' = -1e4 (y - sin) + 2 pi cos.
void stiffSineFollower(const double *t, const double *y, const double *yp, double *delta, int *, double *, int *)
{
    delta[0] = -1e4 * (y[0] - std::sin(TwoPi * *t)) + TwoPi * std::cos(TwoPi * *t) - yp[0];
}

/// The RC ladder of the charged-ladder case: node i has C_i to ground, log-spaced from 1e-6 to 1,
/// resistances 1 between the nodes, the first node fed through one from sin(2 pi t), the last
/// node open.
std::vector<double> capacitances;

void chargedLadder(const double *t, const double *y, const double *yp, double *delta, int *, double *, int *)
{
    const int n = int(capacitances.size());
    for (int i = 0; i < n; ++i) {
        const double left = i == 0 ? std::sin(TwoPi * *t) : y[i - 1];
        const double right = i + 1 < n ? y[i + 1] - y[i] : 0.0;
        delta[i] = (left - y[i] + right) / capacitances[std::size_t(i)] - yp[i];
    }
}

} // namespace

// A run stopped at each zero of a sine starts its next step with the sine a hair from zero:
// weighed on that value alone, its weight is the absolute tolerance, a millionth of the size it
// moves on, and the first steps after each stop failed their error test over and over and went
// on at order 1 (eight, five and six failures, nine, ten and seven steps of order 1, twice the
// steps of the run through). Weighed a step ahead, no step after a stop is of order 1, none of
// the first quarter period fails more than once (on its way into the next zero the run is held
// to the tolerance there, and may fail), and the sine stays within a few tolerances of its
// amplitude.
TEST(DdasslZeroCrossings, AStepThatStartsAtAZeroKeepsTheOrder)
{
    const double rtol = 1e-4, atol = 1e-10;
    SteppedProblem p({0.0, 1.0}, {TwoPi, -1.0}, rtol, atol);
    ASSERT_TRUE(p.runTo(sineBesideDecay, 0.5));
    for (const double zero : {1.0, 1.5, 2.0}) {
        SCOPED_TRACE(zero);
        const int stepsBefore = p.iwork[LNST - 1];
        p.orderOneSteps = 0;
        ASSERT_TRUE(p.runTo(sineBesideDecay, zero));
        EXPECT_EQ(p.orderOneSteps, 0);
        EXPECT_LE(p.earlyFailures, 1);
        EXPECT_LT(p.iwork[LNST - 1] - stepsBefore, 40);
        EXPECT_NEAR(p.y[0], std::sin(TwoPi * zero), 10.0 * rtol);
        EXPECT_NEAR(p.y[1], std::exp(-zero), 3.0 * (rtol * std::exp(-zero) + atol));
    }
}

// A stiff component that follows a sine, run to a stop time at one of its zeros: its error is
// what the last steps leave, and the error test holds the value each step reports to the
// tolerance it has there, so it ends within its tolerance at the zero. Weighed on their starts,
// the steps into the zero kept an error of a share of the size they came from: 540 to 38,000 of
// its tolerances at rtol 1e-4, 4 to 8 at 1e-6.
TEST(DdasslZeroCrossings, AComponentThatArrivesAtAZeroEndsWithinItsToleranceThere)
{
    const double atol = 1e-10;
    for (const double rtol : {1e-4, 1e-6})
        for (const double zero : {1.0, 1.5, 2.0}) {
            SCOPED_TRACE(std::to_string(rtol) + " to " + std::to_string(zero));
            SteppedProblem p({0.0}, {TwoPi}, rtol, atol);
            ASSERT_TRUE(p.runTo(stiffSineFollower, zero));
            EXPECT_NEAR(p.y[0], std::sin(TwoPi * zero), 3.0 * atol);
        }
}

// The charged-ladder case (2000 stages charged to 0.1, rtol 1e-4, atol 1e-10, to t = 2) with the
// sparse matrix: behind each zero of the drive its nodes cross zero one after another, and with
// the weights of the step's start the first crossings after t = 1.5 dropped the formula to order
// 1 for some twenty steps, whose errors added up to 2.6e-5 (1.3 tolerances of the largest node)
// in the wave around node 442, which crosses zero near t = 2: hundreds of its own tolerances. Now
// no step after the start is of order 1, the wave keeps within half a tolerance of the largest
// node, and node 442 within a hundred of its own. References: Radau IIA at rtol 1e-10.
TEST(DdasslZeroCrossings, TheChargedLadderKeepsItsOrderAndItsAccuracyBehindTheDrivesZeros)
{
    constexpr int stages = 2000;
    capacitances.assign(stages, 0.0);
    for (int i = 0; i < stages; ++i)
        capacitances[std::size_t(i)] = std::pow(10.0, -6.0 + 6.0 * i / (stages - 1));
    SparseJacobian sparse = daetest::tridiagonalStructure(stages);
    const double rtol = 1e-4, atol = 1e-10;
    std::vector<double> yp0(stages, 0.0);
    yp0[0] = -0.1 / capacitances[0];
    SteppedProblem p(std::vector<double>(stages, 0.1), yp0, rtol, atol, &sparse);
    ASSERT_TRUE(p.runTo(chargedLadder, 2.0));
    EXPECT_EQ(p.orderOneSteps, 0);

    const double largest = 0.19096623329470694; // node 207
    const std::pair<int, double> reference[] = {
        {200, -0.1907319878944551}, {300, -0.15213031405819827}, {400, -0.04772357742339428},
        {420, -0.024442409067732974}, {442, 0.00032135583231263315}, {460, 0.01935893458629589},
        {500, 0.05567707948259171}};
    for (const auto &[node, want] : reference) {
        SCOPED_TRACE(node);
        const double error = std::fabs(p.y[std::size_t(node - 1)] - want);
        EXPECT_LT(error, 0.5 * (rtol * largest + atol));
        if (node == 442) {
            EXPECT_LT(error, 100.0 * (rtol * std::fabs(want) + atol));
        }
    }
}
