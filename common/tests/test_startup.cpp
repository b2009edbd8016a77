// The command line and the start-up sequence: regrouping, file search, options, questions, help path.
#include "common/startup.h"

#include "common/tests/refused_settings.h"
#include "platform/core/file_system.h"
#include "platform/core/message_sink.h"
#include "platform/testing/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using platform::BoxAnswer;
using Lines = std::vector<std::string>;

// Pieces of the expected transcripts. In the cases below, most command-line errors are followed by
// Usage and then LineQuestion. A missing -rc_file value or a settings file problem is followed by
// FileQuestion without Usage.
const std::string Header = "At reading command line arguments:";
const Lines Usage{"Usage: PROGRAM.EXE [-help_dir dir][-usrcl_dir dir][-templ_dir dir]",
                  "   [-runsp_dir dir][-simul_dir dir][-rc_file file][-hlp_level]"};
const std::string FileQuestion = "There are errors reading initialization file. Continue startup?";
const std::string LineQuestion = "There are errors reading the command-line. Continue startup?";

// Joins two expected transcripts and puts "--" between them only when both are non-empty. That is
// the separator the transcripts below show between separate messages.
Lines operator+(Lines a, const Lines& b)
{
    if (!a.empty() && !b.empty())
        a.push_back("--");
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

/// A complete settings file; `grid` tells the files apart.
std::string settingsText(const std::string& modelDirs, int grid)
{
    // grid is set to 0 or 1 so a test can tell which file was read. The value of grid when no file
    // is read is 1, as a later test shows.
    return "[General]\nmodel_dirs=" + modelDirs + "\nalias_names=\n[Graph Editor]\ndef_bond_size=3\n"
           "grid_snap_size=0\ngrid=" + std::to_string(grid) + "\nsnap=1\nshowname=1\n"
           "[Equation Editor]\nee_messages=0\n[Model Processor]\nmessages=2\ntempfiles=0\n"
           "[Simulator]\nmode=0\nsim_grid=1\ncolors=1\ndashing=0\nlinewidth=0\nwarp=1\n";
}

// Entry 0 is always PROGRAM.EXE. After -model the remaining words, later options included, form
// one value. Words before any such option, like -grid 0 standing alone, are glued onto entry 0.
TEST(CommandLine, WordsAreSplitAndRegroupedAroundTheOptionsThatTakeAValue)
{
    // 500 characters, to show that a long word is kept whole and that tabs, vertical tabs and line
    // ends split words just as blanks do.
    const std::string longWord(500, 'w');
    // A quote ends a word, so "a"b gives two words joined as a b. An escaped quote stays in the
    // word and an empty quote pair adds nothing. Backslashes not before a quote stay as written,
    // and text after a NUL is dropped.
    const struct {
        std::string text;
        Lines entries;
    } cases[] = {
        {"", {"PROGRAM.EXE"}},
        {"-model tank 1", {"PROGRAM.EXE", "-model", "tank 1"}},
        {"-model \"my model\"", {"PROGRAM.EXE", "-model", "my model"}},
        {"-model \"a\"b", {"PROGRAM.EXE", "-model", "a b"}},
        {"-model \\\"abc\\\" \"\"", {"PROGRAM.EXE", "-model", "\"abc\""}},
        {"-grid 0", {"PROGRAM.EXE -grid 0"}},
        {"-model x -grid 0", {"PROGRAM.EXE", "-model", "x -grid 0"}},
        {"\t-model\n\v" + longWord + "\r\n", {"PROGRAM.EXE", "-model", longWord}},
        {"-rc_file -model x", {"PROGRAM.EXE", "-rc_file", "-model", "x"}},
        {"-causal_analysis -grid -model x", {"PROGRAM.EXE", "-causal_analysis", "-grid", "-model", "x"}},
        {"a\\b c\\", {"PROGRAM.EXE a\\b c\\"}},
        {std::string("-model x\0-cmpnt 1", 17), {"PROGRAM.EXE", "-model", "x"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitCommandLine(c.text), c.entries) << c.text;
}

// Each argument of a program is one word: a blank, a tab, a quote or an option inside it stays
// there. Separate words of a value are joined as on a command line.
TEST(CommandLine, ArgumentsAreWordsAsTheyStandAndOnlySeparateOnesAreJoined)
{
    // Unlike SplitCommandLine, an argument is never split or unquoted. Only an empty argument is
    // dropped, and separate words of a value are joined with one blank, giving "tank 1".
    const struct {
        Lines arguments;
        Lines entries;
    } cases[] = {
        {{}, {"PROGRAM.EXE"}},
        {{"-rc_file", "/home/u/Two  Spaces/orvanta.ini"}, {"PROGRAM.EXE", "-rc_file", "/home/u/Two  Spaces/orvanta.ini"}},
        {{"-rc_file", "/home/u/a\ttab/orvanta.ini"}, {"PROGRAM.EXE", "-rc_file", "/home/u/a\ttab/orvanta.ini"}},
        {{"-cmpnt", "5", "-model", "msd1 -cmpnt 1"}, {"PROGRAM.EXE", "-cmpnt", "5", "-model", "msd1 -cmpnt 1"}},
        {{"-model", "msd1 -rc_file /dev/zero"}, {"PROGRAM.EXE", "-model", "msd1 -rc_file /dev/zero"}},
        {{"-model", "\"my\" model"}, {"PROGRAM.EXE", "-model", "\"my\" model"}},
        {{"-model", "tank", "1", ""}, {"PROGRAM.EXE", "-model", "tank 1"}},
        {{"-grid", "0"}, {"PROGRAM.EXE -grid 0"}},
        {{"-rc_file", "-model", "x"}, {"PROGRAM.EXE", "-rc_file", "-model", "x"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CommandWords(c.arguments), c.entries) << testing::PrintToString(c.arguments);

    // The argc/argv form also replaces argv[0] with PROGRAM.EXE, and an argc of 0 gives that entry
    // alone. The strings are non-const variables so argv can hold pointers to their data.
    std::string program = "orvantasim", option = "-rc_file", file = "Two  Spaces/orvanta.ini";
    char* argv[] = {program.data(), option.data(), file.data(), nullptr};
    EXPECT_EQ(CommandWords(3, argv), (Lines{"PROGRAM.EXE", "-rc_file", "Two  Spaces/orvanta.ini"}));
    EXPECT_EQ(CommandWords(0, argv), Lines{"PROGRAM.EXE"});
}

// Each test runs in a fresh temporary tree. models is named by model_dirs, start is the startup
// directory, and work is the current directory and holds a settings file with grid 0.
class StartupTest : public ::testing::Test {
protected:
    StartupTest()
    {
        // Settings() and Startup() are global, so both are cleared before and after each test.
        ResetSettings();
        ResetStartup();
        m_models = m_dir.mkdir("models");
        m_start = m_dir.mkdir("start");
        m_work = m_dir.mkdir("work");
        // Held in an optional so the destructor can leave work before the globals are reset.
        m_cwd.emplace(m_work);
        m_dir.write("work/orvanta.ini", settingsText(m_models, 0));
        // Set by hand so the startup directory is start instead of being looked up from the
        // executable.
        Startup().StartupDirectory = m_start;
    }
    ~StartupTest() override
    {
        m_cwd.reset();
        ResetSettings();
        ResetStartup();
    }

    // Clears the transcript, queues answers for the questions in order, and runs the whole
    // start-up on the split command line. In these tests it returns 1 when start-up goes on and 0
    // when it stops.
    int run(const std::string& commandLine, std::initializer_list<BoxAnswer> answers = {})
    {
        m_sink.clear();
        m_sink.queueAnswers(answers);
        return StartupSettings(SplitCommandLine(commandLine), 1, ShowConfirmLines);
    }

    testsupport::TempDir m_dir;
    // Points the user settings folder into the tree, so a file looked for or made there is in
    // config/deep/orvanta, as the message texts in these tests show.
    testsupport::ScopedEnvironment m_config{"XDG_CONFIG_HOME", m_dir.file("config/deep").c_str()};
    // HELPPATH is unset for each test, since start-up writes to it.
    testsupport::ScopedEnvironment m_helpPath{"HELPPATH", nullptr};
    std::string m_models, m_start, m_work;
    std::optional<testsupport::ScopedCurrentDirectory> m_cwd;
    platform::ScriptedMessageSink m_sink;
    // Declared after m_sink, so it is built after the sink and gone before it, and messages reach
    // the sink only while it exists.
    platform::ScopedMessageSink m_useSink{m_sink};
};

TEST_F(StartupTest, CommandLinesResolveToSettingsAndMessages)
{
    m_dir.write("other/other.ini", settingsText(m_models, 1));
    const std::string other = m_dir.file("other/other.ini");
    // Each case checks the exact transcript and then runs check, if there is one. The -cmpnt
    // handle is read past 32 bits and up to the first non-digit, so 12x gives 12. -help_dir is
    // refused though Usage names it, and its value is refused as well. A model name longer than
    // thirty letters is kept whole.
    const struct {
        std::string commandLine;
        Lines transcript;
        std::function<void()> check;
    } cases[] = {
        {"-model tank 1", {}, [&] {
             EXPECT_EQ(Startup().StartupModelName, "tank 1");
             EXPECT_EQ(Settings().grid, 0);
             // The file leaves alias_names empty, yet it reads back as project.
             EXPECT_EQ(Settings().alias_names, "project");
             // Both directories come from the models folder that model_dirs names.
             EXPECT_EQ(Startup().WorkingDirectory, m_models);
             EXPECT_EQ(Startup().ProcessedDirectory, m_models);
             EXPECT_EQ(Startup().InstallDirectory, m_start);
         }},
        {"-cmpnt 5000000000", {}, [] { EXPECT_EQ(Startup().NotifyWindowHandle, 5000000000); }},
        {"-cmpnt 12x", {}, [] { EXPECT_EQ(Startup().NotifyWindowHandle, 12); }},
        {"-rc_file " + other, {}, [&] {
             // The file named by -rc_file is read instead of the one in work, and SettingsFileName
             // keeps its absolute path as given.
             EXPECT_EQ(Settings().grid, 1);
             EXPECT_EQ(Startup().SettingsFileName, other);
         }},
        {"-rc_file ../other/other.ini", {}, [] { EXPECT_EQ(Settings().grid, 1); }},
        {"-grid 1", {}, [] { EXPECT_EQ(Settings().grid, 0); }}, // glued to entry 0, never seen
        {"-cmpnt abc", Lines{Header + " argument of '-cmpnt': not an integer number."} + Usage + Lines{LineQuestion},
         [] { EXPECT_EQ(Startup().NotifyWindowHandle, 0); }},
        {"-help_dir /usr/share/doc",
         Lines{Header + " unknown option '-help_dir'.", "--", Header + " unknown option '/usr/share/doc'."} + Usage +
             Lines{LineQuestion},
         nullptr},
        {"-causal_analysis -grid -model x",
         Lines{Header + " argument of '-grid': not an integer number.", "--", Header + " unknown option 'x'."} + Usage +
             Lines{LineQuestion},
         [] {
             // Here -grid takes -model as its value and fails as a number, then x is unknown, so
             // no model name is set. -causal_analysis on its own still sets a depth of 5.
             EXPECT_EQ(Startup().ProcessingDepth, 5);
             EXPECT_EQ(Startup().StartupModelName, "");
         }},
        {"-causal_analysis -grid", {Header + " option -grid has no argument."}, nullptr},
        {"-model a_model_name_of_more_than_thirty_letters -x -rc_file",
         Lines{Header + " option -rc_file has no argument."} + Lines{FileQuestion},
         [] { EXPECT_EQ(Startup().StartupModelName, "a_model_name_of_more_than_thirty_letters -x"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.commandLine);
        // Startup values are cleared between cases so one case's options do not carry over into
        // the next.
        ResetStartup();
        Startup().StartupDirectory = m_start;
        EXPECT_EQ(run(c.commandLine), 1);
        EXPECT_EQ(m_sink.transcriptLines(), c.transcript);
        if (c.check)
            c.check();
    }
}

TEST_F(StartupTest, CancelOnEitherQuestionStopsAndNothingAfterItRuns)
{
    m_dir.write("work/orvanta.ini", settingsText(m_models + ";absent", 0));
    // A model_dirs entry that is not a directory counts as an error of the settings file, and the
    // message quotes the value cut to 70 characters. Cancel makes start-up return 0 before the
    // model name, the working directory or HELPPATH is set.
    EXPECT_EQ(run("-model tank1", {BoxAnswer::Cancel}), 0);
    EXPECT_EQ(m_sink.transcriptLines(),
              (Lines{"While reading orvanta.ini: " + (m_models + ";absent").substr(0, 70) + " is not a directory.", "--",
                     FileQuestion}));
    EXPECT_EQ(Startup().StartupModelName, "");
    EXPECT_EQ(Startup().WorkingDirectory, "");
    EXPECT_EQ(std::getenv("HELPPATH"), nullptr);

    m_dir.write("work/orvanta.ini", settingsText(m_models, 0));
    // Cancel to LineQuestion stops start-up the same way. The unknown word is quoted cut to 30
    // characters, while a model name is not cut.
    EXPECT_EQ(run("-model tank1 -causal_analysis a_word_that_is_longer_than_thirty_letters", {BoxAnswer::Cancel}), 0);
    EXPECT_EQ(m_sink.transcriptLines(),
              Lines{Header + " unknown option 'a_word_that_is_longer_than_thi'."} + Usage + Lines{LineQuestion});
    EXPECT_EQ(Startup().WorkingDirectory, "");
    EXPECT_EQ(std::getenv("HELPPATH"), nullptr);
}

TEST_F(StartupTest, MissingFileIsCreatedInTheSettingsDirectoryOnlyWhenTheUserAgrees)
{
    // The texts name the folder where the file is looked for and made.
    const std::string folder = m_dir.file("config/deep/orvanta");
    const Lines notFound{"Can not find initialization file 'none.ini' in the " + folder + ", current or startup directory.",
                         "--", "Do you want to create a new 'none.ini' file with default settings in the " + folder +
                                   " directory?"};
    const std::string created = folder + "/none.ini";

    // The first answer declines to make the file and the second goes on with start-up, so nothing
    // is created and 1 is returned.
    EXPECT_EQ(run("-rc_file none.ini", {BoxAnswer::Cancel, BoxAnswer::Ok}), 1);
    EXPECT_EQ(m_sink.transcriptLines(), notFound + Lines{FileQuestion});
    EXPECT_FALSE(platform::fileExists(created));

    // With Ok the file is made in the settings folder and no FileQuestion follows. The new file's
    // model_dirs is the current directory and its messages value is 1, while SettingsFileName
    // keeps the bare name.
    EXPECT_EQ(run("-rc_file none.ini", {BoxAnswer::Ok}), 1);
    EXPECT_EQ(m_sink.transcriptLines(), notFound);
    EXPECT_EQ(Startup().SettingsFileName, "none.ini");
    EXPECT_NE(testsupport::readText(created).find("model_dirs=" + m_work + "\n"), std::string::npos);
    EXPECT_NE(testsupport::readText(created).find("messages=1\n"), std::string::npos);

    // Found there the next time.
    EXPECT_EQ(run("-rc_file none.ini"), 1);
    // The run before this one finds the file just made in the settings folder and gives no
    // message.
    EXPECT_TRUE(m_sink.transcript().empty());

    // A name with its folder is looked for there only, and made there.
    const std::string own = m_dir.file("own/place/none.ini");
    // For a name with a folder, the message names no search places and the file is made in that
    // folder.
    EXPECT_EQ(run("-rc_file " + own, {BoxAnswer::Ok}), 1);
    EXPECT_EQ(m_sink.transcriptLines(),
              (Lines{"Can not find initialization file '" + own + "'.", "--",
                     "Do you want to create a new '" + own + "' file with default settings in the " +
                         m_dir.file("own/place") + " directory?"}));
    EXPECT_TRUE(platform::fileExists(own));
}

TEST_F(StartupTest, RcFileWithoutValueLooksOnlyAtTheNameAsGiven)
{
    platform::deleteFile(m_dir.file("work/orvanta.ini"));
    m_dir.write("start/orvanta.ini", settingsText(m_models, 0));
    // Without a value, only the default name in the current directory is tried, so the copy in
    // start is not read although a normal search would find it. After Ok the settings keep their
    // starting values.
    EXPECT_EQ(run("-rc_file", {BoxAnswer::Ok}), 1);
    EXPECT_EQ(m_sink.transcriptLines(), (Lines{Header + " option -rc_file has no argument.", "--",
                                               Header + " can not read 'orvanta.ini'", "--", FileQuestion}));
    EXPECT_EQ(Settings().grid, 1); // the initial value: nothing was read
    EXPECT_EQ(Settings().messages, 1);
}

TEST_F(StartupTest, SettingsFileIsSearchedInTheCurrentStartupAndSettingsDirectories)
{
    m_dir.write("start/orvanta.ini", settingsText(m_models, 1));
    EXPECT_EQ(run(""), 1);
    EXPECT_EQ(Settings().grid, 0); // the current directory comes first

    platform::deleteFile(m_dir.file("work/orvanta.ini"));
    EXPECT_EQ(run(""), 1);
    // With the current directory's file gone, the one in start is read.
    EXPECT_EQ(Settings().grid, 1);

    platform::deleteFile(m_dir.file("start/orvanta.ini"));
    // The settings folder under XDG_CONFIG_HOME comes last. SettingsFileName still holds only the
    // name.
    m_dir.write("config/deep/orvanta/orvanta.ini", settingsText(m_models, 0));
    EXPECT_EQ(run(""), 1);
    EXPECT_EQ(Settings().grid, 0);
    EXPECT_TRUE(m_sink.transcript().empty());
    EXPECT_EQ(Startup().SettingsFileName, "orvanta.ini");
}

TEST_F(StartupTest, RerunsResetTheStartupValuesAndKeepCausalAnalysis)
{
    // The file holds grid only, so on the rerun every other setting must come from the defaults.
    m_dir.write("work/orvanta.ini", "[Graph Editor]\ngrid=0\n");
    EXPECT_EQ(run("-causal_analysis -model tank1", {BoxAnswer::Ok}), 1);
    EXPECT_EQ(Startup().StartupModelName, "tank1");
    // Changed by hand to show that the rerun sets these values again.
    Settings().model_dirs = m_models;
    Settings().alias_names = "models";
    Settings().grid = 1;

    EXPECT_EQ(run("", {BoxAnswer::Ok}), 1);
    // model_dirs falls back to the current directory. The model name is cleared because this run
    // gives no -model.
    EXPECT_EQ(Settings().model_dirs, m_work);
    EXPECT_EQ(Settings().alias_names, "project");
    EXPECT_EQ(Settings().messages, 1);
    EXPECT_EQ(Settings().grid, 0);
    EXPECT_EQ(Startup().StartupModelName, "");
    EXPECT_EQ(Startup().WorkingDirectory, m_work);
    // The causal analysis values from the first run stay, although this run has no
    // -causal_analysis.
    EXPECT_EQ(Startup().ProcessingDepth, 5);
    EXPECT_EQ(Startup().ProcessingBase, 2);
}

TEST_F(StartupTest, HelpPathDoesNotGrowOnReruns)
{
    EXPECT_EQ(run(""), 1);
    // With HELPPATH unset, start-up sets it to the startup directory alone.
    EXPECT_STREQ(std::getenv("HELPPATH"), m_start.c_str());
    ResetStartup();
    Startup().StartupDirectory = m_start;

    // When HELPPATH already has a value, the startup directory and a colon are put in front of it.
    // The three reruns show the prefix is not added again when it is already there.
    testsupport::ScopedEnvironment helpPath("HELPPATH", "/usr/share/help");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(run(""), 1);
        EXPECT_EQ(std::string(std::getenv("HELPPATH")), m_start + ":/usr/share/help");
    }
}

// Whatever stands at the settings path that is no settings file is told by name, counts as an
// error of the file, and ends the search; the user decides whether the program goes on, which it
// then does with the values it had before the file.
TEST_F(StartupTest, ASettingsFileThatIsNoRegularFileOfItsSizeIsRefusedByName)
{
    // The helper runs start-up once for each refused kind of file. The first function reports
    // whether start-up goes on, and the second clears the globals between kinds.
    testsupport::expectRefusedSettingsFiles(
        m_dir, m_sink,
        [](const std::vector<std::string>& words) {
            const int goesOn = StartupSettings(words, 1, ShowConfirmLines);
            if (goesOn) {
                EXPECT_EQ(Settings().grid, 1); // not the big file's 0
                // When the user goes on, the working directory is the current directory and not
                // one taken from the refused file.
                EXPECT_EQ(Startup().WorkingDirectory, Startup().CurrentDirectory);
            }
            return goesOn == 1;
        },
        [&] {
            ResetSettings();
            ResetStartup();
            Startup().StartupDirectory = m_start;
        });
    // Nothing was made in their place.
    EXPECT_FALSE(platform::fileExists(platform::joinPath(platform::settingsDirectory(), "pipe.ini")));
}

// The start-up check program, given each of them: it ends (as the answer Cancel has it) with the
// file told by name, in bounded memory and time.
TEST(StartupCheckProgram, EndsOnASettingsFileThatIsNoRegularFileOfItsSize)
{
    testsupport::TempDir dir;
    const testsupport::PipeReleaser pipe(dir.file("pipe.ini"));
    const std::vector<testsupport::RefusedSettingsFile> files = testsupport::refusedSettingsFiles(dir, pipe);
    for (const testsupport::RefusedSettingsFile& file : files) {
        SCOPED_TRACE(file.kind);
        const std::string errors = dir.file("errors.txt");
        // O_CLOEXEC keeps these descriptors out of the started program. The dup2 copies made in
        // the child are not close-on-exec, so they carry over only as stderr and stdout.
        const int errorFile = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        ASSERT_GE(errorFile, 0);
        ASSERT_GE(nowhere, 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child caps its address space at 512 MiB and sends standard error to the file and
        // standard output to /dev/null. It then runs the program with the file as -rc_file; if
        // exec fails, _exit(127) ends it without running the test's own cleanup.
        if (child == 0) {
            // A reader that takes the device for a file runs out of this room at once.
            const rlimit room{rlim_t(512) << 20, rlim_t(512) << 20};
            ::setrlimit(RLIMIT_AS, &room);
            if (::dup2(errorFile, STDERR_FILENO) >= 0 && ::dup2(nowhere, STDOUT_FILENO) >= 0)
                ::execl(STARTUP_CHECK_PATH, STARTUP_CHECK_PATH, "-rc_file", file.path.c_str(), nullptr);
            ::_exit(127);
        }
        ::close(errorFile);
        ::close(nowhere);
        int status = 0;
        pid_t ended = 0;
        // Polls every 20 ms without blocking, for at most 30 seconds, so a program stuck on the
        // file cannot stall the test.
        for (int waited = 0; (ended = ::waitpid(child, &status, WNOHANG)) == 0 && waited < 30000; waited += 20)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // A child that has not ended is killed and reaped so no zombie remains, and the next kind
        // is tried.
        if (ended == 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            ADD_FAILURE() << "the program hangs";
            continue;
        }
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        // The expected stderr text is the message naming the file, the question answered with
        // Cancel, and the line saying start-up stopped.
        EXPECT_EQ(WEXITSTATUS(status), 1);
        const std::string told = testsupport::readText(errors);
        EXPECT_EQ(told, "Orvanta: Message\n  " + file.told + "\nOrvanta: Confirm\n  " +
                            testsupport::SettingsFileQuestion + "\n  -> Cancel\n"
                            "orvanta-startup-check: start-up stopped\n");
    }
}

TEST_F(StartupTest, NoStartupDirectoryStopsWithOneMessage)
{
    const std::string gone = m_dir.mkdir("gone");
    testsupport::ScopedCurrentDirectory inGone(gone);
    // The current directory is removed while the process is inside it, and StartupDirectory was
    // cleared. Start-up therefore has to find its own directory and cannot.
    ASSERT_EQ(::rmdir(gone.c_str()), 0);
    Startup().StartupDirectory.clear();
    // Start-up returns 0 after the two-line message, before any -model value is taken.
    EXPECT_EQ(run("-model tank1"), 0);
    EXPECT_EQ(m_sink.transcriptLines(),
              (Lines{"Can not find startup directory of executable.", "Check if current directory can be accessed."}));
    EXPECT_EQ(Startup().StartupModelName, "");
}

} // namespace
