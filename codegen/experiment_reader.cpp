// The experiment readers: the parameter file (.p), the run file (.r) and the plot file (.u),
// each read line by line and matched by name or key.
#include "codegen/experiment_reader.h"

#include "common/message_boxes.h"
#include "common/number_words.h"
#include "common/text_helpers.h"
#include "platform/core/file_system.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <sstream>
#include <utility>

namespace {

/// The heading of what the parameter file's reading tells.
const std::string kParameterHeading = "While reading Parameters or Initial Conditions:";

/// Why the last file asked of `readLines` could not be opened; 0 when it was. The readers say
/// nothing of such a file: the experiment's reading lists it with this reason.
int g_openError = 0;

std::optional<std::vector<std::string>> readLines(const std::string& fileName)
{
    std::optional<std::string> text = platform::readFile(fileName, &g_openError);
    if (!text)
        return std::nullopt;
    std::vector<std::string> lines;
    std::istringstream in(std::string(platform::withoutByteOrderMark(*text)));
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

/// The whole word as a finite number, as every reader of the suite takes one.
std::optional<double> parseNumber(const std::string& word)
{
    double value = 0.0;
    if (!ReadFiniteReal(word, value))
        return std::nullopt;
    return value;
}

std::optional<int> parseInteger(const std::string& word)
{
    int value = 0;
    if (!ReadInteger32(word, value))
        return std::nullopt;
    return value;
}

bool isNumberStart(const std::string& word)
{
    return !word.empty() && (std::isdigit(static_cast<unsigned char>(word[0])) || word[0] == '-' ||
                             word[0] == '+' || word[0] == '.');
}

/// Where a value stands: a word that starts like a number, or that reads as an infinity or a
/// NaN ("INF", "nan"), which is no value the generated code can take.
bool isValueWord(const std::string& word)
{
    char* end = nullptr;
    const double value = std::strtod(word.c_str(), &end);
    return isNumberStart(word) || (!word.empty() && *end == '\0' && !std::isfinite(value));
}

/// The file's read error at the 0-based line: the heading, the file, the place and the reason.
void reportSyntaxError(const std::string& heading, const std::string& fileName, std::size_t line,
                       const std::string& token, const char* reason = nullptr)
{
    ShowMessageLines(ReadErrorLines(heading, fileName, int(line + 1), &token, reason));
}

/// The read error at the word `at` of the 0-based line, or at the line's end when the line
/// stops before it; false.
bool refuseWord(const std::string& heading, const std::string& fileName, std::size_t line,
                const std::vector<std::string>& words, std::size_t at, const char* reason)
{
    const bool present = at < words.size();
    ShowMessageLines(ReadErrorLines(heading, fileName, int(line + 1), present ? &words[at] : nullptr,
                                    present ? reason : nullptr));
    return false;
}

/// A file of the experiment without a word in it is none: it is refused by name.
bool refuseEmpty(const std::vector<std::string>& lines, const std::string& heading, const std::string& fileName)
{
    for (const std::string& line : lines)
        if (!splitWords(line).empty())
            return false;
    ShowMessage({heading, fileName, "The file is empty."});
    return true;
}

/// Names of the file that the model lacks: "warning: %d <what> name%s not in model%s".
void reportMissingNames(const std::string& heading, const std::string& what, int count, const std::string& first)
{
    if (count == 0)
        return;
    std::vector<std::string> lines{heading, "warning: " + std::to_string(count) + " " + what +
                                                (count == 1 ? "" : "s") + " not in model" +
                                                (count == 1 ? ":" : ";")};
    if (count > 1)
        lines.push_back("first name is");
    lines.push_back(first);
    ShowMessageLines(lines);
}

/// The quantities of the list that no experiment file gave a value, by name, as many as a box holds.
void reportWithoutValue(const VariableList& records, const std::string& what)
{
    constexpr std::size_t kShown = 5;
    std::vector<std::string> names;
    for (const auto& record : records)
        if (!record->valueGiven)
            names.push_back(record->firstName());
    if (names.empty())
        return;
    std::vector<std::string> lines{kParameterHeading, "warning: " + std::to_string(names.size()) + " " + what +
                                       (names.size() == 1 ? "" : "s") + " without a value, 0 is used:"};
    for (std::size_t i = 0; i < names.size() && i < kShown; ++i)
        lines.push_back(names[i]);
    if (names.size() > kShown)
        lines.push_back("and " + std::to_string(names.size() - kShown) + " more");
    ShowMessageLines(lines);
}

/// The array the generated program keeps a quantity of this kind in.
bool printable(char kind)
{
    return kind == 'P' || kind == 'Z' || kind == 's' || kind == 'V' || kind == 'R';
}

} // namespace

bool ReadParameterValues(GeneratorModel& model, const std::string& fileName)
{
    std::optional<std::vector<std::string>> lines = readLines(fileName);
    if (!lines || refuseEmpty(*lines, kParameterHeading, fileName))
        return false;
    // The names of each section with their values, 0 parameters and 1 initial conditions, in
    // the file's order; all are looked up once the file is read.
    struct Entry {
        std::string name;
        std::optional<double> value;
    };
    std::vector<Entry> entries[2];
    int section = -1;
    for (std::size_t n = 0; n < lines->size(); ++n) {
        std::vector<std::string> words = splitWords((*lines)[n]);
        if (words.empty())
            continue;
        const std::string& head = words[0];
        auto refuse = [&](std::size_t at, const char* reason) {
            return refuseWord(kParameterHeading, fileName, n, words, at, reason);
        };
        // The head comes before the sections: the format's version, an integer, and the class.
        if (head == "#Formatver" || head == "#Hclass") {
            int version = 0;
            if (section >= 0)
                return refuse(0, nullptr);
            if (head == "#Formatver" && (words.size() < 2 || !ReadInteger32(words[1], version)))
                return refuse(1, kIntegerRefusal);
            if (words.size() > 2)
                return refuse(2, nullptr);
            continue;
        }
        // The parameters, then the initial conditions, each section once.
        if (head == "#DParam" || head == "#DIncond") {
            const int next = head == "#DParam" ? 0 : 1;
            if (next != section + 1)
                return refuse(0, nullptr);
            if (words.size() > 1)
                return refuse(1, nullptr);
            section = next;
            continue;
        }
        if (section < 0 || head[0] == '#' || head[0] == '"' || isNumberStart(head))
            return refuse(0, nullptr);
        // Further names before the value are passed over; a quoted text is a string value.
        std::size_t v = 1;
        while (v < words.size() && !isValueWord(words[v]) && words[v][0] != '"')
            ++v;
        std::optional<double> value;
        if (v < words.size() && words[v][0] != '"') {
            value = parseNumber(words[v]);
            if (!value)
                return refuse(v, kRealRefusal);
            if (v + 1 != words.size())
                return refuse(v + 1, nullptr);
        }
        entries[section].push_back({head, value});
    }
    // A file that ends before its initial conditions was cut short.
    if (section < 1) {
        ShowMessageLines(ReadErrorLines(kParameterHeading, fileName, int(lines->size()), nullptr,
                                        "\"#DIncond\" is meant here"));
        return false;
    }
    int missing[2] = {0, 0};
    std::string firstMissing[2];
    for (int kind : {0, 1}) {
        std::vector<std::string_view> names;
        for (const Entry& entry : entries[kind])
            names.push_back(entry.name);
        const std::vector<VariableRecord*> records =
            FindVariables(kind == 0 ? model.parameters : model.initialConditions, names);
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (!records[i]) {
                if (missing[kind]++ == 0)
                    firstMissing[kind] = entries[kind][i].name.substr(0, 20);
            } else if (entries[kind][i].value) {
                records[i]->value = *entries[kind][i].value;
                records[i]->valueGiven = true;
            }
        }
    }
    reportMissingNames(kParameterHeading, "parameter name", missing[0], firstMissing[0]);
    reportMissingNames(kParameterHeading, "initial condition name", missing[1], firstMissing[1]);
    return true;
}

bool ReadRunValues(GeneratorModel& model, const std::string& fileName)
{
    static const std::string kHeading = "While reading Run Specifications:";
    std::optional<std::vector<std::string>> lines = readLines(fileName);
    if (!lines || refuseEmpty(*lines, kHeading, fileName))
        return false;
    // What stands after a key. The generator takes only the times, the method and the step,
    // but a file the simulator would refuse for any of its rows is refused here too: it is
    // damaged, and a program made of it would not be the experiment's.
    enum class Field { Real, Flag, Method, Processor };
    struct Row {
        const char* key;
        std::vector<Field> fields;
    };
    static const Row kRows[] = {
        {"#Iprocsr", {Field::Processor}},        {"#Imethod", {Field::Method}},
        {"#Tstart", {Field::Real}},              {"#Tfinish", {Field::Real}},
        {"#Iabserr", {Field::Real}},             {"#Irelerr", {Field::Real}},
        {"#Ialpabserr", {Field::Real}},          {"#Ialprelerr", {Field::Real}},
        {"#Tstep", {Field::Real}},               {"#Tstinit", {Field::Flag, Field::Real}},
        {"#Tstmax", {Field::Flag, Field::Real}}, {"#Tcomint", {Field::Flag, Field::Real}},
        {"#Tignwarn", {Field::Flag, Field::Real}}, {"#Tscaleode", {Field::Flag, Field::Real}},
    };
    std::optional<double> start, finish, step;
    std::optional<int> method;
    for (std::size_t n = 0; n < lines->size(); ++n) {
        std::vector<std::string> words = splitWords((*lines)[n]);
        if (words.empty())
            continue;
        const std::string& key = words[0];
        auto refuse = [&](std::size_t at, const char* reason) {
            return refuseWord(kHeading, fileName, n, words, at, reason);
        };
        if (key == "#Hclass") {
            if (words.size() > 2)
                return refuse(2, nullptr);
            continue;
        }
        const Row* row = nullptr;
        for (const Row& candidate : kRows)
            if (key == candidate.key)
                row = &candidate;
        if (!row)
            return refuse(0, nullptr);
        double real = 0.0;
        int integer = 0;
        for (std::size_t i = 0; i < row->fields.size(); ++i) {
            const std::size_t at = i + 1;
            if (at >= words.size())
                return refuse(at, nullptr);
            const std::string& word = words[at];
            switch (row->fields[i]) {
            case Field::Real:
                if (!ReadFiniteReal(word, real))
                    return refuse(at, kRealRefusal);
                break;
            case Field::Flag:
                if (!ReadInteger32(word, integer) || (word[0] != '0' && word[0] != '1'))
                    return refuse(at, nullptr);
                break;
            case Field::Method:
            case Field::Processor: {
                const bool isMethod = row->fields[i] == Field::Method;
                if (!ReadInteger32(word, integer))
                    return refuse(at, kIntegerRefusal);
                if (integer < 0 || integer > (isMethod ? 5 : 1))
                    return refuse(at, isMethod ? kMethodRefusal : kProcessorRefusal);
                break;
            }
            }
        }
        if (words.size() > row->fields.size() + 1)
            return refuse(row->fields.size() + 1, nullptr);
        if (key == "#Imethod")
            method = integer;
        else if (key == "#Tstart")
            start = real;
        else if (key == "#Tfinish")
            finish = real;
        else if (key == "#Tstep")
            step = real;
    }
    model.integrationMethod = "Euler";
    if (method && *method == 2)
        model.integrationMethod = "RungeKutta4";
    else if (method && *method != 0)
        ShowMessage({"Only Euler and RK4 are supported as integration methods", "Euler will be used"});
    if (start)
        model.startTime = *start;
    if (finish)
        model.finishTime = *finish;
    if (step) {
        model.stepSize = *step;
    } else {
        std::ostringstream shown;
        shown << model.stepSize;
        ShowMessage({"The run specifications give no step size,", "the step size " + shown.str() + " will be used"});
    }
    return true;
}

bool ReadOutputSpec(GeneratorModel& model, const std::string& fileName)
{
    static const std::string kHeading = "While reading Plot or Stick specifications:";
    std::optional<std::vector<std::string>> lines = readLines(fileName);
    if (!lines || refuseEmpty(*lines, kHeading, fileName))
        return false;
    int version = 3;
    bool fromFile = false;
    // The quantities named, in the file's order, each with the label of its curve; all are
    // looked up once the file is read.
    struct Output {
        std::string name;
        std::optional<std::string> label;
    };
    std::vector<Output> named;
    // The numbers after a name: the reals, then the integers; a field that is missing, or
    // no number of its kind, is refused.
    auto numbers = [&](const std::vector<std::string>& words, std::size_t from, std::size_t reals,
                       std::size_t integers, std::size_t n) {
        for (std::size_t i = from; i < from + reals + integers; ++i) {
            const bool real = i < from + reals;
            if (i >= words.size()) {
                ShowMessageLines(ReadErrorLines(kHeading, fileName, int(n + 1), nullptr,
                                                real ? kRealRefusal : kIntegerRefusal));
                return false;
            }
            if (real ? !parseNumber(words[i]) : !parseInteger(words[i])) {
                reportSyntaxError(kHeading, fileName, n, words[i], real ? kRealRefusal : kIntegerRefusal);
                return false;
            }
        }
        return true;
    };
    auto parse = [&]() {
        for (std::size_t n = 0; n < lines->size(); ++n) {
            std::vector<std::string> words = splitWords((*lines)[n]);
            if (words.empty())
                continue;
            const std::string& key = words[0];
            if (key == "#Formatver" && words.size() == 2) {
                const std::optional<int> read = parseInteger(words[1]);
                if (!read) {
                    reportSyntaxError(kHeading, fileName, n, words[1], kIntegerRefusal);
                    return false;
                }
                version = *read;
            } else if (key == "#Hclass") {
            } else if (key == "#Oxaxis" && words.size() >= 2) {
                // min and max, and from version 2 the scaling
                if (!numbers(words, 2, 2, version >= 2 ? 1 : 0, n))
                    return false;
                if (words[1] != "#Otime")
                    named.push_back({words[1], std::nullopt});
            } else if (key == "#Oyaxis" && words.size() >= 2) {
                std::size_t nameField = version >= 2 ? 2 : 1;
                if (version >= 2 && !parseInteger(words[1])) {
                    reportSyntaxError(kHeading, fileName, n, words[1], kIntegerRefusal);
                    return false;
                }
                if (words.size() <= nameField) {
                    reportSyntaxError(kHeading, fileName, n, key);
                    return false;
                }
                // min and max, then index, display and store, and from version 2 scaling and matlab
                if (!numbers(words, nameField + 1, 2, version >= 2 ? 5 : 3, n))
                    return false;
                if (version >= 2 && words[1] != "0") {
                    fromFile = true;
                    continue;
                }
                // name, min, max, index, display, store, scaling, matlab, then the label
                Output output{words[nameField], std::nullopt};
                const std::size_t matlabField = nameField + 7;
                if (version >= 2 && words.size() > matlabField + 1) {
                    std::string label;
                    for (std::size_t i = matlabField + 1; i < words.size(); ++i)
                        label += words[i];
                    if (words[matlabField] == "0")
                        std::replace(label.begin(), label.end(), '_', ' ');
                    output.label = std::move(label);
                }
                named.push_back(std::move(output));
            } else {
                reportSyntaxError(kHeading, fileName, n, key);
                return false;
            }
        }
        return true;
    };
    const bool parsed = parse();
    // The outputs named before a refused line stay in the list, as the default settings
    // of the rest go with them.
    std::vector<std::string_view> names;
    for (const Output& output : named)
        names.push_back(output.name);
    const std::vector<VariableRecord*> records = FindVariables(model, names);
    int missing = 0;
    std::string firstMissing;
    std::vector<std::string> leftOut;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (!records[i]) {
            if (missing++ == 0)
                firstMissing = named[i].name.substr(0, 20);
        } else if (!printable(records[i]->kind)) {
            leftOut.push_back(named[i].name);
        } else {
            model.outputList.push_back(records[i]);
            if (named[i].label)
                records[i]->label = *named[i].label;
        }
    }
    if (!parsed)
        return false;
    if (fromFile)
        ShowMessage({"Warning: Reading from file not supported yet", "curves read from a file are left out"});
    if (missing > 0) {
        std::vector<std::string> message{kHeading, "warning: " + std::to_string(missing) +
                                                       " variable-name combination" + (missing == 1 ? "" : "s") +
                                                       " not in model" + (missing == 1 ? ":" : ";")};
        if (missing > 1)
            message.push_back("first name is");
        message.push_back(firstMissing);
        ShowMessageLines(message);
    }
    if (!leftOut.empty())
        ShowMessage({"Outputs without an array in the generated code are left out;", "first name is",
                     leftOut.front()});
    return true;
}

bool ReadExperiment(GeneratorModel& model, const std::string& experimentBase, const std::string& experimentName,
                    std::vector<UnreadFile>& unread)
{
    model.experimentName = experimentName;
    unread.clear();
    using Reader = bool (*)(GeneratorModel&, const std::string&);
    const std::pair<std::string, Reader> files[] = {{experimentBase + ".p", ReadParameterValues},
                                                    {experimentBase + ".r", ReadRunValues},
                                                    {experimentBase + ".u", ReadOutputSpec}};
    for (const auto& [file, read] : files) {
        g_openError = 0;
        if (!read(model, file))
            unread.push_back({file, g_openError});
    }
    return unread.size() < std::size(files);
}

void ReportValuesNotGiven(const GeneratorModel& model)
{
    reportWithoutValue(model.parameters, "parameter");
    reportWithoutValue(model.initialConditions, "initial condition");
}
