// Checks the parser runs while it builds, integer evaluation and expression copy.
#include "modelproc/semantic_checks.h"

#include "modelproc/display_hooks.h"
#include "modelproc/expression_walk.h"
#include "modelproc/function_table.h"
#include "modelproc/symbol_table.h"
#include "modelproc/template_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

/// Set while the parser has its sizes and arguments worked out, whose errors are placed at the
/// token the parse stands at.
bool g_evaluatingAtToken = false;

// Reports a message under the heading "General error" through the display hooks, unlike
// `ttparse_error`, which places it at the parse's token.
void generalError(const std::string& message)
{
    DisplayHooks().error("General error", nullptr, nullptr, -1, nullptr, message.c_str());
}

/// An error of integer evaluation: at the parse's token while the parser works the value out.
void evaluationError(const std::string& message)
{
    // Only a live `EvaluationAtToken` sets this flag, so any evaluation made outside parser
    // checks, such as a bare `tt_eval_expr`, falls through to the general error.
    if (g_evaluatingAtToken)
        ttparse_error(message.c_str());
    else
        generalError(message);
}

/// Places the errors of the evaluations made while it lives at the parse's token.
struct EvaluationAtToken {
    // The previous value is saved rather than set to false on exit, so a nested scope, like
    // `workOutNow` inside `checkIndex`, leaves the outer scope's placement in force when it ends.
    EvaluationAtToken() : m_was(g_evaluatingAtToken) { g_evaluatingAtToken = true; }
    ~EvaluationAtToken() { g_evaluatingAtToken = m_was; }
    bool m_was;
};

void memoryError()
{
    generalError("memory allocation failure (may be out of memory).");
}

// A null expression counts as not waiting for arguments, so callers can pass missing operands or
// sizes without testing them first.
bool flagged(const ExprNode* e)
{
    return e && (e->flags & EXPR_ARGDEPENDENT);
}

/// True when the expression holds only integer constants, class arguments and the
/// operators that `tt_eval_expr` knows.
bool isIntegerExpression(const ExprNode* e)
{
    // An explicit stack walks the tree without recursion, so a deeply nested expression cannot
    // exhaust the call stack. Any null operand, including a missing side of an operator, makes the
    // whole expression non-integer.
    std::vector<const ExprNode*> pending{e};
    while (!pending.empty()) {
        const ExprNode* node = pending.back();
        pending.pop_back();
        if (!node)
            return false;
        switch (node->kind) {
        case TK_INTEGER:
        case TK_CLASSARG: break;
        case TK_PLUS:
        case TK_MIN:
        case TK_MULT:
        case TK_IDIV:
        case TK_DIV:
            pending.push_back(node->right());
            pending.push_back(node->left());
            break;
        case TK_PRF_MIN:
        // A prefix sign has only a right operand, so nothing is pushed for its left.
        case TK_PRF_PLUS: pending.push_back(node->right()); break;
        default: return false;
        }
    }
    return true;
}
// Builds the condition `copy(left) kind right` and appends it to the class's conditions, to be
// checked once the instance's arguments are known. `right` is used as given, not copied, so
// callers hand over a fresh node. A null `right` or a failed copy is reported as a memory failure.
void addCondition(ClassRec* cls, const ExprNode* left, ExprNode* right, int kind)
{
    ExprNode* copy = ttcopy_1_expr(left, nullptr);
    ExprNode* cond = copy && right ? makeOperator(copy, right, kind) : nullptr;
    if (!cond || !cls->conds.append(cond))
        memoryError();
}

/// An expression that names no class argument becomes its value, worked out now; false after
/// telling at the parse's token why it can not be. Such an expression is then left as one that
/// waits for arguments, so that no check works anything out from it: the fault is told once, and
/// the file is refused for it. One that names arguments is left for the instance.
bool workOutNow(ExprNode*& e)
{
    if (!e || flagged(e))
        return true;
    // Errors from `evaluateInteger` below are told at the parse's token while this lives.
    const EvaluationAtToken placed;
    std::int32_t value = 0;
    if (!evaluateInteger(e, value)) {
        e->flags |= EXPR_ARGDEPENDENT;
        return false;
    }
    ExprNode* constant = makeIntegerConstant(value);
    if (!constant) {
        memoryError();
        return false;
    }
    // The caller's pointer is redirected to the new constant. The old tree is left as it was.
    e = constant;
    return true;
}

/// Sizes that name no class argument become their values, which must be >= 0; false after telling
/// the first fault at the parse's token.
bool workOutSizes(ExprList& dim)
{
    bool ok = true;
    // The call comes before `&& ok` so that every size is worked out even after an earlier
    // failure. The reverse order would short-circuit and leave the later sizes untouched.
    for (PtrNode<ExprNode>* p = dim.head; p; p = p->next)
        ok = workOutNow(p->item) && ok;
    // The negative-size check only speaks when every size was worked out, so one fault is told at
    // a time. `knownSizes` is given the list after the sizes became constants.
    if (const std::string refusal = NegativeDimensionRefusal(knownSizes(dim)); ok && !refusal.empty()) {
        ttparse_error(refusal.c_str());
        return false;
    }
    return ok;
}

/// Dimension mode: a known dimension must be >= 0 and becomes a constant. The known sizes may
/// not make more elements than one quantity may have, nor those of the class's quantities more
/// than a model may have.
bool checkDimensions(ClassRec* cls, const std::string& name, ExprList& dim)
{
    // Conditions are added before `workOutSizes` runs. A size that fails there gets flagged too,
    // and adding the conditions afterwards would give it a ">= 0" condition as well.
    for (ExprNode* d : dim)
        if (flagged(d))
            addCondition(cls, d, makeIntegerConstant(0), TK_GE);
    if (!workOutSizes(dim))
        return false;
    // The class's running element count is passed in as well, so the refusal can weigh this
    // quantity against what the class has declared so far.
    if (const std::string refusal = DeclaredQuantityRefusal(name, knownSizes(dim), indexListText(dim),
                                                                cls->declaredElements);
        !refusal.empty()) {
        ttparse_error(refusal.c_str());
        return false;
    }
    return true;
}

/// Argument mode: every argument that does not wait for class arguments becomes its value.
void checkArguments(ExprList& args)
{
    // The result is ignored: a failing argument has already been told and flagged, and the
    // declaration goes on.
    for (PtrNode<ExprNode>* p = args.head; p; p = p->next)
        workOutNow(p->item);
}

/// Fills empty index entries with ranges over the whole dimension.
bool completeIndex(ExprList& index, const ExprList& dim)
{
    // A scalar referenced without an index needs nothing.
    if (dim.empty() && index.empty())
        return true;
    if (index.empty()) {
        // A bare reference to an array stands for all of it. For dimensions [3, 4] the index
        // becomes [1..3, 1..4], each upper bound a copy of its dimension expression.
        for (ExprNode* d : dim) {
            ExprNode* upper = ttcopy_1_expr(d, nullptr);
            ExprNode* range = upper ? makeOperator(makeIntegerConstant(1), upper, TK_UPTO) : nullptr;
            if (!range || !index.append(range)) {
                memoryError();
                return false;
            }
        }
        return true;
    }
    PtrNode<ExprNode>* d = dim.head;
    // Index entries and dimensions are walked in step. `d` is held at null once the dimensions run
    // out, so the check below can tell which list is longer.
    for (PtrNode<ExprNode>* i = index.head; i; i = i->next, d = d ? d->next : nullptr) {
        if (!d) {
            ttparse_error("index split level higher than dimension split level.");
            return false;
        }
        // A null entry is a level written without an index, and it takes the whole range of its
        // dimension.
        if (!i->item) {
            ExprNode* upper = ttcopy_1_expr(d->item, nullptr);
            i->item = upper ? makeOperator(makeIntegerConstant(1), upper, TK_UPTO) : nullptr;
            if (!i->item) {
                memoryError();
                return false;
            }
        }
    }
    // Dimensions left over after the last index entry mean the index names fewer levels than were
    // declared.
    if (d) {
        ttparse_error("dimension split level higher than index split level.");
        return false;
    }
    return true;
}

/// Index mode: indices and ranges against the declared dimensions. An index that names no class
/// argument is worked out now, and one that can not be is told at the parse's token.
bool checkIndex(ClassRec* cls, ExprList& index, const ExprList& dim)
{
    // One scope covers every evaluation of the index list, so all their errors are told at the
    // token.
    const EvaluationAtToken placed;
    PtrNode<ExprNode>* d = dim.head;
    bool ok = true;
    for (PtrNode<ExprNode>* i = index.head; i; i = i->next, d = d ? d->next : nullptr) {
        if (!d) {
            ttparse_error("index split level higher than dimension split level.");
            return false;
        }
        ExprNode* e = i->item;
        const ExprNode* size = d->item;
        bool sizeKnown = size && !flagged(size);
        // A known size is already a constant by the time an index is checked, so `tt_eval_expr`
        // only reads it. The size is read before the null entry is skipped, but it is not used for
        // that entry.
        std::int32_t sizeValue = sizeKnown ? tt_eval_expr(size) : 0;
        if (!e)
            continue;
        if (e->kind == TK_UPTO) {
            // A lower bound that waits for arguments gets the condition `lower >= 1` for the
            // instance. One that is neither flagged nor an integer expression is left to run time
            // unchecked.
            if (flagged(e->left()) || !isIntegerExpression(e->left())) {
                if (flagged(e->left()))
                    addCondition(cls, e->left(), makeIntegerConstant(1), TK_GE);
            } else {
                std::int32_t lower = 0;
                if (!evaluateInteger(e->left(), lower)) {
                    ok = false;
                    continue;
                }
                // For example, `0..3` is told as "lowerbound (0) must be >= 1." The bound is still
                // replaced by its constant, so the checks below can compare it.
                if (lower < 1) {
                    ttparse_error(formatMessage("lowerbound (%d) must be >= 1.", lower).c_str());
                    ok = false;
                }
                ExprNode* bound = makeIntegerConstant(lower);
                if (!bound) {
                    memoryError();
                    return false;
                }
                e->setLeft(bound);
            }
            // An upper bound is checked now only when both it and the size are known. If only the
            // size is unknown, the condition `upper <= size` is left for the instance.
            if (flagged(e->right()) || !sizeKnown || !isIntegerExpression(e->right())) {
                if (flagged(e->right()) || (!sizeKnown && isIntegerExpression(e->right())))
                    addCondition(cls, e->right(), ttcopy_1_expr(size, nullptr), TK_LE);
            } else {
                std::int32_t upper = 0;
                if (!evaluateInteger(e->right(), upper)) {
                    ok = false;
                    continue;
                }
                // For example, a range `2..7` on a dimension of size 5 is told as "upperbound (7)
                // must be <= 5."
                if (upper > sizeValue) {
                    ttparse_error(formatMessage("upperbound (%d) must be <= %d.", upper, sizeValue).c_str());
                    ok = false;
                }
                ExprNode* bound = makeIntegerConstant(upper);
                if (!bound) {
                    memoryError();
                    return false;
                }
                e->setRight(bound);
            }
            // Once both bounds are constants, an empty or single-element range is refused. For
            // example, `3..3` gives "upperbound (3) must be > lowerbound (3)." When either bound
            // waits for arguments, the same rule becomes the condition `right > left`.
            if (e->left() && e->right() && e->left()->kind == TK_INTEGER && e->right()->kind == TK_INTEGER) {
                if (e->left()->intValue() >= e->right()->intValue()) {
                    ttparse_error(formatMessage("upperbound (%d) must be > lowerbound (%d).", e->right()->intValue(),
                                                e->left()->intValue())
                                      .c_str());
                    ok = false;
                }
            } else if (flagged(e->left()) || flagged(e->right())) {
                addCondition(cls, e->right(), ttcopy_1_expr(e->left(), nullptr), TK_GT);
            }
            // The range takes on the union of its bounds' flags. A range with an
            // argument-dependent bound is itself flagged for later checks and for any call that
            // holds it.
            e->flags = (e->left() ? e->left()->flags : 0) | (e->right() ? e->right()->flags : 0);
            continue;
        }
        // A single index that waits for arguments gets two conditions, `1 <= e` and `e <= size`,
        // which stand in for the range checks below.
        if (flagged(e)) {
            addCondition(cls, e, makeIntegerConstant(1), TK_GE);
            addCondition(cls, e, ttcopy_1_expr(size, nullptr), TK_LE);
            continue;
        }
        if (!isIntegerExpression(e))
            continue; // an index computed at run time
        std::int32_t value = 0;
        if (!evaluateInteger(e, value)) {
            ok = false;
            continue;
        }
        if (sizeKnown) {
            if (value < 1) {
                ttparse_error(formatMessage("index (%d) must be >= 1.", value).c_str());
                ok = false;
            } else if (value > sizeValue) {
                ttparse_error(formatMessage("index (%d) must be <= %d.", value, sizeValue).c_str());
                ok = false;
            }
        }
        // The index is replaced by its constant even after an out-of-range fault, which is told
        // once here and flagged through `ok`.
        i->item = makeIntegerConstant(value);
    }
    // After `completeIndex` an empty index can only stand against empty dimensions, so only a
    // non-empty one is checked for missing levels.
    if (d && !index.empty()) {
        ttparse_error("dimension split level higher than index split level.");
        return false;
    }
    return ok;
}

} // namespace

// The record is cast according to `kind` alone, so the caller must pass a record of the type that
// kind declares.
const ExprList* declaredDimensions(const SectionLink* record, int kind)
{
    if (!record)
        return nullptr;
    switch (kind) {
    case TK_PORTNAME: return &static_cast<const PortRec*>(record)->dim;
    case TK_INPUTNAME:
    case TK_OUTPUTNAME: return &static_cast<const IoRec*>(record)->dim;
    case TK_SUBCLASSNAME: return &static_cast<const SubclassRec*>(record)->dim;
    case TK_CLASSARG: return nullptr;
    default: return isVariableKind(kind) ? &static_cast<const VarRec*>(record)->dim : nullptr;
    }
}

// Sizes that name no argument are first replaced by constants, and then their element count is
// weighed against the bound on one quantity. Sizes with argument-dependent parts are left out of
// that count by `knownSizes`.
bool checkConnectionSizes(const std::string& what, ExprList& dim)
{
    if (!workOutSizes(dim))
        return false;
    if (const std::string refusal = QuantityBoundRefusal(what, knownSizes(dim), indexListText(dim));
        !refusal.empty()) {
        ttparse_error(refusal.c_str());
        return false;
    }
    return true;
}

bool checkConnectionIndices(ExprList& index)
{
    bool ok = true;
    for (PtrNode<ExprNode>* p = index.head; p; p = p->next) {
        ExprNode* entry = p->item;
        if (entry && entry->kind == TK_UPTO) {
            // The bounds are taken into locals because `workOutNow` rewrites the pointer it is
            // given. They are written back into the range below once both have been worked out.
            ExprNode* lower = entry->left();
            ExprNode* upper = entry->right();
            // One fault told for the range.
            if (!workOutNow(lower) || !workOutNow(upper)) {
                ok = false;
                continue;
            }
            entry->setLeft(lower);
            entry->setRight(upper);
        } else {
            // Worked out before `&& ok`, so later entries are still converted after a failing one.
            ok = workOutNow(p->item) && ok;
        }
    }
    return ok;
}

// Each word ends in a space so that callers can prefix it to a name, as in "port " + name.
const char* quantityWord(int kind)
{
    switch (kind) {
    case TK_PORTNAME: return "port ";
    case TK_INPUTNAME: return "input ";
    case TK_OUTPUTNAME: return "output ";
    case TK_PARAMETERNAME: return "parameter ";
    case TK_INITCONDNAME: return "initial condition ";
    case TK_CONSTANTNAME: return "constant ";
    case TK_VARIABLENAME: return "variable ";
    case TK_SUBCLASSNAME: return "submodel ";
    default: return "";
    }
}

SectionLink* declareName(ClassRec* cls, int kind, const std::string& name, ExprList dim, int type)
{
    if (!cls)
        return nullptr;
    // Sizes are checked and turned into constants before the list is copied into the record, so
    // the record holds the worked-out sizes. The result does not stop the declaration.
    checkDimensions(cls, quantityWord(kind) + name, dim);
    SectionLink* record = nullptr;
    switch (kind) {
    case TK_PORTNAME: {
        PortRec* port = newPort(cls);
        if (port) {
            port->name = intern_name(name);
            port->dim = dim;
        }
        record = port;
        break;
    }
    case TK_INPUTNAME:
    case TK_OUTPUTNAME: {
        IoRec* io = kind == TK_INPUTNAME ? newInput(cls) : newOutput(cls);
        if (io) {
            io->name = intern_name(name);
            io->dim = dim;
            io->type = static_cast<std::int16_t>(type);
        }
        record = io;
        break;
    }
    case TK_CLASSARG: {
        ArgRec* arg = newArgument(cls);
        if (arg) {
            arg->name = intern_name(name);
            // Arguments have no dimensions and no type. Their count in the class is raised here
            // instead.
            countArgumentUp(cls);
        }
        record = arg;
        break;
    }
    case TK_PARAMETERNAME:
    case TK_INITCONDNAME:
    case TK_CONSTANTNAME:
    case TK_VARIABLENAME: {
        ClassSection section = kind == TK_PARAMETERNAME  ? CLASS_PARAMETERS
                               : kind == TK_INITCONDNAME ? CLASS_INITCONDS
                               : kind == TK_CONSTANTNAME ? CLASS_CONSTANTS
                                                         : CLASS_VARIABLES;
        VarRec* var = newClassVariable(cls, section);
        if (var)
            setVariable(var, name, dim, type);
        record = var;
        // Variables of string or sample-time type get a record but return here before
        // `symtabInsert`, so they are never entered in the symbol table.
        if (var && kind == TK_VARIABLENAME && (type == TYPE_STRING || type == TYPE_SAMPLETIME))
            return record;
        break;
    }
    // An unknown kind declares nothing and reports nothing.
    default: return nullptr;
    }
    if (!record) {
        memoryError();
        return nullptr;
    }
    // Inserting a name already present replaces its entry in place, so the newest declaration is
    // the one later lookups find.
    if (!symtabInsert(record, intern_name(name), kind))
        return nullptr;
    return record;
}

SubclassRec* declareSubclass(ClassRec* cls, const std::string& name, ExprList args, ExprList dim,
                             const std::string& typeName, int typeVersion)
{
    // A subclass record belongs to the class's graph, so without one nothing can be declared.
    if (!cls || !cls->graph)
        return nullptr;
    checkDimensions(cls, quantityWord(TK_SUBCLASSNAME) + name, dim);
    checkArguments(args);
    SubclassRec* sub = newSubclass(cls->graph);
    if (!sub || !setSubclass(cls->graph, sub, name, args, dim, typeName, typeVersion)) {
        memoryError();
        return nullptr;
    }
    // The name entered is the one `setSubclass` stored on the record.
    if (!symtabInsert(sub, sub->name, TK_SUBCLASSNAME))
        return nullptr;
    return sub;
}

void orientationRestriction(int restriction, PortRec* port, int direction)
{
    // Only a fixed restriction with direction 1 or 2 leaves a mark. Preferred and other
    // restrictions are accepted without changing the port.
    if (port && restriction == TK_FIXED && (direction == 1 || direction == 2))
        port->orientation = static_cast<unsigned char>(direction);
}

int causalityRestriction(int restriction, PortRec* port, int code, PortRec* other)
{
    if (!port)
        return 0;
    int type = 0;
    // A relation to another port is always a constraint, type 3, whatever restriction was written.
    // Otherwise the restriction maps in order: fixed 1, preferred 2, constraint 3, indifferent 4,
    // and anything else 0.
    if (other) {
        type = 3;
    } else {
        switch (restriction) {
        case TK_FIXED: type = 1; break;
        case TK_PREFERRED: type = 2; break;
        case TK_CONSTRAINT: type = 3; break;
        case TK_INDIFFERENT: type = 4; break;
        default: type = 0; break;
        }
    }
    auto refuse = [] {
        ttparse_error("illegal causality restriction.");
        return 0;
    };
    // An indifferent restriction carries no code.
    if (type == 4)
        code = 0;
    // A port already fixed or preferred takes no second restriction of any kind. For example,
    // after a fixed effort restriction (type 1, code 1), every later call on that port is refused
    // here.
    if (port->c_type == 1 || port->c_type == 2)
        return refuse();
    if (port->c_type == 3) {
        bool fresh = port->c_val == 0 && (other || code == CAUS_SAME);
        // A relation is symmetric: a port of a SAME group takes one whichever side it is written on.
        bool same = port->c_val == CAUS_SAME && (code == CAUS_SAME || other);
        if (!fresh && !same)
            return refuse();
    }
    setPortCausalityType(port, static_cast<unsigned char>(type));
    if (other) {
        // Only equal (3) and notequal (4) relate two ports.
        if (code != 3 && code != 4)
            return refuse();
        // The other port must be an unvalued or SAME constraint, or indifferent. An indifferent
        // port is accepted and becomes a constraint below.
        if (other->c_type == 3 && (other->c_val == 0 || other->c_val == CAUS_SAME)) {
            // Only an equal port joins the SAME group; a notequal one would be bound to differ from itself.
            if (other->c_val == CAUS_SAME && code == 3)
                port->c_val = CAUS_SAME;
        } else if (other->c_type != 4) {
            return refuse();
        }
        setPortCausalityType(other, 3);
        // The relation is recorded on both ports with the same code, so either side can find its
        // partner.
        if (!port->relports.appendPair(other, static_cast<unsigned char>(code)) ||
            !other->relports.appendPair(port, static_cast<unsigned char>(code))) {
            memoryError();
            return 0;
        }
    }
    // Relation codes live only in the pairs. Any other code becomes the port's own value.
    if (code != 3 && code != 4)
        port->c_val = static_cast<unsigned char>(code);
    return 1;
}

ExprNode* nameReference(ClassRec* cls, int selector, SectionLink* record, int kind, ExprList index)
{
    // Only a port reference carries the `.e`/`.f` selector, and a port reference must carry one.
    if (selector && kind != TK_PORTNAME) {
        ttparse_error(".e or .f extension only allowed with ports");
        return nullptr;
    }
    if (!selector && kind == TK_PORTNAME) {
        ttparse_error(".e or .f extension must be specified when using ports");
        return nullptr;
    }
    if (kind != TK_CLASSARG) {
        // Kinds with no declared dimensions keep their index as written, unchecked.
        if (const ExprList* dim = declaredDimensions(record, kind)) {
            if (!completeIndex(index, *dim) || !checkIndex(cls, index, *dim))
                return nullptr;
        }
    } else {
        // A class argument is referenced without an index, whatever was parsed.
        index.head = nullptr;
    }
    ExprNode* node = makeLeaf(selector, record, kind, nullptr, index);
    if (!node) {
        memoryError();
        return nullptr;
    }
    if (kind == TK_CLASSARG) {
        // An argument whose value is not known yet makes the reference argument-dependent. That is
        // what lets `workOutNow` and the index checks skip it and leave conditions for the
        // instance.
        node->flags = 1;
        if (record && !static_cast<ArgRec*>(record)->hasValue)
            node->flags |= EXPR_ARGDEPENDENT;
    }
    return node;
}

ExprNode* functionCall(const std::string& name, int kind, const ExprList& args)
{
    if (kind != TK_FUNCTIONNAME) {
        ttparse_error(formatMessage("declared identifier %s can not be used as function.", name.c_str()).c_str());
        return nullptr;
    }
    // An unknown name returns null without a message from this function.
    int row = findFunction(name);
    if (row < 0)
        return nullptr;
    int given = args.count();
    int wanted = functionRow(row)->arguments;
    if (given != wanted) {
        ttparse_error(formatMessage("%d argument(s) given for function %s, which requires %d argument(s).", given,
                                    name.c_str(), wanted)
                          .c_str());
        return nullptr;
    }
    ExprNode* node = makeFunctionCall(row, args);
    if (!node) {
        memoryError();
        return nullptr;
    }
    // The call takes on the union of its arguments' flags, so a call on an argument-dependent
    // value is itself argument-dependent.
    for (ExprNode* a : args)
        if (a)
            node->flags |= a->flags;
    return node;
}

namespace {

/// The value of the expression, walked without recursion, operands left to right, each operation
/// in 32 bits by the rule every reader of model files shares ("/" divides as "div" does).
/// `ok` is cleared after an error, which is reported, or put in `fault` when it is given.
std::int64_t evaluate(const ExprNode* root, bool& ok, std::string* fault)
{
    const auto fail = [&ok, fault](const std::string& message) {
        if (fault)
            *fault = message;
        else
            evaluationError(message);
        ok = false;
    };
    // A frame is pushed unexpanded, then marked expanded once its operands are pushed. When it is
    // met again, its operands' values are already on `values`.
    struct Frame {
        const ExprNode* node;
        bool expanded;
    };
    std::vector<Frame> pending{{root, false}};
    std::vector<std::int64_t> values;
    const auto pop = [&values] {
        const std::int64_t v = values.back();
        values.pop_back();
        return v;
    };
    // The walk stops at the first failure, so at most one fault is told per evaluation.
    while (ok && !pending.empty()) {
        const Frame frame = pending.back();
        const ExprNode* expr = frame.node;
        // A missing operand counts as 0.
        if (!expr) {
            pending.pop_back();
            values.push_back(0);
            continue;
        }
        const int kind = expr->kind;
        const bool binary = kind == TK_PLUS || kind == TK_MIN || kind == TK_MULT || kind == TK_IDIV || kind == TK_DIV;
        const bool prefix = kind == TK_PRF_MIN || kind == TK_PRF_PLUS;
        if (!frame.expanded && (binary || prefix)) {
            pending.back().expanded = true;
            // Right is pushed before left, so the left operand is popped and evaluated first. For
            // `(2+3)*4`, values go 2, 3, then 5, then 4, then 20.
            pending.push_back({expr->right(), false});
            if (binary)
                pending.push_back({expr->left(), false});
            continue;
        }
        pending.pop_back();
        std::int64_t value = 0;
        switch (kind) {
        case TK_INTEGER: value = expr->intValue(); break;
        case TK_CLASSARG: {
            const auto* arg = static_cast<const ArgRec*>(expr->record());
            if (!arg || !arg->hasValue) {
                fail(formatMessage("no numerical value known for argument %s.", arg ? arg->name.c_str() : "?"));
                break;
            }
            value = arg->value;
            break;
        }
        case TK_PRF_MIN:
        case TK_PRF_PLUS:
        case TK_PLUS:
        case TK_MIN:
        case TK_MULT:
        case TK_IDIV:
        case TK_DIV: {
            // Right is popped first because it was evaluated last. A prefix sign takes 0 as its
            // left operand.
            const auto right = static_cast<std::int32_t>(pop());
            const auto left = prefix ? 0 : static_cast<std::int32_t>(pop());
            const IntegerOperator op = kind == TK_PRF_MIN    ? IntegerOperator::Negate
                                       : kind == TK_PRF_PLUS ? IntegerOperator::Positive
                                       : kind == TK_PLUS     ? IntegerOperator::Plus
                                       : kind == TK_MIN      ? IntegerOperator::Minus
                                       : kind == TK_MULT     ? IntegerOperator::Times
                                                             : IntegerOperator::Divide;
            std::int32_t result = 0;
            // Each step is done in 32 bits by `ApplyIntegerOperator`. A fault such as a division
            // by zero is told, and the loop ends after its placeholder is pushed.
            if (const IntegerFault error = ApplyIntegerOperator(op, left, right, result); error != IntegerFault::None)
                fail(IntegerFaultText(error));
            value = result;
            break;
        }
        default:
            fail(formatMessage("<error: illegal operator (%d) found in integer expression in tt_eval_expr>", kind));
            break;
        }
        values.push_back(value);
    }
    // After a full walk exactly the root's value remains. Any failure gives 0.
    return ok && !values.empty() ? values.back() : 0;
}

} // namespace

std::int32_t tt_eval_expr(const ExprNode* expr)
{
    bool ok = true;
    // The result is 0 when an error was reported, so a caller cannot tell failure from a true
    // zero. `evaluateInteger` exists for that.
    return static_cast<std::int32_t>(evaluate(expr, ok, nullptr));
}

bool evaluateInteger(const ExprNode* expr, std::int32_t& value, std::string* fault)
{
    bool ok = true;
    // `value` is overwritten even on failure, with 0.
    value = static_cast<std::int32_t>(evaluate(expr, ok, fault));
    return ok;
}

ExprNode* ttcopy_1_expr(const ExprNode* expr, ExprCopyContext* context)
{
    // `copyTree` calls this maker for each node. A node of a kind not listed is reported at the
    // token and ends the copy with null.
    ExprNode* copy = copyTree(expr, [](const ExprNode* from) -> ExprNode* {
        const int kind = from->kind;
        const bool known = isNameKind(kind) || isOperatorKind(kind) || kind == TK_TIME || kind == TK_REAL ||
                           kind == TK_INTEGER || kind == TK_BOOLEAN || kind == TK_UPTO || kind == TK_IF ||
                           kind == TK_FUNCTIONNAME;
        if (!known) {
            ttparse_error(formatMessage("<error: wrong opcode (%d) in expression in ttcopy_1_expr>", kind).c_str());
            return nullptr;
        }
        ExprNode* node = newNodeLike(from);
        if (!node) {
            memoryError();
            return nullptr;
        }
        // A name node in the copy points at the same declaration record as the original, not at a
        // copy of it.
        if (isNameKind(kind))
            node->setRecord(from->record());
        return node;
    });
    // The last name reference copied is the last one a walk meets after the operands of each.
    if (copy && context)
        forEachNodeAfterOperands(copy, [context](ExprNode* node) {
            // Assigned for each name visited, so the value left at the end is the last one in
            // post-order.
            if (isNameKind(node->kind))
                context->lastName = node;
        });
    return copy;
}
