// The simulator's stiff method on CVODE.
//
// Method: CVODE's variable-order BDF with Newton iteration on a dense matrix whose Jacobian is
// formed here by difference quotients as CVODE forms it, so that successive Jacobians can be
// compared; the iteration converged further than CVODE's own test where a component rests near
// zero (see CvodeConvergence); scalar relative and absolute tolerances; CV_ONE_STEP mode so that
// each call returns after one internal step. Given a sparse structure, the matrix is a SUNDIALS
// sparse matrix factored by SUNDIALS' KLU solver instead, and its Jacobian is formed by
// differences of column groups, with the same increments.
// SUNDIALS 6 replaces the older interface (CVodeMalloc, CVDense) by a context, CVodeInit,
// CVodeSStolerances and a dense linear solver object, with the same meaning. Result flags are mapped to the older numbering, which the
// simulator's stiff method reacts to.
//
// CVODE's first step clones the matrix (its saved Jacobian) and, in this version, does
// not survive a clone that cannot be allocated. The integrator therefore allocates a matrix of
// the same size at the start, where a failure is reported, and frees it just before that first
// step, so that the clone finds the room it needs.
#include "simulator/numerics/cvode_adapter.h"

#include "simulator/numerics/sparse_jacobian.h"
#include "simulator/numerics/subnormals.h"

#include <cvode/cvode.h>
#include <nvector/nvector_serial.h>
#include <sundials/sundials_context.h>
#include <sunlinsol/sunlinsol_dense.h>
#include <sunlinsol/sunlinsol_klu.h>
#include <sunmatrix/sunmatrix_dense.h>
#include <sunmatrix/sunmatrix_sparse.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

namespace numerics {

namespace {

/// CVODE accepts a Newton iterate once its correction, times a convergence rate measured
/// perhaps steps before, is below a tenth of the step's tolerance (CvodeConvergence), and keeps
/// a Jacobian up to 51 steps. That serves most models; a stiff oscillator even ends nearer its
/// reference than with the iteration fully converged. It fails where a component rests near
/// zero in a model whose Jacobian changes: a reaction scheme run to t = 1e10 had its fast
/// intermediates swing about zero from step to step, each step accepted after one iteration on
/// a Jacobian formed 30 steps before, the swing growing below the absolute tolerance, where no
/// test sees it, until the scheme settled at an equilibrium of negative concentrations 1e4
/// tolerances off. Neither a younger Jacobian nor a rate measured every step keeps that in
/// check; an iteration converged to the formula's own solution does. So a step that starts
/// with a component within its absolute tolerance of zero converges the iteration to
/// RestingConvergence of its tolerance, once two of the model's Jacobians have been seen to
/// differ. A linear model's never do: its Jacobian never grows stale, and CVODE's own test
/// serves it however many of its components rest at zero. Jacobians are formed when CVODE asks
/// for them.
constexpr double CvodeConvergence = 0.1;
constexpr double RestingConvergence = 1e-5;

/// Two Jacobians differ when the iteration matrices I - gamma J they give differ by more than
/// JacobianChange in the weighted norm of the error test (the largest row sum of
/// gamma |J_ij - J'_ij| w_i / w_j, gamma the smaller of the two they were formed at). The
/// difference quotients of a linear model differ by roundoff far below that (1e-7 on a rod of
/// heat), a reaction scheme's by orders of magnitude above it.
constexpr double JacobianChange = 0.01;

/// Whether a component of y lies within the absolute tolerance of zero.
bool restingNearZero(const double *y, int n, double absoluteTolerance)
{
    for (int i = 0; i < n; ++i)
        if (std::fabs(y[i]) <= absoluteTolerance)
            return true;
    return false;
}

/// Calls the caller's derivative routine with the plain arrays of CVODE's vectors.
int derivativeBridge(sunrealtype t, N_Vector y, N_Vector ydot, void *data)
{
    const auto *callback = static_cast<const VodeCallback *>(data);
    callback->f(callback->n, t, N_VGetArrayPointer(y), N_VGetArrayPointer(ydot),
                callback->userData);
    return 0;
}

/// CVODE's increments for the difference quotients of the Jacobian at (y, f(y)), into
/// `increments`: max(sqrt(uround) |y_j|, minimum / w_j), the minimum from the weighted norm of f.
/// False when the solver cannot give its weights.
bool differenceIncrements(const VodeCallback &callback, N_Vector y, N_Vector fy, N_Vector increments)
{
    if (CVodeGetErrWeights(callback.memory, increments) != CV_SUCCESS)
        return false;
    sunrealtype h = 0.0;
    CVodeGetCurrentStep(callback.memory, &h);
    const double fnorm = N_VWrmsNorm(fy, increments);
    const double minimum = fnorm != 0.0 ? 1000.0 * std::fabs(h) * DBL_EPSILON * callback.n * fnorm : 1.0;
    const double srur = std::sqrt(DBL_EPSILON);
    const double *yv = N_VGetArrayPointer(y);
    double *inc = N_VGetArrayPointer(increments);
    for (int j = 0; j < callback.n; ++j)
        inc[j] = std::max(srur * std::fabs(yv[j]), minimum / inc[j]);
    return true;
}

/// Compares a new Jacobian (dense by columns when pattern is null, else the pattern's values)
/// with the one kept from before, and keeps it in turn until the two are seen to differ.
/// `weights` and `rowSums` are vectors free for the comparison. Returns the Jacobian routine's
/// flag for CVODE.
int noteJacobian(VodeCallback &callback, const double *values, const SparsePattern *pattern, N_Vector weights,
                 N_Vector rowSums)
{
    if (callback.jacobianChanges)
        return 0;
    const int n = callback.n;
    const std::size_t count = pattern ? pattern->nonzeros() : std::size_t(n) * std::size_t(n);
    sunrealtype gamma = 0.0;
    CVodeGetCurrentGamma(callback.memory, &gamma);
    gamma = std::fabs(gamma);
    if (callback.lastJacobian.size() == count) {
        if (CVodeGetErrWeights(callback.memory, weights) != CV_SUCCESS)
            return -1;
        const double *w = N_VGetArrayPointer(weights);
        const double *before = callback.lastJacobian.data();
        const double scale = std::min(gamma, callback.lastGamma);
        double *sums = N_VGetArrayPointer(rowSums);
        std::fill(sums, sums + n, 0.0);
        for (int j = 0; j < n; ++j) {
            const std::size_t first = pattern ? std::size_t(pattern->columnStart[std::size_t(j)]) : std::size_t(j) * n;
            const std::size_t last = pattern ? std::size_t(pattern->columnStart[std::size_t(j) + 1]) : first + n;
            const double columnScale = scale / w[j];
            for (std::size_t p = first; p < last; ++p) {
                const std::size_t i = pattern ? std::size_t(pattern->rows[p]) : p - first;
                sums[i] += std::fabs(values[p] - before[p]) * columnScale * w[i];
            }
        }
        if (*std::max_element(sums, sums + n) > JacobianChange) {
            callback.jacobianChanges = true;
            std::vector<double>().swap(callback.lastJacobian);
            return 0;
        }
    }
    try {
        callback.lastJacobian.assign(values, values + count);
        callback.lastGamma = gamma;
    } catch (const std::bad_alloc &) {
        // Without room for the comparison, the model is taken as one whose Jacobian changes.
        callback.jacobianChanges = true;
        std::vector<double>().swap(callback.lastJacobian);
    }
    return 0;
}

/// The dense Jacobian by differences of single columns, as CVODE forms it itself, so that it can
/// be compared with the last one.
int denseJacobianBridge(sunrealtype t, N_Vector y, N_Vector fy, SUNMatrix jacobian, void *data, N_Vector tmp1,
                        N_Vector tmp2, N_Vector tmp3)
{
    auto *callback = static_cast<VodeCallback *>(data);
    const int n = callback->n;
    if (!differenceIncrements(*callback, y, fy, tmp2))
        return -1;
    double *yv = N_VGetArrayPointer(y);
    const double *inc = N_VGetArrayPointer(tmp2);
    const double *base = N_VGetArrayPointer(fy);
    double *ftemp = N_VGetArrayPointer(tmp1);
    for (int j = 0; j < n; ++j) {
        const double saved = yv[j];
        yv[j] += inc[j];
        callback->f(n, t, yv, ftemp, callback->userData);
        ++callback->jacobianDerivativeEvaluations;
        yv[j] = saved;
        const double scale = 1.0 / inc[j];
        double *column = SUNDenseMatrix_Column(jacobian, j);
        for (int i = 0; i < n; ++i)
            column[i] = scale * (ftemp[i] - base[i]);
    }
    return noteJacobian(*callback, SUNDenseMatrix_Data(jacobian), nullptr, tmp2, tmp3);
}

/// The Jacobian by groups of structurally independent columns. CVODE zeroes the matrix, its
/// structure included, before each call, so the structure is written every time.
int sparseJacobianBridge(sunrealtype t, N_Vector y, N_Vector fy, SUNMatrix jacobian, void *data, N_Vector tmp1,
                         N_Vector tmp2, N_Vector tmp3)
{
    auto *callback = static_cast<VodeCallback *>(data);
    const SparsePattern &pattern = callback->sparse->pattern();
    const ColumnGroups &groups = callback->sparse->groups();
    const int n = callback->n;
    std::copy(pattern.columnStart.begin(), pattern.columnStart.end(), SUNSparseMatrix_IndexPointers(jacobian));
    std::copy(pattern.rows.begin(), pattern.rows.end(), SUNSparseMatrix_IndexValues(jacobian));
    double *values = SUNSparseMatrix_Data(jacobian);

    N_Vector increments = tmp3;
    if (!differenceIncrements(*callback, y, fy, increments))
        return -1;
    const double *yv = N_VGetArrayPointer(y);
    double *inc = N_VGetArrayPointer(increments);
    double *ytemp = N_VGetArrayPointer(tmp1);
    double *ftemp = N_VGetArrayPointer(tmp2);
    for (int j = 0; j < n; ++j) {
        inc[j] = (yv[j] + inc[j]) - yv[j];
        ytemp[j] = yv[j];
    }
    for (int g = 0; g < groups.count(); ++g) {
        const int *first = groups.columns.data() + groups.start[std::size_t(g)];
        const int *last = groups.columns.data() + groups.start[std::size_t(g) + 1];
        for (const int *c = first; c != last; ++c)
            ytemp[*c] = yv[*c] + inc[*c];
        callback->f(n, t, ytemp, ftemp, callback->userData);
        ++callback->jacobianDerivativeEvaluations;
        for (const int *c = first; c != last; ++c)
            ytemp[*c] = yv[*c];
        storeGroupDifferences(pattern, groups, g, inc, N_VGetArrayPointer(fy), ftemp, values);
    }
    return noteJacobian(*callback, values, &pattern, tmp1, tmp2);
}

} // namespace

int vodeResultFromCvode(int cvodeFlag)
{
    switch (cvodeFlag) {
    case CV_SUCCESS:
    case CV_TSTOP_RETURN:
    case CV_ROOT_RETURN:
    case CV_WARNING:
        return VodeSuccess;
    case CV_MEM_NULL:
    case CV_MEM_FAIL:
        return VodeNoMemory;
    case CV_ILL_INPUT:
    case CV_NO_MALLOC:
    case CV_TOO_CLOSE:
    case CV_BAD_T:
        return VodeIllegalInput;
    case CV_TOO_MUCH_WORK:
        return VodeTooMuchWork;
    case CV_TOO_MUCH_ACC:
        return VodeTooMuchAccuracy;
    case CV_ERR_FAILURE:
        return VodeErrorTestFailure;
    case CV_CONV_FAILURE:
        return VodeConvergenceFailure;
    case CV_LINIT_FAIL:
    case CV_LSETUP_FAIL:
        return VodeSetupFailure;
    case CV_LSOLVE_FAIL:
        return VodeSolveFailure;
    default:
        return VodeOtherFailure;
    }
}

VodeIntegrator::~VodeIntegrator()
{
    release();
}

void VodeIntegrator::release()
{
    if (m_memory != nullptr)
        CVodeFree(&m_memory);
    if (m_linearSolver != nullptr)
        SUNLinSolFree(static_cast<SUNLinearSolver>(m_linearSolver));
    if (m_matrix != nullptr)
        SUNMatDestroy(static_cast<SUNMatrix>(m_matrix));
    if (m_reserve != nullptr)
        SUNMatDestroy(static_cast<SUNMatrix>(m_reserve));
    if (m_state != nullptr)
        N_VDestroy(static_cast<N_Vector>(m_state));
    if (m_context != nullptr) {
        auto context = static_cast<SUNContext>(m_context);
        SUNContext_Free(&context);
    }
    m_memory = m_linearSolver = m_matrix = m_reserve = m_state = m_context = nullptr;
    m_callback = VodeCallback{};
    m_n = 0;
    m_absoluteTolerance = m_convergence = 0.0;
}

int VodeIntegrator::start(int n, VodeDerivative f, void *userData, double t0, const double *y0,
                          const VodeSettings &settings)
{
    release();
    if (n < 1 || f == nullptr || settings.relativeTolerance < 0.0 ||
        settings.absoluteTolerance < 0.0)
        return VodeIllegalInput;

    SUNContext context = nullptr;
    if (SUNContext_Create(nullptr, &context) != 0)
        return VodeNoMemory;
    m_context = context;
    N_Vector state = N_VNew_Serial(n, context);
    if (state == nullptr) {
        release();
        return VodeNoMemory;
    }
    m_state = state;
    double *data = N_VGetArrayPointer(state);
    for (int i = 0; i < n; ++i)
        data[i] = y0[i];

    void *memory = CVodeCreate(CV_BDF, context);
    if (memory == nullptr) {
        release();
        return VodeNoMemory;
    }
    m_memory = memory;
    CVodeSetErrFile(memory, stdout);

    m_callback = VodeCallback{};
    m_callback.f = f;
    m_callback.userData = userData;
    m_callback.n = n;
    m_n = n;
    m_absoluteTolerance = settings.absoluteTolerance;
    m_convergence = CvodeConvergence;

    int flag = CVodeInit(memory, derivativeBridge, t0, state);
    if (flag == CV_SUCCESS)
        flag = CVodeSStolerances(memory, settings.relativeTolerance, settings.absoluteTolerance);
    if (flag == CV_SUCCESS)
        flag = CVodeSetUserData(memory, &m_callback);
    if (flag == CV_SUCCESS && settings.initialStep != 0.0)
        flag = CVodeSetInitStep(memory, settings.initialStep);
    if (flag == CV_SUCCESS)
        flag = CVodeSetMaxStep(memory, settings.maximumStep);
    if (flag != CV_SUCCESS) {
        release();
        return vodeResultFromCvode(flag);
    }

    const SparseJacobian *sparse = settings.sparse;
    if (sparse != nullptr && sparse->pattern().n != n) {
        release();
        return VodeIllegalInput;
    }
    const sunindextype nonzeros = sparse ? sunindextype(sparse->pattern().nonzeros()) : 0;
    auto newMatrix = [&]() {
        return sparse ? SUNSparseMatrix(n, n, nonzeros, CSC_MAT, context) : SUNDenseMatrix(n, n, context);
    };
    SUNMatrix matrix = newMatrix();
    SUNLinearSolver solver = matrix == nullptr ? nullptr
                             : sparse          ? SUNLinSol_KLU(state, matrix, context)
                                               : SUNLinSol_Dense(state, matrix, context);
    m_matrix = matrix;
    m_linearSolver = solver;
    if (solver == nullptr) {
        release();
        return VodeNoMemory;
    }
    flag = CVodeSetLinearSolver(memory, solver, matrix);
    m_callback.memory = memory;
    if (flag == CVLS_SUCCESS && sparse) {
        // AMD, as the DAE integrator's KLU orders: better than KLU's column ordering on the
        // symmetric structures of networks and grids.
        SUNLinSol_KLUSetOrdering(solver, 0);
        m_callback.sparse = sparse;
    }
    if (flag == CVLS_SUCCESS)
        flag = CVodeSetJacFn(memory, sparse ? sparseJacobianBridge : denseJacobianBridge);
    if (flag == CVLS_MEM_FAIL) {
        release();
        return VodeNoMemory;
    }
    if (flag != CV_SUCCESS) {
        release();
        return VodeSetupFailure;
    }
    m_reserve = newMatrix();
    if (m_reserve == nullptr) {
        release();
        return VodeNoMemory;
    }
    return VodeSuccess;
}

int VodeIntegrator::step(double tout, double &t, double *y)
{
    if (m_memory == nullptr)
        return VodeNoMemory;
    auto state = static_cast<N_Vector>(m_state);
    double *data = N_VGetArrayPointer(state);
    for (int i = 0; i < m_n; ++i)
        data[i] = y[i];
    if (m_reserve != nullptr) {
        SUNMatDestroy(static_cast<SUNMatrix>(m_reserve));
        m_reserve = nullptr;
    }
    const double convergence = m_callback.jacobianChanges && restingNearZero(data, m_n, m_absoluteTolerance)
                                   ? RestingConvergence
                                   : CvodeConvergence;
    if (convergence != m_convergence) {
        const int set = CVodeSetNonlinConvCoef(m_memory, convergence);
        if (set != CV_SUCCESS)
            return vodeResultFromCvode(set);
        m_convergence = convergence;
    }
    sunrealtype reached = t;
    const SubnormalsAsZero flushed(m_callback.sparse != nullptr);
    const int flag = CVode(m_memory, tout, state, &reached, CV_ONE_STEP);
    for (int i = 0; i < m_n; ++i)
        y[i] = data[i];
    t = reached;
    return vodeResultFromCvode(flag);
}

int VodeIntegrator::setStopTime(double tStop)
{
    if (m_memory == nullptr)
        return VodeNoMemory;
    return vodeResultFromCvode(CVodeSetStopTime(m_memory, tStop));
}

int VodeIntegrator::valueAt(double t, double *y) const
{
    if (m_memory == nullptr)
        return VodeNoMemory;
    N_Vector out = N_VMake_Serial(m_n, y, static_cast<SUNContext>(m_context));
    if (out == nullptr)
        return VodeNoMemory;
    const int flag = CVodeGetDky(m_memory, t, 0, out);
    N_VDestroy(out);
    return vodeResultFromCvode(flag);
}

long VodeIntegrator::steps() const
{
    long value = 0;
    if (m_memory != nullptr)
        CVodeGetNumSteps(m_memory, &value);
    return value;
}

long VodeIntegrator::derivativeEvaluations() const
{
    long value = 0;
    if (m_memory != nullptr)
        CVodeGetNumRhsEvals(m_memory, &value);
    return value + m_callback.jacobianDerivativeEvaluations;
}

long VodeIntegrator::jacobianEvaluations() const
{
    long value = 0;
    if (m_memory != nullptr)
        CVodeGetNumJacEvals(m_memory, &value);
    return value;
}

} // namespace numerics
