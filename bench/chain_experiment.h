// The experiment of the benchmarks' chain model of N parameters k<i>, N initial conditions
// i<i>, N states x<i> and their rates dx<i>: the texts of its parameter, run and plot files.
#pragma once

#include <string>

namespace chainexperiment {

/// Every parameter and initial condition with a value.
inline std::string parameterText(int n)
{
    std::string text = "#Formatver\t3\n#Hclass\tchain\n#DParam \n";
    for (int i = 0; i < n; ++i)
        text += "\tk" + std::to_string(i) + "\t" + std::to_string(i % 97) + ".25\n";
    text += "#DIncond\n";
    for (int i = 0; i < n; ++i)
        text += "\ti" + std::to_string(i) + "\t-" + std::to_string(i % 89) + ".5\n";
    return text;
}

/// RK4 from 0 to 5, after n lines that set the step and the communication interval.
inline std::string runSpecText(int n)
{
    std::string text = "#Hclass\tchain\n#Iprocsr\t0\n#Imethod\t2\n#Tstart \t0\n#Tfinish\t5\n";
    for (int i = 0; i < n; ++i)
        text += i % 2 ? "#Tcomint\t1\t0.1\n" : "#Tstep  \t0.01\n";
    return text;
}

/// 26 curves on the model's last states and rates, the ones a name search meets last.
inline std::string plotSpecText(int n)
{
    std::string text = "#Formatver\t3\n#Hclass\tchain\n#Oxaxis\tx" + std::to_string(n - 1) + "\t-1\t1\t0\n";
    for (int c = 0; c < 26; ++c)
        text += "#Oyaxis\t0\t" + std::string(c % 2 ? "dx" : "x") + std::to_string(n - 1 - c) + "\t-1\t1\t" +
                std::to_string(c) + "\t1\t1\t1\t0\tcurve_" + std::to_string(c) + "\n";
    return text;
}

} // namespace chainexperiment
