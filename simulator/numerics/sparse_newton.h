// Powell's hybrid method for large nonlinear systems of known sparse structure: the simulator's
// algebraic loops and consistent start when they couple many unknowns thinly.
#pragma once

#include "simulator/numerics/minpack_adapter.h"

#include <vector>

namespace numerics {

class SparseJacobian;

/// The vectors of a solve, kept by the caller from one solve to the next (a trap inside the
/// function leaves the solver's frames without unwinding them).
struct SparseNewtonWork {
    std::vector<double> values;   ///< the Jacobian in its structure's order
    std::vector<double> scale;    ///< the unknowns' scale factors
    std::vector<double> newton;   ///< the Newton direction J^-1 f
    std::vector<double> gradient; ///< the scaled gradient direction
    std::vector<double> step;
    std::vector<double> trial, trialResidual;
    std::vector<double> increment, product;
};

/// What the caller knows of its unknowns and its residual.
struct SparseNewtonHints {
    /// Unknown j is differenced by sqrt(uround) max(|x_j|, typical_j), or sqrt(uround) when that is
    /// 0 (typical_j = 0 without them).
    const double* typical = nullptr;
    /// For each residual the size below which its evaluation's roundoff makes it no different from
    /// 0 (0 for every residual without them).
    const double* floor = nullptr;
    /// For a fixed point x = G(x) written f = G(x) - x, whose residuals are in the unknowns' units:
    /// the fraction of the largest |x_j| within which a residual is the roundoff of the system's
    /// values, added to floor_i (0: none). The solver's own test takes its steps relative to the
    /// size of all the unknowns together too; an unknown whose solution is 0 is known no closer.
    double roundoff = 0.0;
    /// The same fixed point: the first trust radius admits a step 100 times as long as the start's
    /// residual, where the start's own size would bound it more tightly (see HYBRD1).
    bool radiusFromResidual = false;
};

/// True when every |f_i| of the n residuals at x is at most floor_i + roundoff max |x_j|: the
/// residual is as small as its evaluation can tell (false without floors or roundoff).
bool ResidualDownToFloor(int n, const double* f, const double* x, const SparseNewtonHints& hints);

/// What a solve cost.
struct SparseNewtonCounts {
    long evaluations = 0;    ///< calls of the function, the Jacobians' included
    long jacobians = 0;      ///< Jacobians formed (and factored)
};

/// Solves fcn(x) = 0 for the n = jacobian.pattern().n unknowns x (overwritten with the solution;
/// fvec gets the residual there) as HYBRD1 does, to the relative tolerance tol, with a Newton
/// step from the Jacobian differenced by the structure's column groups and factored by its LU.
/// Converged also when a Newton step of relative size tol at most was taken, or when every
/// residual is down to its floor. The first trust radius is hybrd1's, or as HYBRD1 makes it with
/// `radiusFromResidual`. Returns HYBRD1's info: 0 improper input, 1 converged, 2 too many
/// evaluations, 3 tol too small, 4 no good progress; negative when fcn stopped it.
int SparseNewton(HybridFunction fcn, void* userData, SparseJacobian& jacobian, double* x, double* fvec, double tol,
                 SparseNewtonWork& work, const SparseNewtonHints& hints = {}, SparseNewtonCounts* counts = nullptr);

} // namespace numerics
