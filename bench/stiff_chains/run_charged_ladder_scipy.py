#!/usr/bin/python3
"""scipy's figures for the charged RC ladder measured by the simulator's BDF method: 2000 stages,
capacitances log-spaced from 1e-6 to 1 (as chain_models.h spreads them), resistances 1, the first
node fed through one from sin(2 pi t), the last node open, every node charged to 0.1, run to t = 2
at atol 1e-10. For each rtol and solver (scipy's BDF and Radau IIA, given the constant Jacobian,
and BDF given only its sparsity) one row: the error at t = 2 of v1, v442, v1000 and v2000 in their
own tolerances, |y - r| / (rtol |r| + atol), the largest error over the ladder in tolerances of
its largest node (normwise), right-hand sides evaluated and processor time. Node 442 crosses zero
near t = 2 (0.00032 against 0.19 at node 207), so its own tolerance is a six-hundredth of its
neighbours' and its figure swings with every solver's global error. Reference: Radau IIA at rtol
1e-10, atol 1e-14.

Usage: bench/stiff_chains/run_charged_ladder_scipy.py [rtol ...]   (default 1e-4 1e-6)
"""
import sys
import time

import numpy as np
import scipy.sparse as sp
from scipy.integrate import solve_ivp

STAGES = 2000
ATOL = 1e-10
FINISH = 2.0
NODES = [1, 442, 1000, 2000]
W = 2.0 * np.pi


def problem(n=STAGES):
    c = np.array([10.0 ** (-6.0 + 6.0 * i / (n - 1)) for i in range(n)])
    main = -2.0 * np.ones(n)
    main[-1] = -1.0
    jac = (sp.diags(1.0 / c) @ sp.diags([np.ones(n - 1), main, np.ones(n - 1)], [-1, 0, 1])).tocsc()
    calls = [0]

    def f(t, y):
        calls[0] += 1
        d = jac @ y
        d[0] += np.sin(W * t) / c[0]
        return d

    return f, jac, calls


def main():
    rtols = [float(a) for a in sys.argv[1:]] or [1e-4, 1e-6]
    f, jac, calls = problem()
    y0 = np.full(STAGES, 0.1)
    ref = solve_ivp(f, (0.0, FINISH), y0, method="Radau", rtol=1e-10, atol=1e-14, jac=jac).y[:, -1]
    print("| rtol | solver | " + " | ".join("v%d (tol)" % k for k in NODES) +
          " | normwise | evaluations | processor time (s) |")
    print("|---|---|" + "---:|" * (len(NODES) + 3))
    for rtol in rtols:
        for name, method, given in (("scipy BDF, Jacobian", "BDF", dict(jac=jac)),
                                    ("scipy BDF, sparsity", "BDF", dict(jac_sparsity=jac != 0)),
                                    ("scipy Radau, Jacobian", "Radau", dict(jac=jac))):
            calls[0] = 0
            start = time.process_time()
            y = solve_ivp(f, (0.0, FINISH), y0, method=method, rtol=rtol, atol=ATOL, **given).y[:, -1]
            seconds = time.process_time() - start
            own = np.abs(y - ref) / (rtol * np.abs(ref) + ATOL)
            normwise = np.max(np.abs(y - ref)) / (rtol * np.max(np.abs(ref)) + ATOL)
            print("| %g | %s | %s | %.2f | %d | %.2f |" % (
                rtol, name, " | ".join("%.3g" % own[k - 1] for k in NODES), normwise, calls[0], seconds))


if __name__ == "__main__":
    main()
