// The multiple-run editor's logic. A logarithmic scale is refused for bounds at or
// below zero, where it would give runs with values that are not numbers.
#include "simulator/multiple_run_editor.h"

#include "common/message_boxes.h"
#include "simulator/entered_numbers.h"
#include "simulator/model_variables.h"
#include "simulator/simulator_state.h"

#include <climits>
#include <cmath>
#include <cstdio>

namespace {

// Formats a bound with 14 significant digits, so the text field shows nearly all of the stored
// value; 0.1 gives "0.1" and 1e20 gives "1E+20".
std::string formatG(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.14G", value);
    return text;
}

// Gives the field text for the spec's type: the tolerance in %g form for an optimization run, the
// step count for every other type.
std::string fieldText(const MultipleRunSpec& spec)
{
    char text[64];
    if (spec.type == OptimizationRun)
        std::snprintf(text, sizeof text, "%g", spec.tolerance);
    else
        std::snprintf(text, sizeof text, "%d", spec.steps);
    return text;
}

} // namespace

// Works on a copy of the specs in force, so edits reach them only through ok(). Selects the first
// variable, or -1 when there is none. m_edited is cleared last, after showLine() has filled the
// texts.
void MultipleRunEditor::open()
{
    m_spec = MultipleRunSpecs();
    m_selected = m_spec.variables.empty() ? -1 : 0;
    field = fieldText(m_spec);
    showLine();
    m_edited = false;
}

std::string MultipleRunEditor::line(int i) const
{
    // i must be a valid index into the variables; there is no bounds check here.
    const MultipleRunVariable& v = m_spec.variables[std::size_t(i)];
    const char* name = MultipleRunVariableName(v);
    char text[512];
    // The precision 16 caps the kind text at 16 characters, which the longer label "Init.
    // Condition." fills exactly.
    std::snprintf(text, sizeof text, "%.*s\t: %s", 16, v.kind == KindParameter ? "Parameter" : "Init. Condition.",
                  name ? name : "");
    return text;
}

std::string MultipleRunEditor::caption() const { return "SIM: Multiple Run Editor"; }

std::string MultipleRunEditor::fieldLabel() const { return m_spec.type == OptimizationRun ? "tolerance:" : "steps:"; }

// Reads the field as a real and stores it as the tolerance or the step count. On refusal it
// records StepsField as the refused field, reports the unread text and leaves the spec unchanged.
bool MultipleRunEditor::readField()
{
    double value = 0.0;
    std::string rest;
    bool read = ReadEnteredReal(field, value, &rest);
    // Steps are counted in decimal digits, so a whole real ("1e2") is a count as well.
    if (read && m_spec.type != OptimizationRun && !(value == std::trunc(value) && std::fabs(value) <= INT_MAX)) {
        // A count that is not whole, or too large for an int, is refused as a whole: "1e2" is
        // taken as 100, while "2.5" shows the entire field text as the error.
        read = false;
        rest = field;
    }
    if (!read) {
        m_refused = StepsField;
        ShowEnteredValueError(rest);
        return false;
    }
    if (m_spec.type == OptimizationRun)
        m_spec.tolerance = value;
    else
        m_spec.steps = int(value);
    return true;
}

bool MultipleRunEditor::setType(int type)
{
    // A type out of range, or the type already set, changes nothing and counts as success.
    if (type < PlainMultipleRun || type > MonteCarloRun || type == m_spec.type)
        return true;
    // The field's text of the old type is read before the label changes.
    if (!readField())
        return false;
    m_spec.type = type;
    // The field is rewritten in the new type's form; for example, switching to optimization
    // replaces the steps with the tolerance.
    field = fieldText(m_spec);
    markEdited();
    return true;
}

void MultipleRunEditor::setCopyStates(bool on)
{
    m_spec.copyStates = on ? 1 : 0;
    markEdited();
}

void MultipleRunEditor::setMethod(int method)
{
    m_spec.method = method;
    markEdited();
}

void MultipleRunEditor::chooseCriterion(int kind, int variable, int namePosition)
{
    m_spec.criterionKind = kind;
    m_spec.criterionIndex = variable;
    m_spec.criterionElement = namePosition;
    markEdited();
}

void MultipleRunEditor::showLine()
{
    // With no valid selection the texts are emptied and the scale is shown as linear.
    if (m_selected < 0 || m_selected >= int(m_spec.variables.size())) {
        minText.clear();
        maxText.clear();
        scale = 0;
        return;
    }
    const MultipleRunVariable& v = m_spec.variables[std::size_t(m_selected)];
    minText = formatG(v.from);
    maxText = formatG(v.to);
    scale = v.scale;
}

// Writes the shown bounds and scale back into the selected variable, and only when both bounds
// read and a logarithmic scale has both bounds above 0. Otherwise it records the refused field so
// the caller can return to it.
bool MultipleRunEditor::leaveLine()
{
    if (m_selected < 0 || m_selected >= int(m_spec.variables.size()))
        return true;
    MultipleRunVariable& v = m_spec.variables[std::size_t(m_selected)];
    double from = v.from, to = v.to;
    if (!ReadEnteredReal(minText, from)) {
        m_refused = MinField;
        ShowMessage({"Error in reading \"from\" value"});
        return false;
    }
    if (!ReadEnteredReal(maxText, to)) {
        m_refused = MaxField;
        ShowMessage({"Error in reading \"to\" value"});
        return false;
    }
    // The negated comparisons also refuse a NaN bound.
    if (scale != 0 && (!(from > 0.0) || !(to > 0.0))) {
        // The first bound at fault is named: from = 0, to = 5 marks MinField, and from = 1, to =
        // -1 marks MaxField.
        m_refused = from > 0.0 ? MaxField : MinField;
        const char* name = MultipleRunVariableName(v);
        ShowMessage({"A logarithmic scale needs bounds above 0:", name ? name : ""});
        return false;
    }
    v.from = from;
    v.to = to;
    v.scale = scale != 0 ? 1 : 0;
    return true;
}

bool MultipleRunEditor::selectLine(int i)
{
    if (!leaveLine())
        return false;
    // An index out of range leaves no line selected. If the current line cannot be left, the
    // selection stays where it is.
    m_selected = i >= 0 && i < int(m_spec.variables.size()) ? i : -1;
    showLine();
    return true;
}

bool MultipleRunEditor::addVariable(int kind, int index)
{
    // A variable with the same kind and index is refused before the current line is left, so a
    // refusal here keeps that line's text as typed.
    for (const MultipleRunVariable& v : m_spec.variables)
        if (v.kind == kind && v.index == index) {
            ShowMessage({"You already selected this variable,", "choose another one !"});
            return false;
        }
    if (!leaveLine())
        return false;
    MultipleRunVariable v;
    v.kind = kind;
    v.index = index;
    // kind must index Variables().kinds. When the kind holds a current value for index, both
    // bounds start at that value.
    const VariableKind& k = Variables().kinds[std::size_t(kind)];
    if (k.values && index >= 0 && index < k.count && index < int(k.hasValue.size()) && k.hasValue[std::size_t(index)])
        v.from = v.to = k.values[index];
    m_spec.variables.push_back(v);
    m_selected = int(m_spec.variables.size()) - 1;
    showLine();
    markEdited();
    return true;
}

void MultipleRunEditor::clearName()
{
    if (m_selected < 0 || m_selected >= int(m_spec.variables.size()))
        return;
    // The removed line's typed text is dropped without being read. The selection moves to the
    // following line, or to the new last line, or to -1 when the list is empty.
    m_spec.variables.erase(m_spec.variables.begin() + m_selected);
    if (m_selected >= int(m_spec.variables.size()))
        m_selected = int(m_spec.variables.size()) - 1;
    showLine();
    markEdited();
}

bool MultipleRunEditor::ok()
{
    // The current line and the field are both read before anything is committed, so a refusal
    // leaves the specs in force untouched.
    if (!leaveLine() || !readField())
        return false;
    field = fieldText(m_spec);
    // The comparison is made before the copy is written back, so the model is marked edited only
    // when something really changed.
    const bool changed = !(MultipleRunSpecs() == m_spec);
    MultipleRunSpecs() = m_spec;
    m_edited = false;
    if (m_spec.type == OptimizationRun)
        SelectMultipleRunMethod(m_spec.method);
    if (changed)
        MarkEdited();
    PartSetInEditor(PartMultipleRun);
    return true;
}

void MultipleRunEditor::cancel()
{
    // Discards all edits by loading the specs in force again.
    open();
}
