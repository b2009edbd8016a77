// Calls of functions of user libraries, dll_function(library, function, inputs, input count,
// output count): one call passes an array of inputs and fills an array of outputs, as many as its
// counts say. The inputs are the elements its third argument names (a whole array, a range, or the
// elements from one element on); the outputs are the elements of its left side when the call is
// the whole right side, else the one value the call gives.
#pragma once

#include "modelproc/expression_walk.h"
#include "modelproc/model_records.h"

#include <cstdint>
#include <vector>

/// Whether the node is a call of a function of a user library.
bool isUserFunctionCall(const ExprNode* node);

/// Whether the equation is one call of a user function whose outputs are its left side's
/// elements: it is never taken apart element by element.
bool fillsLeftSide(const EquationRec* eq);

/// The argument of a call of a user function that names its inputs.
inline constexpr int kUserFunctionInputs = 2;

/// The count of inputs a call of a user function passes, as written in it; -1 when it is no whole
/// number.
std::int64_t userFunctionInputCount(const ExprNode* call);

/// Calls `visit` on the name references of an expression that are taken element by element, in
/// text order, each before the names of its indices: all but those of the inputs of a call of a
/// user function, which passes its inputs as one array. `visit` may replace a reference's indices.
template <class Node, class Visit>
void forEachElementwiseName(Node* root, Visit& visit)
{
    forEachNode(root, [&](Node* node) {
        if (isNameKind(node->kind)) {
            visit(node);
            return true;
        }
        if (!isUserFunctionCall(node))
            return true;
        int position = 0;
        for (ExprNode* arg : node->args())
            if (position++ != kUserFunctionInputs)
                forEachElementwiseName(static_cast<Node*>(arg), visit);
        return false;
    });
}

/// Checks every call of a user function in the class's equations (`order`, or the list when it
/// is empty) against the arrays it is given, and gives an input named by one element the range of
/// the elements the call reads from it on, so that sorting waits for all of them; 1, or 0 after
/// reporting each equation whose counts do not fit.
int checkUserFunctionCalls(ClassRec* cls, const std::vector<EquationRec*>& order);
