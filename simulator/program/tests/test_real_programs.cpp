// The real programs: the example run of orvanta-drive (model processor and simulator
// driven through their messages), the driver ending on a refused run or at once on a simulator
// that dies or is sent or stopped by a signal, a driver ended during a run leaving no simulator,
// and the simulator ending on one termination signal in the middle of a run with the run's files
// closed or with a box open, or killed with the earlier files kept.
#include "simulator_harness.h"

#include "platform/core/file_system.h"
#include "platform/core/metafile_reader.h"
#include "platform/core/window_messages.h"
#include "platform/core/window_registry.h"
#include "platform/testing/qt_support.h"
#include "platform/testing/temp_dir.h"
#include "simulator/run_output.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QTest>

#include <dlfcn.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <filesystem>
#include <optional>

namespace {

namespace fs = std::filesystem;

/// The examples copied afresh, the processor's log switched off.
std::string copyExamples(const testsupport::TempDir& dir)
{
    const fs::path source = ORVANTA_SOURCE_DIR "/examples";
    fs::copy(source / "models", dir.file("models"), fs::copy_options::recursive);
    fs::copy(source / "library", dir.file("library"), fs::copy_options::recursive);
    std::string settings = testsupport::readText(dir.file("models/orvanta.ini"));
    const std::size_t at = settings.find("\nmessages=") + 1;
    settings.replace(at, settings.find('\n', at) - at, "messages=0");
    dir.write("models/orvanta.ini", settings);
    return dir.file("models");
}

/// What orvanta-drive did on a model of the examples: whether it ended in time, its status and output.
struct DriveRun {
    bool ended = false;
    int status = -1;
    std::string output, errors;
};

/// Runs orvanta-drive on the model and its experiment "default" in the copied examples;
/// a driver that does not end in time is ended, and so is the simulator it left.
DriveRun drive(const std::string& models, const char* model, int timeoutMs)
{
    QProcess process;
    process.setWorkingDirectory(QString::fromStdString(models));
    process.start(QStringLiteral(ORVANTA_DRIVE_PATH), {"orvanta.ini", model, "default"});
    DriveRun run;
    run.ended = process.waitForFinished(timeoutMs);
    if (!run.ended) {
        process.kill();
        process.waitForFinished();
        if (const platform::WindowHandle left = platform::findWindowByClass("TQNSIMWindow"))
            ::kill(platform::windowProcess(left), SIGKILL);
    }
    run.status = process.exitCode();
    run.output = process.readAllStandardOutput().toStdString();
    run.errors = process.readAllStandardError().toStdString();
    return run;
}

/// Drives the model's experiment "default" to the end of its run and reads its data file; nothing,
/// after the test is told why, when the run did not finish.
std::optional<DataFileContent> finishedRunData(const std::string& models, const char* model)
{
    const DriveRun run = drive(models, model, 120000);
    if (!run.ended || run.status != 0 || run.output.find("simulator: Simulation finished.") == std::string::npos) {
        ADD_FAILURE() << "the run did not finish\n" << run.output << run.errors;
        return std::nullopt;
    }
    return ReadDataFileContent(models + "/" + model + "/default.n", true);
}

} // namespace

// A table named without a folder is read from the model's experiment folder, where the model's
// experiments are: the one there serves the run, not one of the same name beside the models.
TEST(RealPrograms, ATableFileIsReadFromTheModelsExperimentFolder)
{
    testsupport::TempDir dir;
    const std::string models = copyExamples(dir);
    simtest::WriteBlockModel(dir, "tab", "subclasses\n  time;1 w\n  tabfile;1 g\nconnections\n  w`y -: g`u\n",
                             "\tg`file\t\"tab.txt\"\n", "g`y", 2.0);
    dir.write("models/tab1/tab.txt", "0 0\n1 10\n2 40\n");
    dir.write("models/tab.txt", "0 0\n1 -1\n2 -2\n");
    const DriveRun run = drive(models, "tab1", 120000);
    ASSERT_TRUE(run.ended);
    ASSERT_EQ(run.status, 0) << run.output << run.errors;
    EXPECT_NE(run.output.find("simulator: Simulation finished."), std::string::npos) << run.output;
    // The last row of the MATLAB data: t = 2 first, the table's 40 there last.
    const std::string data = testsupport::readText(models + "/tab1/matlab/default.d");
    const std::size_t end = data.find_last_not_of("\r\n ");
    ASSERT_NE(end, std::string::npos);
    const std::size_t begin = data.find_last_of('\n', end) + 1;
    const std::string row = data.substr(begin, end + 1 - begin);
    double t = 0;
    ASSERT_EQ(std::sscanf(row.c_str(), "%lg", &t), 1) << row;
    EXPECT_NEAR(t, 2.0, 1e-9) << row;
    EXPECT_NEAR(std::stod(row.substr(row.find_last_of(' ') + 1)), 40.0, 1e-6) << row;
}

TEST(RealPrograms, TheExampleRunProcessesSimulatesAndWritesEveryFile)
{
    testsupport::TempDir dir;
    const std::string models = copyExamples(dir);
    const DriveRun run = drive(models, "msd1", 240000);
    ASSERT_TRUE(run.ended);
    const std::string& output = run.output;
    ASSERT_EQ(run.status, 0) << output << run.errors;
    EXPECT_NE(output.find("simulator: Simulation finished.  Model evaluations: "), std::string::npos) << output;

    const std::string experiment = models + "/msd1";
    for (const std::string& file : {models + "/msd1.l", models + "/msd1.e", experiment + "/default.n",
                                    experiment + "/matlab/default.m", experiment + "/matlab/default.d",
                                    experiment + "/default.wmf", experiment + "/default.png"})
        EXPECT_NE(output.find(file), std::string::npos) << file << " is listed\n" << output;
    EXPECT_NE(testsupport::readText(experiment + "/matlab/default.m").find("plot (t, "), std::string::npos);
    std::string why;
    const auto metafile = platform::readMetafile(testsupport::readText(experiment + "/default.wmf"), &why);
    ASSERT_TRUE(metafile) << why;
    EXPECT_TRUE(metafile->checksumMatches);
    const QImage picture(QString::fromStdString(experiment + "/default.png"));
    ASSERT_FALSE(picture.isNull());
    int coloured = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            coloured += !(c.red() == c.green() && c.green() == c.blue());
        }
    EXPECT_GT(coloured, 500) << "the curves are in the picture";
    EXPECT_EQ(platform::findWindowByClass("TQNSIMWindow"), 0u) << "the simulator has ended";
}

// Two RC stages written in Keldor, driven by a sine and started at rest, run by the BDF method at
// rtol 1e-6 and atol 1e-12: the first stage's residual carries the forcing while its states are
// 0, and the run was refused at t = 0 with "The matrix of partial derivatives is singular.".
// Processed and simulated by the real programs, the model runs to its finish and ends there on
// the solution (Radau IIA at rtol 1e-12) within a hundred tolerances.
TEST(RealPrograms, TheBdfMethodRunsARegularModelStartedAtRestToItsFinish)
{
    testsupport::TempDir dir;
    const std::string models = copyExamples(dir);
    dir.write("models/rc1.mf0", "class rc version 1\nparameters\n  real R\nvariables\n  real v1, v2\nequations\n"
                                "  v1 = int((sin(6.283185307179586 * t) - 2.0 * v1 + v2) / (R * 1e-06))\n"
                                "  v2 = int((v1 - v2) / R)\n");
    dir.write("models/rc1/default.p", "#Formatver\t3\n#Hclass\trc1\n#DParam \n\tR\t1\n#DIncond\n\tv1\t0\n\tv2\t0\n");
    dir.write("models/rc1/default.r", "#Hclass\trc1\n#Iprocsr\t0\n#Imethod\t3\n#Tstart \t0\n#Tfinish\t2\n"
                                      "#Iabserr\t1E-12\n#Irelerr\t1E-06\n#Ialpabserr\t1E-05\n#Tstinit\t0\t0.001\n"
                                      "#Tstmax \t0\t1\n#Tcomint\t1\t0.01\n#Tignwarn\t0\t0\n#Tscaleode\t0\t0\n");
    dir.write("models/rc1/default.u", "#Formatver\t3\n#Hclass\trc1\n#Oxaxis\t#Otime\t0\t2\t0\n"
                                      "#Oyaxis\t0\tv1\t-1\t1\t0\t1\t1\t0\t0\tv1\n"
                                      "#Oyaxis\t0\tv2\t-1\t1\t1\t1\t1\t0\t0\tv2\n");
    const auto content = finishedRunData(models, "rc1");
    ASSERT_TRUE(content);
    ASSERT_GT(content->rows.size(), 100u);
    const std::vector<double>& last = content->rows.back();
    ASSERT_EQ(last.size(), 3u);
    EXPECT_EQ(last[0], 2.0);
    EXPECT_NEAR(last[1], -0.024994581306640416, 1e-4 * 0.025);
    EXPECT_NEAR(last[2], -0.04998600852569547, 1e-4 * 0.05);
}

// A current 2 sin 5t through an inductance of 0.5, in derivative causality, beside an algebraic
// loop of two resistors (the test data's model), run at the tolerance 1e-12 from 0.05 and from 0.2
// with every step stored: the data file's first row has the inductance's effort L di/dt = 5 cos 5t
// and the source's, which adds the node's 2 i / 3 (the capacitor empty), where it had 0 and the
// node's effort alone, and the rows after it follow 5 cos 5t to the finish.
TEST(RealPrograms, ADependentRateBesideALoopIsRightFromTheFirstRowOfARunStartedLate)
{
    testsupport::TempDir dir;
    const std::string models = copyExamples(dir);
    fs::copy_file(ORVANTA_SOURCE_DIR "/simulator/tests/data/indl1.mg0", models + "/indl1.mg0");
    dir.write("models/indl1/default.p", "#Formatver\t3\n#Hclass\tindl1\n#DParam \n\tgen`amp\t2\n\tgen`omega\t5\n"
                                        "\tl`i\t0.5\n\tr1`r\t1\n\tr2`r\t2\n\tr3`r\t3\n\tcb`c\t0.5\n#DIncond\n"
                                        "\tnb`p[2].f_indep_state\t0\n");
    dir.write("models/indl1/default.u", "#Formatver\t3\n#Hclass\tindl1\n#Oxaxis\t#Otime\t0\t1\t0\n"
                                        "#Oyaxis\t0\tl`p.e\t-5\t5\t0\t1\t1\t0\t0\tl`p.e\n"
                                        "#Oyaxis\t0\tsrc`p.e\t-5\t5\t1\t1\t1\t0\t0\tsrc`p.e\n");
    for (const double start : {0.05, 0.2}) {
        SCOPED_TRACE(testing::Message() << "start " << start);
        dir.write("models/indl1/default.r", "#Hclass\tindl1\n#Iprocsr\t0\n#Imethod\t3\n#Tstart \t" +
                                                std::to_string(start) +
                                                "\n#Tfinish\t1\n#Iabserr\t1E-12\n#Irelerr\t1E-12\n"
                                                "#Ialpabserr\t1E-12\n#Ialprelerr\t1E-12\n#Tcomint\t0\t0.1\n");
        const auto content = finishedRunData(models, "indl1");
        ASSERT_TRUE(content);
        ASSERT_GT(content->rows.size(), 100u);
        const std::vector<double>& first = content->rows.front();
        ASSERT_EQ(first.size(), 3u);
        EXPECT_EQ(first[0], start);
        EXPECT_NEAR(first[1], 5.0 * std::cos(5.0 * start), 5e-6);
        EXPECT_NEAR(first[2], 5.0 * std::cos(5.0 * start) + 4.0 / 3.0 * std::sin(5.0 * start), 5e-6);
        for (const std::vector<double>& row : content->rows)
            ASSERT_NEAR(row[1], 5.0 * std::cos(5.0 * row[0]), 1e-3) << "t = " << row[0];
        EXPECT_EQ(content->rows.back()[0], 1.0);
    }
}

// The example's output interval set to 0.03, whose grid misses the finish time 5: with every
// method the data file and the MATLAB data end with the row of the finish time, after the
// grid's last row before it (the variable-step methods step no further than 0.01).
TEST(RealPrograms, EveryMethodWritesTheRowOfTheFinishTime)
{
    testsupport::TempDir dir;
    const std::string models = copyExamples(dir);
    for (int method = 0; method <= 5; ++method) {
        SCOPED_TRACE("method " + std::to_string(method));
        dir.write("models/msd1/default.r", "#Hclass\tmsd\n#Iprocsr\t0\n#Imethod\t" + std::to_string(method) +
                                               "\n#Tstart \t0\n#Tfinish\t5\n#Tstep  \t0.001\n#Iabserr\t1E-06\n"
                                               "#Irelerr\t1E-06\n#Tstmax \t1\t0.01\n#Tcomint\t1\t0.03\n");
        const auto content = finishedRunData(models, "msd1");
        ASSERT_TRUE(content);
        ASSERT_GT(content->rows.size(), 2u);
        EXPECT_EQ(content->rows.back()[0], 5.0);
        const double before = content->rows[content->rows.size() - 2][0];
        EXPECT_GT(before, 4.98 - 1e-9);
        EXPECT_LT(before, 5.0);
        const std::string matlab = testsupport::readText(models + "/msd1/matlab/default.d");
        const std::size_t last = matlab.rfind('\n', matlab.size() - 2);
        ASSERT_NE(last, std::string::npos);
        EXPECT_EQ(matlab.substr(last + 1, 3), " 5 ") << matlab.substr(last + 1);
    }
}

// A method or a processor that does not exist is refused with the file, its line and the value,
// and no run is made with another method in its place.
TEST(RealPrograms, AMethodOrProcessorThatDoesNotExistIsRefusedWithItsFileAndLine)
{
    testsupport::TempDir dir;
    const std::string models = copyExamples(dir);
    const struct {
        const char* rows;
        const char* error;
    } cases[] = {
        {"#Iprocsr\t0\n#Imethod\t99\n", "default.r error in line 3: 99. a method from 0 to 5 is meant here"},
        {"#Iprocsr\t-7\n#Imethod\t2\n", "default.r error in line 2: -7. a processor of 0 or 1 is meant here"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        dir.write("models/msd1/default.r", std::string("#Hclass\tmsd\n") + c.rows +
                                               "#Tstart \t0\n#Tfinish\t5\n#Tstep  \t0.001\n#Tcomint\t1\t0.01\n");
        const DriveRun run = drive(models, "msd1", 120000);
        ASSERT_TRUE(run.ended);
        EXPECT_NE(run.status, 0);
        EXPECT_NE(run.errors.find("While reading Run Specifications:"), std::string::npos) << run.errors;
        EXPECT_NE(run.errors.find(c.error), std::string::npos) << run.errors;
        EXPECT_EQ(run.output.find("Simulating..."), std::string::npos) << run.output;
    }
}

// A model whose equation fails at the first time after the start, sqrt(p - t) with p = 0, run by
// the Runge-Kutta-Fehlberg method, which fails in the first stage of its first step: the
// simulator ends the run at once, and the driver ends with
// the box as soon as it has it, where it waited half a minute for the simulator to close. The box
// tells the time the run reached, the one the data file ends with, not the finish time the
// method tried to reach. A run that the method ends with its error (a relative tolerance of 0)
// ends the driver as soon. The step that stops where the run stood adds no second row of that time.
TEST(RealPrograms, ARunEndedByAnErrorEndsTheDriverAtOnceAtTheTimeReached)
{
    testsupport::TempDir dir;
    const std::string models = copyExamples(dir);
    dir.write("models/sq1.mf0", "class sq version 1\nparameters\n  real p\nvariables\n  real x, y\nequations\n"
                                "  x = int(1)\n  y = sqrt(p - t)\n");
    dir.write("models/sq1/default.p", "#Formatver\t3\n#Hclass\tsq1\n#DParam \n\tp\t0\n#DIncond\n\tx\t0\n");
    dir.write("models/sq1/default.u", "#Formatver\t3\n#Hclass\tsq1\n#Oxaxis\t#Otime\t0\t0.001\t0\n"
                                      "#Oyaxis\t0\ty\t-1\t1\t0\t1\t1\t0\t0\ty\n");
    const struct {
        const char* relativeError;
        const char* box;
    } cases[] = {
        {"1E-06", "orvanta-drive: the run did not finish: Math-library exception  Domain error in function sqrt("},
        {"0", "orvanta-drive: the run did not finish: Error: Tolerance test failed in the Runge-Kutta Fehlberg "
              "method."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        dir.write("models/sq1/default.r", std::string("#Hclass\tsq1\n#Iprocsr\t0\n#Imethod\t4\n#Tstart \t0\n"
                                                      "#Tfinish\t0.001\n#Iabserr\t1E-06\n#Irelerr\t") +
                                              c.relativeError + "\n#Tstmax \t0\t1\n#Tcomint\t0\t0.01\n");
        const auto began = std::chrono::steady_clock::now();
        const DriveRun run = drive(models, "sq1", 120000);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        ASSERT_TRUE(run.ended);
        EXPECT_NE(run.status, 0);
        EXPECT_LT(seconds, 15.0) << "the driver waited for a simulator that had ended the run";
        EXPECT_NE(run.errors.find(c.box), std::string::npos) << run.errors;
        if (c.relativeError != std::string("0")) {
            EXPECT_NE(run.errors.find("The run ended at time 0. "), std::string::npos) << run.errors;
        }
        EXPECT_EQ(platform::findWindowByClass("TQNSIMWindow"), 0u) << "the simulator has ended";
        const auto content = ReadDataFileContent(models + "/sq1/default.n", true);
        ASSERT_TRUE(content);
        ASSERT_EQ(content->rows.size(), 1u) << "the step that stopped where the run stood adds no row";
        EXPECT_EQ(content->rows.back()[0], 0.0);
    }
}

/// The model pw1, y = dll_function(lib, fn, c[1], 2, 1), whose experiment names the library, the
/// function and the value of c[1]; `command` is the number whose eight bytes spell "touch PW".
struct UserFunctionModel {
    const testsupport::TempDir& dir;
    std::string models;
    std::string command;

    explicit UserFunctionModel(const testsupport::TempDir& d) : dir(d), models(copyExamples(d))
    {
        dir.write("models/pw1.mf0", "class pw version 1\nparameters\n  string lib, fn\n  real c[2]\nvariables\n"
                                    "  real y\nequations\n  y = dll_function(lib, fn, c[1], 2, 1)\n");
        dir.write("models/pw1/default.r", "#Hclass\tpw1\n#Iprocsr\t0\n#Imethod\t2\n#Tstart \t0\n#Tfinish\t1\n"
                                          "#Tstep  \t0.01\n#Tcomint\t1\t0.01\n");
        dir.write("models/pw1/default.u", "#Formatver\t3\n#Hclass\tpw1\n#Oxaxis\t#Otime\t0\t1\t0\n"
                                          "#Oyaxis\t0\ty\t0\t1\t0\t1\t1\t1\t1\t\n");
        fs::copy_file(TEST_SHELL_LIBRARY, models + "/testshell.so");
        double spelt = 0;
        std::memcpy(&spelt, "touch PW", sizeof spelt);
        char text[40];
        std::snprintf(text, sizeof text, "%.17g", spelt);
        command = text;
    }

    void experiment(const std::string& library, const std::string& function, const std::string& c1) const
    {
        dir.write("models/pw1/default.p", "#Formatver\t3\n#Hclass\tpw1\n#DParam \n\tlib\t\"" + library +
                                              "\"\n\tfn\t\"" + function + "\"\n\tc[1]\t" + c1 +
                                              "\n\tc[2]\t0\n#DIncond\n");
    }

    /// Drives a run that the simulator refuses, in time, with the box, and checks that no command ran.
    void expectRefused(const std::string& box, int timeoutMs = 60000) const
    {
        const auto began = std::chrono::steady_clock::now();
        const DriveRun run = drive(models, "pw1", timeoutMs);
        ASSERT_TRUE(run.ended) << "the driver waited for a simulator that had ended, or hangs itself";
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count(), 20.0);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.errors.find(box), std::string::npos) << run.errors << run.output;
        EXPECT_EQ(run.output.find("Simulation finished"), std::string::npos) << run.output;
        for (const std::string& folder : {models, models + "/pw1", dir.path()})
            EXPECT_FALSE(fs::exists(folder + "/PW")) << "the command ran in " << folder;
    }

    /// Drives a run that finishes, y = c[1] / 2 of the test library's `halve`.
    void expectHalved() const
    {
        const DriveRun run = drive(models, "pw1", 60000);
        ASSERT_TRUE(run.ended);
        ASSERT_EQ(run.status, 0) << run.output << run.errors;
        EXPECT_NE(run.output.find("simulator: Simulation finished."), std::string::npos) << run.output;
        const auto content = ReadDataFileContent(models + "/pw1/default.n", true);
        ASSERT_TRUE(content);
        ASSERT_FALSE(content->rows.empty());
        EXPECT_EQ(content->rows.back(), (std::vector<double>{1.0, 0.625}));
    }
};

// A model calls a user function with the parameter c[1], whose eight bytes spell a command.
// The code generator's module was taken for a user library and the functions of the libraries
// a library depends on for its own: the C library's `system` ran the command, `abort` ended the
// simulator. Now the run stops with the box that the library or the function was not found, and
// why, and a library the user put beside the model serves its own functions as before.
TEST(RealPrograms, AModelCallsNoFunctionOfTheCLibraryThroughAUserFunction)
{
    testsupport::TempDir dir;
    const UserFunctionModel pw(dir);
    const struct {
        const char* library;
        const char* function;
        std::string box;
    } refused[] = {
        {"orvantacod", "system", "dll \"orvantacod\" could not be found, or could not be initialized."},
        {"testshell", "abort", "Function \"abort\" could not be found in dll. Library '" +
                                   fs::canonical(pw.models).string() + "/testshell.so' does not define 'abort' itself."},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(std::string(r.library) + " " + r.function);
        pw.experiment(r.library, r.function, pw.command);
        pw.expectRefused("orvanta-drive: the run did not finish: " + r.box);
    }

    // The library beside the model: y = c[1] / 2.
    pw.experiment("testshell", "halve", "1.25");
    pw.expectHalved();
}

// A link beside the model to the C library, at a name of its own or at the code generator's,
// made the C library a user library, and `system` is its own function: the command that c[1]
// spells ran. The run is refused with the link and the file it leads to; a link to a library
// beside the model still serves, and a function name that a NUL would have cut short is refused.
TEST(RealPrograms, ALinkBesideTheModelToASystemLibraryRunsNoCommand)
{
    testsupport::TempDir dir;
    const UserFunctionModel pw(dir);
    Dl_info c{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&std::system), &c), 0);
    const std::string folder = fs::canonical(pw.models).string();
    for (const char* name : {"ulib", "orvantacod"}) {
        SCOPED_TRACE(name);
        fs::create_symlink(c.dli_fname, pw.models + "/" + name + ".so");
        pw.experiment(name, "system", pw.command);
        pw.expectRefused("orvanta-drive: the run did not finish: dll \"" + std::string(name) +
                         "\" could not be found, or could not be initialized. The library " + folder + "/" + name +
                         ".so is a link to " + fs::canonical(c.dli_fname).string() +
                         ", outside the folders a user library is looked for in: " + folder + "; ");
    }

    fs::create_symlink("testshell.so", pw.models + "/mine.so");
    pw.experiment("mine", "halve", "1.25");
    pw.expectHalved();

    pw.experiment("mine", std::string("halve\0shell", 11), "1.25");
    pw.expectRefused("orvanta-drive: the experiment default could not be loaded: While reading Parameters or "
                     "Initial Conditions: ./pw1/default.p error in line 5: \"halve<0x00>shell\". a text without "
                     "a NUL byte is meant here");
}

// A pipe at a user library's name: the simulator waited in opening it for a writer that never
// came, deaf to an interrupt and to closing. The run is refused at once with the file and why.
TEST(RealPrograms, APipeAtAUserLibrarysNameIsRefusedWithoutWaitingOnIt)
{
    testsupport::TempDir dir;
    const UserFunctionModel pw(dir);
    ASSERT_EQ(::mkfifo((pw.models + "/ulib.so").c_str(), 0600), 0);
    pw.experiment("ulib", "halve", "1.25");
    pw.expectRefused("orvanta-drive: the run did not finish: dll \"ulib\" could not be found, or could not be "
                     "initialized. Could not load '" + fs::canonical(pw.models).string() +
                     "/ulib.so': it is not a regular file.", 30000);
}

// A user function fills its outputs in one call, as its counts say: y[1] and y[2] from the inputs
// c[1] and c[2], and the rates of s from x[1] and x[2], which the call reads whole although the model
// names x[1]; the call was made once for each output, moving its inputs along, and the run ended
// with an index out of bounds. The native code and the interpreter give the same values.
TEST(RealPrograms, AUserFunctionFillsAllItsOutputsInOneCall)
{
    testsupport::TempDir dir;
    const std::string models = copyExamples(dir);
    dir.write("models/uf1.mf0", "class uf version 1\nparameters\n  string lib, fn\n  real c[2]\nvariables\n"
                                "  real y[2], v[2], x[2], s[2], w\nequations\n  y = dll_function(lib, fn, c, 2, 2)\n"
                                "  s = int(v)\n  v = dll_function(lib, fn, x[1], 2, 2)\n  x[1] = 2\n  x[2] = w\n"
                                "  w = 4*t\n");
    dir.write("models/uf1/default.r", "#Hclass\tuf1\n#Iprocsr\t0\n#Imethod\t2\n#Tstart \t0\n#Tfinish\t1\n"
                                      "#Tstep  \t0.01\n#Tcomint\t1\t0.01\n");
    std::string curves;
    for (const char* curve : {"y[1]", "y[2]", "s[1]", "s[2]"})
        curves += std::string("#Oyaxis\t0\t") + curve + "\t0\t1\t0\t1\t1\t1\t1\t\n";
    dir.write("models/uf1/default.u", "#Formatver\t3\n#Hclass\tuf1\n#Oxaxis\t#Otime\t0\t1\t0\n" + curves);
    dir.write("models/uf1/default.p", "#Formatver\t3\n#Hclass\tuf1\n#DParam \n\tlib\t\"testshell\"\n\tfn\t\"halve\"\n"
                                      "\tc[1]\t3\n\tc[2]\t5\n#DIncond\n\ts[1]\t0\n\ts[2]\t0\n");
    fs::copy_file(TEST_SHELL_LIBRARY, models + "/testshell.so");
    const std::string settings = testsupport::readText(models + "/orvanta.ini");
    ASSERT_NE(settings.find("\nwarp=1\n"), std::string::npos);
    for (const char* warp : {"warp=1", "warp=0"}) {
        SCOPED_TRACE(warp);
        std::string chosen = settings;
        chosen.replace(chosen.find("warp=1"), 6, warp);
        dir.write("models/orvanta.ini", chosen);
        const auto content = finishedRunData(models, "uf1");
        ASSERT_TRUE(content);
        ASSERT_FALSE(content->rows.empty());
        const std::vector<double>& last = content->rows.back();
        ASSERT_EQ(last.size(), 5u);
        EXPECT_EQ(last[0], 1.0);
        // y = c / 2; s = int(x / 2) with x = (2, 4 t): (t, t^2).
        EXPECT_EQ(last[1], 1.5);
        EXPECT_EQ(last[2], 2.5);
        EXPECT_NEAR(last[3], 1.0, 1e-9);
        EXPECT_NEAR(last[4], 1.0, 1e-9);
    }
}

namespace {

/// Runs the model `name` over its experiment "default" from 0 to 1 by 0.01, with the parameter
/// lines `parameters` ("\tname\tvalue\n" each) and the curves of `curves`, states whose initial
/// conditions are 0, and gives the curves' values at 1; nothing, after the test is told why, when
/// the run did not finish there.
std::optional<std::vector<double>> valuesAtOne(const testsupport::TempDir& dir, const std::string& models,
                                               const std::string& name, const std::vector<std::string>& curves,
                                               const std::string& parameters = {})
{
    const std::string folder = "models/" + name + "/";
    dir.write(folder + "default.r", "#Hclass\t" + name + "\n#Iprocsr\t0\n#Imethod\t2\n#Tstart \t0\n#Tfinish\t1\n"
                                                         "#Tstep  \t0.01\n#Tcomint\t1\t0.01\n");
    std::string axes, states;
    for (const std::string& curve : curves) {
        axes += "#Oyaxis\t0\t" + curve + "\t0\t1\t0\t1\t1\t1\t1\t\n";
        states += "\t" + curve + "\t0\n";
    }
    dir.write(folder + "default.u", "#Formatver\t3\n#Hclass\t" + name + "\n#Oxaxis\t#Otime\t0\t1\t0\n" + axes);
    dir.write(folder + "default.p",
              "#Formatver\t3\n#Hclass\t" + name + "\n#DParam \n" + parameters + "#DIncond\n" + states);
    const auto content = finishedRunData(models, name.c_str());
    if (!content)
        return std::nullopt;
    if (content->rows.empty() || content->rows.back().size() != curves.size() + 1 ||
        content->rows.back()[0] != 1.0) {
        ADD_FAILURE() << "the run did not end at 1 with its curves";
        return std::nullopt;
    }
    return std::vector<double>(content->rows.back().begin() + 1, content->rows.back().end());
}

/// `valuesAtOne` of one curve.
std::optional<double> valueAtOne(const testsupport::TempDir& dir, const std::string& models, const std::string& name,
                                 const std::string& curve)
{
    const std::optional<std::vector<double>> values = valuesAtOne(dir, models, name, {curve});
    return values ? std::optional<double>(values->front()) : std::nullopt;
}

} // namespace

// An equation whose left side's index is computed, f[x] = s + 1, comes after the equation of x,
// as one that reads f[x] does; and g[1], computed by number, is read after its own equation,
// although g[y + 1] may compute any element of g. f[x] came first and the run ended with "index
// is 0", and before that u read g[1] as it stood before it was computed. With
// s' = f[2] + 3 g[1] = s + 1 + 6 (1 + t), s(1) = 13e - 19.
TEST(RealPrograms, AnEquationWaitsForTheVariablesOfItsIndices)
{
    testsupport::TempDir dir;
    const std::string models = copyExamples(dir);
    dir.write("models/cidx1.mf0", "class cidx version 1\nvariables\n  real f[3], g[3], s, x, y, u, v, w\nequations\n"
                                  "  f[x] = s + 1\n  x = 1 + y\n  y = if t >= 0 then 1 else 0\n  g[1] = 2 * w\n"
                                  "  g[y + 1] = 5\n  u = 3 * g[1]\n  v = f[x] + u\n  w = 1 + t\n  s = int(v)\n");
    const std::optional<double> s = valueAtOne(dir, models, "cidx1", "s");
    ASSERT_TRUE(s);
    EXPECT_NEAR(*s, 13.0 * std::exp(1.0) - 19.0, 1e-8);
}

// A signal between an output array and an input array without indices joins them element by
// element, as the ranges written out do: g integrates u[1] + u[2] = 1 + (2 + t) to 3.5. They were
// one variable, written by each element's equation, and the run gave 2.
TEST(RealPrograms, ASignalBetweenTwoArraysWithoutIndicesJoinsThemElementByElement)
{
    testsupport::TempDir dir;
    const std::string models = copyExamples(dir);
    dir.write("models/vsrc1.sf0", "class vsrc version 1\ninterface\n  outputs: real y[2]\nequations\n"
                                  "  y[1] = 1\n  y[2] = 2 + t\n");
    dir.write("models/vsnk1.sf0", "class vsnk version 1\ninterface\n  inputs: real u[2]\nvariables\n  real s\n"
                                  "equations\n  s = int(u[1] + u[2])\n");
    dir.write("models/vcon1.mf0", "class vcon version 1\nsubclasses\n  vsrc;1 a\n  vsnk;1 g\nconnections\n"
                                  "  a`y -: g`u\n");
    const std::optional<double> s = valueAtOne(dir, models, "vcon1", "g`s");
    ASSERT_TRUE(s);
    EXPECT_NEAR(*s, 3.5, 1e-8);
}

// An array that signals carry apart, an element or a range each, is filled or read whole by one call
// of a user function: y[1] and y[2] go to two submodels, and the call of k reads u[2] and u[3], the
// values of two submodels, from u[2] on. Collection gives each signal a variable of its own, and
// the call was refused: "a`y[2] holds 1 element, and the call fills 2". Now the calls fill and read
// a variable of their own whose elements are copied, in the native code and in the interpreter.
TEST(RealPrograms, AUserFunctionFillsAndReadsArraysThatSignalsCarryApart)
{
    testsupport::TempDir dir;
    const std::string models = copyExamples(dir);
    dir.write("models/ufo1.sf0", "class ufo version 1\ninterface\n  outputs: real y[2]\nparameters\n"
                                 "  string lib, fn\n  real c[2]\nequations\n  y = dll_function(lib, fn, c, 2, 2)\n");
    dir.write("models/ufi1.sf0", "class ufi version 1\ninterface\n  inputs: real u[3]\nparameters\n  string lib, fn\n"
                                 "variables\n  real s[2], v[2]\nequations\n  v = dll_function(lib, fn, u[2], 2, 2)\n"
                                 "  s = int(v)\n");
    dir.write("models/uone1.sf0", "class uone version 1\ninterface\n  inputs: real u\nvariables\n  real s\n"
                                  "equations\n  s = int(u)\n");
    dir.write("models/ucst1.sf0", "class ucst version 1\ninterface\n  outputs: real y\nparameters\n  real k\n"
                                  "equations\n  y = k\n");
    dir.write("models/ufn1.mf0", "class ufn version 1\nsubclasses\n  ufo;1 a\n  uone;1 g\n  uone;1 h\n  ucst;1 p\n"
                                 "  ucst;1 q\n  ucst;1 r\n  ufi;1 k\nconnections\n  a`y[1] -: g`u\n  a`y[2] -: h`u\n"
                                 "  p`y -: k`u[1]\n  q`y -: k`u[2]\n  r`y -: k`u[3]\n");
    fs::copy_file(TEST_SHELL_LIBRARY, models + "/testshell.so");
    const std::string settings = testsupport::readText(models + "/orvanta.ini");
    for (const char* warp : {"warp=1", "warp=0"}) {
        SCOPED_TRACE(warp);
        std::string chosen = settings;
        chosen.replace(chosen.find("warp=1"), 6, warp);
        dir.write("models/orvanta.ini", chosen);
        // The test library's `halve` halves each input.
        const auto values = valuesAtOne(dir, models, "ufn1", {"g`s", "h`s", "k`s[1]", "k`s[2]"},
                                        "\ta`lib\t\"testshell\"\n\ta`fn\t\"halve\"\n\ta`c[1]\t3\n\ta`c[2]\t5\n"
                                        "\tk`lib\t\"testshell\"\n\tk`fn\t\"halve\"\n\tp`k\t1\n\tq`k\t7\n\tr`k\t9\n");
        ASSERT_TRUE(values);
        EXPECT_NEAR((*values)[0], 1.5, 1e-9);
        EXPECT_NEAR((*values)[1], 2.5, 1e-9);
        EXPECT_NEAR((*values)[2], 3.5, 1e-9);
        EXPECT_NEAR((*values)[3], 4.5, 1e-9);
    }
}

// An equation over a range of an output's elements that signals carry apart is taken apart element
// by element: y = c of a whose elements go to g and h, and y[1..2] = c of b whose y[3] goes to n on a
// signal of its own. The first was refused as ranges that do not agree, and the range of the second
// was taken for the variable of y[3], which made a loop of it.
TEST(RealPrograms, AnEquationOverARangeThatSignalsCarryApartIsTakenApartElementByElement)
{
    testsupport::TempDir dir;
    const std::string models = copyExamples(dir);
    dir.write("models/rsa1.sf0", "class rsa version 1\ninterface\n  outputs: real y[2]\nparameters\n  real c[2]\n"
                                 "equations\n  y = c\n");
    dir.write("models/rsb1.sf0", "class rsb version 1\ninterface\n  outputs: real y[3]\nparameters\n  real c[2]\n"
                                 "equations\n  y[1..2] = c\n  y[3] = 2\n");
    dir.write("models/rone1.sf0", "class rone version 1\ninterface\n  inputs: real u\nvariables\n  real s\n"
                                  "equations\n  s = int(u)\n");
    dir.write("models/rtwo1.sf0", "class rtwo version 1\ninterface\n  inputs: real u[2]\nvariables\n  real s\n"
                                  "equations\n  s = int(u[1] + 10 * u[2])\n");
    dir.write("models/rsp1.mf0", "class rsp version 1\nsubclasses\n  rsa;1 a\n  rsb;1 b\n  rone;1 g\n  rone;1 h\n"
                                 "  rtwo;1 m\n  rone;1 n\nconnections\n  a`y[1] -: g`u\n  a`y[2] -: h`u\n"
                                 "  b`y[1..2] -: m`u\n  b`y[3] -: n`u\n");
    const auto values = valuesAtOne(dir, models, "rsp1", {"g`s", "h`s", "m`s", "n`s"},
                                    "\ta`c[1]\t3\n\ta`c[2]\t5\n\tb`c[1]\t4\n\tb`c[2]\t6\n");
    ASSERT_TRUE(values);
    EXPECT_NEAR((*values)[0], 3.0, 1e-9);
    EXPECT_NEAR((*values)[1], 5.0, 1e-9);
    EXPECT_NEAR((*values)[2], 64.0, 1e-9);
    EXPECT_NEAR((*values)[3], 2.0, 1e-9);
}

// An equation over the range of an output's elements that one signal carries from its second element
// on, y[2..3] = c, reaches those elements of the signal's variable, its first and second: the range
// was written as "(2..3)-1", and the model was refused for a part that is no value.
TEST(RealPrograms, ARangeOfElementsThatASignalCarriesFromTheSecondOnReachesThem)
{
    testsupport::TempDir dir;
    const std::string models = copyExamples(dir);
    dir.write("models/rso1.sf0", "class rso version 1\ninterface\n  outputs: real y[3]\nparameters\n  real c[2]\n"
                                 "equations\n  y[2..3] = c\n  y[1] = 2\n");
    dir.write("models/rtwo1.sf0", "class rtwo version 1\ninterface\n  inputs: real u[2]\nvariables\n  real s\n"
                                  "equations\n  s = int(u[1] + 10 * u[2])\n");
    dir.write("models/rone1.sf0", "class rone version 1\ninterface\n  inputs: real u\nvariables\n  real s\n"
                                  "equations\n  s = int(u)\n");
    dir.write("models/roff1.mf0", "class roff version 1\nsubclasses\n  rso;1 a\n  rtwo;1 m\n  rone;1 n\n"
                                  "connections\n  a`y[2..3] -: m`u\n  a`y[1] -: n`u\n");
    const auto values = valuesAtOne(dir, models, "roff1", {"m`s", "n`s"}, "\ta`c[1]\t3\n\ta`c[2]\t5\n");
    ASSERT_TRUE(values);
    EXPECT_NEAR((*values)[0], 53.0, 1e-9);
    EXPECT_NEAR((*values)[1], 2.0, 1e-9);
}

/// The time of modification of a file, to the nanosecond.
fs::file_time_type modified(const std::string& path)
{
    return fs::last_write_time(path);
}

// Two models of one folder driven one after the other, while a simulator that another user
// started runs beside: each run is that of the model named, in the simulator the driver
// started. A processed model of the other that looks newer by the clock is not taken for it.
TEST(RealPrograms, TwoModelsDrivenOneAfterTheOtherRunEachTheModelNamed)
{
    testsupport::TempDir dir;
    const std::string models = copyExamples(dir);
    QProcess bystander;
    const platform::WindowHandle other = simtest::StartProgramWindow(
        bystander, QStringLiteral(ORVANTASIM_PATH), models, {"-rc_file", "orvanta.ini"});
    ASSERT_NE(other, 0u);

    const DriveRun gears = drive(models, "gears1", 240000);
    ASSERT_TRUE(gears.ended);
    ASSERT_EQ(gears.status, 0) << gears.output << gears.errors;
    EXPECT_NE(gears.output.find("orvanta-drive: simulating gears1, experiment default"), std::string::npos)
        << gears.output;
    EXPECT_NE(gears.output.find(models + "/gears1/default.n\n"), std::string::npos) << gears.output;
    const fs::file_time_type gearsData = modified(models + "/gears1/default.n");
    fs::last_write_time(models + "/gears1.l", fs::file_time_type::clock::now() + std::chrono::hours(1));

    const DriveRun msd = drive(models, "msd1", 240000);
    ASSERT_TRUE(msd.ended);
    ASSERT_EQ(msd.status, 0) << msd.output << msd.errors;
    EXPECT_NE(msd.output.find("orvanta-drive: simulating msd1, experiment default"), std::string::npos) << msd.output;
    EXPECT_NE(msd.output.find(models + "/msd1/default.n\n"), std::string::npos) << msd.output;
    EXPECT_EQ(msd.output.find("gears1"), std::string::npos) << msd.output;
    EXPECT_TRUE(fs::exists(models + "/msd1/default.png"));
    EXPECT_EQ(modified(models + "/gears1/default.n"), gearsData) << "gears1 was not run again";

    EXPECT_EQ(bystander.state(), QProcess::Running) << "the other simulator was left alone";
    bystander.kill();
    bystander.waitForFinished(5000);
}

// A model whose processing fails, for its text or for a heading that names another model, ends
// the driver with a non-zero status before any run.
TEST(RealPrograms, AModelNotProcessedUnderItsNameEndsTheDriverBeforeAnyRun)
{
    testsupport::TempDir dir;
    const std::string models = copyExamples(dir);
    dir.write("models/broken1.mg0", "bond graph broken version 1\nthis is no model\n");
    fs::copy_file(models + "/gears1.mg0", models + "/other1.mg0");
    fs::copy(models + "/gears1", models + "/other1", fs::copy_options::recursive);
    const struct {
        const char* model;
        std::string error;
    } cases[] = {
        {"broken1", "orvanta-drive: processing broken1 ended with result "},
        {"other1", "orvanta-drive: processing other1 ended with result "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        const DriveRun run = drive(models, c.model, 120000);
        ASSERT_TRUE(run.ended);
        EXPECT_NE(run.status, 0);
        EXPECT_NE(run.errors.find(c.error), std::string::npos) << run.errors << run.output;
        EXPECT_EQ(run.output.find("orvanta-drive: simulating"), std::string::npos) << run.output;
        EXPECT_FALSE(fs::exists(models + "/" + c.model + "/default.n"));
    }
    EXPECT_EQ(platform::findWindowByClass("TQNSIMWindow"), 0u) << "no simulator was left";
}

namespace {

/// The simulator program on the examples, telling a window of the test its status texts and
/// the text of each box it opens.
class WatchedSimulator {
public:
    /// Starts the simulator with the examples' settings and `arguments`; its window, or 0.
    platform::WindowHandle launch(QStringList arguments)
    {
        testsupport::testApplication();
        if (models.empty())
            models = copyExamples(dir);
        m_self = platform::createWindow([this](const platform::Message& m) {
            if (m.number == UM_STATUS_TEXT && m.text)
                m_statuses.push_back(*m.text);
            if (m.number == SM_BOX_TEXT && m.text)
                m_boxes.push_back(*m.text);
        });
        if (!platform::registerTopLevelWindow(m_self, "SimulatorTest"))
            return 0;
        arguments << "-rc_file" << "orvanta.ini" << "-cmpnt" << QString::number(m_self);
        return simtest::StartProgramWindow(simulator, QStringLiteral(ORVANTASIM_PATH), models, arguments);
    }

    ~WatchedSimulator()
    {
        if (simulator.state() != QProcess::NotRunning) {
            simulator.kill();
            simulator.waitForFinished(5000);
        }
        if (m_self)
            platform::destroyWindow(m_self);
    }

    /// Whether a status text starting with `head` came within 15 s.
    bool waitForStatus(const std::string& head) { return waitFor(m_statuses, head); }
    /// Whether a box whose text starts with `head` opened within 15 s.
    bool waitForBox(const std::string& head) { return waitFor(m_boxes, head); }

    /// The texts of the boxes seen, for a failure's message.
    std::string boxes() const
    {
        std::string all;
        for (const std::string& box : m_boxes)
            all += box + "\n";
        for (const std::string& s : m_statuses)
            all += "status: " + s + "\n";
        return all;
    }

    testsupport::TempDir dir;
    std::string models;
    QProcess simulator;

private:
    static bool waitFor(const std::vector<std::string>& texts, const std::string& head)
    {
        const auto seen = [&] {
            for (const std::string& s : texts)
                if (s.rfind(head, 0) == 0)
                    return true;
            return false;
        };
        for (int i = 0; i < 300 && !seen(); ++i)
            QTest::qWait(50);
        return seen();
    }

    std::vector<std::string> m_statuses, m_boxes;
    platform::WindowHandle m_self = 0;
};

/// The experiment "long" of the example msd1, which would run for ever.
void writeEndlessExperiment(const testsupport::TempDir& dir, const std::string& models)
{
    for (const char* extension : {".p", ".u"})
        fs::copy_file(models + "/msd1/default" + extension, models + "/msd1/long" + extension);
    std::string specs = testsupport::readText(models + "/msd1/default.r");
    specs.replace(specs.find("#Tfinish\t5"), 10, "#Tfinish\t1e9");
    dir.write("models/msd1/long.r", specs);
}

/// The simulator program on the example model, running an experiment that would run for ever.
class EndlessRun : public WatchedSimulator {
public:
    /// Starts the run, or with `series` a Monte Carlo series of such runs: the status
    /// "Simulating..." has been seen.
    void start(bool series = false)
    {
        testsupport::testApplication();
        models = copyExamples(dir);
        writeEndlessExperiment(dir, models);
        fs::copy_file(simtest::ProcessedExamples().models + "/msd1.l", models + "/msd1.l");
        if (series)
            dir.write("models/msd1/long.mr", "#Formatver\t4\n#Hclass\tmsd1\n5\t0\n#Nvariables\t1\n"
                                             "m`i\t0\t1\t1\t2\tlinear\n0\t0\t0\tf`e\n0.001\n2\n");

        window = launch({"-model", "msd1"});
        ASSERT_NE(window, 0u);
        platform::postMessage(window, SM_OPEN_EXPERIMENT, 0, 0, std::string("long"));
        ASSERT_TRUE(waitForStatus("Experiment long is loaded.")) << boxes();
        platform::postMessage(window, SM_COMMAND_BASE + (series ? 285 : 277), 0, 0);
        ASSERT_TRUE(waitForStatus(series ? "Calculating using" : "Simulating...")) << boxes();
        QTest::qWait(300);
    }

    platform::WindowHandle window = 0;
};

} // namespace

// An example without its experiment: its run is refused for the parameters without values,
// in a box nobody can answer. The driver ends at once with the refusal's text and a non-zero
// status, and the simulator with it, instead of waiting for a run that never comes.
TEST(RealPrograms, ARefusedRunEndsTheDriverWithTheRefusal)
{
    testsupport::TempDir dir;
    const std::string models = copyExamples(dir);
    fs::remove_all(models + "/rlc1");
    const DriveRun run = drive(models, "rlc1", 90000);
    ASSERT_TRUE(run.ended) << "the driver waited for the run";
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.errors.find("orvanta-drive: the run did not start: Some parameters have no value yet. "
                              "No simulation is possible."),
              std::string::npos)
        << run.errors << run.output;
    for (int i = 0; i < 100 && platform::findWindowByClass("TQNSIMWindow"); ++i)
        QTest::qWait(50);
    EXPECT_EQ(platform::findWindowByClass("TQNSIMWindow"), 0u) << "the simulator has ended";
}

TEST(RealPrograms, ATerminationSignalDuringARunEndsTheSimulatorWithTheRunsFilesClosed)
{
    EndlessRun run;
    ASSERT_NO_FATAL_FAILURE(run.start());
    ::kill(pid_t(run.simulator.processId()), SIGTERM);
    ASSERT_TRUE(run.simulator.waitForFinished(20000)) << "ended by the signal";
    EXPECT_EQ(run.simulator.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.simulator.exitCode(), 0);
    EXPECT_TRUE(fs::exists(run.models + "/msd1/long.n")) << "the run's data file was finished and kept";
}

// One termination signal ends the simulator in whatever loop it waits: the box of its start-up
// that says the model can not be read (whose loop alone the signal ended, the program running
// on), and a box over a run, whose files are then closed as without the box.
TEST(RealPrograms, OneTerminationSignalEndsTheSimulatorWithABoxOpen)
{
    {
        SCOPED_TRACE("a box of the start-up");
        WatchedSimulator watched;
        ASSERT_NE(watched.launch({"-model", "nosuch1"}), 0u);
        ASSERT_TRUE(watched.waitForBox("Can not read model."));
        ::kill(pid_t(watched.simulator.processId()), SIGTERM);
        ASSERT_TRUE(watched.simulator.waitForFinished(5000)) << "the program ran on";
        EXPECT_EQ(watched.simulator.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(watched.simulator.exitCode(), 0);
    }
    {
        SCOPED_TRACE("a box over a run");
        EndlessRun run;
        ASSERT_NO_FATAL_FAILURE(run.start());
        platform::postMessage(run.window, SM_OPEN_EXPERIMENT, 0, 0, std::string("no/such"));
        ASSERT_TRUE(run.waitForBox("The experiment name no/such holds"));
        ::kill(pid_t(run.simulator.processId()), SIGTERM);
        ASSERT_TRUE(run.simulator.waitForFinished(5000)) << "the program ran on";
        EXPECT_EQ(run.simulator.exitCode(), 0);
        EXPECT_TRUE(fs::exists(run.models + "/msd1/long.n")) << "the run's data file was finished and kept";
    }
    {
        SCOPED_TRACE("a box over a run of a Monte Carlo series");
        EndlessRun run;
        ASSERT_NO_FATAL_FAILURE(run.start(true));
        platform::postMessage(run.window, SM_OPEN_EXPERIMENT, 0, 0, std::string("no/such"));
        ASSERT_TRUE(run.waitForBox("The experiment name no/such holds"));
        ::kill(pid_t(run.simulator.processId()), SIGTERM);
        ASSERT_TRUE(run.simulator.waitForFinished(5000)) << "the program ran on";
        EXPECT_EQ(run.simulator.exitCode(), 0);
    }
}

// Killed during a run, the simulator leaves the data files of the run before as they were, the
// MATLAB script with the data it reads, and no temporary file beside them.
TEST(RealPrograms, ASimulatorKilledDuringARunLeavesTheEarlierDataFilesAndNoTemporary)
{
    EndlessRun run;
    run.dir.write("models/msd1/long.n", "earlier data");
    run.dir.write("models/msd1/matlab/long.m", "earlier script");
    run.dir.write("models/msd1/matlab/long.d", "earlier matlab data");
    ASSERT_NO_FATAL_FAILURE(run.start());
    ::kill(pid_t(run.simulator.processId()), SIGKILL);
    ASSERT_TRUE(run.simulator.waitForFinished(20000));
    EXPECT_EQ(testsupport::readText(run.models + "/msd1/long.n"), "earlier data");
    EXPECT_EQ(testsupport::readText(run.models + "/msd1/matlab/long.m"), "earlier script");
    EXPECT_EQ(testsupport::readText(run.models + "/msd1/matlab/long.d"), "earlier matlab data");
    for (const std::string& folder : {run.models + "/msd1", run.models + "/msd1/matlab"})
        for (const std::string& name : platform::listDirectory(folder).value_or(std::vector<std::string>{}))
            EXPECT_TRUE(name == "." || name == ".." || name.front() != '.') << folder << "/" << name;
}

namespace {

/// orvanta-drive on an experiment of a model in the copied examples, left running while the test
/// reads its output as it comes; a driver or simulator that is still there at the end is killed.
class RunningDrive {
public:
    RunningDrive(const std::string& models, const char* model, const char* experiment)
    {
        process.setWorkingDirectory(QString::fromStdString(models));
        process.start(QStringLiteral(ORVANTA_DRIVE_PATH), {"orvanta.ini", model, experiment});
    }

    ~RunningDrive()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
        if (m_simulator > 0 && platform::processAlive(m_simulator))
            ::kill(m_simulator, SIGKILL);
    }

    /// Whether the driver has written `text` within `timeoutMs`.
    bool waitForOutput(const std::string& text, int timeoutMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            output += process.readAllStandardOutput().toStdString();
            if (output.find(text) != std::string::npos)
                return true;
            if (std::chrono::steady_clock::now() >= deadline || process.state() == QProcess::NotRunning)
                return false;
            process.waitForReadyRead(50);
        }
    }

    /// The simulator the driver started; 0 while it has no window.
    pid_t simulator()
    {
        if (m_simulator == 0)
            m_simulator = platform::windowProcess(platform::findWindowByClass("TQNSIMWindow"));
        return m_simulator;
    }

    pid_t pid() const { return pid_t(process.processId()); }

    /// Whether the driver ends within `timeoutMs`; its standard error then goes to `errors`.
    bool ends(int timeoutMs)
    {
        const bool ended = process.waitForFinished(timeoutMs);
        output += process.readAllStandardOutput().toStdString();
        errors += process.readAllStandardError().toStdString();
        return ended;
    }

    QProcess process;
    std::string output, errors;

private:
    pid_t m_simulator = 0;
};

double secondsSince(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

} // namespace

// A simulator that dies during a run, killed or on a fault of a user function, ends the driver at
// once, saying how it ended, where it waited five minutes for the run to finish; the data files of
// the run before stay as they were.
TEST(RealPrograms, ASimulatorThatDiesDuringARunEndsTheDriverAtOnceWithHowItEnded)
{
    testsupport::TempDir dir;
    const std::string models = copyExamples(dir);
    writeEndlessExperiment(dir, models);
    dir.write("models/cr1.mf0", "class cr version 1\nparameters\n  string lib, fn\n  real c[2]\nvariables\n"
                                "  real y\nequations\n  y = dll_function(lib, fn, c[1], 2, 1)\n");
    dir.write("models/cr1/default.r", "#Hclass\tcr1\n#Iprocsr\t0\n#Imethod\t2\n#Tstart \t0\n#Tfinish\t1\n"
                                      "#Tstep  \t0.01\n#Tcomint\t1\t0.01\n");
    dir.write("models/cr1/default.u", "#Formatver\t3\n#Hclass\tcr1\n#Oxaxis\t#Otime\t0\t1\t0\n"
                                      "#Oyaxis\t0\ty\t0\t1\t0\t1\t1\t1\t1\t\n");
    dir.write("models/cr1/default.p", "#Formatver\t3\n#Hclass\tcr1\n#DParam \n\tlib\t\"testcrash\"\n"
                                      "\tfn\t\"crash\"\n\tc[1]\t1\n\tc[2]\t0\n#DIncond\n");
    fs::copy_file(TEST_CRASH_LIBRARY, models + "/testcrash.so");
    const struct {
        const char* model;
        const char* experiment;
        bool killed; ///< killed by the test; else the user function ends it
        const char* ending;
    } cases[] = {
        {"msd1", "long", true, "orvanta-drive: the run did not finish: the simulator ended on signal 9 (Killed)"},
        {"cr1", "default", false,
         "orvanta-drive: the run did not finish: the simulator ended on signal 11 (Segmentation fault)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        const std::string data = std::string(c.model) + "/" + c.experiment + ".n";
        const std::string script = std::string(c.model) + "/matlab/" + c.experiment + ".m";
        dir.write("models/" + data, "earlier data");
        dir.write("models/" + script, "earlier script");
        RunningDrive run(models, c.model, c.experiment);
        ASSERT_TRUE(run.waitForOutput("simulator: Simulating...", 30000)) << run.output;
        const auto since = std::chrono::steady_clock::now();
        if (c.killed) {
            ASSERT_GT(run.simulator(), 0);
            ::kill(run.simulator(), SIGKILL);
        }
        if (!run.ends(10000)) {
            ADD_FAILURE() << "the driver waits for a simulator that is gone";
            continue;
        }
        EXPECT_LT(secondsSince(since), 5.0);
        EXPECT_EQ(run.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.process.exitCode(), 1);
        EXPECT_NE(run.errors.find(c.ending), std::string::npos) << run.errors;
        EXPECT_EQ(testsupport::readText(models + "/" + data), "earlier data");
        EXPECT_EQ(testsupport::readText(models + "/" + script), "earlier script");
    }
}

namespace {

/// How a drive sent a signal during its run ended.
struct SignalledDrive {
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::NormalExit;
    std::string errors;
    double seconds = 0; ///< from the signal to the driver's end
};

/// Drives the endless experiment of msd1 and sends `signal`, once its run is under way, to the
/// driver or (with `toSimulator`) to its simulator: the driver ends, the simulator is gone within
/// 5 s of the signal, and the run's data file is whole.
void signalDuringARun(const std::string& models, int signal, bool toSimulator, SignalledDrive& ended)
{
    platform::deleteFile(models + "/msd1/long.n");
    RunningDrive run(models, "msd1", "long");
    ASSERT_TRUE(run.waitForOutput("simulator: Simulating...", 30000)) << run.output;
    const pid_t simulator = run.simulator();
    ASSERT_GT(simulator, 0);
    const auto since = std::chrono::steady_clock::now();
    ::kill(toSimulator ? simulator : run.pid(), signal);
    if (!run.ends(10000)) {
        ::kill(simulator, SIGKILL);
        FAIL() << "the driver waits for the run";
    }
    ended = {run.process.exitCode(), run.process.exitStatus(), run.errors, secondsSince(since)};
    while (platform::processAlive(simulator) && secondsSince(since) < 10)
        QTest::qWait(20);
    EXPECT_FALSE(platform::processAlive(simulator)) << "the simulator stayed";
    EXPECT_LT(secondsSince(since), 5.0) << "the simulator ends at once";
    const auto content = ReadDataFileContent(models + "/msd1/long.n", true);
    EXPECT_TRUE(content && !content->rows.empty() && content->rows.front()[0] == 0.0) << "the run's data file is whole";
}

} // namespace

// A simulator sent a termination signal during a run stops the run, closes its files and exits with
// status 0, and the driver said only that the run did not finish; one stopped by a signal left the
// driver waiting five minutes for the run before it said as much. Now the driver ends at once
// saying what the signal did; the stopped simulator it ends closes the run's files as well.
TEST(RealPrograms, ASimulatorSentOrStoppedByASignalDuringARunEndsTheDriverAtOnceSayingSo)
{
    testsupport::TempDir dir;
    const std::string models = copyExamples(dir);
    writeEndlessExperiment(dir, models);
    const struct {
        int signal;
        const char* told;
    } cases[] = {
        {SIGTERM, "orvanta-drive: the run did not finish: the simulator was sent signal 15 (Terminated) and exited "
                  "with status 0\n"},
        {SIGHUP, "orvanta-drive: the run did not finish: the simulator was sent signal 1 (Hangup) and exited with "
                 "status 0\n"},
        {SIGSTOP, "orvanta-drive: the run did not finish: the simulator was stopped by signal 19 (Stopped (signal))\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(strsignal(c.signal));
        SignalledDrive ended;
        ASSERT_NO_FATAL_FAILURE(signalDuringARun(models, c.signal, true, ended));
        EXPECT_LT(ended.seconds, 5.0);
        EXPECT_EQ(ended.exitCode, 1);
        EXPECT_NE(ended.errors.find(c.told), std::string::npos) << ended.errors;
    }
}

// A driver told to end during a run closes its simulator, whose run is interrupted with its files
// closed, and ends saying so; a driver killed leaves no simulator either: the simulator that
// serves its window ends with it in the same way.
TEST(RealPrograms, ADriverEndedDuringARunLeavesNoSimulatorAndTheRunsFilesClosed)
{
    testsupport::TempDir dir;
    const std::string models = copyExamples(dir);
    writeEndlessExperiment(dir, models);
    const struct {
        int signal;
        const char* told; ///< the driver's last words; none when it is killed
    } cases[] = {
        {SIGTERM, "orvanta-drive: the run did not finish: orvanta-drive was sent signal 15 (Terminated)"},
        {SIGHUP, "orvanta-drive: the run did not finish: orvanta-drive was sent signal 1 (Hangup)"},
        {SIGKILL, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(strsignal(c.signal));
        SignalledDrive ended;
        ASSERT_NO_FATAL_FAILURE(signalDuringARun(models, c.signal, false, ended));
        EXPECT_LT(ended.seconds, 5.0);
        if (c.told) {
            EXPECT_EQ(ended.exitStatus, QProcess::NormalExit);
            EXPECT_EQ(ended.exitCode, 128 + c.signal);
            EXPECT_NE(ended.errors.find(c.told), std::string::npos) << ended.errors;
        }
    }
}
