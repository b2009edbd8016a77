// The Keldor model of the diode network benchmark: an index-1 DAE of N capacitive nodes and N
// nonlinear algebraic loops.
#pragma once

#include <charconv>
#include <cmath>
#include <string>

namespace diodemodels {

/// Node i's capacitance (i from 1): log-spaced from 1e-7 to 1e-3 F.
inline double capacitance(int i, int n) { return std::pow(10.0, -7.0 + 4.0 * double(i - 1) / double(n - 1)); }

/// N nodes v_i with C_i to ground in a chain of resistors R, node 1 fed through R from
/// vs = A sin(2 pi t); each v_i tied through Ra to a node u_i without capacitance, the u nodes a
/// second chain (Rb between neighbours and to ground at both ends), each u_i to ground through a
/// diode Is (exp(u / Vt) - 1). The u_i are written with u_i on both sides, so the processor
/// breaks N coupled nonlinear loops.
inline std::string networkModel(int n)
{
    const std::string N = std::to_string(n);
    auto declare = [](const char* stem, int count) {
        std::string text;
        for (int k = 1; k <= count; k += 10) {
            text += "\treal ";
            for (int i = k; i < k + 10 && i <= count; ++i)
                text += (i > k ? ", " : "") + std::string(stem) + std::to_string(i);
            text += "\n";
        }
        return text;
    };
    std::string text = "class dn" + N + " version 1\nparameters\n\treal R, Ra, Rb, Is, Vt, A\nvariables\n";
    text += declare("v", n) + declare("u", n) + declare("d", n) + "\treal vs, den\n";
    text += "equations\n\tvs = A*sin(6.283185307179586*t)\n\tden = 1.0/Ra + 2.0/Rb\n";
    for (int i = 1; i <= n; ++i) {
        const std::string k = std::to_string(i);
        const std::string left = i > 1 ? "u" + std::to_string(i - 1) : "0.0";
        const std::string right = i < n ? "u" + std::to_string(i + 1) : "0.0";
        text += "\td" + k + " = Is*(exp(u" + k + "/Vt) - 1.0)\n";
        text += "\tu" + k + " = (v" + k + "/Ra + (" + left + " + " + right + ")/Rb - d" + k + ")/den\n";
    }
    for (int i = 1; i <= n; ++i) {
        const std::string k = std::to_string(i);
        std::string rate = "(" + (i == 1 ? std::string("vs") : "v" + std::to_string(i - 1)) + " - v" + k + ")/R - (v" +
                           k + " - u" + k + ")/Ra";
        if (i < n)
            rate += " + (v" + std::to_string(i + 1) + " - v" + k + ")/R";
        char c[32];
        const auto written = std::to_chars(c, c + sizeof c, capacitance(i, n)); // the shortest exact form
        text += "\tv" + k + " = int((" + rate + ")/" + std::string(c, written.ptr) + ")\n";
    }
    return text;
}

} // namespace diodemodels
