// Test support: one DAE problem for the DAE integrator, with its work arrays sized as the
// simulator sizes them, and the sparse matrix type set up on it.
#pragma once

#include "simulator/numerics/ddassl.h"
#include "simulator/numerics/ddastp.h"
#include "simulator/numerics/sparse_jacobian.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>
#include <vector>

namespace daetest {

/// One DAE problem with its work arrays sized as the simulator sizes them, driven one step per
/// call with vector tolerances.
struct DaeProblem {
    int neq;
    double t = 0.0;
    std::vector<double> y, yp, rtol, atol, rwork;
    std::vector<int> iwork;
    std::array<int, 15> info{};
    int lrw, liw;
    int idid = 0;
    double rpar = 0.0;
    int ipar = 0;

    /// With `sparse`, set up for the sparse matrix type (as `useSparse` does), else the dense one.
    DaeProblem(std::vector<double> y0, std::vector<double> yp0, double rt, double at,
               numerics::SparseJacobian *sparse = nullptr)
        : neq(static_cast<int>(y0.size())), y(std::move(y0)), yp(std::move(yp0)), rtol(neq, rt), atol(neq, at),
          iwork(neq + 20, 0), lrw(int(numerics::DaeRealWorkLength(neq, sparse))), liw(neq + 20)
    {
        rwork.assign(std::size_t(lrw), 0.0);
        info[1] = 1; // vector tolerances
        info[2] = 1; // one step per call
        if (sparse) {
            info[11] = 1;
            numerics::DaeAttachSparseMatrix(iwork.data(), sparse);
        }
    }

    void call(numerics::DaeResidual res, double tout)
    {
        numerics::DDASSL(res, &neq, &t, y.data(), yp.data(), &tout, info.data(), rtol.data(), atol.data(),
                         &idid, rwork.data(), &lrw, iwork.data(), &liw, &rpar, &ipar, nullptr);
    }

    /// Steps until TOUT is reached or a call fails; returns the number of calls.
    int runTo(numerics::DaeResidual res, double tout, int maxCalls = 100000)
    {
        int calls = 0;
        do {
            call(res, tout);
            ++calls;
        } while (idid == 1 && calls < maxCalls);
        return calls;
    }
};

/// The problem set up for the sparse matrix type with the work length it needs.
inline void useSparse(DaeProblem &p, numerics::SparseJacobian &sparse)
{
    p.info[11] = 1;
    p.lrw = int(numerics::DaeRealWorkLength(p.neq, &sparse));
    p.rwork.assign(std::size_t(p.lrw), 0.0);
    numerics::DaeAttachSparseMatrix(p.iwork.data(), &sparse);
}

/// The tridiagonal structure of order n (a chain's or a ladder's), for the sparse matrix type.
inline numerics::SparseJacobian tridiagonalStructure(int n)
{
    std::vector<std::vector<int>> rows(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        for (int j = std::max(0, i - 1); j <= std::min(n - 1, i + 1); ++j)
            rows[std::size_t(i)].push_back(j);
    return numerics::SparseJacobian(numerics::patternFromRows(rows));
}

} // namespace daetest
