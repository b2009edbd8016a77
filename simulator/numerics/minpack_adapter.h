// Powell's hybrid method from MINPACK (hybrd1) for the simulator's algebraic loops.
#pragma once

namespace numerics {

/// Residual f(x) of an n-equation system into fvec; a negative return stops the solver.
using HybridFunction = int (*)(int n, const double *x, double *fvec, void *userData);

/// The Euclidean norm of the n values v_i s_i (s_i = 1 without s), without overflow; NaN when a
/// value is NaN.
double ScaledNorm(int n, const double* v, const double* s = nullptr);

/// Least work-array length hybrd1 accepts for n equations.
int hybrd1WorkLength(int n);

/// Solves fcn(x) = 0 from the start x (overwritten with the solution; fvec gets the residual
/// there) to the relative tolerance tol. Returns MINPACK's info: 0 improper input, 1 converged,
/// 2 too many evaluations, 3 tol too small, 4 no good progress; negative when fcn stopped it.
/// hybrd1 bounds its first step by 100 times the start's size (by 100 from a start at 0). With
/// `radiusFromResidual` the system is a fixed point x = G(x) written f = G(x) - x, whose residual
/// is how far a plain iteration would move the unknowns, and the bound is at least 100 times that:
/// from a start far smaller than its distance to the solution (values near 0 beside unknowns
/// guessed 0) the solver would otherwise creep towards it by doublings of the bound and give up.
int HYBRD1(HybridFunction fcn, void *userData, int n, double *x, double *fvec, double tol,
           double *wa, int lwa, bool radiusFromResidual = false);

} // namespace numerics
