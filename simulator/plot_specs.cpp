// The plot specifications and their ".u" file. The C-code generator reads the file
// word by word: "#Oxaxis" with "#Otime" or a name, min, max and scaling; then per
// curve "#Oyaxis", the file flag, the name, min, max, five integers and the label.
#include "simulator/plot_specs.h"

#include "common/message_boxes.h"
#include "common/model_file_names.h"
#include "common/number_words.h"
#include "common/text_helpers.h"
#include "platform/core/file_system.h"
#include "simulator/experiment_scanner.h"
#include "simulator/model_variables.h"
#include "simulator/plot_buffers.h"
#include "simulator/run_specs.h"
#include "simulator/run_state.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The one shared specification. ResetPlotSpecs and ReadPlotSpecs compare addresses with it to
// decide whether to discard plot runs or set specsChanged.
PlotSpecification g_specs;

const char* const Heading = "While reading Plot or Stick specifications:";

// %G keeps six significant digits, so 1234567 is written as 1.23457E+06 and reads back rounded.
std::string formatG(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%G", value);
    return text;
}

bool isEnd(const ScannedToken& t) { return t.kind == ExperimentToken::EndOfLine || t.kind == ExperimentToken::EndOfFile; }

} // namespace

PlotSpecification& PlotSpecs() { return g_specs; }

// The x axis is reset to time over the run's range, and each curve gets its slot index and
// FreshCurveScaling. Only the shared specification also discards all plot runs.
void ResetPlotSpecs(PlotSpecification& specs)
{
    specs = PlotSpecification{};
    specs.xIsTime = 1;
    SetTimeAxisRange(specs);
    for (int i = 0; i < CurveCount; ++i) {
        specs.curves[i].index = i;
        specs.curves[i].scaling = FreshCurveScaling;
    }
    if (&specs == &g_specs)
        DiscardAllPlotRuns();
}

// A finish time of zero gives an axis ending at 5, so start 0 and finish 0 plot over 0 to 5.
void SetTimeAxisRange(PlotSpecification& specs)
{
    specs.x.min = RunSpecs().startTime;
    specs.x.max = RunSpecs().finishTime == 0.0 ? 5.0 : RunSpecs().finishTime;
}

// Returns the first match, taken in PlotKinds order and then by variable. The outputs are
// untouched when no name matches.
bool FindPlotVariable(const std::string& name, int& kind, int& variable, int& nameIndex)
{
    for (int k : PlotKinds)
        for (int v = 0; v < Variables().kinds[k].count; ++v) {
            const int n = FindNameInEntry(k, v, name.c_str());
            if (n >= 0) {
                kind = k;
                variable = v;
                nameIndex = n;
                return true;
            }
        }
    return false;
}

const char* PlotCurveName(const PlotCurve& curve)
{
    return curve.hasVariable() ? GetVariableName(curve.kind, curve.variable, curve.nameIndex) : nullptr;
}

// Takes names whose text from the first backquote on is exactly "`PLOT", such as "speed`PLOT".
// They fill slots from 0 upward, overwriting what is there, and the function stops once every slot
// is used.
void DefaultPlotCurves(PlotSpecification& specs)
{
    int next = 0;
    for (int k : PlotKinds)
        for (int v = 0; v < Variables().kinds[k].count; ++v) {
            const auto* names = GetVariableNames(k, v);
            for (int n = 0; names && n < int(names->size()); ++n) {
                const std::string& name = (*names)[std::size_t(n)];
                const std::size_t quote = name.find('`');
                if (name.size() > 4 && quote != std::string::npos && name.compare(quote, std::string::npos, "`PLOT") == 0) {
                    if (next >= CurveCount)
                        return;
                    PlotCurve& c = specs.curves[next++];
                    c.kind = k;
                    c.variable = v;
                    c.nameIndex = n;
                    c.display = 1;
                }
            }
        }
}

// Curves with neither a variable nor a file are left out of all three counts.
void CountPlotCurves(PlotSpecification& specs)
{
    specs.displayed = specs.stored = specs.matlabCount = 0;
    for (const PlotCurve& c : specs.curves)
        if (c.hasVariable() || c.fromFile) {
            specs.displayed += c.display != 0;
            specs.stored += c.store != 0;
            specs.matlabCount += c.matlab != 0;
        }
}

// The x name is written only when the axis is not time and the variable can be named; otherwise
// "#Otime" is written. Curves without a name are skipped. The reader fills slots in order and
// ignores the written index, so a later curve can come back in an earlier slot.
std::string PlotSpecFileText(const PlotSpecification& specs, const std::string& className)
{
    std::string out = "#Formatver\t3\n#Hclass\t" + className + "\n#Oxaxis\t";
    const char* xName = specs.xIsTime ? nullptr : PlotCurveName(specs.x);
    out += xName ? xName : "#Otime";
    out += "\t" + formatG(specs.x.min) + "\t" + formatG(specs.x.max) + "\t" + std::to_string(specs.x.scaling) + "\n";
    for (const PlotCurve& c : specs.curves) {
        const bool plottable = std::find(PlotKinds.begin(), PlotKinds.end(), c.kind) != PlotKinds.end();
        const char* name = c.fromFile ? c.fileName.c_str() : plottable ? PlotCurveName(c) : nullptr;
        if (!name || !*name)
            continue; // a curve that cannot be named could not be read back
        std::string label = c.label;
        // Spaces become underscores so the label stays one word; the reader turns them back.
        std::replace(label.begin(), label.end(), ' ', '_');
        char numbers[128];
        std::snprintf(numbers, sizeof numbers, "\t%d\t%d\t%d\t%d\t%d\t", c.index, c.display, c.store, c.scaling, c.matlab);
        out += "#Oyaxis\t" + std::to_string(c.fromFile ? 1 : 0) + "\t" + name + "\t" + formatG(c.min) + "\t" +
               formatG(c.max) + numbers + label + "\n";
    }
    return out;
}

int WritePlotSpecs(const std::string& path, const std::string& className)
{
    if (!platform::writeFileAtomically(path, PlotSpecFileText(g_specs, className))) {
        ShowMessage({"Can not open for writing:", path});
        return -1;
    }
    return 0;
}

// The target is reset before parsing, so a failed read keeps the lines read before the error.
// Returns 0, or -1 when the file cannot be read or has a syntax error.
int ReadPlotSpecs(const std::string& path, PlotSpecification& target)
{
    const std::optional<std::string> text = ReadExperimentFile(path);
    if (!text)
        return -1;
    ResetPlotSpecs(target);
    ExperimentScanner scanner(*text);
    int unknown = 0;
    std::string firstUnknown;
    ScannedToken offending;
    const char* reason = nullptr;
    double number = 0.0;
    // Records the offending token and reason for the report and yields false, so it can end an &&
    // chain.
    auto fail = [&](const ScannedToken& t, const char* why = nullptr) {
        offending = t;
        reason = why;
        return false;
    };
    auto numberAt = [&](double& value) {
        const ScannedToken& t = scanner.next();
        return (t.kind == ExperimentToken::Word && ReadFiniteReal(t.text, value)) || fail(t, kRealRefusal);
    };
    auto integerAt = [&](int& value) {
        const ScannedToken& t = scanner.next();
        return (t.kind == ExperimentToken::Word && ReadInteger32(t.text, value)) || fail(t, kIntegerRefusal);
    };
    // Counts each unknown name and keeps the first 20 characters of the first one for the warning.
    auto lookUp = [&](const std::string& name, PlotCurve& into) {
        if (FindPlotVariable(name, into.kind, into.variable, into.nameIndex))
            return true;
        if (unknown++ == 0)
            firstUnknown = name.substr(0, 20);
        return false;
    };
    int version = 0;
    // The header must be "#Formatver", an integer and a line end, then "#Hclass", an optional
    // class word, and a line end. The class word is not checked.
    bool good = scanner.peek().text == "#Formatver" ? (scanner.next(), true) : fail(scanner.next());
    good = good && integerAt(version);
    good = good && (isEnd(scanner.peek()) ? (scanner.next(), true) : fail(scanner.next()));
    good = good && (scanner.peek().text == "#Hclass" ? (scanner.next(), true) : fail(scanner.next()));
    if (good && scanner.peek().kind == ExperimentToken::Word)
        scanner.next();
    good = good && (scanner.peek().kind == ExperimentToken::EndOfLine ? (scanner.next(), true) : fail(scanner.next()));
    int curve = 0;
    while (good && scanner.peek().kind != ExperimentToken::EndOfFile) {
        const ScannedToken key = scanner.next();
        // Works on a copy, which replaces target.x only when the line parsed and the name is
        // known.
        if (key.text == "#Oxaxis") {
            const ScannedToken what = scanner.next();
            PlotCurve x = target.x;
            bool known = true;
            if (what.text == "#Otime") {
                target.xIsTime = 1;
            } else if (what.kind == ExperimentToken::Word) {
                known = lookUp(what.text, x);
                // Words after the name are skipped up to the first that reads as a number, so only
                // the first word is looked up.
                while (scanner.peek().kind == ExperimentToken::Word && !WordIsNumber(scanner.peek().text, number))
                    scanner.next();
            } else {
                good = fail(what);
                break;
            }
            // Files below version 2 carry no scaling, so it stays 0.
            x.scaling = 0;
            good = numberAt(x.min) && numberAt(x.max) && (version < 2 || integerAt(x.scaling));
            if (good && known) {
                target.x = x;
                target.xIsTime = what.text == "#Otime";
            }
        } else if (key.text == "#Oyaxis") {
            // More "#Oyaxis" lines than curve slots is a syntax error.
            if (curve >= CurveCount) {
                good = fail(key);
                break;
            }
            PlotCurve c;
            c.index = curve;
            if (version >= 2 && !integerAt(c.fromFile)) {
                good = false;
                break;
            }
            const ScannedToken name = scanner.next();
            if (name.kind != ExperimentToken::Word) {
                good = fail(name);
                break;
            }
            bool known = true;
            if (c.fromFile)
                c.fileName = name.text;
            else
                known = lookUp(name.text, c);
            // The written slot index is read and dropped; the curve goes into the next slot in
            // file order.
            int ignoredIndex = 0;
            good = numberAt(c.min) && numberAt(c.max) && integerAt(ignoredIndex) && integerAt(c.display) &&
                   integerAt(c.store) && (version < 2 || (integerAt(c.scaling) && integerAt(c.matlab)));
            if (!good)
                break;
            // An unknown curve still uses up its slot, which keeps its reset default. With matlab
            // cleared, its label is read by the many-word branch.
            if (!known)
                c.matlab = 0;
            if (version >= 2) {
                // This label is kept exactly as written, underscores included.
                if (c.matlab) {
                    // One word as it stands; an empty label (the writer's own output) is accepted.
                    if (scanner.peek().kind == ExperimentToken::Word)
                        c.label = scanner.next().text;
                } else if (scanner.peek().kind == ExperimentToken::Word) {
                    // The words up to the line end are joined without separators and underscores
                    // become spaces, so "Engine_speed" reads as "Engine speed".
                    while (!isEnd(scanner.peek()))
                        c.label += scanner.next().text;
                    std::replace(c.label.begin(), c.label.end(), '_', ' ');
                }
            }
            if (known)
                target.curves[curve] = c;
            ++curve;
        } else {
            good = fail(key);
            break;
        }
        // Every line must end right after its last field.
        if (good) {
            const ScannedToken end = scanner.next();
            if (!isEnd(end))
                good = fail(end);
        }
    }
    if (!good)
        ReportSpecSyntaxError(Heading, path, offending, reason);
    // The wording follows the count, naming the first unknown name after "first name is" when
    // there are several.
    if (unknown > 0) {
        char line[128];
        std::snprintf(line, sizeof line, "warning: %d variable-name combination%s not in model%s", unknown,
                      unknown == 1 ? "" : "s", unknown == 1 ? ":" : ";");
        std::vector<std::string> lines = {Heading, line};
        if (unknown > 1)
            lines.emplace_back("first name is");
        lines.push_back(ShownWord(firstUnknown, kShownNameLength));
        ShowMessageLines(lines);
    }
    // The counts are recomputed even after a failed read, for the slots filled so far.
    CountPlotCurves(target);
    if (&target == &g_specs)
        Plot().specsChanged = 1;
    return good ? 0 : -1;
}

// An x scaling of 2 skips the min-below-max check, and so does a curve scaling of 2. Slots without
// a variable or file have all switches cleared.
bool CheckPlotSpecs(PlotSpecification& specs, bool askWhenNothingShown)
{
    if (specs.x.scaling != 2 && specs.x.min >= specs.x.max) {
        ShowMessage({"Xaxis specification's scale min >= scale max."});
        return false;
    }
    for (int i = 0; i < CurveCount; ++i) {
        PlotCurve& c = specs.curves[i];
        if (!c.hasVariable() && !c.fromFile) {
            c.display = c.store = c.matlab = 0;
            continue;
        }
        // When ShowConfirm returns true the check fails; otherwise this curve's display is
        // switched off. The spec is named by letter, A for slot 0, with the name cut to 30
        // characters.
        if (c.display && c.scaling != 2 && c.min >= c.max) {
            const char* name = c.fromFile ? c.fileName.c_str() : PlotCurveName(c);
            char line[96];
            std::snprintf(line, sizeof line, "spec. %c, named '%.30s'.", 'A' + i, name ? name : "");
            if (ShowConfirm("Cancel", "Ignore this specification", {"Yaxis specification's scale min >= scale max,", line}))
                return false;
            c.display = 0;
        }
    }
    CountPlotCurves(specs);
    // Only asks when every count is zero, and passes whatever the confirmation does not affirm.
    if (askWhenNothingShown && specs.displayed == 0 && specs.stored == 0 && specs.matlabCount == 0)
        return !ShowConfirm("Ok", "Cancel",
                            {"No plot specification with display or store switched on.", "Simulation is useless.",
                             "Press Cancel to simulate anyway."});
    return true;
}
