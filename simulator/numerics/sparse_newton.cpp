// Powell's hybrid method on a sparse Jacobian.
//
// Method: the dogleg trust-region iteration of MINPACK's hybrd (the step, the scaling by the
// Jacobian's column norms, the radius update and the tests of convergence and of poor progress
// are hybrd's), with two changes for large sparse systems. The Jacobian is differenced by groups
// of structurally independent columns (Curtis, Powell and Reid), each group one evaluation, and
// factored by KLU, where hybrd differences every column and factors by a dense QR; and it is
// formed afresh at every accepted point instead of being carried by Broyden's rank-one updates,
// which would fill it in. The Newton direction is J^-1 f by the LU, the steepest-descent
// direction J^T f, both in the scaled norm. A start that already solves the system is returned
// as it is. Indices from 0.
#include "simulator/numerics/sparse_newton.h"

#include "simulator/numerics/sparse_jacobian.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace numerics {

bool ResidualDownToFloor(int n, const double* f, const double* x, const SparseNewtonHints& hints)
{
    if (!hints.floor && !(hints.roundoff > 0.0))
        return false;
    double largest = 0.0;
    for (int i = 0; i < n; ++i)
        largest = std::max(largest, std::fabs(x[i]));
    const double roundoff = hints.roundoff * largest;
    for (int i = 0; i < n; ++i)
        if (!(std::fabs(f[i]) <= (hints.floor ? hints.floor[i] : 0.0) + roundoff))
            return false;
    return true;
}

namespace {

/// True when f is 0, or down to its floor at x.
bool downToFloor(int n, const double* f, double fnorm, const double* x, const SparseNewtonHints& hints)
{
    return fnorm == 0.0 || ResidualDownToFloor(n, f, x, hints);
}

/// into = J v for the values of the structure.
void multiply(const SparsePattern& pattern, const double* values, const double* v, double* into)
{
    std::fill(into, into + pattern.n, 0.0);
    for (int j = 0; j < pattern.n; ++j)
        for (SparseIndex p = pattern.columnStart[std::size_t(j)]; p < pattern.columnStart[std::size_t(j) + 1]; ++p)
            into[pattern.rows[std::size_t(p)]] += values[p] * v[j];
}

/// What the dogleg steps from one Jacobian share while the radius shrinks: the scaled norm of the
/// Newton direction, and the steepest-descent direction (in the work's gradient, made when a step
/// first needs it) with its norm and the length of the Cauchy step along it.
struct Directions {
    double qnorm = 0.0;
    bool descentMade = false;
    double gnorm = 0.0, sgnorm = 0.0;
};

/// The dogleg step of radius delta in the scaled norm (MINPACK's dogleg): the Newton step -J^-1 f
/// when it lies inside, else the point of the path from the Cauchy step to it on the boundary,
/// or the steepest-descent step alone when J is singular. True for the Newton step.
bool dogleg(const SparsePattern& pattern, SparseNewtonWork& w, const double* f, double fnorm, bool regular,
            double delta, Directions& d)
{
    const int n = pattern.n;
    const double* scale = w.scale.data();
    double* step = w.step.data();
    const double qnorm = d.qnorm;
    if (regular && qnorm <= delta) {
        for (int j = 0; j < n; ++j)
            step[j] = -w.newton[std::size_t(j)];
        return true;
    }
    double* gradient = w.gradient.data();
    if (!d.descentMade) {
        d.descentMade = true;
        // The scaled gradient J^T f / s, then the unit direction along it and the Cauchy step's length.
        for (int j = 0; j < n; ++j) {
            double sum = 0.0;
            for (SparseIndex p = pattern.columnStart[std::size_t(j)]; p < pattern.columnStart[std::size_t(j) + 1]; ++p)
                sum += w.values[std::size_t(p)] * f[pattern.rows[std::size_t(p)]];
            gradient[j] = sum / scale[j];
        }
        d.gnorm = ScaledNorm(n, gradient);
        if (d.gnorm != 0.0) {
            for (int j = 0; j < n; ++j)
                gradient[j] = gradient[j] / d.gnorm / scale[j];
            multiply(pattern, w.values.data(), gradient, w.product.data());
            const double temp = ScaledNorm(n, w.product.data());
            d.sgnorm = d.gnorm / temp / temp;
        }
    }
    const double gnorm = d.gnorm;
    const double sgnorm = d.sgnorm;
    double alpha = regular ? delta / qnorm : 0.0;
    if (gnorm != 0.0) {
        alpha = 0.0;
        if (regular && sgnorm < delta) {
            const double bnorm = fnorm;
            double t = bnorm / gnorm * (bnorm / qnorm) * (sgnorm / delta);
            t = t - delta / qnorm * (sgnorm / delta) * (sgnorm / delta) +
                std::sqrt((t - delta / qnorm) * (t - delta / qnorm) +
                          (1.0 - (delta / qnorm) * (delta / qnorm)) * (1.0 - (sgnorm / delta) * (sgnorm / delta)));
            alpha = delta / qnorm * (1.0 - (sgnorm / delta) * (sgnorm / delta)) / t;
        }
    }
    const double along = (1.0 - alpha) * std::min(sgnorm, delta);
    for (int j = 0; j < n; ++j)
        step[j] = -(along * (gnorm != 0.0 ? gradient[j] : 0.0) + (regular ? alpha * w.newton[std::size_t(j)] : 0.0));
    return false;
}

} // namespace

int SparseNewton(HybridFunction fcn, void* userData, SparseJacobian& jacobian, double* x, double* fvec, double tol,
                 SparseNewtonWork& w, const SparseNewtonHints& hints, SparseNewtonCounts* counts)
{
    SparseNewtonCounts unused;
    SparseNewtonCounts& c = counts ? *counts : unused;
    c = SparseNewtonCounts{};
    const SparsePattern& pattern = jacobian.pattern();
    const ColumnGroups& groups = jacobian.groups();
    const int n = pattern.n;
    if (fcn == nullptr || n < 1 || !(tol >= 0.0))
        return 0;
    const std::size_t size = std::size_t(n);
    w.values.assign(pattern.nonzeros(), 0.0);
    for (std::vector<double>* v : {&w.scale, &w.newton, &w.gradient, &w.step, &w.trial, &w.trialResidual,
                                   &w.increment, &w.product})
        v->assign(size, 0.0);
    const auto call = [&](const double* at, double* into) {
        ++c.evaluations;
        return fcn(n, at, into, userData) < 0;
    };
    if (call(x, fvec))
        return -1;
    double fnorm = ScaledNorm(n, fvec);
    if (downToFloor(n, fvec, fnorm, x, hints))
        return 1;

    constexpr double epsmch = std::numeric_limits<double>::epsilon();
    const double differenceStep = std::sqrt(epsmch);
    // As hybrd1's 200 (n + 1) evaluations: some two hundred Jacobians.
    const long maxEvaluations = 200L * (groups.count() + 1);
    SparseLu* lu = jacobian.lu();
    double* scale = w.scale.data();
    double delta = 0.0;
    double xnorm = 0.0;
    int iteration = 1;
    int successes = 0, slow = 0, slowJacobians = 0;
    for (;;) {
        // The Jacobian at x, column group by column group, its perturbed point in `trial`.
        std::copy(x, x + n, w.trial.begin());
        for (int g = 0; g < groups.count(); ++g) {
            const int* first = groups.columns.data() + groups.start[std::size_t(g)];
            const int* last = groups.columns.data() + groups.start[std::size_t(g) + 1];
            for (const int* j = first; j != last; ++j) {
                double h = differenceStep * std::max(std::fabs(x[*j]), hints.typical ? hints.typical[*j] : 0.0);
                if (h == 0.0)
                    h = differenceStep;
                w.increment[std::size_t(*j)] = h;
                w.trial[std::size_t(*j)] = x[*j] + h;
            }
            const bool stopped = call(w.trial.data(), w.trialResidual.data());
            for (const int* j = first; j != last; ++j)
                w.trial[std::size_t(*j)] = x[*j];
            if (stopped)
                return -1;
            storeGroupDifferences(pattern, groups, g, w.increment.data(), fvec, w.trialResidual.data(),
                                  w.values.data());
        }
        ++c.jacobians;
        for (int j = 0; j < n; ++j) {
            const SparseIndex begin = pattern.columnStart[std::size_t(j)];
            const int rows = int(pattern.columnStart[std::size_t(j) + 1] - begin);
            const double norm = ScaledNorm(rows, &w.values[std::size_t(begin)]);
            if (iteration == 1)
                scale[j] = norm != 0.0 ? norm : 1.0;
            else
                scale[j] = std::max(scale[j], norm);
        }
        if (iteration == 1) {
            xnorm = ScaledNorm(n, x, scale);
            delta = xnorm != 0.0 ? 100.0 * xnorm : 100.0;
            if (hints.radiusFromResidual) {
                const double reach = 100.0 * ScaledNorm(n, fvec, scale);
                if (reach > delta && std::isfinite(reach))
                    delta = reach;
            }
        }
        bool regular = lu && lu->factor(w.values.data()) == 0;
        if (regular) {
            std::copy(fvec, fvec + n, w.newton.begin());
            lu->solve(w.newton.data());
            regular = std::isfinite(ScaledNorm(n, w.newton.data()));
        }

        // The Jacobian stays until a step is accepted: so do the directions of the steps from it.
        Directions directions;
        directions.qnorm = regular ? ScaledNorm(n, w.newton.data(), scale) : 0.0;
        for (bool fresh = true;; fresh = false) {
            const bool newtonStep = dogleg(pattern, w, fvec, fnorm, regular, delta, directions);
            const double pnorm = ScaledNorm(n, w.step.data(), scale);
            if (iteration == 1)
                delta = std::min(delta, pnorm);
            for (int j = 0; j < n; ++j)
                w.trial[std::size_t(j)] = x[j] + w.step[std::size_t(j)];
            if (call(w.trial.data(), w.trialResidual.data()))
                return -1;
            const double fnorm1 = ScaledNorm(n, w.trialResidual.data());
            const double actual = fnorm1 < fnorm ? 1.0 - (fnorm1 / fnorm) * (fnorm1 / fnorm) : -1.0;
            // The reduction the linear model predicts, from |f + J p|.
            multiply(pattern, w.values.data(), w.step.data(), w.product.data());
            for (int i = 0; i < n; ++i)
                w.product[std::size_t(i)] += fvec[i];
            const double linear = ScaledNorm(n, w.product.data());
            const double predicted = linear < fnorm ? 1.0 - (linear / fnorm) * (linear / fnorm) : 0.0;
            const double ratio = predicted > 0.0 ? actual / predicted : 0.0;
            if (ratio < 0.1) {
                successes = 0;
                delta *= 0.5;
            } else {
                ++successes;
                if (ratio >= 0.5 || successes > 1)
                    delta = std::max(delta, pnorm / 0.5);
                if (std::fabs(ratio - 1.0) <= 0.1)
                    delta = pnorm / 0.5;
            }
            const bool accepted = ratio >= 1e-4;
            if (accepted) {
                std::copy(w.trial.begin(), w.trial.end(), x);
                std::copy(w.trialResidual.begin(), w.trialResidual.end(), fvec);
                xnorm = ScaledNorm(n, x, scale);
                fnorm = fnorm1;
                ++iteration;
            }
            slow = actual >= 0.001 ? 0 : slow + 1;
            if (fresh)
                ++slowJacobians;
            if (actual >= 0.1)
                slowJacobians = 0;
            if (delta <= tol * xnorm || downToFloor(n, fvec, fnorm, x, hints) ||
                (accepted && newtonStep && pnorm <= tol * xnorm))
                return 1;
            if (c.evaluations >= maxEvaluations)
                return 2;
            if (0.1 * std::max(0.1 * delta, pnorm) <= epsmch * xnorm)
                return 3;
            if (slowJacobians == 5 || slow == 10)
                return 4;
            if (accepted)
                break;
        }
    }
}

} // namespace numerics
