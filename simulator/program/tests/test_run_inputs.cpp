// What a run reads and where it writes, as the simulator's window meets them.
#include "simulator_harness.h"

#include "platform/core/file_system.h"
#include "platform/core/window_messages.h"
#include "platform/testing/temp_dir.h"
#include "simulator/model_variables.h"
#include "simulator/program/simulator_menus.h"
#include "simulator/program/simulator_messages.h"
#include "simulator/run_control.h"
#include "simulator/run_state.h"
#include "simulator/simulator_state.h"

#include <gtest/gtest.h>

#include <filesystem>

using simtest::Simulator;

namespace {

namespace fs = std::filesystem;

/// y = the first value column of the file `file` at the time; z = the table `tfile` at x = t;
/// x' = y + z.
constexpr const char* TableModel = "#Hclass\ttabs\n#Hversion\t1\n\n#DParam \t2\n\t#string\tfile\n\t#string\ttfile\n\n"
                                   "#DVariable\t3\n\t#real\ty\n\t#real\tz\n\t#real\tnow\n\n"
                                   "#Dstate_ind\t1\n\t#real\tx\tx`PLOT\n\n#DRate_ind\t1\n\t#real\tdx\n\n"
                                   "#EInitial\t0\n\n#Einputs\t0\n\n#Edynamic\t4\n\tinp\tV0\tP0\t1.000000e+00\n"
                                   "\ttim\tV2\n\ttab\tV1\tP1\tV2\n\tadd\tR0\tV0\tV1\n\n#Eoutputs\t0\n";

/// y = the gain of the user library `library` (function `function`) applied to u.
constexpr const char* LibraryModel = "#Hclass\tlibs\n#Hversion\t1\n\n#DParam \t2\n\t#string\tlibrary\n"
                                     "\t#string\tfunction\n\n#DVariable\t3\n\t#real\tu\n\t#real\ty\ty`PLOT\n"
                                     "\t#real\tdummy\n\n#EInitial\t0\n\n#Einputs\t0\n\n#Edynamic\t3\n"
                                     "\thlg\tV2\tV0\t1.000000e+00\n\tflk\tV1\t1.000000e+00\n\tdll\tV2\tP0\tP1\n\n"
                                     "#Eoutputs\t0\n";

/// x' = 1, with x stored in the data file and the MATLAB files.
constexpr const char* RampModel = "#Hclass\tlinked\n#Hversion\t1\n\n#Dstate_ind\t1\n\t#real\tx\n\n"
                                  "#DRate_ind\t1\n\t#real\tdx\n\n#EInitial\t0\n\n#Einputs\t0\n\n"
                                  "#Edynamic\t1\n\tmov\tR0\t1.000000e+00\n\n#Eoutputs\t0\n";

const std::string& models() { return simtest::ProcessedExamples().models; }

void write(const std::string& path, const std::string& text)
{
    fs::create_directories(fs::path(path).parent_path());
    ASSERT_TRUE(platform::writeFileAtomically(path, text)) << path;
}

/// An experiment of the model with Runge-Kutta 4 from 0 to `finish` (the .r file's rows after
/// its head lines as given), the parameter lines given and the plot lines given.
void writeExperiment(const std::string& model, const std::string& name, const std::string& runRows,
                     const std::string& parameters, const std::string& plot)
{
    const std::string folder = models() + "/" + model + "/";
    write(folder + name + ".r", "#Hclass\t" + model + "\n#Iprocsr\t0\n" + runRows);
    write(folder + name + ".p", "#Formatver\t3\n#Hclass\t" + model + "\n#DParam \n" + parameters + "#DIncond\n");
    write(folder + name + ".u", "#Formatver\t3\n#Hclass\t" + model + "\n#Oxaxis\t#Otime\t0\t1\t0\n" + plot);
}

constexpr const char* OneSecondRungeKutta =
    "#Imethod\t2\n#Tstart \t0\n#Tfinish\t1\n#Tstep  \t0.01\n#Tcomint\t1\t0.01\n";

/// Starts a run from the menu and waits for it; false when it did not start (no time was set).
bool runStarts(Simulator& s)
{
    SimulationTime = -1.0;
    s.command(CM_START_SIMULATION);
    EXPECT_TRUE(s.waitForRunEnd());
    return SimulationTime != -1.0;
}

std::vector<std::string> onlyBox(Simulator& s)
{
    EXPECT_EQ(s.boxes().transcript().size(), 1u) << testing::PrintToString(s.boxes().transcriptLines());
    return s.boxes().transcript().empty() ? std::vector<std::string>{} : s.boxes().transcript().back().lines;
}

} // namespace

// With the experiment's "matlab" folder a link to a folder elsewhere, the MATLAB files were
// written there. A link at a folder the simulator writes into is refused, as a link at a file
// is replaced: nothing lands outside the model's folders.
TEST(RunInputs, NothingIsWrittenThroughALinkAtTheExperimentOrMatlabFolder)
{
    testsupport::TempDir elsewhere;
    auto outsideFiles = [&elsewhere] {
        std::vector<std::string> names;
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(elsewhere.path()))
            names.push_back(e.path().filename().string());
        return names;
    };
    const std::string link = "it is a link to another folder, and no file is written through a link.";

    {
        Simulator s;
        s.openExperiment("default");
        const std::string matlab = Experiment().experimentDirectory + "/matlab";
        fs::remove_all(matlab);
        fs::create_directory_symlink(elsewhere.path(), matlab);
        EXPECT_FALSE(runStarts(s));
        EXPECT_EQ(onlyBox(s), (std::vector<std::string>{"Error: could not create " + matlab, link}));
        fs::remove(matlab);
        EXPECT_TRUE(outsideFiles().empty()) << testing::PrintToString(outsideFiles());
    }

    // The experiment folder itself a link: the experiment is read through it, nothing is written.
    simtest::WriteCodeFileOnce("linked1.l", RampModel);
    const std::string folder = models() + "/linked1";
    fs::remove_all(folder);
    writeExperiment("linked1", "default", OneSecondRungeKutta, "", "#Oyaxis\t0\tx\t0\t1\t0\t1\t1\t1\t1\t\n");
    for (const char* name : {"default.r", "default.p", "default.u"})
        fs::rename(folder + "/" + name, elsewhere.file(name));
    fs::remove(folder);
    fs::create_directory_symlink(elsewhere.path(), folder);
    const auto before = outsideFiles();
    {
        Simulator s("-model linked1");
        s.openExperiment("default");
        const std::vector<std::string> refused = {"Error: could not create " + Experiment().experimentDirectory, link};
        EXPECT_FALSE(runStarts(s));
        EXPECT_EQ(onlyBox(s), refused);
        s.boxes().clear();
        s.command(CM_SAVE_EXPERIMENT);
        EXPECT_EQ(onlyBox(s), refused);
        s.boxes().clear();
        s.command(CM_SIM_TO_METAFILE);
        EXPECT_EQ(onlyBox(s), refused);
        // The picture another program asks for is refused in the status line: no one answers a box there.
        platform::postMessage(s.window().handle(), SM_SAVE_PLOT_PICTURE, 0, 0, std::string("default.png"));
        ASSERT_TRUE(s.waitFor([&s] { return s.window().shownStatusText().rfind("Error: could not create ", 0) == 0; }))
            << s.window().shownStatusText();
        EXPECT_EQ(s.window().shownStatusText(), refused[0] + ": " + link);
    }
    EXPECT_EQ(outsideFiles(), before);
    fs::remove(folder);
}

// "#Tfinish 1e300" with "#Tstep 1e-300" started a run whose time never moved: it ran until
// Interrupt. A step that cannot change the time it is added to, in any method, is refused.
TEST(RunInputs, RunSpecificationsWhoseStepCannotMoveTheTimeAreRefused)
{
    const struct {
        const char* rows;
        const char* refusal;
    } cases[] = {
        {"#Imethod\t2\n#Tstart \t0\n#Tfinish\t1e300\n#Tstep  \t1e-300\n#Tcomint\t1\t0.01\n",
         "Stepsize 1e-300 does not change the time 1e+300 it is added to."},
        {"#Imethod\t0\n#Tstart \t1e20\n#Tfinish\t2e20\n#Tstep  \t1\n#Tcomint\t0\t0.01\n",
         "Stepsize 1 does not change the time 1e+20 it is added to."},
        {"#Imethod\t2\n#Tstart \t0\n#Tfinish\t1e300\n#Tstep  \t1e290\n#Tcomint\t1\t1e-300\n",
         "Output interval 1e-300 does not change the time 1e+300 it is added to."},
        {"#Imethod\t3\n#Tstart \t0\n#Tfinish\t5\n#Iabserr\t1E-05\n#Irelerr\t1E-05\n#Ialpabserr\t1E-05\n"
         "#Tstinit\t0\t0.001\n#Tstmax \t1\t1e-300\n#Tcomint\t1\t0.01\n#Tignwarn\t0\t0\n#Tscaleode\t0\t0\n",
         "Max. step 1e-300 does not change the time 5 it is added to."},
        {"#Imethod\t3\n#Tstart \t1e20\n#Tfinish\t2e20\n#Iabserr\t1E-05\n#Irelerr\t1E-05\n#Ialpabserr\t1E-05\n"
         "#Tstinit\t1\t1\n#Tstmax \t0\t1\n#Tcomint\t0\t0.01\n#Tignwarn\t0\t0\n#Tscaleode\t0\t0\n",
         "Initial step 1 does not change the time 1e+20 it is added to."},
        {"#Imethod\t4\n#Tstart \t0\n#Tfinish\t5\n#Iabserr\t1E-05\n#Irelerr\t1E-05\n#Tstmax \t1\t1e-300\n"
         "#Tcomint\t1\t0.01\n",
         "Max. step 1e-300 does not change the time 5 it is added to."},
        {"#Imethod\t5\n#Tstart \t0\n#Tfinish\t5\n#Iabserr\t1E-05\n#Irelerr\t1E-05\n#Tstinit\t0\t0.001\n"
         "#Tstmax \t1\t1e-17\n#Tcomint\t1\t0.01\n",
         "Max. step 1e-17 does not change the time 5 it is added to."},
    };
    const std::string folder = models() + "/msd1/";
    Simulator s;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        write(folder + "still.r", std::string("#Hclass\tmsd\n#Iprocsr\t0\n") + c.rows);
        write(folder + "still.p", testsupport::readText(folder + "default.p"));
        write(folder + "still.u", testsupport::readText(folder + "default.u"));
        s.openExperiment("still");
        s.boxes().clear();
        EXPECT_FALSE(runStarts(s));
        EXPECT_EQ(onlyBox(s), (std::vector<std::string>{c.refusal, "No simulation is possible."}));
    }
    for (const char* name : {"still.r", "still.p", "still.u"})
        fs::remove(folder + name);
}

// A model whose user library is refused (missing, no library, named with a folder) showed the
// box and then "Simulation finished" in the status line; the line now says what stopped it.
TEST(RunInputs, ARefusedUserLibraryIsToldInTheStatusLine)
{
    simtest::WriteCodeFileOnce("libs1.l", LibraryModel);
    write(models() + "/notalib.so", "this is no library\n");
    const struct {
        std::string library;
        std::string status;
    } cases[] = {
        {"absent.so", "Simulation stopped: dll \"absent.so\" could not be found, or could not be initialized.  "},
        {"notalib.so", "Simulation stopped: dll \"notalib.so\" could not be found, or could not be initialized.  "},
        {"/tmp/testgain.so",
         "Simulation stopped: dll \"/tmp/testgain.so\" could not be found, or could not be initialized.  "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.library);
        writeExperiment("libs1", "default", OneSecondRungeKutta,
                        "\tlibrary\t\"" + c.library + "\"\n\tfunction\t\"gain\"\n",
                        "#Oyaxis\t0\ty\t0\t1\t0\t1\t1\t1\t1\t\n");
        Simulator s("-model libs1");
        s.openExperiment("default");
        EXPECT_TRUE(runStarts(s));
        const std::vector<std::string> lines = onlyBox(s);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], "dll \"" + c.library + "\" could not be found, or could not be initialized.");
        const std::string status = s.window().shownStatusText();
        EXPECT_EQ(status.rfind(c.status + "Model evaluations: ", 0), 0u) << status;
        EXPECT_EQ(LastRunSummary(), status);
    }
    fs::remove(models() + "/notalib.so");
}


// A table of `from_file` or `table_from_file` with "nan", "inf", a word or x going back was
// taken: the run gave NaN rows as if it had finished, stopped "by user", or ended after one
// evaluation as finished. Each is now refused before the run by its file, line and word.
TEST(RunInputs, TableFilesAreReadWholeAndRefusedByLineAndWordBeforeTheRun)
{
    simtest::WriteCodeFileOnce("tabs1.l", TableModel);
    writeExperiment("tabs1", "default", OneSecondRungeKutta, "\tfile\t\"inp.txt\"\n\ttfile\t\"tab.txt\"\n",
                    "#Oyaxis\t0\tx\t0\t1\t0\t1\t1\t1\t1\t\n");
    const std::string inp = models() + "/tabs1/inp.txt", tab = models() + "/tabs1/tab.txt";
    write(tab, "0 0\n1 1\n");
    Simulator s("-model tabs1");
    ASSERT_EQ(Experiment().modelName, "tabs1");
    s.openExperiment("default");

    const struct {
        const char* file;
        const char* text;
        const char* place;
        const char* reason;
    } refused[] = {
        {"inp.txt", "0 0\n1 nan\n2 4\n", "error in line 2: nan.", "a finite number is meant here"},
        {"inp.txt", "0 1\n1 1\n2 inf\n", "error in line 3: inf.", "a finite number is meant here"},
        {"inp.txt", "0 0\n1 abc\n2 4\n", "error in line 2: abc.", "a finite number is meant here"},
        {"tab.txt", "0 0\n2 4\n1 1\n3 9\n", "error in line 3: 1.",
         "the first column (x, or the time) must not decrease"},
        {"tab.txt", "0 0 0\n1 1\n", "error at end of line 2.", "the last row holds fewer numbers than the first line"},
        {"inp.txt", "", "error at end of line 1.", "the file holds no numbers"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.text);
        const std::string& path = std::string(r.file) == "inp.txt" ? inp : tab;
        write(inp, "0 0\n2 2\n");
        write(tab, "0 0\n2 2\n");
        write(path, r.text);
        s.boxes().clear();
        EXPECT_FALSE(runStarts(s)) << s.window().shownStatusText();
        const std::vector<std::string> lines = onlyBox(s);
        ASSERT_EQ(lines.size(), 4u) << testing::PrintToString(lines);
        EXPECT_EQ(lines[0], "While reading the table file:");
        EXPECT_EQ(fs::path(lines[1]).filename(), r.file) << lines[1];
        EXPECT_EQ(lines[2], r.place);
        EXPECT_EQ(lines[3], r.reason);
    }

    // Sound files: the run goes to its finish on them (x' = t + t from 0 to 1).
    write(inp, "0 0\n2 2\n");
    write(tab, "0 0\n1 1\n1 1\n2 2\n");
    s.boxes().clear();
    ASSERT_TRUE(runStarts(s));
    EXPECT_TRUE(s.boxes().transcript().empty()) << testing::PrintToString(s.boxes().transcriptLines());
    EXPECT_EQ(s.window().shownStatusText().rfind("Simulation finished.", 0), 0u) << s.window().shownStatusText();
    EXPECT_NEAR(Variables().kinds[KindState].values[0], 1.0, 1e-9);

    // A file named by no parameter is missing: the run is refused by its name, not started.
    fs::remove(tab);
    s.boxes().clear();
    EXPECT_FALSE(runStarts(s));
    EXPECT_EQ(onlyBox(s), (std::vector<std::string>{"Error opening file :", "tab.txt", "No such file or directory"}));
}

// The input file of a curve was refused for a word that is no number, but times going back
// were taken in silence: the curve was drawn from the wrong pairs.
TEST(RunInputs, TheInputFileOfACurveIsRefusedWhenItsTimesGoBack)
{
    const std::string folder = models() + "/msd1/";
    write(folder + "yin.r", testsupport::readText(folder + "default.r"));
    write(folder + "yin.p", testsupport::readText(folder + "default.p"));
    write(folder + "yin.u",
          testsupport::readText(folder + "default.u") + "#Oyaxis\t1\tin.dat\t0\t1\t3\t1\t1\t1\t1\t\n");
    write(folder + "in.dat", "0 0\n1 10\n0.5 3\n");
    Simulator s;
    s.openExperiment("yin");
    s.boxes().queueAnswers({platform::BoxAnswer::Ok}); // Cancel: the run does not start
    EXPECT_FALSE(runStarts(s));
    EXPECT_EQ(onlyBox(s), (std::vector<std::string>{"While reading a curve's input file:",
                                                    folder + "in.dat", "error in line 3: 0.5.",
                                                    "the times must not decrease"}));
    write(folder + "in.dat", "0 0\n1 10\n1 3\n5 0\n");
    s.boxes().clear();
    EXPECT_TRUE(runStarts(s));
    EXPECT_TRUE(s.boxes().transcript().empty()) << testing::PrintToString(s.boxes().transcriptLines());
    for (const char* name : {"yin.r", "yin.p", "yin.u", "in.dat", "yin.n"})
        fs::remove(folder + name);
}
