// Tests of sorting into computation order, fixed-order blocks and the tearing of algebraic loops.
#include "modelproc/display_hooks.h"
#include "modelproc/equation_sorting.h"
#include "modelproc/record_dump.h"
#include "modelproc/record_release.h"
#include "modelproc/tests/class_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using testsupport::ClassBuilder;

constexpr int V = TK_VARIABLENAME;
constexpr int P = TK_PARAMETERNAME;

/// The index range lo..hi.
ExprNode* range(int lo, int hi)
{
    return ClassBuilder::op(TK_UPTO, ClassBuilder::integer(lo), ClassBuilder::integer(hi));
}

/// Sorts as `sortEquations` does, given the list's order as state determination hands it over,
/// checking that the order handed back is the list as sorting re-linked it.
int sortWithOrder(ClassRec* cls)
{
    std::vector<EquationRec*> order;
    for (EquationRec* eq : cls->equations->equations)
        order.push_back(eq);
    const int result = sortEquationsWithOrder(cls, order);
    if (result) {
        std::vector<EquationRec*> list;
        for (EquationRec* eq : cls->equations->equations)
            list.push_back(eq);
        EXPECT_EQ(order, list);
    }
    return result;
}

class SortingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_saved = DisplayHooks();
        DisplayHooks().error = [this](const char*, const char*, const char*, int, const char*, const char* message) {
            m_log.push_back(std::string("error ") + message);
        };
        DisplayHooks().progress = [this](const char* text) { m_log.push_back(text); };
    }
    void TearDown() override
    {
        DisplayHooks() = m_saved;
        release_all();
    }

    static std::string order(const ClassRec* cls)
    {
        std::string text;
        for (EquationRec* eq : cls->equations->equations)
            text += dumpExpression(eq->left) + " = " + dumpExpression(eq->right) + "\n";
        return text;
    }

    static std::vector<std::string> names(SectionList<VarRec>& list)
    {
        std::vector<std::string> result;
        for (VarRec* v : list) {
            std::string name = v->name.str();
            for (std::string_view alias : v->aliases)
                name.append("|").append(alias);
            result.push_back(name);
        }
        return result;
    }

    /// The progress texts only, without the errors.
    std::vector<std::string> progressLines() const
    {
        std::vector<std::string> lines;
        for (const std::string& line : m_log)
            if (line.rfind("error ", 0) != 0)
                lines.push_back(line);
        return lines;
    }

    ProcessorDisplayHooks m_saved;
    std::vector<std::string> m_log;
};

// Each model is sorted by both implementations; the expected order is the one the rounds give.
TEST_F(SortingTest, RoundsPlaceEquationsWhenTheirRightSidesAreKnown)
{
    using B = ClassBuilder;
    struct Case {
        const char* what;
        void (*build)(B&);
        const char* expected;
    };
    const Case cases[] = {
        {"already in order: one round, list order",
         [](B& b) {
             VarRec* p = b.var(CLASS_PARAMETERS, "p");
             VarRec* x = b.var(CLASS_VARIABLES, "x");
             VarRec* y = b.var(CLASS_VARIABLES, "y");
             b.eq(B::ref(x, V), B::ref(p, P));
             b.eq(B::ref(y, V), B::op(TK_PLUS, B::ref(x, V), B::num(1)));
         },
         "x = p\ny = (x + 1r)\n"},
        {"a placed equation serves the later ones of the same round, the earlier ones the next",
         [](B& b) {
             VarRec* p = b.var(CLASS_PARAMETERS, "p");
             VarRec* a = b.var(CLASS_VARIABLES, "a");
             VarRec* x = b.var(CLASS_VARIABLES, "x");
             VarRec* c = b.var(CLASS_VARIABLES, "c");
             b.eq(B::ref(x, V), B::ref(a, V));
             b.eq(B::ref(a, V), B::ref(p, P));
             b.eq(B::ref(c, V), B::ref(a, V));
         },
         "a = p\nc = a\nx = a\n"},
        {"x[1] does not make x[2] known",
         [](B& b) {
             VarRec* p = b.var(CLASS_PARAMETERS, "p");
             VarRec* x = b.var(CLASS_VARIABLES, "x", {2});
             VarRec* z = b.var(CLASS_VARIABLES, "z");
             b.eq(B::ref(x, V, {B::integer(1)}), B::ref(p, P));
             b.eq(B::ref(z, V), B::ref(x, V, {B::integer(2)}));
             b.eq(B::ref(x, V, {B::integer(2)}), B::ref(p, P));
         },
         "x[1] = p\nx[2] = p\nz = x[2]\n"},
        {"a whole-vector reference waits for every element",
         [](B& b) {
             VarRec* p = b.var(CLASS_PARAMETERS, "p");
             VarRec* x = b.var(CLASS_VARIABLES, "x", {2});
             VarRec* w = b.var(CLASS_VARIABLES, "w", {2});
             b.eq(B::ref(x, V, {B::integer(1)}), B::ref(p, P));
             b.eq(B::ref(w, V), B::ref(x, V));
             b.eq(B::ref(x, V, {B::integer(2)}), B::ref(p, P));
         },
         "x[1] = p\nx[2] = p\nw = x\n"},
        {"a range defines its elements at once; a row of a matrix needs all its columns",
         [](B& b) {
             VarRec* p = b.var(CLASS_PARAMETERS, "p");
             VarRec* m = b.var(CLASS_VARIABLES, "m", {2, 2});
             VarRec* z = b.var(CLASS_VARIABLES, "z");
             b.eq(B::ref(z, V), B::ref(m, V, {B::integer(2)}));
             b.eq(B::ref(m, V, {range(1, 2), B::integer(1)}), B::ref(p, P));
             b.eq(B::ref(m, V, {B::integer(2), B::integer(2)}), B::ref(m, V, {B::integer(1), B::integer(1)}));
         },
         "m[(1 .. 2), 1] = p\nm[2, 2] = m[1, 1]\nz = m[2]\n"},
        {"arguments of int, ran, dly need nothing known",
         [](B& b) {
             VarRec* y = b.var(CLASS_VARIABLES, "y");
             VarRec* x = b.var(CLASS_VARIABLES, "x");
             b.eq(B::ref(x, V), B::fn(FN_DLY, {B::ref(y, V), B::num(1)}));
             b.eq(B::ref(y, V), B::op(TK_MULT, B::ref(x, V), B::time()));
         },
         "x = dly(y, 1r)\ny = (x * t)\n"},
    };
    for (const Case& c : cases)
        for (int (*sort)(ClassRec*) : {sortEquations, sortEquationsByRounds, sortWithOrder}) {
            B b("m", 1);
            c.build(b);
            m_log.clear();
            EXPECT_EQ(sort(b.cls), 1) << c.what;
            EXPECT_EQ(order(b.cls), c.expected) << c.what;
            EXPECT_TRUE(m_log.empty()) << c.what << testing::PrintToString(m_log);
            int number = 0;
            for (EquationRec* eq : b.cls->equations->equations)
                EXPECT_EQ(eq->sort_no, ++number) << c.what;
            release_all();
        }
}

TEST_F(SortingTest, FixedOrderBlocks)
{
    using B = ClassBuilder;
    // A block is placed whole once its connection variables are known; its own variables (no
    // connection mark) do not count, so the block's internal order stands.
    for (int (*sort)(ClassRec*) : {sortEquations, sortEquationsByRounds, sortWithOrder}) {
        B b("m", 1);
        VarRec* p = b.var(CLASS_PARAMETERS, "p");
        VarRec* in = b.var(CLASS_VARIABLES, "in");
        VarRec* out = b.var(CLASS_VARIABLES, "out");
        VarRec* own = b.var(CLASS_VARIABLES, "own");
        in->connmark = out->connmark = 1;
        EquationRec* first = b.eq(B::ref(out, V), B::ref(own, V));
        EquationRec* second = b.eq(B::ref(own, V), B::ref(in, V));
        first->fixed = second->fixed = first->blockstart = 1;
        b.eq(B::ref(in, V), B::ref(p, P));
        EXPECT_EQ(sort(b.cls), 1);
        EXPECT_EQ(order(b.cls), "in = p\nout = own\nown = in\n");
        release_all();
    }

    // All equations fixed: the order stays and no sort numbers are given.
    {
        B b("m", 1);
        VarRec* x = b.var(CLASS_VARIABLES, "x");
        VarRec* y = b.var(CLASS_VARIABLES, "y");
        x->connmark = y->connmark = 1;
        EquationRec* e1 = b.eq(B::ref(y, V), B::ref(x, V));
        EquationRec* e2 = b.eq(B::ref(x, V), B::num(2));
        e1->fixed = e2->fixed = e1->blockstart = 1;
        e1->sort_no = e2->sort_no = 0;
        EXPECT_EQ(sortWithOrder(b.cls), 1);
        EXPECT_EQ(order(b.cls), "y = x\nx = 2r\n");
        EXPECT_EQ(e1->sort_no + e2->sort_no, 0);
        release_all();
    }

    // A block that never becomes computable ends in the rounds error, not in loop breaking.
    for (int (*sort)(ClassRec*) : {sortEquations, sortEquationsByRounds, sortWithOrder}) {
        B b("m", 1);
        VarRec* x = b.var(CLASS_VARIABLES, "x");
        VarRec* y = b.var(CLASS_VARIABLES, "y");
        VarRec* z = b.var(CLASS_VARIABLES, "z");
        x->connmark = 1;
        EquationRec* block = b.eq(B::ref(y, V), B::ref(x, V));
        block->fixed = block->blockstart = 1;
        b.eq(B::ref(x, V), B::ref(z, V));
        b.eq(B::ref(z, V), B::ref(y, V));
        m_log.clear();
        EXPECT_EQ(sort(b.cls), 0);
        EXPECT_EQ(m_log, (std::vector<std::string>{"error Unable to sort equations: More sorting-rounds than "
                                                   "available equations were passed."}));
        EXPECT_EQ(b.cls->equations->equations.count(), 3);
        release_all();
    }
}

TEST_F(SortingTest, LoopsAreTornAtTheFirstEquationThatReachesItself)
{
    using B = ClassBuilder;
    for (int (*sort)(ClassRec*) : {sortEquations, sortEquationsByRounds, sortWithOrder}) {
        B b("m", 1);
        VarRec* p = b.var(CLASS_PARAMETERS, "p");
        VarRec* x = b.var(CLASS_VARIABLES, "x", {}, TYPE_REAL, {"xa"});
        VarRec* y = b.var(CLASS_VARIABLES, "y");
        VarRec* u = b.var(CLASS_VARIABLES, "u");
        VarRec* w = b.var(CLASS_VARIABLES, "w");
        // x = 0.5 y + 1, y = 0.5 x + 1; then a second loop u = w + p, w = u.
        b.eq(B::ref(x, V), B::op(TK_PLUS, B::op(TK_MULT, B::num(0.5), B::ref(y, V)), B::num(1)));
        b.eq(B::ref(y, V), B::op(TK_PLUS, B::op(TK_MULT, B::num(0.5), B::ref(x, V)), B::num(1)));
        b.eq(B::ref(u, V), B::op(TK_PLUS, B::ref(w, V), B::ref(p, P)));
        b.eq(B::ref(w, V), B::ref(u, V));
        m_log.clear();
        ASSERT_EQ(sort(b.cls), 1) << testing::PrintToString(m_log);
        EXPECT_EQ(order(b.cls), "y = ((0.5r * x_algin0) + 1r)\n"
                                "x = ((0.5r * y) + 1r)\n"
                                "w = u_algin1\n"
                                "u = (w + p)\n");
        EXPECT_EQ(names(b.body->algloop_out), (std::vector<std::string>{"x|xa", "u"}));
        EXPECT_EQ(names(b.body->algloop_in), (std::vector<std::string>{"x_algin0|xa_algin0", "u_algin1"}));
        EXPECT_EQ(names(b.cls->variables), (std::vector<std::string>{"y", "w"}));
        const std::vector<std::string> loop = {" . Algebraic loop detected, trying to break it..",
                                               "   (4 unsorted equations found)", "Try to break variable: x",
                                               "   Algebraic loop broken successfully.",
                                               " . Algebraic loop detected, trying to break it..",
                                               "   (2 unsorted equations found)", "Try to break variable: u",
                                               "   Algebraic loop broken successfully."};
        EXPECT_EQ(m_log, loop);
        // Left sides of kind A, uses of kind a.
        EquationRec* eq = b.cls->equations->equations.first();
        EXPECT_EQ(eq->right->left()->right()->kind, TK_ALGLOOP_INNAME);
        EXPECT_EQ(SectionList<EquationRec>::after(eq)->left->kind, TK_ALGLOOP_OUTNAME);
        release_all();
    }
}

// The depth-limited search gives up on an equation whose right side runs into another loop before
// it reaches its own left side; the next equation, in that other loop, is torn.
TEST_F(SortingTest, SearchGivesUpInAnotherLoop)
{
    using B = ClassBuilder;
    for (int (*sort)(ClassRec*) : {sortEquations, sortEquationsByRounds, sortWithOrder}) {
        B b("m", 1);
        VarRec* x = b.var(CLASS_VARIABLES, "x");
        VarRec* y = b.var(CLASS_VARIABLES, "y");
        VarRec* y2 = b.var(CLASS_VARIABLES, "y2");
        VarRec* z = b.var(CLASS_VARIABLES, "z");
        b.eq(B::ref(x, V), B::op(TK_PLUS, B::ref(y, V), B::ref(z, V)));
        b.eq(B::ref(y, V), B::ref(y2, V));
        b.eq(B::ref(y2, V), B::ref(y, V));
        b.eq(B::ref(z, V), B::ref(x, V));
        m_log.clear();
        ASSERT_EQ(sort(b.cls), 1);
        const std::vector<std::string> lines = progressLines();
        ASSERT_GE(lines.size(), 4u);
        EXPECT_EQ(lines[2], "Try to break variable: x");
        EXPECT_EQ(lines[3], "Try to break variable: y");
        EXPECT_EQ(names(b.body->algloop_in)[0], "y_algin0");
        release_all();
    }
}

// A vector whose first element was placed before the loop: every reference of the torn vector
// changes kind, the placed ones included, so none is left naming a section it has left.
TEST_F(SortingTest, TearingAVectorRetagsEveryReference)
{
    using B = ClassBuilder;
    B b("m", 1);
    VarRec* p = b.var(CLASS_PARAMETERS, "p");
    VarRec* x = b.var(CLASS_VARIABLES, "x", {2});
    VarRec* y = b.var(CLASS_VARIABLES, "y");
    VarRec* z = b.var(CLASS_VARIABLES, "z");
    b.eq(B::ref(x, V, {B::integer(1)}), B::ref(p, P));
    b.eq(B::ref(z, V), B::op(TK_MULT, B::ref(x, V, {B::integer(1)}), B::ref(p, P)));
    b.eq(B::ref(x, V, {B::integer(2)}), B::op(TK_PLUS, B::ref(y, V), B::ref(x, V, {B::integer(1)})));
    b.eq(B::ref(y, V), B::op(TK_MULT, B::num(2), B::ref(x, V, {B::integer(2)})));
    ASSERT_EQ(sortEquations(b.cls), 1);
    EXPECT_EQ(names(b.body->algloop_out), (std::vector<std::string>{"x"}));
    int outputs = 0;
    for (EquationRec* eq : b.cls->equations->equations)
        for (ExprNode* v = eq->variables; v; v = v->extra()) {
            if (v->record() == x) {
                EXPECT_EQ(v->kind, TK_ALGLOOP_OUTNAME) << "in the equation of " << dumpExpression(eq->left);
                ++outputs;
            }
        }
    // Both left sides and z's read of the placed x[1].
    EXPECT_EQ(outputs, 3);
    EXPECT_EQ(order(b.cls), "x[1] = p\nz = (x[1] * p)\ny = (2r * x_algin0[2])\n"
                            "x[2] = (y + x_algin0[1])\n");
}

// An index computed from variables is read by its equation, on the left side as on the right: the
// equation comes after them. Which element f[x] = ... computes is known only as it runs, so an
// element of f is known from an equation that computes it by number, and else only once every
// equation that may compute it with a computed index is placed.
TEST_F(SortingTest, ComputedIndicesWaitForTheirVariablesAndTheirElementsForEveryEquationThatMayComputeThem)
{
    using B = ClassBuilder;
    for (int (*sort)(ClassRec*) : {sortEquations, sortEquationsByRounds, sortWithOrder}) {
        B b("m", 1);
        VarRec* p = b.var(CLASS_PARAMETERS, "p");
        VarRec* f = b.var(CLASS_VARIABLES, "f", {3});
        VarRec* g = b.var(CLASS_VARIABLES, "g", {3});
        VarRec* x = b.var(CLASS_VARIABLES, "x");
        VarRec* y = b.var(CLASS_VARIABLES, "y");
        VarRec* w = b.var(CLASS_VARIABLES, "w");
        VarRec* u = b.var(CLASS_VARIABLES, "u");
        VarRec* z = b.var(CLASS_VARIABLES, "z");
        b.eq(B::ref(f, V, {B::ref(x, V)}), B::ref(p, P));
        b.eq(B::ref(u, V), B::op(TK_PLUS, B::ref(f, V, {B::ref(y, V)}), B::ref(g, V, {B::integer(1)})));
        b.eq(B::ref(g, V, {B::integer(1)}), B::ref(w, V));
        b.eq(B::ref(g, V, {B::ref(p, P)}), B::ref(p, P));
        b.eq(B::ref(z, V), B::ref(g, V, {B::integer(2)}));
        b.eq(B::ref(g, V, {B::op(TK_PLUS, B::ref(y, V), B::integer(1))}), B::ref(p, P));
        b.eq(B::ref(x, V), B::ref(p, P));
        b.eq(B::ref(y, V), B::ref(x, V));
        b.eq(B::ref(w, V), B::ref(y, V));
        m_log.clear();
        EXPECT_EQ(sort(b.cls), 1);
        EXPECT_TRUE(m_log.empty()) << testing::PrintToString(m_log);
        // g[1] is known from g[1] = w alone, g[2] once g[p] and g[y + 1] are both placed.
        EXPECT_EQ(order(b.cls), "g[p] = p\nx = p\ny = x\nw = y\nf[x] = p\ng[1] = w\ng[(y + 1)] = p\n"
                                "u = (f[y] + g[1])\nz = g[2]\n");
        release_all();
    }
}

// A loop that runs through the index of a left side is seen and torn; the torn variable read in
// that index becomes the loop's input there, and the left side stays the equation's own.
TEST_F(SortingTest, ALoopThroughTheIndexOfALeftSideIsTorn)
{
    using B = ClassBuilder;
    for (int (*sort)(ClassRec*) : {sortEquations, sortEquationsByRounds, sortWithOrder}) {
        B b("m", 1);
        VarRec* p = b.var(CLASS_PARAMETERS, "p");
        VarRec* f = b.var(CLASS_VARIABLES, "f", {3});
        VarRec* x = b.var(CLASS_VARIABLES, "x");
        // x = f[1] + p and f[x] = p: which element f[x] computes depends on x, and x on f[1].
        b.eq(B::ref(x, V), B::op(TK_PLUS, B::ref(f, V, {B::integer(1)}), B::ref(p, P)));
        b.eq(B::ref(f, V, {B::ref(x, V)}), B::ref(p, P));
        m_log.clear();
        ASSERT_EQ(sort(b.cls), 1) << testing::PrintToString(m_log);
        EXPECT_EQ(order(b.cls), "f[x_algin0] = p\nx = (f[1] + p)\n");
        EXPECT_EQ(names(b.body->algloop_out), (std::vector<std::string>{"x"}));
        const EquationRec* eq = b.cls->equations->equations.first();
        EXPECT_EQ(eq->left->kind, TK_VARIABLENAME);
        EXPECT_EQ(eq->left->index().at(0)->kind, TK_ALGLOOP_INNAME);
        EXPECT_EQ(SectionList<EquationRec>::after(eq)->left->kind, TK_ALGLOOP_OUTNAME);
        release_all();
    }
}

// A reference to an element past the end of its vector matches no element and never becomes
// known: its equation waits until the vector is torn, and without a loop it is never placed.
TEST_F(SortingTest, AReferenceToNoElementWaitsForATear)
{
    using B = ClassBuilder;
    for (int (*sort)(ClassRec*) : {sortEquations, sortEquationsByRounds, sortWithOrder}) {
        B b("m", 1);
        VarRec* p = b.var(CLASS_PARAMETERS, "p");
        VarRec* x = b.var(CLASS_VARIABLES, "x", {2});
        VarRec* y = b.var(CLASS_VARIABLES, "y");
        // x[1] = p, y = x[1] + x[3] and x[3] = x[3] + 1: the last reaches itself through x[3].
        b.eq(B::ref(x, V, {B::integer(1)}), B::ref(p, P));
        b.eq(B::ref(y, V), B::op(TK_PLUS, B::ref(x, V, {B::integer(1)}), B::ref(x, V, {B::integer(3)})));
        b.eq(B::ref(x, V, {B::integer(3)}), B::op(TK_PLUS, B::ref(x, V, {B::integer(3)}), B::num(1)));
        m_log.clear();
        ASSERT_EQ(sort(b.cls), 1) << testing::PrintToString(m_log);
        EXPECT_EQ(order(b.cls), "x[1] = p\n"
                                "y = (x_algin0[1] + x_algin0[3])\n"
                                "x[3] = (x_algin0[3] + 1r)\n");
        EXPECT_EQ(names(b.body->algloop_out), (std::vector<std::string>{"x"}));
        release_all();

        B alone("m", 1);
        VarRec* v = alone.var(CLASS_VARIABLES, "v", {2});
        VarRec* w = alone.var(CLASS_VARIABLES, "w");
        alone.eq(B::ref(v, V, {range(1, 2)}), B::num(1));
        alone.eq(B::ref(w, V), B::ref(v, V, {B::integer(3)}));
        m_log.clear();
        EXPECT_EQ(sort(alone.cls), 0);
        EXPECT_EQ(m_log.back(), "error Unable to break algebraic loop(s) occurring in this model.");
        EXPECT_EQ(order(alone.cls), "v[(1 .. 2)] = 1r\nw = v[3]\n");
        release_all();
    }
}

TEST_F(SortingTest, FailuresAreReportedAndFailTheSorting)
{
    using B = ClassBuilder;
    struct Case {
        const char* what;
        void (*build)(B&);
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"a port reference left in a right side",
         [](B& b) {
             VarRec* x = b.var(CLASS_VARIABLES, "x");
             b.eq(B::ref(x, V), makeLeaf(0, nullptr, TK_PORTNAME, nullptr, ExprList{}));
         },
         {"error <error: wrong opcode in expression> in the equation x = : its right side holds a part of kind 259, "
          "which is no value."}},
        {"a parameter as left side",
         [](B& b) {
             VarRec* p = b.var(CLASS_PARAMETERS, "p");
             b.eq(B::ref(p, P), B::num(1));
         },
         {"error <error: wrong opcode in expression> in the equation p = 1: its left side names a quantity that no "
          "equation computes (a parameter, a constant or a state)."}},
        {"a missing operand",
         [](B& b) {
             VarRec* x = b.var(CLASS_VARIABLES, "x");
             b.eq(B::ref(x, V), B::op(TK_PLUS, B::num(1), nullptr));
         },
         {"error <error: error in expression tree: NULL-pointer>"}},
        {"every bad equation is reported, also those after a good one",
         [](B& b) {
             VarRec* p = b.var(CLASS_PARAMETERS, "p");
             VarRec* x = b.var(CLASS_VARIABLES, "x");
             VarRec* y = b.var(CLASS_VARIABLES, "y");
             VarRec* z = b.var(CLASS_VARIABLES, "z");
             b.eq(B::ref(x, V), B::ref(p, P));
             b.eq(B::ref(y, V), B::op(TK_PLUS, nullptr, B::ref(x, V)));
             b.eq(B::ref(z, V), B::ref(y, V));
             b.eq(B::ref(p, P), makeLeaf(0, nullptr, TK_PORTNAME, nullptr, ExprList{}));
         },
         {"error <error: error in expression tree: NULL-pointer>",
          "error <error: wrong opcode in expression> in the equation p = : its left side names a quantity that no "
          "equation computes (a parameter, a constant or a state).",
          "error <error: wrong opcode in expression> in the equation p = : its right side holds a part of kind 259, "
          "which is no value."}},
        {"a variable no equation defines",
         [](B& b) {
             VarRec* x = b.var(CLASS_VARIABLES, "x");
             VarRec* w = b.var(CLASS_VARIABLES, "w");
             b.eq(B::ref(x, V), B::ref(w, V));
         },
         {" . Algebraic loop detected, trying to break it..", "   (1 unsorted equations found)",
          "Try to break variable: x", "error Unable to break algebraic loop(s) occurring in this model."}},
        {"a loop through rates only: a rate is not torn",
         [](B& b) {
             VarRec* r = b.var(BODY_INDEP_RATES, "r");
             b.eq(B::ref(r, TK_INDEP_RATENAME), B::ref(r, TK_INDEP_RATENAME));
         },
         {" . Algebraic loop detected, trying to break it..", "   (1 unsorted equations found)",
          "error Unable to break algebraic loop(s) occurring in this model."}},
        {"an element outside the vector never becomes known",
         [](B& b) {
             VarRec* x = b.var(CLASS_VARIABLES, "x", {2});
             VarRec* z = b.var(CLASS_VARIABLES, "z");
             b.eq(B::ref(x, V), B::num(1));
             b.eq(B::ref(z, V), B::ref(x, V, {B::integer(3)}));
         },
         {" . Algebraic loop detected, trying to break it..", "   (1 unsorted equations found)",
          "Try to break variable: z", "error Unable to break algebraic loop(s) occurring in this model."}},
    };
    for (const Case& c : cases)
        for (int (*sort)(ClassRec*) : {sortEquations, sortEquationsByRounds, sortWithOrder}) {
            B b("m", 1);
            c.build(b);
            m_log.clear();
            EXPECT_EQ(sort(b.cls), 0) << c.what;
            EXPECT_EQ(m_log, c.log) << c.what;
            release_all();
        }
}

// ---------------------------------------------------------------------------
// The event-driven sorting against the round-by-round walk on generated models

/// A generated model: scalars and vectors, references by element, range, computed index or whole, parameters,
/// delays, fixed-order runs with and without a block start, and loops.
void buildRandomModel(ClassBuilder& b, std::mt19937& rng)
{
    using B = ClassBuilder;
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    std::vector<VarRec*> vars;
    const int varCount = 2 + pick(5);
    for (int i = 0; i < varCount; ++i) {
        const int size = pick(3) == 0 ? 1 + pick(3) : 0;
        VarRec* v = size ? b.var(CLASS_VARIABLES, "v" + std::to_string(i), {size})
                         : b.var(CLASS_VARIABLES, "v" + std::to_string(i));
        v->connmark = pick(2);
        vars.push_back(v);
    }
    VarRec* p = b.var(CLASS_PARAMETERS, "p");
    auto reference = [&](VarRec* v) {
        const std::int64_t size = elementCount(v->dim);
        if (v->dim.empty() || pick(3) == 0)
            return B::ref(v, V);
        // An index computed from a scalar.
        VarRec* k = vars[static_cast<std::size_t>(pick(varCount))];
        if (k->dim.empty() && pick(4) == 0)
            return B::ref(v, V, {B::ref(k, V)});
        const int lo = 1 + pick(static_cast<int>(size));
        if (pick(2) == 0)
            return B::ref(v, V, {B::integer(lo)});
        return B::ref(v, V, {range(lo, lo + pick(static_cast<int>(size) - lo + 1))});
    };
    const int eqCount = 2 + pick(7);
    bool inRun = false;
    for (int i = 0; i < eqCount; ++i) {
        ExprNode* right = pick(4) == 0 ? B::ref(p, P) : reference(vars[pick(varCount)]);
        for (int k = pick(3); k > 0; --k) {
            ExprNode* term = pick(5) == 0 ? B::fn(FN_DLY, {reference(vars[pick(varCount)]), B::num(1)})
                                          : reference(vars[pick(varCount)]);
            right = B::op(TK_PLUS, right, term);
        }
        EquationRec* eq = b.eq(reference(vars[pick(varCount)]), right);
        const int shape = pick(6);
        if (shape == 0) {
            eq->fixed = eq->blockstart = 1;
            inRun = true;
        } else if (shape == 1 || (inRun && shape == 2)) {
            eq->fixed = 1;
        } else {
            inRun = false;
        }
    }
}

// A list long enough to be put in its new order in parts side by side: a chain whose links lie
// in the list in random order, and free equations between them. Every equation must be linked
// once, numbered in list order and after the equation that defines what it reads.
TEST_F(SortingTest, ALongListIsRelinkedWholeAndInOrder)
{
    using B = ClassBuilder;
    constexpr int kChain = 150000;
    constexpr int kFree = 150000;
    B b("m", 1);
    VarRec* p = b.var(CLASS_PARAMETERS, "p");
    std::vector<VarRec*> x;
    for (int k = 0; k < kChain + kFree; ++k)
        x.push_back(b.var(CLASS_VARIABLES, "x" + std::to_string(k)));
    // Slot s of the list defines x[slot[s]]; x[k] of the chain reads x[k + 1], the last reads p.
    std::vector<int> slot(x.size());
    for (std::size_t k = 0; k < slot.size(); ++k)
        slot[k] = static_cast<int>(k);
    std::mt19937 rng(7);
    std::shuffle(slot.begin(), slot.end(), rng);
    std::vector<EquationRec*> definition(x.size());
    for (int k : slot) {
        ExprNode* right = k + 1 < kChain ? B::op(TK_MULT, B::ref(x[k + 1], V), B::num(2)) : B::ref(p, P);
        definition[k] = b.eq(B::ref(x[k], V), right);
    }
    ASSERT_EQ(sortWithOrder(b.cls), 1);
    EXPECT_TRUE(m_log.empty()) << testing::PrintToString(m_log);

    int count = 0;
    const SectionLink* before = nullptr;
    for (EquationRec* eq : b.cls->equations->equations) {
        ASSERT_EQ(eq->sort_no, ++count);
        if (before) {
            ASSERT_EQ(eq->prev, before);
        }
        before = eq;
    }
    EXPECT_EQ(count, kChain + kFree);
    for (int k = 0; k < kChain + kFree; ++k) {
        ASSERT_GT(definition[k]->sort_no, 0);
        if (k + 1 < kChain) {
            ASSERT_LT(definition[k + 1]->sort_no, definition[k]->sort_no) << "x" << k;
        }
    }
    // Each number given once: the numbers are a permutation of 1..n.
    std::vector<char> seen(x.size() + 1, 0);
    for (EquationRec* eq : definition) {
        ASSERT_EQ(seen[static_cast<std::size_t>(eq->sort_no)], 0);
        seen[static_cast<std::size_t>(eq->sort_no)] = 1;
    }
}

// The order handed over is taken for the list only where it is the list: an equation it leaves
// out stays linked, ahead of those sorted, and one listed out of turn is sorted as listed.
TEST_F(SortingTest, AnOrderThatIsNotTheListKeepsTheListWhole)
{
    using B = ClassBuilder;
    const auto build = [](B& b, std::vector<EquationRec*>& eqs) {
        VarRec* p = b.var(CLASS_PARAMETERS, "p");
        VarRec* x = b.var(CLASS_VARIABLES, "x");
        VarRec* y = b.var(CLASS_VARIABLES, "y");
        VarRec* z = b.var(CLASS_VARIABLES, "z");
        eqs.push_back(b.eq(B::ref(z, V), B::ref(p, P)));
        eqs.push_back(b.eq(B::ref(y, V), B::ref(x, V)));
        eqs.push_back(b.eq(B::ref(x, V), B::ref(p, P)));
    };
    const auto linked = [](const ClassRec* cls) {
        std::string text;
        const SectionLink* before = nullptr;
        for (EquationRec* eq : cls->equations->equations) {
            text += dumpExpression(eq->left) + std::to_string(eq->sort_no) + " ";
            if (before && eq->prev != before)
                text += "(broken) ";
            before = eq;
        }
        return text;
    };
    struct Case {
        std::vector<std::size_t> order; ///< the equations handed over, by their place in the list
        const char* linked;
        std::vector<std::size_t> sorted; ///< the order handed back, where it is checked
    };
    const Case cases[] = {{{1, 2}, "z1 x1 y2 ", {2, 1}},
                          {{0, 2}, "y2 z1 x2 ", {}},
                          {{2, 1, 0}, "x1 y2 z3 ", {}},
                          {{0, 1, 2}, "z1 x2 y3 ", {}}};
    for (const Case& c : cases) {
        B b("m", 1);
        std::vector<EquationRec*> eqs;
        build(b, eqs);
        std::vector<EquationRec*> order;
        for (std::size_t k : c.order)
            order.push_back(eqs[k]);
        EXPECT_EQ(sortEquationsWithOrder(b.cls, order), 1);
        EXPECT_EQ(linked(b.cls), c.linked);
        if (!c.sorted.empty()) {
            std::vector<EquationRec*> sorted;
            for (std::size_t k : c.sorted)
                sorted.push_back(eqs[k]);
            EXPECT_EQ(order, sorted);
        }
        release_all();
    }
}

TEST_F(SortingTest, EventDrivenSortingMatchesTheRounds)
{
    int sorted = 0;
    int torn = 0;
    int failed = 0;
    for (unsigned seed = 1; seed <= 3000; ++seed) {
        std::string results[2];
        for (int method = 0; method < 2; ++method) {
            std::mt19937 rng(seed);
            ClassBuilder b("m", 1);
            buildRandomModel(b, rng);
            m_log.clear();
            const int result = method == 0 ? sortEquations(b.cls) : sortEquationsByRounds(b.cls);
            std::string& text = results[method];
            text = "result " + std::to_string(result) + "\n" + order(b.cls);
            for (EquationRec* eq : b.cls->equations->equations)
                text += std::to_string(eq->sort_no) + " ";
            for (const std::string& line : m_log)
                text += "\n" + line;
            for (const std::string& name : names(b.body->algloop_in))
                text += "\nin " + name;
            if (method == 0) {
                sorted += result;
                failed += 1 - result;
                torn += b.body->algloop_in.count();
            }
            release_all();
        }
        ASSERT_EQ(results[0], results[1]) << "seed " << seed;
    }
    // The generator must reach every path: plain sorting, tears and failures.
    EXPECT_GT(sorted, 300);
    EXPECT_GT(torn, 300);
    EXPECT_GT(failed, 100);
}

} // namespace
