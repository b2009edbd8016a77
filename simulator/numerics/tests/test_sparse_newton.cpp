// The hybrid method on a sparse Jacobian against MINPACK's dense hybrd1: the same roots, a cost
// that does not grow with the unknowns, and hybrd1's answers where it fails or is stopped.
#include "simulator/numerics/minpack_adapter.h"
#include "simulator/numerics/sparse_jacobian.h"
#include "simulator/numerics/sparse_newton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace numerics;

namespace {

/// A chain of diodes as the simulator's loops see it: x_i = (b_i + (x_i-1 + x_i+1) / rb -
/// is (exp(x_i / vt) - 1)) / den, written as f_i = right side - x_i, with b_i from 0.2 to 0.6 mA.
int diodeChain(int n, const double* x, double* f, void* calls)
{
    ++*static_cast<long*>(calls);
    const double rb = 100.0, is = 1e-6, vt = 0.05, den = 1e-3 + 2.0 / rb;
    for (int i = 0; i < n; ++i) {
        const double b = (0.2 + 0.4 * double(i) / double(n)) * 1e-3;
        const double left = i > 0 ? x[i - 1] : 0.0;
        const double right = i + 1 < n ? x[i + 1] : 0.0;
        f[i] = (b + (left + right) / rb - is * (std::exp(x[i] / vt) - 1.0)) / den - x[i];
    }
    return 0;
}

/// The tridiagonal structure of the chain.
SparsePattern chainPattern(int n)
{
    std::vector<std::vector<int>> rows(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        if (i > 0)
            rows[std::size_t(i)].push_back(i - 1);
        if (i + 1 < n)
            rows[std::size_t(i)].push_back(i + 1);
    }
    return patternFromRows(rows);
}

struct Solved {
    int info;
    std::vector<double> x;
    SparseNewtonCounts counts;
};

Solved solveSparse(HybridFunction f, void* data, int n, double tol, std::vector<double> x, const SparsePattern& pattern)
{
    SparseJacobian jacobian{SparsePattern(pattern)};
    SparseNewtonWork work;
    std::vector<double> fvec(std::size_t(n), 0.0);
    Solved s{0, std::move(x), {}};
    s.info = SparseNewton(f, data, jacobian, s.x.data(), fvec.data(), tol, work, {}, &s.counts);
    return s;
}

} // namespace

// From 0 the diodes turn on (x near 0.28 V, where without them it would be 0.2 to 0.6 V): the
// sparse solve finds hybrd1's root with a few Jacobians of three evaluations each (some 30
// evaluations in all, however long the chain), where hybrd1 differences every column (some 900).
TEST(SparseNewton, FindsTheDenseSolversRootAtACostIndependentOfTheUnknowns)
{
    constexpr int n = 300;
    long denseCalls = 0;
    std::vector<double> dense(n, 0.0), fvec(n), work(std::size_t(hybrd1WorkLength(n)));
    ASSERT_EQ(HYBRD1(diodeChain, &denseCalls, n, dense.data(), fvec.data(), 1e-10, work.data(), int(work.size())), 1);

    long calls = 0;
    const Solved sparse = solveSparse(diodeChain, &calls, n, 1e-10, std::vector<double>(n, 0.0), chainPattern(n));
    ASSERT_EQ(sparse.info, 1) << sparse.counts.evaluations;
    EXPECT_EQ(sparse.counts.evaluations, calls);
    double largest = 0.0;
    for (int i = 0; i < n; ++i) {
        EXPECT_NEAR(sparse.x[std::size_t(i)], dense[std::size_t(i)], 1e-9 * std::fabs(dense[std::size_t(i)])) << i;
        largest = std::max(largest, sparse.x[std::size_t(i)]);
    }
    EXPECT_GT(largest, 0.25);
    EXPECT_GT(denseCalls, n);
    EXPECT_LT(sparse.counts.evaluations, 60);

    // Four times the unknowns: the same iterations.
    long longer = 0;
    const Solved four =
        solveSparse(diodeChain, &longer, 4 * n, 1e-10, std::vector<double>(4 * n, 0.0), chainPattern(4 * n));
    ASSERT_EQ(four.info, 1);
    EXPECT_LE(four.counts.evaluations, sparse.counts.evaluations + 10);
    EXPECT_LE(four.counts.jacobians, sparse.counts.jacobians + 2);
}

namespace {

/// x + y = 3, x y = 2 (roots (1, 2) and (2, 1)); singular wherever x = y.
int sumAndProduct(int, const double* x, double* f, void*)
{
    f[0] = x[0] + x[1] - 3.0;
    f[1] = x[0] * x[1] - 2.0;
    return 0;
}

/// x = 3 until the second call, which stops the solver.
int stopsOnSecondCall(int, const double* x, double* f, void* calls)
{
    f[0] = x[0] - 3.0;
    return ++*static_cast<int*>(calls) >= 2 ? -1 : 0;
}

SparsePattern full(int n)
{
    std::vector<std::vector<int>> rows(static_cast<std::size_t>(n));
    for (auto& row : rows)
        for (int j = 0; j < n; ++j)
            row.push_back(j);
    return patternFromRows(rows);
}

} // namespace

// A start on the singular line x = y: the steepest-descent step leaves it for a root. A start
// that solves the system is returned as it is, from one evaluation. Improper input is 0, a stop
// from the function negative, as hybrd1 answers.
TEST(SparseNewton, SingularStartsSolvedStartsAndStopsAnswerAsHybrd1)
{
    Solved s = solveSparse(sumAndProduct, nullptr, 2, 1e-10, {0.5, 0.7}, full(2));
    ASSERT_EQ(s.info, 1);
    EXPECT_NEAR(std::min(s.x[0], s.x[1]), 1.0, 1e-9);
    EXPECT_NEAR(std::max(s.x[0], s.x[1]), 2.0, 1e-9);

    s = solveSparse(sumAndProduct, nullptr, 2, 1e-10, {1.0, 2.0}, full(2));
    EXPECT_EQ(s.info, 1);
    EXPECT_EQ(s.counts.evaluations, 1);
    EXPECT_EQ(s.counts.jacobians, 0);
    EXPECT_EQ(s.x, (std::vector<double>{1.0, 2.0}));

    EXPECT_EQ(solveSparse(sumAndProduct, nullptr, 2, -1.0, {0.0, 0.0}, full(2)).info, 0);
    int calls = 0;
    EXPECT_EQ(solveSparse(stopsOnSecondCall, &calls, 1, 1e-10, {0.0}, full(1)).info, -1);
    EXPECT_EQ(calls, 2);
}

// x + y = 3 and x y = 3 have no real root: the iteration ends as making no good progress (or with
// no further improvement possible) within its evaluations, as hybrd1 does, not in an endless loop.
TEST(SparseNewton, ASystemWithoutRootEndsAsNotMakingProgress)
{
    auto noRoot = [](int, const double* x, double* f, void*) {
        f[0] = x[0] + x[1] - 3.0;
        f[1] = x[0] * x[1] - 3.0;
        return 0;
    };
    const Solved s = solveSparse(noRoot, nullptr, 2, 1e-10, {0.0, 1.0}, full(2));
    EXPECT_TRUE(s.info == 4 || s.info == 3) << s.info;
    EXPECT_LE(s.counts.evaluations, 200 * 3 + 2);
}

namespace {

/// A fixed point x = G(x) written f = G(x) - x, whose first unknown is solved already, at 1e-12,
/// and whose second, started at 0, is 10: x0 = 1e-12, x1 = 5 + x1 / 2.
int solvedBesideFarOff(int, const double* x, double* f, void* calls)
{
    ++*static_cast<long*>(calls);
    f[0] = 1e-12 - x[0];
    f[1] = 5.0 + 0.5 * x[1] - x[1];
    return 0;
}

/// A node fed the current 2 sin 5t, held by 1 ohm to ground and by 2 ohms to an empty capacitor,
/// as an algebraic loop torn at its voltage: x = 1 (i - x / 2).
int nodeOfACurrent(int, const double* x, double* f, void* time)
{
    const double current = 2.0 * std::sin(5.0 * *static_cast<const double*>(time));
    f[0] = 1.0 * (current - x[0] / 2.0) - x[0];
    return 0;
}

} // namespace

// From (1e-12, 0) hybrd1 bounds its first step by 100 times the start's size, 1e-10, and creeps
// towards 10 by doublings of that bound until it gives up as making no progress. Told that the
// system is a fixed point, whose residual is how far a plain iteration would move it, the dense
// and the sparse solver both let the first step go 100 times that far, and are there at once.
TEST(SparseNewton, AFixedPointStartedNearZeroStepsAsFarAsItsResidualTells)
{
    long calls = 0;
    std::vector<double> x = {1e-12, 0.0}, fvec(2), work(std::size_t(hybrd1WorkLength(2)));
    ASSERT_EQ(HYBRD1(solvedBesideFarOff, &calls, 2, x.data(), fvec.data(), 1e-10, work.data(), int(work.size()), true),
              1);
    EXPECT_EQ(x[0], 1e-12);
    EXPECT_NEAR(x[1], 10.0, 1e-9);
    EXPECT_LT(calls, 10);

    calls = 0;
    SparseJacobian jacobian{full(2)};
    SparseNewtonWork sparseWork;
    SparseNewtonHints hints;
    hints.radiusFromResidual = true;
    SparseNewtonCounts counts;
    x = {1e-12, 0.0};
    ASSERT_EQ(SparseNewton(solvedBesideFarOff, &calls, jacobian, x.data(), fvec.data(), 1e-10, sparseWork, hints, &counts),
              1);
    EXPECT_EQ(x[0], 1e-12);
    EXPECT_NEAR(x[1], 10.0, 1e-9);
    EXPECT_LT(counts.evaluations, 10);
}

// The node solved a moment from the current's zero (1e-8 and 1e-300 after it) and later (0.05):
// its residual comes down to a unit or two of the last place of its value within a step or two,
// where no step is small enough for the solver's own test, and it ended as making no progress.
// Told the roundoff of the values, it takes that residual as solved.
TEST(SparseNewton, AFixedPointIsSolvedOnceItsResidualIsDownToTheRoundoffOfItsValues)
{
    SparseNewtonHints hints;
    hints.roundoff = 8.0 * std::numeric_limits<double>::epsilon();
    for (double t : {1e-8, 1e-300, 0.05}) {
        SCOPED_TRACE(t);
        SparseJacobian jacobian{full(1)};
        SparseNewtonWork work;
        SparseNewtonCounts counts;
        std::vector<double> x = {0.0}, fvec(1);
        ASSERT_EQ(SparseNewton(nodeOfACurrent, &t, jacobian, x.data(), fvec.data(), 1e-5, work, hints, &counts), 1);
        const double exact = 2.0 * std::sin(5.0 * t) / 1.5;
        EXPECT_NEAR(x[0], exact, 1e-15 * std::fabs(exact));
        EXPECT_LT(counts.evaluations, 10);
    }
}
