// CVODE against the DAE integrator and a reference solution on the stiff Van der Pol oscillator
// and on a reaction scheme that punishes an unconverged Newton iteration, and MINPACK's hybrd1 on
// systems with known roots.
#include "simulator/numerics/cvode_adapter.h"
#include "simulator/numerics/ddassl.h"
#include "simulator/numerics/minpack_adapter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

using namespace numerics;

namespace {

constexpr double kMu = 1000.0;

void vanDerPol(int, double, const double *y, double *ydot, void *)
{
    ydot[0] = y[1];
    ydot[1] = kMu * (1.0 - y[0] * y[0]) * y[1] - y[0];
}

void vanDerPolResidual(const double *t, const double *y, const double *yp, double *delta, int *,
                       double *, int *)
{
    double f[2];
    vanDerPol(2, *t, y, f, nullptr);
    delta[0] = f[0] - yp[0];
    delta[1] = f[1] - yp[1];
}

std::array<double, 2> vanDerPolByDdassl(double tout, double tol)
{
    int neq = 2;
    double t = 0.0;
    double y[2] = {2.0, 0.0};
    double yp[2];
    vanDerPol(2, t, y, yp, nullptr);
    double rtol[2] = {tol, tol};
    double atol[2] = {tol, tol};
    std::array<int, 15> info{};
    info[1] = 1;
    info[2] = 1;
    int lrw = neq * (neq + 9) + 40;
    int liw = neq + 20;
    std::vector<double> rwork(lrw, 0.0);
    std::vector<int> iwork(liw, 0);
    int idid = 1;
    double rpar = 0.0;
    int ipar = 0;
    do {
        DDASSL(vanDerPolResidual, &neq, &t, y, yp, &tout, info.data(), rtol, atol, &idid,
               rwork.data(), &lrw, iwork.data(), &liw, &rpar, &ipar, nullptr);
    } while (idid == 1);
    EXPECT_EQ(idid, 3);
    return {y[0], y[1]};
}

} // namespace

TEST(VodeAdapter, StiffVanDerPolAgreesWithTheDaeIntegrator)
{
    const double tout = 2000.0;
    VodeSettings settings;
    settings.relativeTolerance = 1e-10;
    settings.absoluteTolerance = 1e-10;
    VodeIntegrator vode;
    double y[2] = {2.0, 0.0};
    ASSERT_EQ(vode.start(2, vanDerPol, nullptr, 0.0, y, settings), VodeSuccess);
    double t = 0.0;
    long calls = 0;
    while (t < tout) {
        ASSERT_EQ(vode.step(tout, t, y), VodeSuccess) << "at t = " << t;
        ++calls;
    }
    EXPECT_EQ(vode.steps(), calls); // one internal step per call
    ASSERT_EQ(vode.valueAt(tout, y), VodeSuccess);

    const std::array<double, 2> reference = vanDerPolByDdassl(tout, 1e-10);
    EXPECT_NEAR(y[0], reference[0], 1e-4 * std::abs(reference[0]));
    EXPECT_NEAR(y[1], reference[1], 1e-4 * std::abs(reference[1]));
    // Slow phase of the second relaxation cycle: y1 falls from 2 towards 1.
    EXPECT_GT(reference[0], 1.0);
    EXPECT_LT(reference[0], 2.0);
}

TEST(VodeAdapter, StepsNeverPassTheStopTime)
{
    VodeSettings settings;
    VodeIntegrator vode;
    double y[2] = {2.0, 0.0};
    ASSERT_EQ(vode.start(2, vanDerPol, nullptr, 0.0, y, settings), VodeSuccess);
    const double stop = 0.3;
    ASSERT_EQ(vode.setStopTime(stop), VodeSuccess);
    double t = 0.0;
    while (t < stop) {
        ASSERT_EQ(vode.step(10.0, t, y), VodeSuccess) << "at t = " << t;
        ASSERT_LE(t, stop);
    }
    EXPECT_EQ(t, stop);
    VodeIntegrator idle;
    EXPECT_EQ(idle.setStopTime(1.0), VodeNoMemory);
}

TEST(VodeAdapter, FlagsMapToTheSimulatorsNumbering)
{
    struct Case {
        int cvode, expected;
    };
    const Case cases[] = {
        {0, VodeSuccess},       {-1, VodeTooMuchWork},  {-2, VodeTooMuchAccuracy},
        {-3, VodeErrorTestFailure}, {-4, VodeConvergenceFailure}, {-6, VodeSetupFailure},
        {-7, VodeSolveFailure}, {-22, VodeIllegalInput}, {-8, VodeOtherFailure},
    };
    for (const Case &c : cases)
        EXPECT_EQ(vodeResultFromCvode(c.cvode), c.expected) << c.cvode;
}

TEST(VodeAdapter, StepBeforeStartAndIllegalSettingsAreRefused)
{
    VodeIntegrator vode;
    double t = 0.0;
    double y[1] = {1.0};
    EXPECT_EQ(vode.step(1.0, t, y), VodeNoMemory);
    VodeSettings settings;
    settings.relativeTolerance = -1.0;
    EXPECT_EQ(vode.start(1, vanDerPol, nullptr, 0.0, y, settings), VodeIllegalInput);
    EXPECT_FALSE(vode.started());
}

namespace {

struct RunCounts {
    long steps = 0, evaluations = 0, jacobians = 0;
};

/// Runs CVODE from t0 = 0 to tout; the final state is left in y.
void runVode(VodeDerivative f, std::vector<double> &y, double tout, double rtol, double atol, RunCounts &counts)
{
    VodeSettings settings;
    settings.relativeTolerance = rtol;
    settings.absoluteTolerance = atol;
    VodeIntegrator vode;
    ASSERT_EQ(vode.start(int(y.size()), f, nullptr, 0.0, y.data(), settings), VodeSuccess);
    ASSERT_EQ(vode.setStopTime(tout), VodeSuccess);
    double t = 0.0;
    while (t < tout)
        ASSERT_EQ(vode.step(tout, t, y.data()), VodeSuccess) << "at t = " << t;
    counts = {vode.steps(), vode.derivativeEvaluations(), vode.jacobianEvaluations()};
}

double errorInTolerances(const std::vector<double> &y, const std::vector<double> &reference, double rtol,
                         double atol)
{
    double worst = 0.0;
    for (std::size_t i = 0; i < y.size(); ++i) {
        const double ref = reference[i % reference.size()];
        worst = std::max(worst, std::fabs(y[i] - ref) / (rtol * std::fabs(ref) + atol));
    }
    return worst;
}

constexpr double kRates[10] = {0.04, 3e7, 1e4, 1e-6, 1e3, 1e10, 1e5, 1e-9, 200.0, 5e-3};

// Mass-action kinetics of eight species A..H in n / 8 independent copies side by side: the same
// run, with a Jacobian of n differences.
void kinetics(int n, double, const double *y, double *ydot, void *)
{
    const double *k = kRates;
    for (int c = 0; c + 8 <= n; c += 8) {
        const double *s = y + c;
        double *d = ydot + c;
        const double r1 = k[0] * s[0], r2 = k[1] * s[1] * s[1], r3 = k[2] * s[1] * s[2], r4 = k[3] * s[2];
        const double r5 = k[4] * s[3] * s[0], r6 = k[5] * s[4], r7 = k[6] * s[5] * s[5], r8 = k[7] * s[6];
        const double r9 = k[8] * s[6] * s[1], r10 = k[9] * s[7];
        d[0] = -r1 + r3 - r5;
        d[1] = r1 - r2 - r3 - r9 + r10;
        d[2] = r2 - r4;
        d[3] = r4 - r5 + r6;
        d[4] = r5 - r6;
        d[5] = r6 - 2.0 * r7 + 2.0 * r8;
        d[6] = r7 - r8 - r9 + r10;
        d[7] = r9 - r10;
    }
}

} // namespace

// Run to t = 1e10, the scheme's fast species rest near zero while the steps are long. A Newton
// iteration accepted unconverged on an old Jacobian lets them swing about zero below the
// absolute tolerance until the quadratic rates carry the scheme to an equilibrium with negative
// concentrations: with CVODE's own test 18 of these 41 relative tolerances ended more than 100
// tolerances off, some 1e6. Eight states, and sixteen (two copies), at every tenth of a decade.
TEST(VodeAdapter, KineticsStaysWithinTolerancesAtEveryTenthOfADecade)
{
    // Radau (scipy) at rtol 1e-13: the species that have reacted away are zero.
    const std::vector<double> reference = {0.0, 0.0, 0.0, 0.02836267533534016, 0.0, 6.973654905887207e-08,
                                           0.4863186274640473, 0.0};
    const std::vector<double> initial = {1.0, 0.0, 0.0, 1e-3, 0.0, 0.0, 0.0, 0.0};
    const double atol = 1e-10;
    for (int copies : {1, 2}) {
        std::string wrong;
        for (int i = 0; i <= 40; ++i) {
            const double rtol = std::pow(10.0, -4.0 - 0.1 * i);
            std::vector<double> y;
            for (int c = 0; c < copies; ++c)
                y.insert(y.end(), initial.begin(), initial.end());
            RunCounts counts;
            runVode(kinetics, y, 1e10, rtol, atol, counts);
            const double error = errorInTolerances(y, reference, rtol, atol);
            if (!(error <= 100.0))
                wrong += (testing::Message() << " rtol " << rtol << ": " << error << " tolerances;").GetString();
        }
        EXPECT_TRUE(wrong.empty()) << 8 * copies << " states:" << wrong;
    }
}

// The oscillator's error at a fixed time is mostly that of its phase. Neither of its components
// rests near zero, so it keeps CVODE's own iteration and Jacobians: 36, 154 and 224 tolerances at
// these three tolerances, for 7587 evaluations in all and a Jacobian in 20 steps or more. With a
// Jacobian formed every tenth step and the iteration converged to 1e-4 it ended 71, 218 and 345
// tolerances off, for 13310 evaluations.
TEST(VodeAdapter, StiffVanDerPolKeepsCvodesOwnIterationAndJacobians)
{
    // Radau (scipy) at rtol = atol = 1e-12, t = 3000.
    const std::vector<double> reference = {-1.5106069367597525, 0.0011783800006995426};
    long evaluations = 0;
    for (double rtol : {1e-4, 1e-6, 1e-8}) {
        std::vector<double> y = {2.0, 0.0};
        RunCounts counts;
        runVode(vanDerPol, y, 3000.0, rtol, rtol, counts);
        EXPECT_LE(errorInTolerances(y, reference, rtol, rtol), 250.0) << "rtol " << rtol;
        EXPECT_LE(counts.jacobians * 20, counts.steps) << "rtol " << rtol;
        evaluations += counts.evaluations;
    }
    EXPECT_LE(evaluations, 1.05 * 7587);
}

namespace {

int circleAndHyperbola(int, const double *x, double *f, void *)
{
    f[0] = x[0] * x[0] + x[1] * x[1] - 4.0;
    f[1] = x[0] * x[1] - 1.0;
    return 0;
}

int rosenbrock(int, const double *x, double *f, void *)
{
    f[0] = 10.0 * (x[1] - x[0] * x[0]);
    f[1] = 1.0 - x[0];
    return 0;
}

int countedStop(int, const double *x, double *f, void *data)
{
    int &calls = *static_cast<int *>(data);
    f[0] = x[0] - 3.0;
    return ++calls >= 2 ? -1 : 0;
}

int solve(HybridFunction fcn, void *data, std::vector<double> &x, double tol)
{
    const int n = static_cast<int>(x.size());
    std::vector<double> fvec(n);
    int lwa = n * (3 * n + 16) / 2;
    std::vector<double> wa(lwa);
    return HYBRD1(fcn, data, n, x.data(), fvec.data(), tol, wa.data(), lwa);
}

} // namespace

TEST(MinpackAdapter, SolvesNonlinearSystemsWithKnownRoots)
{
    std::vector<double> x = {2.0, 0.5};
    EXPECT_EQ(solve(circleAndHyperbola, nullptr, x, 1e-10), 1);
    const double x0 = std::sqrt(2.0 + std::sqrt(3.0));
    EXPECT_NEAR(x[0], x0, 1e-9);
    EXPECT_NEAR(x[1], 1.0 / x0, 1e-9);

    std::vector<double> r = {-1.2, 1.0};
    EXPECT_EQ(solve(rosenbrock, nullptr, r, 1e-10), 1);
    EXPECT_NEAR(r[0], 1.0, 1e-9);
    EXPECT_NEAR(r[1], 1.0, 1e-9);
}

TEST(MinpackAdapter, ImproperInputAndAStopFromTheFunction)
{
    std::vector<double> x = {0.0};
    EXPECT_EQ(solve(rosenbrock, nullptr, x, -1.0), 0);
    double fvec[2];
    double wa[4];
    double two[2] = {0.0, 0.0};
    EXPECT_EQ(HYBRD1(rosenbrock, nullptr, 2, two, fvec, 1e-8, wa, 4), 0);

    int calls = 0;
    std::vector<double> y = {0.0};
    EXPECT_LT(solve(countedStop, &calls, y, 1e-10), 0);
    EXPECT_EQ(calls, 2);
}
