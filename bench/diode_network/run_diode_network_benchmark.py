#!/usr/bin/python3
"""Runs the diode network benchmark and, in the same run, scipy.integrate.solve_ivp(method="BDF")
on the reduced ODE of the same network (Debian's python3-scipy), and prints the tables.

The network (bench/diode_network/diode_models.h): N nodes v_i with C_i to ground (1e-7 to 1e-3 F,
log-spaced) in a chain of resistors R fed from vs = 3 sin(2 pi t), each tied through Ra to a node
u_i of a second chain (Rb) whose nodes go to ground through diodes. The simulator integrates the
DAE (N states, N algebraic loops) with BDF; scipy integrates the ODE in v alone, each evaluation
solving the N diode equations for u by Newton's method (tridiagonal), with the exact Jacobian
dv'/dv (dense: u depends on every v). Both at rtol 1e-6, atol 1e-12.

Tables:
1. Per N: the start of a run from rest and from every node charged to 1 V (its time, to the
   start's output sample, and the model evaluations made for the start's derivatives; a start
   refused with a message box is marked so), the whole run to 1e-6 s from rest (the shared
   case's measurement: nearly all start), and the peak resident size of that run.
2. Per N: the whole run from rest to t = 1 against scipy's: time, processor time, the ratio of the
   processor times, steps, evaluations, Jacobians, peak, and the difference of the final node
   voltages from scipy's, normwise in units of the tolerance, max |v - v_scipy| / (rtol max |v_scipy|
   + atol).
3. The growth of the start's time and of the whole run's from one N to the next.

Each simulator run is made in a process of its own (so that its peak resident size is the run's)
after the models were processed in another, and repeated while it takes under a second, the
fastest kept. scipy's runs are the fastest of a few where they take under two seconds, else one,
on one thread (as the simulator). The node voltages of each run are kept in the code folder
(nodes-N-FINISH-CHARGED.txt) for comparisons between builds.

Usage: bench/diode_network/run_diode_network_benchmark.py [path of bench_diode_network] [folder]
"""
import json
import os
import subprocess
import sys
import tempfile
import time

# scipy on one thread, as the simulator runs: its dense LU would otherwise take every core.
for _variable in ("OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ.setdefault(_variable, "1")

import numpy as np
from scipy.integrate import solve_ivp
from scipy.linalg import solve_banded

NODES = [200, 500, 1000, 2000]
FINISHES = [1e-6, 1.0]
RTOL, ATOL = 1e-6, 1e-12
R, RA, RB, IS, VT, AMP = 1000.0, 1000.0, 100.0, 1e-6, 0.05, 3.0


def reduced(n):
    """The right-hand side of the reduced ODE and its Jacobian, sharing the last u found."""
    c = 10.0 ** (-7.0 + 4.0 * np.arange(n) / (n - 1))
    den = 1.0 / RA + 2.0 / RB
    u = np.zeros(n)
    calls = [0]

    def solve_u(v):
        # g(u) = den u - v / Ra - (u_left + u_right) / Rb + Is (exp(u / Vt) - 1) = 0
        nonlocal u
        x = u.copy()
        band = np.zeros((3, n))
        band[0, 1:] = -1.0 / RB
        band[2, :-1] = -1.0 / RB
        for _ in range(100):
            e = np.exp(x / VT)
            g = den * x - v / RA + IS * (e - 1.0)
            g[1:] -= x[:-1] / RB
            g[:-1] -= x[1:] / RB
            band[1] = den + IS / VT * e
            dx = solve_banded((1, 1), band, g)
            x -= dx
            if np.max(np.abs(dx)) <= 1e-15 + 1e-13 * np.max(np.abs(x)):
                break
        u = x
        band[1] = den + IS / VT * np.exp(x / VT)
        return x, band

    def f(t, v):
        calls[0] += 1
        uu, _ = solve_u(v)
        d = -(v - uu) / RA
        d[0] += (AMP * np.sin(2.0 * np.pi * t) - v[0]) / R
        d[1:] += (v[:-1] - v[1:]) / R
        d[:-1] += (v[1:] - v[:-1]) / R
        return d / c

    def jac(t, v):
        _, band = solve_u(v)
        dudv = solve_banded((1, 1), band, np.identity(n) / RA)
        j = dudv / RA
        j[np.arange(n), np.arange(n)] -= 1.0 / RA + 2.0 / R
        j[n - 1, n - 1] += 1.0 / R
        j[np.arange(1, n), np.arange(n - 1)] += 1.0 / R
        j[np.arange(n - 1), np.arange(1, n)] += 1.0 / R
        return j / c[:, None]

    return f, jac, calls


def scipy_run(n, finish):
    best = best_cpu = None
    tries = 3
    sol = calls = None
    for _ in range(tries):
        f, jac, calls = reduced(n)
        start, start_cpu = time.perf_counter(), time.process_time()
        sol = solve_ivp(f, (0.0, finish), np.zeros(n), method="BDF", rtol=RTOL, atol=ATOL, jac=jac)
        elapsed, elapsed_cpu = time.perf_counter() - start, time.process_time() - start_cpu
        best = elapsed if best is None else min(best, elapsed)
        best_cpu = elapsed_cpu if best_cpu is None else min(best_cpu, elapsed_cpu)
        if elapsed > 2.0:
            break
    return dict(seconds=best, cpu=best_cpu, steps=len(sol.t) - 1, evaluations=calls[0], jacobians=int(sol.njev),
                y=sol.y[:, -1], success=sol.success)


def simulator_run(binary, name, env, key=None):
    """The case run in a process of its own; with a `key`, again while a run takes under a second
    (five at most), and the run of the smallest `key`."""
    best = None
    for _ in range(5 if key else 1):
        out = subprocess.run([binary, "--benchmark_format=json", "--benchmark_filter=^%s$" % name],
                             check=True, capture_output=True, text=True, env=env).stdout
        b = json.loads(out)["benchmarks"][0]
        if best is None or b[key] < best[key]:
            best = b
        if not key or b["run_s"] > 1.0:
            break
    return best


def nodes(folder, n, finish_index, charged):
    return np.loadtxt(os.path.join(folder, "nodes-%d-%d-%d.txt" % (n, finish_index, charged)))


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else "build/bench/diode_network/bench_diode_network"
    folder = sys.argv[2] if len(sys.argv) > 2 else tempfile.mkdtemp(prefix="orvanta-diode-network-")
    env = dict(os.environ)
    env["ORVANTA_DIODE_NETWORK_DIR"] = folder
    for index in range(len(NODES)):
        simulator_run(binary, "BM_Process/%d/iterations:1/manual_time" % index, env)
    runs = {}
    for index, n in enumerate(NODES):
        for charged in (0, 1):
            runs[(n, 0, charged)] = simulator_run(
                binary, "BM_Run/%d/0/%d/iterations:1/manual_time" % (index, charged), env, "start_s")
        runs[(n, 1, 0)] = simulator_run(
            binary, "BM_Run/%d/1/0/iterations:1/manual_time" % index, env, "run_cpu_s")
    reference = {(n, k): scipy_run(n, finish) for n in NODES for k, finish in enumerate(FINISHES)}

    def clean(r, finish):
        return "yes" if r["boxes"] == 0 and abs(r["t_end"] - finish) <= 1e-12 * max(1.0, finish) else "NO"

    print("| N | start from rest (s) | its evaluations for the derivatives | start charged to 1 V (s) | "
          "its evaluations for the derivatives | "
          "run to 1e-6 s (s) | scipy BDF to 1e-6 s (s) | peak of that run (MB) | clean |")
    print("|---:|---:|---:|---:|---:|---:|---:|---:|---|")
    def start(r):
        # A run refused at its start (a message box, no sample) has no start to time.
        return ("%.3f | %d" % (r["start_s"], r["start_evaluations"])) if r["start_s"] > 0 else "refused | -"

    for n in NODES:
        rest, charged = runs[(n, 0, 0)], runs[(n, 0, 1)]
        print("| %d | %s | %s | %.3f | %.3f | %.1f | %s |" % (
            n, start(rest), start(charged), rest["run_s"], reference[(n, 0)]["seconds"], rest["peak_MiB"] * 1.048576,
            "yes" if clean(rest, FINISHES[0]) == "yes" and clean(charged, FINISHES[0]) == "yes" else "NO"))

    print()
    print("| N | solver | time (s) | processor time (s) | ratio of processor times | steps | evaluations | "
          "Jacobians | peak (MB) | difference / tolerance | clean |")
    print("|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|---|")
    for n in NODES:
        ref, r = reference[(n, 1)], runs[(n, 1, 0)]
        print("| %d | scipy BDF | %.3f | %.3f | | %d | %d | %d | | | %s |" % (
            n, ref["seconds"], ref["cpu"], ref["steps"], ref["evaluations"], ref["jacobians"],
            "yes" if ref["success"] else "NO"))
        v = nodes(folder, n, 1, 0)
        difference = np.max(np.abs(v - ref["y"])) / (RTOL * np.max(np.abs(ref["y"])) + ATOL)
        print("| %d | simulator BDF | %.3f | %.3f | %.2f | %d | %d | %d | %.1f | %.2f | %s |" % (
            n, r["run_s"], r["run_cpu_s"], r["run_cpu_s"] / ref["cpu"], r["steps"], r["evaluations"], r["jacobians"],
            r["peak_MiB"] * 1.048576, difference, clean(r, FINISHES[1])))

    print()
    print("| from N to N | start from rest | start charged | run to t = 1 | scipy's run to t = 1 |")
    print("|---|---:|---:|---:|---:|")

    def growth(later, earlier):
        # A start that was refused took no time: no figure.
        return "%.2fx" % (later / earlier) if earlier > 0 and later > 0 else "-"

    for a, b in zip(NODES, NODES[1:]):
        print("| %d -> %d | %s | %s | %s | %s |" % (
            a, b, growth(runs[(b, 0, 0)]["start_s"], runs[(a, 0, 0)]["start_s"]),
            growth(runs[(b, 0, 1)]["start_s"], runs[(a, 0, 1)]["start_s"]),
            growth(runs[(b, 1, 0)]["run_cpu_s"], runs[(a, 1, 0)]["run_cpu_s"]),
            growth(reference[(b, 1)]["cpu"], reference[(a, 1)]["cpu"])))
    print()
    print("Node voltages kept in " + folder)


if __name__ == "__main__":
    main()
