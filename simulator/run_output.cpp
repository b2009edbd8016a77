// The per-run output. Rows go to the data file as 8-byte little-endian reals with a
// line-feed byte after each row; the MATLAB data file gets " %.15G" columns. A new data
// file is written beside the old one and replaces it only when every write, the flush and
// the close succeeded, so a full disk never leaves the user with an empty result file; a
// continued run writes the old rows and its own into a new file in the same way. The MATLAB
// script waits beside its data file and the two replace the old pair together; a continued
// run's MATLAB data goes on from the rows of the run it continues, as its data file does.
// Files that end where a continuation could not write its rows are not gone on with: the next
// continuation asks to start them anew, so that no file jumps over the lost rows unseen.
#include "simulator/run_output.h"

#include "common/message_boxes.h"
#include "common/model_file_names.h"
#include "common/number_words.h"
#include "common/text_helpers.h"
#include "platform/core/file_system.h"
#include "platform/core/vector_state.h"
#include "simulator/integration_methods.h"
#include "simulator/model_variables.h"
#include "simulator/multiple_runs.h"
#include "simulator/number_rows.h"
#include "simulator/plot_buffers.h"
#include "simulator/plot_specs.h"
#include "simulator/run_specs.h"
#include "simulator/run_state.h"
#include "simulator/simulator_state.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <cstring>
#include <memory>
#include <new>

#include <sys/stat.h>
#include <unistd.h>

namespace {

/// A result file being written into a new file beside it, which replaces it when it is closed.
struct ResultFile {
    std::FILE* file = nullptr;
    std::string path;
    std::unique_ptr<platform::AtomicFile> fresh; ///< the new file until it replaces the old one
    /// A new file that belongs with this one (the MATLAB script beside its data): put in place
    /// after it and only with it, so that the two stay a pair.
    std::unique_ptr<platform::AtomicFile> companion;

    explicit operator bool() const { return file != nullptr; }

    /// Starts a new file; false when the new file cannot be made. A continued file begins with
    /// the rows of the old one and replaces it as a new file does (a link at the name is
    /// replaced, never written through).
    bool create(const std::string& target, platform::AtomicFile::Start start = platform::AtomicFile::Start::Empty)
    {
        discard();
        auto made = std::make_unique<platform::AtomicFile>(target, start);
        // The rows go through a stream of their own, which is closed before the file is put in place.
        file = made->openStream();
        if (!file)
            return false;
        path = target;
        fresh = std::move(made);
        return true;
    }

    /// Continues an existing file.
    bool append(const std::string& target) { return create(target, platform::AtomicFile::Start::WithOldContent); }

    /// Closes the file; true when everything written reached it. A new file then replaces
    /// the old one; on failure, or with `keep` false, the old file stays as it was.
    bool close(bool keep = true)
    {
        if (!file)
            return true;
        bool ok = std::ferror(file) == 0;
        ok = std::fflush(file) == 0 && ok;
        ok = std::fclose(file) == 0 && ok;
        file = nullptr;
        if (fresh) {
            // Both are linked beside their files before either is put in place; the data goes
            // first, which a reader of an unchanged script never sees out of step.
            if (ok && keep)
                ok = fresh->link() && (!companion || companion->link()) && fresh->replace() &&
                     (!companion || companion->replace());
            fresh.reset(); // what was not put in place is given up
        }
        companion.reset();
        return ok;
    }

    /// Closes without keeping a new file.
    void discard() { close(false); }
};

/// A result file a part of the run has written.
struct WrittenFile {
    std::string path;
    double lastRow = 0.0; ///< the time of its last row
    /// A continuation after it could not write its rows: the file ends before the run stands.
    bool cut = false;
};

/// The result files a run has written, from its fresh start through each continuation: a
/// continuation goes on with these, never with files an older run left at those names.
struct RunFiles {
    WrittenFile data;         ///< the data file, when a part of the run wrote one
    WrittenFile matlabData;   ///< the MATLAB data file, when a part of the run wrote one
    std::string matlabScript; ///< the text of that data file's script, which names its columns
};

struct OutputState {
    double nextOutput = 0.0;
    bool useInterval = false;
    double interval = 0.0;
    double start = 0.0;
    double finish = 0.0;
    ResultFile data;
    bool skipNextRow = false;
    ResultFile matlab;
    bool skipNextMatlabRow = false;
    std::string matlabScript; ///< the script written with the MATLAB data being written
    bool continuing = false;  ///< this run continues the one before
    RunFiles written;         ///< the files of the run ended last, while it can be continued
    // The time of the run's last output, while it has one.
    std::optional<double> lastOutputTime;
} g;

std::array<std::optional<YAxisInput>, CurveCount> g_inputs;

double valueOf(int kind, int variable)
{
    const double* values = Variables().kinds[kind].values;
    return values && variable < Variables().kinds[kind].count ? values[variable] : 0.0;
}

std::vector<const PlotCurve*> curvesWith(int PlotCurve::*flag)
{
    std::vector<const PlotCurve*> out;
    for (const PlotCurve& c : PlotSpecs().curves)
        if (c.*flag && !c.fromFile && OutputVariableName(c.kind, c.variable, c.nameIndex))
            out.push_back(&c);
    return out;
}

std::string headerText()
{
    const PlotSpecification& specs = PlotSpecs();
    const auto stored = curvesWith(&PlotCurve::store);
    const bool xName = !specs.xIsTime && OutputVariableName(specs.x.kind, specs.x.variable, specs.x.nameIndex);
    std::string text = "#Formatver\t4\n#Hclass\t" + Experiment().modelName + "\t#Hexpmt\t" +
                       Experiment().experimentName + "\n#Nvariables\t" +
                       std::to_string(stored.size() + (xName ? 1 : 0)) + "\n";
    if (xName)
        text += std::string(OutputVariableName(specs.x.kind, specs.x.variable, specs.x.nameIndex)) + "\n";
    for (const PlotCurve* c : stored)
        text += std::string(OutputVariableName(c->kind, c->variable, c->nameIndex)) + "\n";
    return text;
}

void putReal(std::string& row, double value)
{
    std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    for (int i = 0; i < 8; ++i)
        row += char((bits >> (8 * i)) & 0xFF);
}

double xValue()
{
    const PlotSpecification& specs = PlotSpecs();
    return specs.xIsTime ? SimulationTime : valueOf(specs.x.kind, specs.x.variable);
}

bool experimentReady()
{
    if (Experiment().modelName.empty()) {
        ShowMessage({"No model loaded."});
        return false;
    }
    if (Experiment().experimentName.empty()) {
        ShowMessage({"No experiment given. Load or save experiment first."});
        return false;
    }
    const std::string& dir = Experiment().experimentDirectory;
    if (const int error = platform::makeOwnDirectory(dir)) {
        ShowStatus("Error: could not create " + dir, true);
        ShowMessageLines(FolderErrorLines(dir, error));
        return error != platform::kLinkedDirectory; // nothing is written through a link
    }
    return true;
}

std::string dataFilePath()
{
    return MakeDataFileName(Experiment().experimentDirectory, Experiment().modelName, Experiment().experimentName);
}

bool openNewDataFile(const std::string& path)
{
    if (!g.data.create(path)) {
        ShowMessage({"Can not open file to write:", path});
        return false;
    }
    const std::string header = headerText();
    std::fwrite(header.data(), 1, header.size(), g.data.file);
    return true;
}

/// Asks before a continuation writes over a file that ends where a continuation before it
/// could not write its rows: going on with it would leave a gap in time that nothing shows,
/// and a new file begins where this continuation begins. True for Overwrite.
bool confirmCutFile(const char* what, const WrittenFile& file, const char* overwritten)
{
    char end[32];
    std::snprintf(end, sizeof end, "%g", file.lastRow);
    return ShowReplaceConfirmLines("Cancel", "Overwrite",
                                   {std::string("The ") + what + " ends at time " + end + ", after which a",
                                    "continued run could not write its rows:", file.path,
                                    std::string("Overwrite the ") + overwritten + "? "}) != 0;
}

bool startDataFile(int continuing)
{
    const std::string path = dataFilePath();
    // A file the continued run did not write is an older run's: its rows are not this run's.
    if (!continuing || g.written.data.path != path)
        return openNewDataFile(path);
    // The old file is read as a stream and none of it kept: its head must be the one the
    // output now writes (the names and their number), and its rows whole, for the new rows
    // to follow them.
    const std::string header = headerText();
    bool consistent = false;
    const DataFileRead read = ReadDataFileRows(path, PlotSpecs().xIsTime != 0, [&](const DataFileHead& head) {
        std::string expected;
        for (const std::string& name : head.names)
            expected += name + "\n";
        consistent = head.version >= 4 && header.size() >= expected.size() &&
                     header.compare(header.size() - expected.size(), std::string::npos, expected) == 0 &&
                     header.find("#Nvariables\t" + std::to_string(head.names.size()) + "\n") != std::string::npos;
        return consistent;
    }, {});
    if (read == DataFileRead::NotOpened) {
        ShowMessage({"Experiment's numerical-data file does not exist;", "a new file will be created."});
        return openNewDataFile(path);
    }
    if (consistent && read == DataFileRead::Read) {
        if (g.written.data.cut) {
            if (!confirmCutFile("numerical-data file", g.written.data, "file"))
                return false;
            return openNewDataFile(path);
        }
        if (!g.data.append(path)) {
            ShowMessage({"Can not open file to append:", path});
            return false;
        }
        g.skipNextRow = true;
        return true;
    }
    if (!ShowConfirm("Cancel", "Overwrite",
                     {"The numerical-output spec's are not consistent with", "the existing output file. Overwrite the file? "}))
        return false;
    return openNewDataFile(path);
}

/// Starts the data file; memory that runs out on the way refuses the run with a message.
bool startDataFileWithinMemory(int continuing)
{
    try {
        return startDataFile(continuing);
    } catch (const std::bad_alloc&) {
        g.data.discard();
        ShowMessageLines(DataFileMemoryLines(dataFilePath()));
        return false;
    }
}

std::string matlabName(std::string name)
{
    std::replace(name.begin(), name.end(), '`', '_');
    return name;
}

std::string stemOf(const std::string& path)
{
    std::string name = path.substr(path.find_last_of('/') + 1);
    return name.substr(0, name.find_last_of('.'));
}

bool startMatlab(int continuing)
{
    const ExperimentRecord& e = Experiment();
    const std::string folder = platform::joinPath(e.experimentDirectory, "matlab");
    if (const int error = platform::makeOwnDirectory(folder, 2)) {
        ShowMessageLines(FolderErrorLines(folder, error));
        return false;
    }
    auto script = MakeMatlabScriptFileName(e.experimentDirectory, e.modelName, e.experimentName);
    auto data = MakeMatlabDataFileName(e.experimentDirectory, e.modelName, e.experimentName);
    if (!script || !data) {
        ShowMessage({"Error: Could not create matlab output files"});
        return false;
    }
    // During a series every run has files of its own, and names of its own in them: the
    // run number goes before the extension of both files and after every name.
    const std::string run = MultipleRunSeriesActive() ? std::to_string(CurrentRunNumber()) : std::string();
    script->insert(script->find_last_of('.'), run);
    data->insert(data->find_last_of('.'), run);
    const std::string base = stemOf(*script), dataName = stemOf(*data);
    const PlotSpecification& specs = PlotSpecs();
    int column = 1;
    std::string text = "%MATLAB script file, generated by Orvanta Simulator PC Version 2.3 \n";
    text += "%Generated for model " + base + "\n";
    text += "%Load corresponding data file:\nload " + base + ".d\n";
    text += "%Time t" + run + ":\nt" + run + " = " + dataName + "(:," + std::to_string(column++) + ");\n";
    std::string xName = "t" + run;
    std::string available = "Variables available: t" + run;
    const char* xVariable = specs.xIsTime ? nullptr : OutputVariableName(specs.x.kind, specs.x.variable, specs.x.nameIndex);
    if (xVariable) {
        xName = matlabName(xVariable) + run;
        text += "%Variable on x-axis:\n" + xName + " = " + dataName + "(:," + std::to_string(column++) + ");\n";
        available += ", " + xName;
    }
    text += "%Variables on y-axis:\n";
    std::vector<std::string> yNames;
    for (const PlotCurve* c : curvesWith(&PlotCurve::matlab)) {
        const std::string name = matlabName(c->label.empty() ? OutputVariableName(c->kind, c->variable, c->nameIndex)
                                                             : c->label) + run;
        text += name + " = " + dataName + "(:," + std::to_string(column++) + ");\n";
        yNames.push_back(name);
        available += ", " + name;
    }
    text += "%Clear garbage\nclear " + dataName + "\npack\n";
    text += "disp ('" + available + "')\n";
    if (MultipleRunSeriesActive() && CurrentRunNumber() > 1)
        text += "%hold the current plot\nhold on;\n";
    text += "plot (" + xName + ", ";
    for (std::size_t i = 0; i < yNames.size(); ++i)
        text += (i ? ", " + xName + ", " : std::string()) + yNames[i];
    text += ")\n";
    // A continued run's rows follow those of the run it continues, under the same script,
    // when that run wrote this data file with these columns.
    bool goOn = continuing && g.written.matlabData.path == *data;
    if (goOn && g.written.matlabScript != text) {
        if (!ShowReplaceConfirmLines("Cancel", "Overwrite",
                                     {"The matlab output spec's are not consistent with",
                                      "the existing matlab files. Overwrite the files? "}))
            return false;
        goOn = false;
    }
    if (goOn && !platform::fileExists(*data)) {
        ShowMessage({"Experiment's matlab data file does not exist;", "a new file will be created."});
        goOn = false;
    }
    if (goOn && g.written.matlabData.cut) {
        if (!confirmCutFile("matlab data file", g.written.matlabData, "files"))
            return false;
        goOn = false;
    }
    ShowStatus("Writing matlab script file:\r\n" + *script + "\r\n", true);
    ShowStatus("and corresponding matlab data file:\r\n" + *data, true);
    // The script replaces the old one with the data at the end of the run, so that a run that
    // fails or is killed leaves the pair of the run before.
    auto pendingScript = std::make_unique<platform::AtomicFile>(*script);
    if (pendingScript->error() != 0) {
        ShowMessage({"Can not open file to write:", *script});
        return false;
    }
    const std::string_view pieces[] = {text};
    if (!pendingScript->write(pieces)) {
        ShowMessage({"Warning: an error occurred at writing Matlab script file.", *script});
        return false;
    }
    if (!(goOn ? g.matlab.append(*data) : g.matlab.create(*data))) {
        ShowMessage({goOn ? "Can not open file to append:" : "Can not open malab datafile to write:", *data});
        return false;
    }
    g.matlab.companion = std::move(pendingScript);
    g.matlabScript = std::move(text);
    // The first row of a continued run repeats the last of the run it continues.
    g.skipNextMatlabRow = goOn;
    return true;
}

void writeRows()
{
    if (g.data) {
        if (g.skipNextRow) {
            g.skipNextRow = false;
        } else {
            std::string row;
            putReal(row, xValue());
            for (const PlotCurve* c : curvesWith(&PlotCurve::store))
                putReal(row, valueOf(c->kind, c->variable));
            row += '\n';
            std::fwrite(row.data(), 1, row.size(), g.data.file);
        }
    }
    if (g.matlab && g.skipNextMatlabRow) {
        g.skipNextMatlabRow = false;
    } else if (std::FILE* f = g.matlab.file) {
        const PlotSpecification& specs = PlotSpecs();
        std::fprintf(f, " %.15G", SimulationTime);
        if (!specs.xIsTime && OutputVariableName(specs.x.kind, specs.x.variable, specs.x.nameIndex))
            std::fprintf(f, " %.15G", xValue());
        for (const PlotCurve* c : curvesWith(&PlotCurve::matlab))
            std::fprintf(f, " %.15G", valueOf(c->kind, c->variable));
        std::fputc('\n', f);
    }
}

} // namespace

const char* OutputVariableName(int kind, int variable, int nameIndex)
{
    if (kind < 4 || kind > 10 || kind == 7)
        return nullptr;
    return GetVariableName(kind, variable, nameIndex);
}

bool PrepareOutput(int continuing)
{
    const MethodSetting& interval = RunSpecs().row(RowComInterval);
    g.useInterval = RunSpecs().given(RowComInterval) && interval.value > 0.0;
    g.interval = interval.value;
    g.start = RunSpecs().startTime;
    g.finish = RunSpecs().finishTime;
    if (g.useInterval)
        g.nextOutput = continuing ? SimulationTime : RunSpecs().startTime;
    g.skipNextRow = g.skipNextMatlabRow = false;
    g.continuing = continuing != 0;
    g.lastOutputTime.reset();
    // A series that shows nothing is asked about at its first run only: its answer holds for
    // the series, whose criterion and result files are its output.
    const bool firstOfSeries = !MultipleRunSeriesActive() || CurrentRunNumber() <= 1;
    if (PlotSpecsInForce && !continuing && !CheckPlotSpecs(PlotSpecs(), firstOfSeries))
        return false;
    CountPlotCurves(PlotSpecs());
    const bool wantsData = PlotSpecs().stored > 0 || PlotSpecs().matlabCount > 0;
    if (wantsData && !experimentReady())
        return false;
    if (wantsData && !curvesWith(&PlotCurve::store).empty() && !startDataFileWithinMemory(continuing))
        return false;
    if (!BeginPlotOutput(continuing)) {
        AbandonOutput();
        return false;
    }
    if (!wantsData)
        return true;
    if (!curvesWith(&PlotCurve::matlab).empty() && RunWritesMatlabFiles() && !startMatlab(continuing)) {
        AbandonOutput();
        return false;
    }
    if (!StartYAxisInputs()) {
        AbandonOutput();
        return false;
    }
    return true;
}

bool YAxisInput::open(const std::string& path)
{
    // The file holds pairs of finite numbers and nothing else, the times not decreasing: what
    // is not is told with its line, so that no curve is cut short or drawn from a file that
    // holds no pairs at all, and none is drawn back and forth in time.
    static const NumberRowsRules rules = {"While reading a curve's input file:", 2,
                                          "the value of the last time is missing",
                                          "the file holds no pair of a time and a value",
                                          "the times must not decrease"};
    m_pairs.clear();
    const NumberRowsResult read = ReadNumberRows(
        path, rules, [this](const std::vector<double>& pair) { m_pairs.emplace_back(pair[0], pair[1]); }, m_refusal,
        &m_error);
    if (read != NumberRowsResult::Read) {
        m_pairs.clear();
        return false;
    }
    m_previous = m_nextPair = m_pairs[0];
    m_next = 1;
    m_exhausted = false;
    return true;
}

double YAxisInput::valueAt(double t)
{
    while (!m_exhausted && t >= m_nextPair.first) {
        m_previous = m_nextPair;
        if (m_next >= m_pairs.size())
            m_exhausted = true;
        else
            m_nextPair = m_pairs[m_next++];
    }
    if (m_exhausted || m_previous.first == m_nextPair.first)
        return 0.0;
    return m_previous.second +
           (m_nextPair.second - m_previous.second) * (t - m_previous.first) / (m_nextPair.first - m_previous.first);
}

bool StartYAxisInputs()
{
    FinishYAxisInputs();
    if (PlotSpecs().stored == 0)
        return true;
    for (int i = 0; i < CurveCount; ++i) {
        PlotCurve& c = PlotSpecs().curves[std::size_t(i)];
        if (!c.display || !c.fromFile)
            continue;
        const std::string path = Experiment().experimentDirectory + "/" + c.fileName;
        YAxisInput input;
        if (!input.open(path)) {
            std::vector<std::string> lines = input.refusal();
            if (lines.empty()) {
                lines = {"Yaxis specification's input file:,", path, "cannot be opened for reading."};
                if (input.error() != 0)
                    lines.push_back(platform::fileErrorText(input.error()));
            }
            if (ShowConfirmLines("Cancel", "Ignore this specification", lines))
                return false;
            c.display = 0;
            continue;
        }
        g_inputs[std::size_t(i)] = std::move(input);
    }
    return true;
}

double YAxisInputValue(int index, double t)
{
    if (index < 0 || index >= CurveCount || !g_inputs[std::size_t(index)])
        return 0.0;
    return g_inputs[std::size_t(index)]->valueAt(t);
}

void FinishYAxisInputs()
{
    for (auto& input : g_inputs)
        input.reset();
}

void OutputStep()
{
    // The step that reaches the finish time ends the run and is always output, wherever the
    // interval's grid falls; so is the last step of a run that stops, unless it stopped where
    // the last output stands: its values may be those of a stage the method broke off.
    if (RunStopFlag && g.lastOutputTime == SimulationTime)
        return;
    if (g.useInterval && !RunStopFlag && SimulationTime < g.finish) {
        // Grid points are compared with a tolerance of the interval, so that a time such as
        // 60 x 0.01 (just below 0.6) neither misses its point nor outputs it twice.
        const double slack = 1e-9 * g.interval;
        if (g.nextOutput - slack > SimulationTime)
            return;
        g.nextOutput = g.start + (std::floor((SimulationTime - g.start + slack) / g.interval) + 1) * g.interval;
    }
    g.lastOutputTime = SimulationTime;
    CollectPlotStep();
    writeRows();
    // The library code the sinks ran may leave the vector registers as the run's own
    // arithmetic must not find them.
    platform::clearUpperVectorState();
}

void FinishOutput()
{
    FinishPlotOutput();
    FinishYAxisInputs();
    // A file that could not be written leaves the one before in place: for a continuation
    // that is the file of the run it continues, which ends where that run ended, so that the
    // next continuation does not go on with it without asking.
    if (!g.continuing)
        g.written = {};
    const double lastRow = g.lastOutputTime.value_or(SimulationTime);
    if (g.data) {
        const std::string path = g.data.path;
        if (g.data.close()) {
            g.written.data = {path, lastRow};
        } else {
            ShowMessage({"Warning: an error occurred at writing to data file.", path});
            g.written.data.cut = true;
        }
    }
    if (g.matlab) {
        const std::string path = g.matlab.path;
        if (g.matlab.close()) {
            g.written.matlabData = {path, lastRow};
            g.written.matlabScript = std::move(g.matlabScript);
        } else {
            ShowMessage({"Warning: an error occurred at writing to matlab data file.", path});
            g.written.matlabData.cut = true;
        }
    }
}

void AbandonOutput()
{
    FinishYAxisInputs();
    g.data.discard();
    g.matlab.discard();
}

void InstallRunOutput()
{
    RunOutput().prepare = [](int continuing) { return PrepareOutput(continuing) ? 1 : 0; };
    RunOutput().step = OutputStep;
    RunOutput().ended = FinishOutput;
    RunOutput().abandoned = AbandonOutput;
}

namespace {

/// A line of a data file's head is kept up to this many characters; a longer one is damage.
constexpr std::size_t LongestHeadLine = 4096;

/// The head lines of a data file, read from an open file a character at a time so that
/// the rows after them are read from where the head ends.
class HeadLines {
public:
    explicit HeadLines(std::FILE* file) : m_file(file) {}

    /// The next line without its line end (and a carriage return before it); false, with
    /// the line's start, when it is longer than a head line may be.
    bool next(std::string& line)
    {
        line.clear();
        ++m_number;
        for (int c; (c = std::getc(m_file)) != EOF && c != '\n';) {
            if (line.size() == LongestHeadLine)
                return false;
            line += char(c);
        }
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        return true;
    }

    /// Whether the file ends here.
    bool atEnd()
    {
        const int c = std::getc(m_file);
        if (c == EOF)
            return true;
        std::ungetc(c, m_file);
        return false;
    }

    /// The number of the line read last.
    int number() const { return m_number; }

private:
    std::FILE* m_file;
    int m_number = 0;
};

/// Decodes an 8-byte little-endian real.
double realAt(const char* bytes)
{
    std::uint64_t bits = 0;
    for (int k = 0; k < 8; ++k)
        bits |= std::uint64_t(static_cast<unsigned char>(bytes[k])) << (8 * k);
    return std::bit_cast<double>(bits);
}

} // namespace

DataFileRead ReadDataFileRows(const std::string& path, bool xIsTime,
                              const std::function<bool(const DataFileHead& head)>& head,
                              const std::function<bool(const std::vector<double>& row)>& row,
                              std::vector<std::string>* damage)
{
    static const char* const Heading = "While reading the numerical data file:";
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(platform::openRegularFile(path), std::fclose);
    if (!file)
        return DataFileRead::NotOpened;
    std::FILE* f = file.get();
    HeadLines lines(f);
    // What is wrong, where: the line and the word (none at the line's end), and why.
    auto refuse = [&](const std::vector<std::string>& words, std::size_t item, const std::string& reason) {
        if (damage) {
            *damage = ReadErrorLines(Heading, path, lines.number(), item < words.size() ? &words[item] : nullptr,
                                     reason.c_str());
        }
        return DataFileRead::Damaged;
    };
    auto refuseRow = [&](const std::string& what) {
        if (damage)
            *damage = {Heading, path, what};
        return DataFileRead::Damaged;
    };
    std::string text;
    std::vector<std::string> words;
    // The next line and its words; false when the line is longer than a head line may be.
    const auto nextLine = [&] {
        const bool whole = lines.next(text);
        words = splitWords(text);
        return whole;
    };
    const std::string tooLong = "a line of the head holds at most " + std::to_string(LongestHeadLine) + " characters";
    DataFileHead content;
    if (!nextLine())
        return refuse(words, 0, tooLong);
    if (words.empty() || words[0] != "#Formatver")
        return refuse(words, 0, "\"#Formatver\" is meant here");
    if (words.size() < 2 || !ReadInteger32(words[1], content.version))
        return refuse(words, 1, kIntegerRefusal);
    if (!nextLine())
        return refuse(words, 0, tooLong);
    if (words.empty() || words[0] != "#Hclass")
        return refuse(words, 0, "\"#Hclass\" is meant here");
    if (words.size() >= 2)
        content.modelName = words[1];
    if (words.size() >= 4)
        content.experimentName = words[3];
    if (!nextLine())
        return refuse(words, 0, tooLong);
    if (words.empty() || words[0] != "#Nvariables")
        return refuse(words, 0, "\"#Nvariables\" is meant here");
    int count = -1;
    if (words.size() < 2 || !ReadInteger32(words[1], count) || count < 0)
        return refuse(words, 1, "the number of variables is meant here");
    // Each name takes a line: a count the file cannot hold is refused before it is believed.
    struct stat status {};
    const long at = std::ftell(f);
    if (::fstat(::fileno(f), &status) != 0 || at < 0)
        return DataFileRead::NotOpened;
    if (std::uint64_t(count) > std::uint64_t(status.st_size) - std::uint64_t(std::min<std::int64_t>(at, status.st_size)))
        return refuse(words, 1, "the file holds fewer names than that");
    for (int i = 0; i < count; ++i) {
        if (lines.atEnd())
            return refuse({}, 0, "the file ends before the names of its variables");
        if (!nextLine())
            return refuse(words, 0, tooLong);
        if (words.size() != 1)
            return refuse(words, 1, "one name is meant on each line");
        content.names.push_back(text);
    }
    if (head && !head(content))
        return DataFileRead::Read;
    // The time column of a time x axis is not among the names.
    const std::size_t columns = std::size_t(count) + (xIsTime ? 1 : 0);
    if (columns == 0)
        return DataFileRead::Read;
    const std::string wrongRows = "the rows do not hold " + std::to_string(columns) + " numbers each";
    if (content.version < 4) {
        // The old text form: numbers between blanks and line ends, rows of `columns` numbers.
        const NumberRowsRules rules = {Heading, int(columns), wrongRows.c_str(), nullptr, nullptr};
        std::vector<std::string> refusal;
        const NumberRowsResult read = ReadNumberRowsFrom(
            f, lines.number() + 1, path, rules,
            [&row](const std::vector<double>& values) { return !row || row(values); }, refusal);
        if (read == NumberRowsResult::NotOpened)
            return DataFileRead::NotOpened;
        if (read == NumberRowsResult::Refused) {
            if (damage)
                *damage = std::move(refusal);
            return DataFileRead::Damaged;
        }
        return DataFileRead::Read;
    }
    // Rows are read some at a time, each of `columns` reals and a line-feed byte.
    const std::size_t rowBytes = columns * 8 + 1;
    const std::size_t rowsAtOnce = std::max<std::size_t>(1, 65536 / rowBytes);
    std::vector<char> chunk(rowBytes * rowsAtOnce);
    std::vector<double> values(columns);
    for (std::size_t number = 1;;) {
        const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), f);
        if (got < chunk.size() && std::ferror(f))
            return DataFileRead::NotOpened;
        for (std::size_t start = 0; start < got; start += rowBytes, ++number) {
            const auto where = [number] { return " (row " + std::to_string(number) + ")."; };
            if (start + rowBytes > got || chunk[start + rowBytes - 1] != '\n')
                return refuseRow(wrongRows + where());
            for (std::size_t c = 0; c < columns; ++c) {
                values[c] = realAt(chunk.data() + start + c * 8);
                if (!std::isfinite(values[c]))
                    return refuseRow("a value that is not a finite number" + where());
            }
            if (row && !row(values))
                return DataFileRead::Read;
        }
        if (got < chunk.size())
            return DataFileRead::Read;
    }
}

std::optional<DataFileContent> ReadDataFileContent(const std::string& path, bool xIsTime,
                                                   std::vector<std::string>* damage)
{
    DataFileContent content;
    const DataFileRead read = ReadDataFileRows(
        path, xIsTime,
        [&content](const DataFileHead& head) {
            static_cast<DataFileHead&>(content) = head;
            return true;
        },
        [&content](const std::vector<double>& row) {
            content.rows.push_back(row);
            return true;
        },
        damage);
    if (read == DataFileRead::NotOpened)
        ShowDataFileUnread(read, path, {});
    if (read != DataFileRead::Read)
        return std::nullopt;
    return content;
}

void ShowDataFileUnread(DataFileRead read, const std::string& path, const std::vector<std::string>& damage)
{
    if (read == DataFileRead::NotOpened)
        ShowMessage({"Can not open for reading:", path});
    else if (read == DataFileRead::Damaged && !damage.empty())
        ShowMessageLines(damage);
}

std::vector<std::string> DataFileMemoryLines(const std::string& path)
{
    return {"Memory-allocation failure at reading the numerical data file:", path};
}
