#!/usr/bin/python3
"""Runs the simulator's stiff-method benchmark and, in the same run, an independent solution of
the same problems with scipy.integrate.solve_ivp (BDF and LSODA, Debian's python3-scipy; Radau
too for the kinetics), and prints one table: steps, model evaluations (every call of the
right-hand side, those of the difference-quotient Jacobians included), Jacobians, time per run
and the error of the final state in units of the tolerance,
max_i |y_i - ref_i| / (rtol |ref_i| + atol).

The two-stage amplifier of the public test set (five capacitor voltages as states, its base
nodes in loops) is compared on its eight node voltages at t = 0.2 with the test set's published
reference; scipy solves it as run_transistor_amplifier_scipy.py does, the base nodes inside the
right-hand side.

References: Robertson at t = 1e11 from the published test set; Van der Pol (mu = 1000) at
t = 3000 and the transistor amplifier at t = 0.1 from scipy's Radau at rtol = atol = 1e-12 (the
amplifier's two algebraic loops solved by Newton's method inside its right-hand side); the
kinetics (eight species, rate constants 1e-9..1e10, absolute tolerance 1e-10) at t = 1e10 from
scipy's Radau at rtol 1e-13, atol 1e-24. The amplifier is run by the simulator's BDF method
alone: its loops make it implicit.

Usage: bench/stiff/run_stiff_benchmark.py [path of bench_stiff_methods [that of an earlier build]]
The rows of an earlier build, when given, stand under this build's, marked "earlier build".
"""
import json
import math
import os
import subprocess
import sys
import time

import numpy as np
from scipy.integrate import solve_ivp

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_transistor_amplifier_scipy as two_stage  # noqa: E402  (the two-stage amplifier, its node voltages)

TOLERANCES = [1e-4, 1e-6, 1e-8]
ROBERTSON_REFERENCE = [2.083340149701255e-8, 8.333360770334713e-14, 0.9999999791665050]
# The species that have reacted away by t = 1e10 are zero (below 1e-25 in the reference run).
KINETICS_REFERENCE = [0.0, 0.0, 0.0, 0.02836267533534016, 0.0, 6.973654905887207e-08, 0.4863186274640473, 0.0]
KINETICS_RATES = [0.04, 3e7, 1e4, 1e-6, 1e3, 1e10, 1e5, 1e-9, 200.0, 5e-3]


def robertson(t, y):
    return [-0.04 * y[0] + 1.0e4 * y[1] * y[2],
            0.04 * y[0] - 1.0e4 * y[1] * y[2] - 3.0e7 * y[1] * y[1],
            3.0e7 * y[1] * y[1]]


def van_der_pol(t, y):
    return [y[1], 1000.0 * (1.0 - y[0] * y[0]) * y[1] - y[0]]


def kinetics(t, y):
    k1, k2, k3, k4, k5, k6, k7, k8, k9, k10 = KINETICS_RATES
    a, b, c, d, e, f, g, h = y
    r1, r2, r3, r4, r5 = k1 * a, k2 * b * b, k3 * b * c, k4 * c, k5 * d * a
    r6, r7, r8, r9, r10 = k6 * e, k7 * f * f, k8 * g, k9 * g * b, k10 * h
    return [-r1 + r3 - r5, r1 - r2 - r3 - r9 + r10, r2 - r4, r4 - r5 + r6, r5 - r6, r6 - 2.0 * r7 + 2.0 * r8,
            r7 - r8 - r9 + r10, r9 - r10]


AMPLIFIER = dict(vcc=12.0, rsup=10.0, cd=100e-6, r1=47e3, r2=10e3, rc=4.7e3, re=1e3, ce=100e-6, rs=600.0,
                 c1=10e-6, c2=10e-6, ll=1e-3, rl=10e3, Is=1e-14, vt=0.02585, bf=100.0, br=1.0, vamp=0.1,
                 omega=2000.0 * math.pi)
_loop_guess = [0.0, 0.0]


def amplifier_loops(t, y):
    """The base and collector voltages (vb, vc) that satisfy the two loop equations, by Newton's
    method from the last solution; with the transistor's currents they need."""
    p = AMPLIFIER
    v1, vd, ve, il, v2 = y
    vin = p["vamp"] * math.sin(p["omega"] * t)
    vb, vc = _loop_guess
    for _ in range(100):
        ebf = p["Is"] * math.exp((vb - ve) / p["vt"])
        ebr = p["Is"] * math.exp((vb - vc) / p["vt"])
        ibf, ibr = ebf - p["Is"], ebr - p["Is"]
        ib = ibf / p["bf"] + ibr / p["br"]
        ic = ibf - ibr - ibr / p["br"]
        f1 = vb - p["r2"] * ((vin - v1 - vb) / p["rs"] + (vd - vb) / p["r1"] - ib)
        f2 = vc - (vd - p["rc"] * (ic + il))
        dbf, dbr = ebf / p["vt"], ebr / p["vt"]
        j11 = 1.0 + p["r2"] * (1.0 / p["rs"] + 1.0 / p["r1"] + dbf / p["bf"] + dbr / p["br"])
        j12 = -p["r2"] * dbr / p["br"]
        j21 = p["rc"] * (dbf - dbr * (1.0 + 1.0 / p["br"]))
        j22 = 1.0 + p["rc"] * dbr * (1.0 + 1.0 / p["br"])
        det = j11 * j22 - j12 * j21
        dvb, dvc = (f1 * j22 - f2 * j12) / det, (j11 * f2 - j21 * f1) / det
        vb, vc = vb - dvb, vc - dvc
        if abs(dvb) <= 1e-15 * (1.0 + abs(vb)) and abs(dvc) <= 1e-15 * (1.0 + abs(vc)):
            break
    _loop_guess[:] = [vb, vc]
    return vb, vc, vin, ibf, ibr, ib, ic


def amplifier(t, y):
    p = AMPLIFIER
    v1, vd, ve, il, v2 = y
    vb, vc, vin, ibf, ibr, ib, ic = amplifier_loops(t, y)
    isrc = (vin - v1 - vb) / p["rs"]
    i1 = (vd - vb) / p["r1"]
    irc = (vd - vc) / p["rc"]
    return [isrc / p["c1"], ((p["vcc"] - vd) / p["rsup"] - i1 - irc) / p["cd"],
            (ic + ib - ve / p["re"]) / p["ce"], (vc - v2 - p["rl"] * il) / p["ll"], il / p["c2"]]


PROBLEMS = {
    "Robertson": dict(f=robertson, y0=[1.0, 0.0, 0.0], t_end=1e11, atol_per_rtol=1e-6),
    "VanDerPol": dict(f=van_der_pol, y0=[2.0, 0.0], t_end=3000.0, atol_per_rtol=1.0),
    "Amplifier": dict(f=amplifier, y0=[0.0] * 5, t_end=0.1, atol_per_rtol=1.0, simulator_only=True),
    "Kinetics": dict(f=kinetics, y0=[1.0, 0.0, 0.0, 1e-3, 0.0, 0.0, 0.0, 0.0], t_end=1e10, atol=1e-10,
                     tolerances=[1e-4, 5e-5, 3e-5, 1e-5, 1e-6, 1e-7, 1e-8], methods=("BDF", "LSODA", "Radau")),
    # The node voltages U1..U8 stand for the state; f and y0 are those of the five states.
    "TwoStageAmplifier": dict(f=None, y0=[-3.0, 3.0, 3.0, 3.0, 6.0], t_end=0.2, atol_per_rtol=1e-6,
                              methods=("BDF", "Radau"), nodes=8),
}


def absolute_tolerance(p, rtol):
    return p["atol"] if "atol" in p else p["atol_per_rtol"] * rtol


def reference(name):
    if name == "Robertson":
        return np.array(ROBERTSON_REFERENCE)
    if name == "Kinetics":
        return np.array(KINETICS_REFERENCE)
    if name == "TwoStageAmplifier":
        return np.array(two_stage.REFERENCE)
    p = PROBLEMS[name]
    sol = solve_ivp(p["f"], (0.0, p["t_end"]), p["y0"], method="Radau", rtol=1e-12, atol=1e-12)
    return sol.y[:, -1]


def error_in_tolerances(y, ref, rtol, atol):
    y = np.asarray(y)
    return float(np.max(np.abs(y - ref) / (rtol * np.abs(ref) + atol)))


def simulator_rows(binary, mark=""):
    out = subprocess.run([binary, "--benchmark_format=json", "--benchmark_min_time=0.2"],
                         check=True, capture_output=True, text=True).stdout
    rows = []
    for b in json.loads(out)["benchmarks"]:
        problem, method = b["label"].split(" ", 1)
        method = "BDF" if method == "BackwDiffForm" else method
        p = PROBLEMS[problem]
        y = ([b["v_U%d" % (i + 1)] for i in range(p["nodes"])] if "nodes" in p
             else [b["y%d" % (i + 1)] for i in range(len(p["y0"]))])
        rows.append(dict(problem=problem, solver="simulator " + method + mark, rtol=b["rtol"],
                         steps=int(b["steps"]), evaluations=int(b["evaluations"]),
                         jacobians=int(b["jacobians"]), ms=b["real_time"], boxes=int(b["boxes"]),
                         y=y, t_end=b["t_end"]))
    return rows


def scipy_rows():
    rows = []
    for name, p in PROBLEMS.items():
        if p.get("simulator_only"):
            continue
        for method in p.get("methods", ("BDF", "LSODA")):
            for rtol in p.get("tolerances", TOLERANCES):
                atol = absolute_tolerance(p, rtol)
                calls = [0]
                amplifier = two_stage.Amplifier() if "nodes" in p else None
                rates = amplifier.rates if amplifier else p["f"]

                def f(t, y):
                    calls[0] += 1
                    return rates(t, y)

                best = None
                for _ in range(3):
                    calls[0] = 0
                    start = time.perf_counter()
                    sol = solve_ivp(f, (0.0, p["t_end"]), p["y0"], method=method, rtol=rtol, atol=atol)
                    elapsed = (time.perf_counter() - start) * 1000.0
                    best = elapsed if best is None else min(best, elapsed)
                y = amplifier.nodes(sol.t[-1], sol.y[:, -1])[0] if amplifier else list(sol.y[:, -1])
                rows.append(dict(problem=name, solver="scipy " + method, rtol=rtol, steps=len(sol.t) - 1,
                                 evaluations=calls[0], jacobians=int(sol.njev), ms=best,
                                 boxes=0 if sol.success else 1, y=y, t_end=sol.t[-1]))
    return rows


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else "build/bench/stiff/bench_stiff_methods"
    rows = simulator_rows(binary) + scipy_rows()
    earlier = " (earlier build)"
    if len(sys.argv) > 2:
        rows += simulator_rows(sys.argv[2], earlier)
    refs = {name: reference(name) for name in PROBLEMS}
    print("| problem | rtol | solver | steps | evaluations | Jacobians | time per run (ms) | error / tolerance | clean |")
    print("|---|---|---|---:|---:|---:|---:|---:|---|")
    order = {"simulator BDF": 0, "simulator Vode-Stiff": 1, "scipy BDF": 2, "scipy LSODA": 3, "scipy Radau": 4}
    rows.sort(key=lambda r: (r["problem"], -r["rtol"], order[r["solver"].removesuffix(earlier)],
                             r["solver"].endswith(earlier)))
    for r in rows:
        atol = absolute_tolerance(PROBLEMS[r["problem"]], r["rtol"])
        reached = abs(r["t_end"] - PROBLEMS[r["problem"]]["t_end"]) <= 1e-9 * PROBLEMS[r["problem"]]["t_end"]
        error = error_in_tolerances(r["y"], refs[r["problem"]], r["rtol"], atol)
        print("| %s | %.0e | %s | %d | %d | %d | %.2f | %.2f | %s |" % (
            r["problem"], r["rtol"], r["solver"], r["steps"], r["evaluations"], r["jacobians"], r["ms"],
            error, "yes" if reached and r["boxes"] == 0 else "NO"))


if __name__ == "__main__":
    main()
