// An experiment whose files were not all read when it was opened: its runs are refused by a
// box that names the files and nothing is written under its name, a save keeps its files as
// they are, until a file is mended and the experiment opened again or its part is set in its
// editor.
#include "simulator_harness.h"
#include "dialog_actions.h"

#include "common/name_chooser_dialog.h"
#include "platform/core/file_system.h"
#include "platform/qt/application.h"
#include "platform/testing/temp_dir.h"
#include "simulator/model_variables.h"
#include "simulator/multiple_run_dialog.h"
#include "simulator/output_specs_dialog.h"
#include "simulator/plot_buffers.h"
#include "simulator/program/simulator_menus.h"
#include "simulator/run_specs.h"
#include "simulator/run_specs_dialog.h"
#include "simulator/run_state.h"
#include "simulator/simulator_commands.h"
#include "simulator/simulator_state.h"
#include "simulator/value_editor_dialogs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include <sys/stat.h>

using simtest::Simulator;

namespace {

namespace fs = std::filesystem;

const char* const NoSimulation = "No simulation is possible.";

/// Each file of "f1" with an error that refuses it.
const std::map<std::string, std::string> BadFiles = {
    {"r", "#Hclass\tmsd\n#Iprocsr\t0\n#Imethod\t99\n#Tstart \t0\n#Tfinish\t5\n#Tstep  \t0.001\n#Tcomint\t1\t0.01\n"},
    {"p params", "#Formatver\t3\n#Hclass\tmsd\n#DParam \n\tf`e\t1\n\tm`i\t1 2\n\tk`c\t0.025\n\td`r\t0.5\n"
                 "#DIncond\n\tv`p[2].e_indep_state\t0\n\tv`p[3].f_indep_state\t0\n"},
    {"p initial", "#Formatver\t3\n#Hclass\tmsd\n#DParam \n\tf`e\t1\n\tm`i\t1\n\tk`c\t0.025\n\td`r\t0.5\n"
                  "#DIncond\n\tv`p[2].e_indep_state\t0\n\tv`p[3].f_indep_state\t0 2\n"},
    {"u", "#Formatver\t3\n#Hclass\tmsd\n#Oxaxis\t#Otime\t0\t5\t0\n#Oyaxis\t0\tk`p.f_indep_state\t0\t1\t0\t1\t1\t1\t1\t\n"
          "#Oyaxis\t0\tm`p.f\t0\t1\t1\t1\t1\t1\tx\t\n"},
    // The second variable is not in the model: the series would sweep the first alone.
    {"mr", "#Formatver\t4\n#Hclass\tmsd1\n3\t0\n#Nvariables\t2\nk`c\t0\t2\t0.01\t0.05\tlinear\n"
           "gone\t0\t3\t0.1\t1\tlinear\n"},
};

std::string folder() { return simtest::ProcessedExamples().models + "/msd1/"; }
std::string path(const char* extension) { return folder() + "f1." + extension; }

/// "f1" as a copy of "default", with the bad files given ("r", "p params", ...) in place of its own.
void writeExperiment(std::initializer_list<const char*> bad)
{
    for (const char* extension : {"p", "r", "u"})
        fs::copy_file(folder() + "default." + extension, path(extension), fs::copy_options::overwrite_existing);
    for (const std::string which : bad)
        ASSERT_TRUE(platform::writeFileAtomically(path(which.substr(0, which.find(' ')).c_str()), BadFiles.at(which)));
}

void removeExperiment()
{
    for (const char* file : {"f1.p", "f1.r", "f1.u", "f1.mr", "f1.n", "matlab/f1.m", "matlab/f1.d"})
        fs::remove(folder() + file);
}

/// What a run of "f1" has written.
std::vector<std::string> runFilesWritten()
{
    std::vector<std::string> written;
    for (const char* file : {"f1.n", "matlab/f1.m", "matlab/f1.d"})
        if (fs::exists(folder() + file))
            written.push_back(file);
    return written;
}

/// The lines of the box that refuses for the parts (names and files) given.
std::vector<std::string> refusal(const std::vector<std::pair<std::string, std::string>>& parts,
                                 const std::string& lastLine = NoSimulation)
{
    std::vector<std::string> lines = {"Not read when the experiment was opened:"};
    std::set<std::string> files;
    for (const auto& [name, file] : parts) {
        lines.push_back(name + ", from " + file);
        files.insert(file);
    }
    lines.push_back(files.size() > 1 ? "Mend the files and open the experiment again,"
                                     : "Mend the file and open the experiment again,");
    lines.push_back(parts.size() > 1 ? "or set them in their editors and press OK."
                                     : "or set them in the editor and press OK.");
    lines.push_back(lastLine);
    return lines;
}

void start(Simulator& s)
{
    s.boxes().clear();
    s.command(CM_START_SIMULATION);
    ASSERT_TRUE(s.waitForRunEnd());
}

} // namespace

// Start, Continue and each kind of series: one box that names the file, and no data or MATLAB
// file under the experiment's name.
TEST(RefusedExperimentFiles, EveryRunOfAnExperimentWithAFileNotReadIsRefusedByABoxNamingItAndWritesNothing)
{
    const struct {
        const char* bad;
        const char* part;
        const char* extension;
    } cases[] = {{"r", "Run Specifications", "r"},
                 {"p params", "Parameters", "p"},
                 {"p initial", "Initial Conditions", "p"},
                 {"u", "Plot Specifications", "u"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bad);
        writeExperiment({c.bad});
        Simulator s;
        s.openExperiment("f1");
        ASSERT_EQ(s.boxes().transcript().size(), 1u) << "the reading error";
        const std::vector<std::string> refused = refusal({{c.part, path(c.extension)}});

        start(s);
        EXPECT_EQ(s.boxes().transcriptLines(), refused);

        s.boxes().clear();
        ContinueSimulationCommand();
        testsupport::testApplication().resumeIdleWork();
        ASSERT_TRUE(s.waitForRunEnd());
        EXPECT_EQ(s.boxes().transcriptLines(), refused);

        for (const int type : {int(PlainMultipleRun), int(OptimizationRun), int(MonteCarloRun)}) {
            SCOPED_TRACE(type);
            simtest::SeriesOverFirstParameter(2, type);
            s.boxes().clear();
            s.command(CM_START_MULTIPLE_RUN);
            ASSERT_TRUE(s.waitFor([] { return !MultipleRunSeriesActive() && !Simulating && !StartRequested; }));
            EXPECT_EQ(s.boxes().transcriptLines(), refused) << "once for the series";
        }
        EXPECT_EQ(runFilesWritten(), std::vector<std::string>{});
        EXPECT_FALSE(HasCurrentRunData());
        removeExperiment();
    }
}

// A multiple-run file not read whole would have the series sweep part of what it names: the
// series is refused, a single run is not, and the series editor's OK sets the series.
TEST(RefusedExperimentFiles, AMultipleRunFileNotReadRefusesTheSeriesUntilItIsSetInItsEditor)
{
    writeExperiment({});
    ASSERT_TRUE(platform::writeFileAtomically(path("mr"), BadFiles.at("mr")));
    Simulator s;
    s.openExperiment("f1");
    ASSERT_TRUE(simtest::SawLine(s.boxes(), "No matching name for multiple run information :"));
    ASSERT_EQ(MultipleRunSpecs().variables.size(), 1u);
    RunSpecs().finishTime = 0.2;

    s.boxes().clear();
    s.command(CM_START_MULTIPLE_RUN);
    ASSERT_TRUE(s.waitFor([] { return !MultipleRunSeriesActive() && !Simulating && !StartRequested; }));
    EXPECT_EQ(s.boxes().transcriptLines(), refusal({{"Multiple-Run Specs.", path("mr")}}));
    EXPECT_FALSE(HasCurrentRunData());

    start(s);
    EXPECT_EQ(s.boxes().transcriptLines(), std::vector<std::string>{});
    EXPECT_TRUE(HasCurrentRunData());

    s.command(CM_MULTIPLE_RUN_SPECS);
    ASSERT_NE(MultipleRunEditorWindow(), nullptr);
    simtest::click(*MultipleRunEditorWindow(), multirun::Ok);
    s.boxes().clear();
    s.command(CM_START_MULTIPLE_RUN);
    ASSERT_TRUE(s.waitFor([] { return !MultipleRunSeriesActive() && !Simulating && !StartRequested; }));
    EXPECT_EQ(s.boxes().transcriptLines(), std::vector<std::string>{});
    EXPECT_EQ(s.window().shownStatusText().rfind("Multiple run finished: 3 runs.", 0), 0u) << s.window().shownStatusText();
    MultipleRunSpecs() = MultipleRunSpec{};
    removeExperiment();
}

// Each editor's OK sets its own part only; with every part set, the runs are those of the parts
// the editors show. A file mended and opened again is read as it now stands.
TEST(RefusedExperimentFiles, APartSetInItsEditorOrAFileMendedAndOpenedAgainMakesTheExperimentRunnable)
{
    writeExperiment({"p params", "r", "u"});
    Simulator s;
    s.openExperiment("f1");
    ASSERT_EQ(s.boxes().transcript().size(), 3u);
    start(s);
    EXPECT_EQ(s.boxes().transcriptLines(), refusal({{"Parameters", path("p")},
                                                    {"Run Specifications", path("r")},
                                                    {"Plot Specifications", path("u")}}));

    s.command(CM_PARAMETERS);
    ASSERT_NE(ParametersEditor(), nullptr);
    simtest::click(*ParametersEditor(), valueeditor::Ok);
    EXPECT_EQ(ExperimentEdited, 1) << "a save is to write what the editor took";
    start(s);
    EXPECT_EQ(s.boxes().transcriptLines(),
              refusal({{"Run Specifications", path("r")}, {"Plot Specifications", path("u")}}));

    s.command(CM_RUN_SPECS);
    ASSERT_NE(RunSpecsDialog(), nullptr);
    simtest::click(*RunSpecsDialog(), runspecs::Ok);
    ASSERT_EQ(RunSpecsDialog(), nullptr);
    start(s);
    EXPECT_EQ(s.boxes().transcriptLines(), refusal({{"Plot Specifications", path("u")}}));

    s.command(CM_PLOT_SPECS);
    ASSERT_NE(OutputSpecsEditorWindow(), nullptr);
    simtest::click(*OutputSpecsEditorWindow(), outputspecs::Ok);
    start(s);
    EXPECT_EQ(s.boxes().transcriptLines(),
              (std::vector<std::string>{"Some parameters have no value yet.", NoSimulation}))
        << "the parameters editor gave none";
    EXPECT_EQ(runFilesWritten(), std::vector<std::string>{});

    // Mended: the experiment is opened again, its edits given up when asked.
    writeExperiment({});
    s.boxes().queueAnswers({platform::BoxAnswer::Ok});
    s.openExperiment("f1");
    start(s);
    EXPECT_EQ(s.boxes().transcriptLines(), std::vector<std::string>{});
    EXPECT_EQ(RunSpecs().method, MethodRungeKutta4);
    EXPECT_EQ(RunSpecs().row(RowStep).value, 0.001) << "the file's step";
    EXPECT_EQ(runFilesWritten(), (std::vector<std::string>{"f1.n", "matlab/f1.m", "matlab/f1.d"}));
    removeExperiment();
}

// Save and Save As would put what a new experiment has in place of the file not read: both are
// refused, the files and the edits stay; once the part is set, Save writes it.
TEST(RefusedExperimentFiles, SavingAnExperimentWithAFileNotReadKeepsItsFilesAndItsEdits)
{
    writeExperiment({"r"});
    const std::map<std::string, std::string> before = {{"p", testsupport::readText(path("p"))},
                                                       {"r", testsupport::readText(path("r"))},
                                                       {"u", testsupport::readText(path("u"))}};
    Simulator s;
    s.openExperiment("f1");
    MarkEdited();
    const std::vector<std::string> refused =
        refusal({{"Run Specifications", path("r")}}, "The experiment is not saved: its files stay as they are.");

    s.boxes().clear();
    s.command(CM_SAVE_EXPERIMENT);
    EXPECT_EQ(s.boxes().transcriptLines(), refused);
    EXPECT_EQ(s.window().shownStatusText(), "Experiment not saved!");
    s.boxes().clear();
    s.command(CM_SAVE_EXPERIMENT_AS);
    EXPECT_EQ(s.boxes().transcriptLines(), refused);
    EXPECT_EQ(NameChooserWindow(), nullptr) << "no name is asked for";
    for (const auto& [extension, text] : before)
        EXPECT_EQ(testsupport::readText(path(extension.c_str())), text) << extension;
    EXPECT_EQ(ExperimentEdited, 1);

    s.command(CM_RUN_SPECS);
    ASSERT_NE(RunSpecsDialog(), nullptr);
    simtest::click(*RunSpecsDialog(), runspecs::Ok);
    s.boxes().clear();
    s.command(CM_SAVE_EXPERIMENT);
    EXPECT_EQ(s.boxes().transcriptLines(), std::vector<std::string>{});
    EXPECT_EQ(testsupport::readText(path("r")), RunSpecFileText(RunSpecification::defaults(), "msd1"));
    EXPECT_EQ(ExperimentEdited, 0);
    removeExperiment();
}

// A file of the experiment that can not be opened, a folder, a link to nothing or a pipe at its
// name, is told once with the file and the system's reason, and a pipe is not waited on for a
// writer; the experiment's runs are then refused as for any file not read.
TEST(RefusedExperimentFiles, AFileThatCanNotBeOpenedIsToldOnceWithTheReason)
{
    const struct {
        const char* extension;
        const char* part;
    } files[] = {{"p", "Parameters"}, {"r", "Run Specifications"}, {"u", "Plot Specifications"}, {"mr", nullptr}};
    for (const auto& file : files)
        for (const auto& [what, reason] : {std::pair{"folder", "it is a directory"},
                                           {"dangling link", "No such file or directory"},
                                           {"pipe", "it is not a regular file"}}) {
            SCOPED_TRACE(std::string(file.extension) + " " + what);
            writeExperiment({});
            const std::string at = path(file.extension);
            fs::remove(at);
            if (what == std::string("folder"))
                fs::create_directory(at);
            else if (what == std::string("pipe"))
                ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
            else
                fs::create_symlink("nowhere", at);
            Simulator s;
            s.openExperiment("f1");
            EXPECT_EQ(s.boxes().transcriptLines(), (std::vector<std::string>{"Can not open for reading:", at, reason}));
            if (file.part) {
                start(s);
                EXPECT_EQ(s.boxes().transcriptLines().at(1), std::string(file.part) + ", from " + at);
            }
            removeExperiment();
        }
}
