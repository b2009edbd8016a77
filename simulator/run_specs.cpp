// The run specifications: the live record with its per-method settings, the
// checks a run start makes, and the reading and writing of the ".r" file.
#include "simulator/run_specs.h"

#include "common/message_boxes.h"
#include "common/model_file_names.h"
#include "common/number_words.h"
#include "platform/core/file_system.h"
#include "simulator/model_variables.h"
#include "simulator/run_state.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// One row template: the lexer token that names the row in a ".r" file, the key written before its
// value (written as it stands, spaces included), the default value, and whether the row carries an
// on/off switch before its value.
struct SettingDefault {
    int token;
    const char* key;
    double value;
    int switchable;
};

// Entry r is row r: defaults() pairs it with bit r of RowsInUse, so the entries must follow the
// row order. The last six entries carry a switch.
constexpr std::array<SettingDefault, SettingCount> SettingDefaults = {{
    {0x125, "#Iabserr", 1e-5, 0},   {0x126, "#Irelerr", 1e-5, 0},  {0x127, "#Ialpabserr", 1e-5, 0},
    {0x128, "#Ialprelerr", 1e-5, 0}, {0x137, "#Tstep  ", 0.01, 0}, {0x136, "#Tstinit", 0.001, 1},
    {0x138, "#Tstmax ", 1.0, 1},    {0x133, "#Tcomint", 0.1, 1},   {0x134, "#Tignwarn", 0.0, 1},
    {0x135, "#Tscaleode", 0.0, 1}}};

/// Bit r set: row r is in use for the method.
constexpr std::array<unsigned, MethodCount> RowsInUse = {
    (1u << RowStep) | (1u << RowComInterval),
    (1u << RowStep) | (1u << RowComInterval),
    (1u << RowStep) | (1u << RowComInterval),
    (1u << RowAbsErr) | (1u << RowRelErr) | (1u << RowAlgAbsErr) | (1u << RowInitialStep) | (1u << RowMaxStep) |
        (1u << RowComInterval) | (1u << RowIgnoreWarnings) | (1u << RowScaleOde),
    (1u << RowAbsErr) | (1u << RowRelErr) | (1u << RowMaxStep) | (1u << RowComInterval),
    (1u << RowAbsErr) | (1u << RowRelErr) | (1u << RowInitialStep) | (1u << RowMaxStep) | (1u << RowComInterval),
};

// The single live record, built from the tables above; RunSpecs() hands out a reference to it, and
// WriteRunSpecFile writes it.
RunSpecification g_specs = RunSpecification::defaults();

const char* const NoSimulation = "No simulation is possible.";

// Shows the given line above the common "No simulation is possible." line and returns 0, so a
// check can fail with `return refuse(...)` and give the same 0 its callers test for.
int refuse(const std::string& line)
{
    ShowMessage({line, NoSimulation});
    return 0;
}

bool positive(double v) { return v > 0.0; } // false for NaN

/// A run whose times, steps or output interval are infinite would not end, or end in a
/// trap: refused before anything else (a NaN fails the checks that follow). Only the rows
/// the method uses count.
int checkFinite(const RunSpecification& specs)
{
    // Only infinities are caught here; a NaN start or finish fails the start-before-finish test,
    // and a NaN step fails the positivity tests that follow.
    if (std::isinf(specs.startTime) || std::isinf(specs.finishTime))
        return refuse("Start and finish time must be finite.");
    for (int r : {RowStep, RowInitialStep, RowMaxStep})
        if (specs.given(r) && std::isinf(specs.row(r).value))
            return refuse("Stepsizes must be finite.");
    if (specs.given(RowComInterval) && std::isinf(specs.row(RowComInterval).value))
        return refuse("The output interval must be finite.");
    return 1;
}

/// 1 when the step changes every time of the run it may be added to; else 0 after the refusal,
/// since the run would not move (or its output would not move with it). The ends of the run
/// are its times of the largest magnitude, where a step changes the time least; `atStartOnly`
/// for a step taken from the start time alone.
int stepMovesTime(const char* what, double step, const RunSpecification& specs, bool atStartOnly = false)
{
    // Example: with start 0, finish 1e20 and step 0.01, the start passes because 0 + 0.01 != 0,
    // but 1e20 + 0.01 == 1e20 in double, so the run is refused. With atStartOnly, the loop stops
    // after the start time.
    for (double t : {specs.startTime, specs.finishTime}) {
        if (t + step == t) {
            char text[160];
            // The message is cut to 160 bytes by snprintf when the caller's text is long.
            std::snprintf(text, sizeof text, "%s %g does not change the time %g it is added to.", what, step, t);
            return refuse(text);
        }
        if (atStartOnly)
            break;
    }
    return 1;
}

/// The output interval, when one is given, moves the time of every output.
int checkOutputInterval(const RunSpecification& specs)
{
    const double interval = specs.row(RowComInterval).value;
    // Returns 1 when no interval is given or it is not above zero; only a given positive interval
    // must move both ends of the run.
    return !specs.given(RowComInterval) || !positive(interval) || stepMovesTime("Output interval", interval, specs);
}

/// Reads a number token (integer or real) as a finite decimal number.
bool numberToken(int token, const CodeFileLexer& lexer, double& value)
{
    // An integer token is accepted as a real too; ReadFiniteReal turns away text that is no finite
    // number.
    return (token == TokenInteger || token == TokenReal) && ReadFiniteReal(lexer.tokenText(), value);
}

} // namespace

// Every method gets its own full set of all rows with the table defaults. Only the in-use mark
// differs: it comes from that method's mask.
RunSpecification RunSpecification::defaults()
{
    RunSpecification specs;
    for (int m = 0; m < MethodCount; ++m)
        for (int r = 0; r < SettingCount; ++r) {
            const SettingDefault& d = SettingDefaults[r];
            // The last member is bit r of RowsInUse[m], 1 where method m uses row r; the member
            // before it starts at 0.
            specs.settings[m][r] = {d.token, d.key, d.value, d.switchable, 0, int((RowsInUse[m] >> r) & 1u)};
        }
    return specs;
}

RunSpecification& RunSpecs() { return g_specs; }

// Tries 1 to 17 significant digits with %G and keeps the first text that strtod reads back as
// exactly the same double. For example, 0.1 stops at "0.1", while 1.0/3 needs 16 or more digits.
// Infinity and NaN stop at the first pass.
std::string FormatShortestReal(double value)
{
    char buffer[64];
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(buffer, sizeof buffer, "%.*G", digits, value);
        if (!std::isfinite(value) || std::strtod(buffer, nullptr) == value)
            break;
    }
    return buffer;
}

// Writes the class, processor, method, start and finish lines in the fixed order that ReadRunSpecs
// expects. After them come only the current method's in-use rows, with a 0 or 1 before the value
// on switchable rows.
std::string RunSpecFileText(const RunSpecification& specs, const std::string& className)
{
    std::string text = "#Hclass\t" + className + "\n";
    text += "#Iprocsr\t" + std::to_string(specs.processor) + "\n";
    text += "#Imethod\t" + std::to_string(specs.method) + "\n";
    text += "#Tstart \t" + FormatShortestReal(specs.startTime) + "\n";
    text += "#Tfinish\t" + FormatShortestReal(specs.finishTime) + "\n";
    for (const MethodSetting& row : specs.settings[specs.method]) {
        if (!row.inUse)
            continue;
        text += row.key;
        text += '\t';
        if (row.switchable)
            text += std::string(1, row.switchOn ? '1' : '0') + "\t";
        text += FormatShortestReal(row.value) + "\n";
    }
    return text;
}

// Writes the live record, not an editor's copy. Returns -1 after the message when the file can't
// be written, else 0.
int WriteRunSpecFile(const std::string& path, const std::string& className)
{
    if (!platform::writeFileAtomically(path, RunSpecFileText(g_specs, className))) {
        ShowMessage({"Can not open for writing:", path});
        return -1;
    }
    return 0;
}

// For an end-of-line or end token, the error is placed on the line before the lexer's current one
// and no token text is shown.
void ReportReadError(const std::string& heading, const std::string& fileName, const CodeFileLexer& lexer, int token,
                     const char* reason)
{
    const bool atEnd = token == TokenEndOfLine || token == TokenEnd;
    ShowMessageLines(ReadErrorLines(heading, fileName, atEnd ? lexer.line() - 1 : lexer.line(),
                                    atEnd ? nullptr : &lexer.tokenText(), reason));
}

// Reads into a copy and assigns it to target only after the whole text is read, so a failed read
// leaves target as it was. Returns 0 on success, or -1 after the error box.
int ReadRunSpecs(CodeFileLexer& lexer, RunSpecification& target, const std::string& fileName)
{
    RunSpecification specs = target;
    ShowStatus("", false);
    int token = 0;
    const char* reason = nullptr;
    // Reports the last token read; reason stays null when that token was of the wrong kind, and
    // holds a refusal text when it was a number out of range.
    auto fail = [&]() {
        ReportReadError("While reading Run Specifications:", fileName, lexer, token, reason);
        return -1;
    };
    auto expect = [&](int wanted) { return (token = lexer.NextToken()) == wanted; };
    // A number token that is no finite number, or no integer within range where one is
    // meant, is refused as a token of another kind is.
    auto integer = [&](long& value) {
        token = lexer.NextToken();
        int read = 0;
        // A negative integer scans as a real token.
        if ((token != TokenInteger && token != TokenReal) || !ReadInteger32(lexer.tokenText(), read)) {
            // The refusal text is given only for a number token; any other token is reported as
            // unexpected.
            reason = token == TokenInteger || token == TokenReal ? kIntegerRefusal : nullptr;
            return false;
        }
        value = read;
        return true;
    };
    auto number = [&](double& value) {
        token = lexer.NextToken();
        if (numberToken(token, lexer, value))
            return true;
        reason = token == TokenInteger || token == TokenReal ? kRealRefusal : nullptr;
        return false;
    };

    // The first line is the class keyword, an optional name that is skipped without any
    // comparison, and the end of the line.
    if (!expect(TokenClass))
        return fail();
    token = lexer.NextToken();
    if (token == TokenName)
        token = lexer.NextToken();
    if (token != TokenEndOfLine)
        return fail();
    // A processor or a method that does not exist is refused, not taken for another.
    auto within = [&](long& value, long last, const char* why) {
        if (!integer(value))
            return false;
        if (value >= 0 && value <= last)
            return true;
        reason = why;
        return false;
    };
    long value = 0;
    if (!expect(0x124) || !within(value, 1, kProcessorRefusal) || !expect(TokenEndOfLine))
        return fail();
    specs.processor = int(value);
    if (!expect(0x123) || !within(value, MethodCount - 1, kMethodRefusal) ||
        !expect(TokenEndOfLine))
        return fail();
    specs.method = int(value);
    if (!expect(0x132) || !number(specs.startTime) || !expect(TokenEndOfLine))
        return fail();
    if (!expect(0x139) || !number(specs.finishTime) || !expect(TokenEndOfLine))
        return fail();
    // Setting rows may come in any order and may repeat, the last one winning. Each is looked up
    // among all rows of the method just read, whether or not that method uses the row.
    while ((token = lexer.NextToken()) != TokenEnd) {
        MethodSetting* row = nullptr;
        for (MethodSetting& candidate : specs.settings[specs.method])
            if (candidate.token == token) {
                row = &candidate;
                break;
            }
        if (!row)
            return fail();
        if (row->switchable) {
            token = lexer.NextToken();
            const std::string& text = lexer.tokenText();
            // Only the first character of the integer decides the switch.
            if (token != TokenInteger || (text[0] != '0' && text[0] != '1'))
                return fail();
            row->switchOn = text[0] == '1';
        }
        if (!number(row->value))
            return fail();
        // A row ends at the end of its line, or at the end of the text when the last line has no
        // newline.
        token = lexer.NextToken();
        if (token == TokenEnd)
            break;
        if (token != TokenEndOfLine)
            return fail();
    }
    target = specs;
    return 0;
}

int ReadRunSpecFile(const std::string& path, RunSpecification& target)
{
    // The -1 for an unreadable file comes with no read-error box from this function.
    const std::optional<std::string> text = ReadExperimentFile(path);
    if (!text)
        return -1;
    CodeFileLexer lexer;
    // A byte order mark is removed before scanning, so the first token is the class keyword.
    lexer.ResetScanner(std::string(platform::withoutByteOrderMark(*text)));
    return ReadRunSpecs(lexer, target, path);
}

std::string FormatRunSpecRow(const RunSpecification& specs, int r)
{
    // Returns an empty string for a row number out of range or a row the current method does not
    // use.
    if (r < 0 || r >= SettingCount || !specs.row(r).inUse)
        return {};
    const MethodSetting& row = specs.row(r);
    std::string text = std::string(SettingDescriptions[r]) + " : ";
    // Rows from RowIgnoreWarnings onward show only their switch. A switchable row that is off
    // shows "automatic" instead of its value. Otherwise the value is shown, for example "…: 0.01".
    if (r >= RowIgnoreWarnings)
        return text + (row.switchOn ? "on" : "off");
    if (row.switchable && !row.switchOn)
        return text + "automatic";
    return text + FormatShortestReal(row.value);
}

int CheckFixedStepSpecs(const RunSpecification& specs)
{
    if (!checkFinite(specs))
        return 0;
    // Written as a negation so that a NaN time is also refused.
    if (!(specs.startTime < specs.finishTime))
        return refuse("Start time must be smaller than finish time.");
    // These two methods have no fixed step. Their max and initial steps, when given and positive,
    // only need to move the time; the initial step is tested at the start time alone.
    if (specs.method == MethodRkf || specs.method == MethodVode) {
        const MethodSetting& maximum = specs.row(RowMaxStep);
        const MethodSetting& initial = specs.row(RowInitialStep);
        if (specs.given(RowMaxStep) && positive(maximum.value) && !stepMovesTime("Max. step", maximum.value, specs))
            return 0;
        if (specs.given(RowInitialStep) && positive(initial.value) &&
            !stepMovesTime("Initial step", initial.value, specs, true))
            return 0;
        return checkOutputInterval(specs);
    }
    const double step = specs.row(RowStep).value;
    if (!positive(step))
        return refuse("Stepsizes must be positive.");
    // Example: start 0, finish 10 and step 20 is refused here, while step 10 passes.
    if (step > specs.finishTime - specs.startTime)
        return refuse("Stepsize may not exceed finish time minus start time.");
    return stepMovesTime("Stepsize", step, specs) && checkOutputInterval(specs);
}

int CheckBdfStepSpecs(const RunSpecification& specs)
{
    if (!checkFinite(specs))
        return 0;
    if (!(specs.startTime < specs.finishTime))
        return refuse("Start time must be smaller than finish time.");
    const MethodSetting& initial = specs.row(RowInitialStep);
    const MethodSetting& maximum = specs.row(RowMaxStep);
    // For this method a value counts only when its switch is on; a switched-off row may hold
    // anything.
    if (initial.switchOn && !positive(initial.value))
        return refuse("Stepsizes must be positive.");
    if (maximum.switchOn) {
        if (!positive(maximum.value))
            return refuse("Stepsizes must be positive.");
        if (maximum.value > specs.finishTime - specs.startTime)
            return refuse("Max. step may not exceed finish time minus start time.");
        if (initial.switchOn && !(initial.value < maximum.value))
            return refuse("Initial step must be smaller than maximum step.");
    }
    // Example of the fallback: start 0, finish 10, with both switches off, gives a step of 0.01,
    // which must move both 0 and 10.
    if (Variables().installed && Variables().integratedTotal == 0) {
        // Without states the method steps all the way by the maximum step, else the initial
        // step, else a thousandth of the run.
        const double step = maximum.switchOn ? maximum.value
                            : initial.switchOn ? initial.value
                                               : (specs.finishTime - specs.startTime) * 0.001;
        const char* what = maximum.switchOn ? "Max. step"
                           : initial.switchOn ? "Initial step"
                                              : "Step (a thousandth of the run, the model having no states)";
        return stepMovesTime(what, step, specs) && checkOutputInterval(specs);
    }
    // The initial step is taken from the start time, so only the start is tested; the maximum step
    // must move both ends.
    if (initial.switchOn && !stepMovesTime("Initial step", initial.value, specs, true))
        return 0;
    if (maximum.switchOn && !stepMovesTime("Max. step", maximum.value, specs))
        return 0;
    return checkOutputInterval(specs);
}

int CheckBdfToleranceSpecs(const RunSpecification& specs)
{
    // The integrator refuses negative tolerances and an all-zero pair, so they are refused here.
    const double absolute = specs.row(RowAbsErr).value;
    const double relative = specs.row(RowRelErr).value;
    // A NaN fails the >= test. Absolute 0 with relative 1e-5 passes; both 0 is refused.
    if (!(absolute >= 0.0) || (absolute == 0.0 && relative == 0.0))
        return refuse("Maximum absolute integration error must be positive.");
    if (!(relative >= 0.0))
        return refuse("Maximum relative integration error must be positive.");
    return 1;
}

int CheckValuesPresent(int kind)
{
    const VariableKind& k = Variables().kinds[kind];
    // An index beyond the hasValue list counts as having no value, so a short list is refused.
    for (int i = 0; i < k.count; ++i)
        if (i >= int(k.hasValue.size()) || !k.hasValue[i]) {
            ShowMessage({kind == KindParameter ? "Some parameters have no value yet."
                                               : "Some initial conditions have no value yet.",
                         NoSimulation});
            return 0;
        }
    return 1;
}

int CheckValuesAreNumbers(int kind)
{
    const VariableKind& k = Variables().kinds[kind];
    // A null values array makes the loop end at once and the check pass. String-typed variables
    // are never tested for NaN.
    for (int i = 0; i < k.count && k.values; ++i) {
        if (GetVariableType(kind, i) == TypeString || !std::isnan(k.values[i]))
            continue;
        const char* name = GetVariableName(kind, i, 0);
        ShowMessage({std::string(kind == KindParameter ? "Parameter " : "Initial condition ") + (name ? name : "?") +
                         " is not a number (NaN).",
                     NoSimulation});
        return 0;
    }
    return 1;
}
