// Powell's hybrid method from MINPACK for the simulator's algebraic loops.
//
// Method: hybrd of the Debian MINPACK library (Fortran), called as its hybrd1 calls it: a dogleg
// trust-region Newton method with a forward-difference Jacobian updated by Broyden rank-one
// steps, unit scaling; at most 200 (n + 1) evaluations. The Fortran routine's residual takes no
// user data, so the routine and its data for the call in progress are kept in a per-thread slot,
// saved and restored around each call.
#include "simulator/numerics/minpack_adapter.h"

#include <minpack.h>

#include <algorithm>
#include <cmath>

namespace numerics {

namespace {

struct ActiveFunction {
    HybridFunction fcn;
    void *userData;
};

thread_local ActiveFunction *t_active = nullptr;

void residualBridge(int *n, double *x, double *fvec, int *iflag)
{
    if (t_active->fcn(*n, x, fvec, t_active->userData) < 0)
        *iflag = -1;
}

} // namespace

double ScaledNorm(int n, const double* v, const double* s)
{
    double largest = 0.0;
    for (int i = 0; i < n; ++i) {
        const double a = std::fabs(s ? s[i] * v[i] : v[i]);
        if (!(a <= largest))
            largest = a;
    }
    if (largest == 0.0 || !std::isfinite(largest))
        return largest;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        const double r = (s ? s[i] * v[i] : v[i]) / largest;
        sum += r * r;
    }
    return largest * std::sqrt(sum);
}

int hybrd1WorkLength(int n)
{
    return n * (3 * n + 13) / 2;
}

int HYBRD1(HybridFunction fcn, void *userData, int n, double *x, double *fvec, double tol,
           double *wa, int lwa, bool radiusFromResidual)
{
    if (fcn == nullptr || n < 1 || tol < 0.0 || lwa < hybrd1WorkLength(n))
        return 0;
    // hybrd makes its first bound factor |x| (factor from a start at 0).
    double factor = 100.0;
    if (radiusFromResidual) {
        if (fcn(n, x, fvec, userData) < 0)
            return -1;
        const double xnorm = ScaledNorm(n, x);
        const double reach = xnorm > 0.0 ? ScaledNorm(n, fvec) / xnorm : ScaledNorm(n, fvec);
        if (reach > 1.0 && std::isfinite(reach))
            factor *= reach;
    }
    ActiveFunction active{fcn, userData};
    ActiveFunction *const outer = t_active;
    t_active = &active;
    // hybrd1's work array: the scaling (all 1), qtf, four vectors, R and the Jacobian.
    int maxfev = 200 * (n + 1), ml = n - 1, mu = n - 1, mode = 2, nprint = 0, nfev = 0, info = 0;
    int lr = n * (n + 1) / 2;
    double epsfcn = 0.0;
    double *diag = wa;
    std::fill(diag, diag + n, 1.0);
    hybrd_(residualBridge, &n, x, fvec, &tol, &maxfev, &ml, &mu, &epsfcn, diag, &mode, &factor, &nprint, &info,
           &nfev, wa + 6 * n + lr, &n, wa + 6 * n, &lr, wa + n, wa + 2 * n, wa + 3 * n, wa + 4 * n, wa + 5 * n);
    t_active = outer;
    return info == 5 ? 4 : info;
}

} // namespace numerics
