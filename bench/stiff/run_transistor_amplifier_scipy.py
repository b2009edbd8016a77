#!/usr/bin/python3
"""scipy's figures for the transistor amplifier of the public IVP test set as the simulator's BDF
method runs it: the five capacitor voltages as states (z1 = U1 - U2, U3, z3 = U4 - U5, U6,
z5 = U7 - U8), the two transistors' base nodes U2 and U5 solved inside the right-hand side by
Newton's method (each is one equation in one unknown given the states and the node before it),
U8 explicit; run from the test set's start to t = 0.2 at atol = rtol * 1e-6. For each rtol and
solver (scipy's BDF and Radau IIA, their own difference Jacobians) one row: steps, right-hand
sides evaluated, the largest error of U1..U8 at t = 0.2 against the published reference in
tolerances, |y - r| / (rtol |r| + atol), and processor time. U1 is a difference of two voltages
near 3 V that ends at -0.0056, so its own tolerance is a five-hundredth of theirs and it decides
the error at tight tolerances for every solver.

Usage: bench/stiff/run_transistor_amplifier_scipy.py [rtol ...]   (default 1e-4 1e-6 1e-8)
"""
import math
import sys
import time

from scipy.integrate import solve_ivp

UB, UF, ALPHA, BETA = 6.0, 0.026, 0.99, 1e-6
R0, R = 1000.0, 9000.0  # R1..R9 are all R
C1, C2, C3, C4, C5 = 1e-6, 2e-6, 3e-6, 4e-6, 5e-6
G2 = 1.0 / R0 + 2.0 / R
G5 = 3.0 / R
START = [-3.0, 3.0, 3.0, 3.0, 6.0]
REFERENCE = [-0.5562145012262709e-02, 0.3006522471903042e+01, 0.2849958788608128e+01,
             0.2926422536206241e+01, 0.2704617865010554e+01, 0.2761837778393145e+01,
             0.4770927631616772e+01, 0.1236995868091548e+01]


def junction(u):
    return BETA * (math.exp(u / UF) - 1.0)


def junction_slope(u):
    return BETA * math.exp(u / UF) / UF


def solve_node(residual, slope, guess):
    """Newton's method on one node equation, to the last bits."""
    x = guess
    for _ in range(100):
        step = residual(x) / slope(x)
        x -= step
        if abs(step) <= 1e-15 * max(1.0, abs(x)):
            break
    return x


class Amplifier:
    def __init__(self):
        self.guess = [3.0, 3.0]

    def nodes(self, t, y):
        z1, u3, z3, u6, z5 = y
        ue = 0.1 * math.sin(200.0 * math.pi * t)
        u2 = solve_node(lambda u: u - (ue / R0 - z1 / R0 + UB / R + (ALPHA - 1.0) * junction(u - u3)) / G2,
                        lambda u: 1.0 - (ALPHA - 1.0) * junction_slope(u - u3) / G2, self.guess[0])
        g23 = junction(u2 - u3)
        u5 = solve_node(lambda u: u - (2.0 * UB / R - z3 / R - ALPHA * g23 + (ALPHA - 1.0) * junction(u - u6)) / G5,
                        lambda u: 1.0 - (ALPHA - 1.0) * junction_slope(u - u6) / G5, self.guess[1])
        self.guess = [u2, u5]
        g56 = junction(u5 - u6)
        u8 = (UB / R - z5 / R - ALPHA * g56) / (2.0 / R)
        return [z1 + u2, u2, u3, z3 + u5, u5, u6, z5 + u8, u8], ue, g23, g56

    def rates(self, t, y):
        (u1, _, u3, u4, _, u6, u7, _), ue, g23, g56 = self.nodes(t, y)
        f1 = (u1 - ue) / R0
        f3 = -g23 + u3 / R
        f4 = (u4 - UB) / R + ALPHA * g23
        f6 = -g56 + u6 / R
        f7 = (u7 - UB) / R + ALPHA * g56
        return [-f1 / C1, -f3 / C2, -f4 / C3, -f6 / C4, -f7 / C5]


def main():
    rtols = [float(a) for a in sys.argv[1:]] or [1e-4, 1e-6, 1e-8]
    print(f"{'solver':8} {'rtol':>7} {'steps':>7} {'evaluations':>12} {'error (tol)':>12} {'seconds':>8}")
    for rtol in rtols:
        atol = rtol * 1e-6
        for method in ("BDF", "Radau"):
            amplifier = Amplifier()
            began = time.process_time()
            run = solve_ivp(amplifier.rates, (0.0, 0.2), START, method=method, rtol=rtol, atol=atol)
            seconds = time.process_time() - began
            found = amplifier.nodes(0.2, run.y[:, -1])[0]
            error = max(abs(u - r) / (rtol * abs(r) + atol) for u, r in zip(found, REFERENCE))
            print(f"{method:8} {rtol:7.0e} {len(run.t) - 1:7d} {run.nfev:12d} {error:12.3g} {seconds:8.2f}")


if __name__ == "__main__":
    main()
