// Calls of functions of user libraries checked against the arrays they pass and fill.
#include "modelproc/user_function_calls.h"

#include "modelproc/display_hooks.h"
#include "modelproc/equation_collection.h"
#include "modelproc/expression_walk.h"
#include "modelproc/function_table.h"
#include "modelproc/parallel_parts.h"
#include "modelproc/record_release.h"
#include "modelproc/semantic_checks.h"
#include "modelproc/template_writer.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

namespace {

constexpr const char* kMisfit = "dll_function's counts do not fit its arrays";
constexpr int kInputCount = 3;
constexpr int kOutputCount = 4;

/// The elements a reference with literal indices names, row-major.
struct Selection {
    std::int64_t first = 0; ///< 0-based
    std::int64_t count = 1;
    std::int64_t total = 1; ///< the elements of its variable
    bool rowsInOrder = true; ///< the elements follow one another, as one array
};

/// What a reference to a declared variable names, when every index is a number or a range of
/// numbers within the variable's sizes (an index left out takes its whole dimension); none else.
std::optional<Selection> selectionOf(const ExprNode* ref)
{
    if (!ref || !isVariableKind(ref->kind) || ref->kind == TK_TABLENAME || !ref->var())
        return std::nullopt;
    const Dimensions d = dimensionsOf(*ref->var());
    const std::int64_t size[2] = {d.rows, d.cols};
    std::int64_t lo[2] = {1, 1};
    std::int64_t hi[2] = {d.rows, d.cols};
    int position = 0;
    for (const ExprNode* index : ref->index()) {
        if (position >= 2)
            return std::nullopt;
        if (index && !literalBounds(index, lo[position], hi[position]))
            return std::nullopt;
        if (lo[position] < 1 || lo[position] > hi[position] || hi[position] > size[position])
            return std::nullopt;
        ++position;
    }
    Selection s;
    s.first = (lo[0] - 1) * d.cols + (lo[1] - 1);
    s.count = (hi[0] - lo[0] + 1) * (hi[1] - lo[1] + 1);
    s.total = d.rows * d.cols;
    s.rowsInOrder = lo[0] == hi[0] || (lo[1] == 1 && hi[1] == d.cols);
    return s;
}

/// The value of a count written as a whole number, or -1.
std::int64_t literalCount(const ExprNode* node)
{
    if (node && node->kind == TK_INTEGER && node->intValue() >= 0)
        return node->intValue();
    if (node && node->kind == TK_REAL && node->realValue() >= 0.0 && node->realValue() <= 2147483647.0 &&
        std::trunc(node->realValue()) == node->realValue())
        return static_cast<std::int64_t>(node->realValue());
    return -1;
}

/// Whether a node of the expression answers `is`.
template <class Is>
bool holds(ExprNode* root, Is is)
{
    bool found = false;
    forEachNode(root, [&](ExprNode* node) {
        found = found || is(node);
        return !found;
    });
    return found;
}

bool holdsRange(ExprNode* root)
{
    return holds(root, [](const ExprNode* node) { return node->kind == TK_UPTO; });
}

/// The entry at `position` of the list, null past its end.
PtrNode<ExprNode>* entryAt(ExprList& list, int position)
{
    PtrNode<ExprNode>* entry = list.head;
    for (int i = 0; entry && i < position; ++i)
        entry = entry->next;
    return entry;
}

/// Sets index `position` of the reference to lo..hi (one number when they are equal); false when
/// memory ran out.
bool setIndex(ExprNode* ref, int position, std::int64_t lo, std::int64_t hi)
{
    PtrNode<ExprNode>* entry = entryAt(ref->mutableIndex(), position);
    ExprNode* index = lo == hi ? makeIntegerConstant(static_cast<std::int32_t>(lo))
                               : makeOperator(makeIntegerConstant(static_cast<std::int32_t>(lo)),
                                              makeIntegerConstant(static_cast<std::int32_t>(hi)), TK_UPTO);
    if (!index)
        return false;
    if (!entry)
        return ref->mutableIndex().append(index) != nullptr;
    releaseExpression(entry->item);
    entry->item = index;
    return true;
}

/// Checks one call of the equation, reporting what does not fit.
class CallCheck {
public:
    CallCheck(EquationRec* eq, ExprNode* call) : m_eq(eq), m_call(call) {}

    bool run()
    {
        const std::optional<std::int64_t> inputs = count(kInputCount, "inputs");
        if (!inputs)
            return false;
        const std::optional<std::int64_t> outputs = count(kOutputCount, "outputs");
        return outputs && checkOutputs(*outputs) && checkInputs(*inputs);
    }

private:
    /// The count the argument at `position` gives: a whole number, or one worked out from whole
    /// numbers and the model's arguments, which then stands in the call as that number. None after
    /// the refusal that says why it can not be had.
    std::optional<std::int64_t> count(int position, const char* what)
    {
        PtrNode<ExprNode>* entry = entryAt(m_call->mutableArgs(), position);
        ExprNode* arg = entry ? entry->item : nullptr;
        if (const std::int64_t literal = literalCount(arg); literal >= 0)
            return literal;
        const std::string given = std::string("its count of ") + what + ", " + text(arg) + ", ";
        if (arg && arg->kind == TK_REAL) {
            refuse(given + (std::trunc(arg->realValue()) == arg->realValue() ? "is beyond 2147483647."
                                                                             : "is no whole number."));
            return std::nullopt;
        }
        if (!workedOutWhenProcessed(arg)) {
            refuse(given + "is not known when the model is processed: a count is a whole number, or one worked out "
                           "from the model's arguments.");
            return std::nullopt;
        }
        std::int32_t value = 0;
        std::string fault;
        if (!evaluateInteger(arg, value, &fault)) {
            refuse(given + "can not be worked out: " + fault);
            return std::nullopt;
        }
        if (value < 0) {
            refuse(given + "is below 0.");
            return std::nullopt;
        }
        ExprNode* number = makeIntegerConstant(value);
        if (!number) {
            reportEquationsError("memory allocation failure (may be out of memory).");
            return std::nullopt;
        }
        releaseExpression(arg);
        entry->item = number;
        return value;
    }

    /// Whether the expression is one of whole numbers and the model's arguments, which the
    /// processing works out.
    static bool workedOutWhenProcessed(ExprNode* root)
    {
        bool integral = root != nullptr;
        forEachNode(root, [&](ExprNode* node) {
            switch (node->kind) {
            case TK_INTEGER:
            case TK_CLASSARG:
            case TK_PLUS:
            case TK_MIN:
            case TK_MULT:
            case TK_IDIV:
            case TK_DIV:
            case TK_PRF_MIN:
            case TK_PRF_PLUS: break;
            default: integral = false;
            }
            return integral;
        });
        return integral;
    }

    bool checkOutputs(std::int64_t outputs)
    {
        const std::optional<Selection> left = m_call == m_eq->right ? selectionOf(m_eq->left) : std::nullopt;
        if (!left) {
            if (m_call == m_eq->right && m_eq->left && holdsRange(m_eq->left))
                return refuse("the elements of its left side, " + text(m_eq->left) + ", are not known by number.");
            if (outputs == 1)
                return true;
            return refuse("the call gives one value here (it stands inside an expression, or its left side has a "
                          "computed index), and it fills " +
                          std::to_string(outputs) + ".");
        }
        if (left->count > 1 && !left->rowsInOrder)
            return refuse("the elements of " + text(m_eq->left) +
                          " do not follow one another (a part of each of several rows), as the outputs of a call do.");
        if (left->count != outputs)
            return refuse(text(m_eq->left) + " holds " + std::to_string(left->count) + " element" +
                          (left->count == 1 ? "" : "s") + ", and the call fills " + std::to_string(outputs) + ".");
        return true;
    }

    bool checkInputs(std::int64_t inputs)
    {
        ExprNode* arg = m_call->args().at(kUserFunctionInputs);
        const std::optional<Selection> named = selectionOf(arg);
        if (!named) {
            if (holdsRange(arg))
                return refuse("its inputs, " + text(arg) +
                              ", are no array named: a whole array, a range of one, or the elements from one on.");
            if (inputs > 1)
                return refuse("its inputs, " + text(arg) + ", are one value, and the call passes " +
                              std::to_string(inputs) + ".");
            return true;
        }
        if (named->count > 1) {
            if (!named->rowsInOrder)
                return refuse("the elements of " + text(arg) +
                              " do not follow one another (a part of each of several rows), as the inputs of a call "
                              "do.");
            if (inputs > named->count)
                return refuse(text(arg) + " holds " + std::to_string(named->count) + " elements, fewer than the " +
                              std::to_string(inputs) + " inputs the call passes.");
            return true;
        }
        const std::int64_t available = named->total - named->first;
        if (inputs > available)
            return refuse("from " + text(arg) + " on, " + arg->var()->name.str() + " holds " +
                          std::to_string(available) + " element" + (available == 1 ? "" : "s") + ", fewer than the " +
                          std::to_string(inputs) + " inputs the call passes.");
        return inputs <= 1 || widen(arg, *named, inputs);
    }

    /// Names the `inputs` elements from the one `arg` names as a range of them.
    bool widen(ExprNode* arg, const Selection& from, std::int64_t inputs)
    {
        const Dimensions d = dimensionsOf(*arg->var());
        const std::int64_t row = from.first / d.cols + 1;
        const std::int64_t col = from.first % d.cols + 1;
        bool made = false;
        if (d.count < 2)
            made = setIndex(arg, 0, row, row + inputs - 1);
        else if (col + inputs - 1 <= d.cols)
            made = setIndex(arg, 0, row, row) && setIndex(arg, 1, col, col + inputs - 1);
        else if (col == 1 && inputs % d.cols == 0)
            made = setIndex(arg, 0, row, row + inputs / d.cols - 1) && setIndex(arg, 1, 1, d.cols);
        else
            return refuse("the " + std::to_string(inputs) + " inputs from " + text(arg) +
                          " on are no range of its elements: name them by a range within one row or of whole rows.");
        if (!made)
            reportEquationsError("memory allocation failure (may be out of memory).");
        return made;
    }

    static std::string text(const ExprNode* node) { return node ? expressionText(node, 1) : std::string("nothing"); }

    bool refuse(const std::string& why)
    {
        reportEquationFailure(m_eq, kMisfit, why);
        return false;
    }

    EquationRec* m_eq;
    ExprNode* m_call;
};

/// Whether the expression holds a call of a user function.
bool holdsUserCall(ExprNode* root)
{
    return holds(root, [](const ExprNode* node) { return isUserFunctionCall(node); });
}

/// Checks the calls of one equation; false when one does not fit.
bool checkEquation(EquationRec* eq)
{
    bool ok = true;
    forEachNode(eq->right, [&](ExprNode* node) {
        if (isUserFunctionCall(node) && node->args().count() == 5)
            ok = CallCheck(eq, node).run() && ok;
        return true;
    });
    return ok;
}

} // namespace

bool isUserFunctionCall(const ExprNode* node)
{
    return node && node->kind == TK_FUNCTIONNAME && node->function >= FN_DLL_FUNCTION &&
           node->function < FN_RESETFUNC;
}

bool fillsLeftSide(const EquationRec* eq)
{
    return eq && isUserFunctionCall(eq->right) && eq->left && isNameKind(eq->left->kind);
}

std::int64_t userFunctionInputCount(const ExprNode* call)
{
    return call->args().count() > kInputCount ? literalCount(call->args().at(kInputCount)) : -1;
}

int checkUserFunctionCalls(ClassRec* cls, const std::vector<EquationRec*>& order)
{
    if (!cls || !cls->equations)
        return 1;
    std::vector<EquationRec*> listed;
    if (order.empty())
        for (EquationRec* eq : cls->equations->equations)
            listed.push_back(eq);
    const std::vector<EquationRec*>& equations = order.empty() ? listed : order;
    // The few equations that call a user function are found by threads side by side, and checked
    // in list order, so that their reports keep it.
    const std::size_t parts = partsFor(equations.size(), 20000);
    std::vector<std::vector<EquationRec*>> calling(parts);
    runPartRanges(equations.size(), parts, [&](std::size_t part, std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            prefetchEquationsAhead(equations, k, end);
            if (holdsUserCall(equations[k]->right))
                calling[part].push_back(equations[k]);
        }
    });
    bool ok = true;
    for (const std::vector<EquationRec*>& part : calling)
        for (EquationRec* eq : part)
            ok = checkEquation(eq) && ok;
    return ok ? 1 : 0;
}
