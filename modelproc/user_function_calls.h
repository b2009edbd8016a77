// Calls of functions of user libraries, dll_function(library, function, inputs, input count,
// output count): one call passes an array of inputs and fills an array of outputs, as many as its
// counts say. The inputs are the elements its third argument names (a whole array, a range, or the
// elements from one element on); the outputs are the elements of its left side when the call is
// the whole right side, else the one value the call gives.
#pragma once

#include "modelproc/model_records.h"

#include <vector>

/// Whether the node is a call of a function of a user library.
bool isUserFunctionCall(const ExprNode* node);

/// Whether the equation is one call of a user function whose outputs are its left side's
/// elements: it is never taken apart element by element.
bool fillsLeftSide(const EquationRec* eq);

/// Checks every call of a user function in the class's equations (`order`, or the list when it
/// is empty) against the arrays it is given, and gives an input named by one element the range of
/// the elements the call reads from it on, so that sorting waits for all of them; 1, or 0 after
/// reporting each equation whose counts do not fit.
int checkUserFunctionCalls(ClassRec* cls, const std::vector<EquationRec*>& order);
