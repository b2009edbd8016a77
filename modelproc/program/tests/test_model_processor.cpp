// The model processor: its request states, its run and log in this process,
// and the real program answering a requesting window.
#include "bench/modelproc/chain_model.h"
#include "modelproc/program/model_processor.h"
#include "modelproc/program/processor_requests.h"

#include "common/launcher.h"
#include "common/log_window.h"
#include "common/tests/refused_settings.h"
#include "common/settings_table.h"
#include "common/startup.h"
#include "platform/core/file_system.h"
#include "platform/core/message_sink.h"
#include "platform/core/program_start.h"
#include "platform/core/window_messages.h"
#include "platform/core/window_registry.h"
#include "platform/qt/application.h"
#include "platform/qt/frame_window.h"
#include "platform/testing/temp_dir.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sys/wait.h>

using namespace platform;

namespace {

Application& app()
{
    static int argc = 1;
    static char name[] = "test_model_processor";
    static char* argv[] = {name, nullptr};
    static auto* instance = new Application(argc, argv);
    return *instance;
}

/// A requesting window of this process that keeps what it receives.
class Requester {
public:
    Requester() : m_window(createWindow([this](const Message& m) { received.push_back(m); }))
    {
        registerTopLevelWindow(m_window, "TQNBGEWindow");
    }
    ~Requester() { destroyWindow(m_window); }
    WindowHandle window() const { return m_window; }

    /// Pumps until a message with that number arrives; it is taken out.
    std::optional<Message> waitFor(MessageNumber number, int timeoutMs = 15000)
    {
        for (int waited = 0;; waited += 20) {
            for (auto it = received.begin(); it != received.end(); ++it) {
                if (it->number == number) {
                    Message found = *it;
                    received.erase(it);
                    return found;
                }
            }
            if (waited >= timeoutMs)
                return std::nullopt;
            QTest::qWait(20);
        }
    }

    std::vector<Message> received;

private:
    WindowHandle m_window;
};

/// A requesting main window with a frame, shown where the test puts it.
class RequesterFrame : public FrameWindow {
public:
    RequesterFrame() : FrameWindow("TQNBGEWindow") {}
    std::vector<Message> received;

protected:
    void handleMessage(const Message& message) override { received.push_back(message); }
};

/// Ends a started program that a failed test left running.
struct StartedProgram {
    pid_t pid;
    ~StartedProgram()
    {
        if (!waitForProgram(pid, 0)) {
            kill(pid, SIGKILL);
            waitForProgram(pid, 5000);
        }
    }
};

class ModelProcessor : public ::testing::Test {
protected:
    void SetUp() override
    {
        app();
        ResetStartup();
        ResetSettings();
        m_models = m_dir.mkdir("models");
        m_dir.write("models/pend.mg0", "pend model\n");
        writeSettings(1);
    }
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    void writeSettings(int messages, const std::string& modelDirectories = {})
    {
        m_settings = m_dir.write("orvanta.ini", "[General]\nmodel_dirs=" +
                                                    (modelDirectories.empty() ? m_models : modelDirectories) +
                                                    "\nalias_names=models\n"
                                                    "[Graph Editor]\ndef_bond_size=3\ngrid_snap_size=1\ngrid=1\n"
                                                    "snap=1\nshowname=1\n"
                                                    "[Equation Editor]\nee_messages=1\n"
                                                    "[Model Processor]\nmessages=" +
                                                    std::to_string(messages) +
                                                    "\ntempfiles=0\n"
                                                    "[Simulator]\nmode=0\nsim_grid=1\ncolors=1\ndashing=0\n"
                                                    "linewidth=1\nwarp=1\n");
    }

    /// Writes the model file into the models folder and runs the real processor on it within an
    /// address space of 1 GB: its exit status (-1 when a signal ended it) and what it told on
    /// the error stream.
    std::pair<int, std::string> processWithinAGigabyte(const std::string& file, const std::string& text)
    {
        m_dir.write("models/" + file, text);
        const std::string errors = m_dir.file("errors.txt");
        const int status = std::system(("ulimit -v 1000000 && '" + std::string(ORVANTAMPX_PATH) + "' -model " +
                                        modelName(file) + " -rc_file '" + m_settings + "' 2> '" + errors + "'")
                                           .c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, testsupport::readText(errors)};
    }

    static std::string modelName(const std::string& file) { return file.substr(0, file.find('.')); }

    std::vector<std::string> words(const std::string& tail)
    {
        return SplitCommandLine(tail + " -rc_file " + m_settings);
    }

    std::vector<std::string> logLines()
    {
        std::vector<std::string> lines = LogWindow()->lines();
        while (!lines.empty() && lines.back().empty())
            lines.pop_back();
        return lines;
    }

    testsupport::TempDir m_dir;
    std::string m_models;
    std::string m_settings;
    ScriptedMessageSink m_sink;
    ScopedMessageSink m_scoped{m_sink};
    Requester m_requester;
};

} // namespace

TEST(ProcessorRequestStates, FollowTheTableAndFallIntoTheErrorState)
{
    struct Case {
        const char* name;
        bool usable;
        std::vector<int> events;
        int state;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"a usable model is set and processed once", true, {kSetModel, kProcess}, kReady,
         {"setModel", "process", "diag -------------- ready -------------"}},
        {"without a model nothing is processed", false, {kSetModel, kProcess}, kRequestError, {}},
        {"a second run is allowed from ready", true, {kSetModel, kProcess, kModelSet, kProcess}, kReady,
         {"setModel", "process", "diag -------------- ready -------------", "process",
          "diag -------------- ready -------------"}},
        {"processing before a model is an error for good", true, {kProcess, kSetModel}, kRequestError, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> calls;
        ProcessorRequests* self = nullptr;
        ProcessorRequests requests({[&] { return c.usable; },
                                    [&] {
                                        calls.push_back("setModel");
                                        self->send(kModelSet);
                                    },
                                    [&] {
                                        calls.push_back("process");
                                        self->send(kProcessed);
                                    },
                                    [&](const char* text) { calls.push_back(std::string("diag ") + text); }});
        self = &requests;
        for (int event : c.events)
            requests.send(event);
        EXPECT_EQ(requests.state(), c.state);
        EXPECT_EQ(calls, c.calls);
    }
}

TEST(ProcessorRequestStates, AnAbortDuringProcessingIsRecorded)
{
    ProcessorRequests* self = nullptr;
    ProcessorRequests requests({[] { return true; }, [&] { self->send(kModelSet); },
                                [&] {
                                    self->send(kAbort);
                                    EXPECT_TRUE(self->abortRequested());
                                    self->send(kProcessed);
                                },
                                {}});
    self = &requests;
    requests.send(kSetModel);
    requests.send(kProcess);
    EXPECT_EQ(requests.state(), kReady);
    requests.send(kAbort);
    EXPECT_EQ(requests.state(), kRequestError);
}

TEST_F(ModelProcessor, ARunShowsItsLogAndPostsTheResultThenTheExitAfterTheLogCloses)
{
    TQNMPXApp processor(app(), words("-model pend -cmpnt " + std::to_string(m_requester.window())));
    ASSERT_TRUE(processor.InitInstance());
    EXPECT_EQ(processor.currentModelFile(), m_models + "/pend.mg0");
    ASSERT_NE(LogWindow(), nullptr);
    EXPECT_EQ(LogWindow()->windowTitle().toStdString(), "MP: Diagnostics - pend");
    std::vector<std::string> lines = logLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front(), "Diagnostics on: pend");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines.back(), "-------------- ready -------------");
    // The model file does not parse: its errors stand between the two lines.
    EXPECT_EQ(lines[2].rfind("Parse error in file \"pend.mg0\" line 1", 0), 0u) << lines[2];
    EXPECT_EQ(findWindowByClass("TQNMPX"), processor.mainWindow()->handle());

    std::optional<Message> done = m_requester.waitFor(UM_PROCESSING_DONE);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->wParam, -1);
    WindowHandle log = static_cast<WindowHandle>(done->lParam);
    EXPECT_EQ(log, GetLogHandle());
    EXPECT_FALSE(processor.IdleAction());
    EXPECT_FALSE(m_requester.waitFor(UM_PROCESSOR_EXITED, 100));

    ASSERT_TRUE(postMessage(log, WM_SYSCOMMAND, SC_CLOSE, 0));
    for (int i = 0; i < 100 && IsLogOpen(); ++i)
        QTest::qWait(10);
    EXPECT_EQ(IsLogOpen(), 0);
    EXPECT_FALSE(processor.IdleAction());
    std::optional<Message> exited = m_requester.waitFor(UM_PROCESSOR_EXITED);
    ASSERT_TRUE(exited);
    EXPECT_EQ(exited->wParam, 0);
    EXPECT_EQ(exited->lParam, 0);
    EXPECT_EQ(m_sink.transcriptLines(), std::vector<std::string>{});
}

TEST_F(ModelProcessor, WithoutAModelNothingIsProcessedAndTheExitIsReportedAtOnce)
{
    TQNMPXApp processor(app(), words("-cmpnt " + std::to_string(m_requester.window())));
    ASSERT_TRUE(processor.InitInstance());
    EXPECT_EQ(processor.requests().state(), kRequestError);
    EXPECT_EQ(LogNotCreated(), 1);
    EXPECT_FALSE(processor.IdleAction());
    ASSERT_TRUE(m_requester.waitFor(UM_PROCESSOR_EXITED));
    EXPECT_FALSE(m_requester.waitFor(UM_PROCESSING_DONE, 100));
    EXPECT_EQ(processor.exitCode(), 1) << "nothing was processed";
}

TEST_F(ModelProcessor, MinimalMessagesOpenNoLogAndPostALogHandleOfZero)
{
    writeSettings(0);
    TQNMPXApp processor(app(), words("-model pend -cmpnt " + std::to_string(m_requester.window())));
    ASSERT_TRUE(processor.InitInstance());
    EXPECT_EQ(LogNotCreated(), 1);
    std::optional<Message> done = m_requester.waitFor(UM_PROCESSING_DONE);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->lParam, 0);
}

// A name no model's files can have is refused by its name; it is never cut into the name of
// another model, whose files would then be processed. The name is quoted by the rule of outside
// input: a long one cut with a mark that counts what was left out, a stray byte by its code.
TEST_F(ModelProcessor, AModelNameBeyondTheFileNameRuleIsRefusedAndQuotedByTheRule)
{
    m_dir.write("models/longmodelname.mf3", "class longmod version 1\nvariables\n  real x\nequations\n  x = 1\n");
    m_dir.write("models/pend1.mf0", "class pend version 1\nvariables\n  real x\nequations\n  x = 1\n");
    const std::string tooLong = "7 characters and a version digit.";
    const std::string other = " holds a character other than a letter, a digit or '_' at position ";
    const std::string cutQs = std::string(40, 'q') + "... (80 more characters)";
    const struct {
        std::string name;
        std::string shown;
        std::string error;
    } cases[] = {
        {"longmodelnameb", "longmodelnameb", "General error: the model name longmodelnameb is longer than " + tooLong},
        {std::string(120, 'q'), cutQs, "General error: the model name " + cutQs + " is longer than " + tooLong},
        {"../pend1", "../pend1", "General error: the model name ../pend1" + other + "1."},
        {"pe\xFFnd1", "pe<0xFF>nd1", "General error: the model name pe<0xFF>nd1" + other + "3."},
        {"pend1\xCF", "pend1<0xCF>", "General error: the model name pend1<0xCF>" + other + "6."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TQNMPXApp processor(app(), words("-model " + c.name + " -cmpnt " + std::to_string(m_requester.window())));
        ASSERT_TRUE(processor.InitInstance());
        ASSERT_NE(LogWindow(), nullptr);
        EXPECT_EQ(LogWindow()->windowTitle().toStdString(), "MP: Diagnostics - " + c.shown);
        EXPECT_TRUE(processor.currentModelFile().empty());
        std::vector<std::string> lines = logLines();
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines.front(), "Diagnostics on: " + c.shown);
        EXPECT_EQ(lines[2], c.error);
        std::optional<Message> done = m_requester.waitFor(UM_PROCESSING_DONE);
        ASSERT_TRUE(done);
        EXPECT_EQ(done->wParam, 0) << "loading failed";
        EXPECT_EQ(processor.exitCode(), 1);
        EXPECT_FALSE(platform::fileExists(m_models + "/longmod1.l"));
    }
    EXPECT_EQ(m_sink.transcriptLines(), std::vector<std::string>{});
}

// A model file that is a pipe is refused by its name and why, alone, and nothing is waited for.
TEST_F(ModelProcessor, AModelFileThatIsAPipeIsToldAsSuch)
{
    const testsupport::PipeReleaser pipe(m_models + "/fifo1.mf0");
    TQNMPXApp processor(app(), words("-model fifo1 -cmpnt " + std::to_string(m_requester.window())));
    ASSERT_TRUE(processor.InitInstance());
    std::vector<std::string> lines = logLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end() - 1),
              std::vector<std::string>{
                  "General error in file \"fifo1.mf0\": the model file can not be read: it is not a regular file."});
    std::optional<Message> done = m_requester.waitFor(UM_PROCESSING_DONE);
    ASSERT_TRUE(done);
    EXPECT_EQ(processor.exitCode(), 1);
}

// A name within the rule that no file has is reported by its name.
TEST_F(ModelProcessor, AModelWithoutAFileIsReportedByItsName)
{
    TQNMPXApp processor(app(), words("-model absent1 -cmpnt " + std::to_string(m_requester.window())));
    ASSERT_TRUE(processor.InitInstance());
    std::vector<std::string> lines = logLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[2], "General error: no model file of absent1 found in the model directories " + m_models + ".");
    std::optional<Message> done = m_requester.waitFor(UM_PROCESSING_DONE);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->wParam, 0);
    EXPECT_EQ(processor.exitCode(), 1);
}

// The log quotes the token of a parse error by the rule of outside input (a character whole, a
// stray byte or a cut sequence by its code, a long one cut with a mark), and tells a reserved word
// where a name is declared for what it is.
TEST_F(ModelProcessor, TheLogTellsTheTokenOfAParseErrorByTheRule)
{
    const std::string longName = std::string(100000, 'k');
    const struct {
        std::string declared;
        std::string error;
    } cases[] = {
        {"k, fi", "Parse error in file \"rw1.mf0\" line 3 at \"fi\": a reserved word of the language can not be a name."},
        {"k, \xCF\x80", "Parse error in file \"rw1.mf0\" line 3 at \"\xCF\x80\": parse error"},
        {"k, \xFF", "Parse error in file \"rw1.mf0\" line 3 at \"<0xFF>\": parse error"},
        {"k, \xCF", "Parse error in file \"rw1.mf0\" line 3 at \"<0xCF>\": parse error"},
        {"k " + longName, "Parse error in file \"rw1.mf0\" line 3 at \"" + std::string(25, 'k') +
                              "... (99975 more characters)\": parse error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.declared.substr(0, 20));
        m_dir.write("models/rw1.mf0", std::string("class rw version 1\nparameters\n  real ") + c.declared +
                                          "\nvariables\n  real x\nequations\n  x = k\n");
        TQNMPXApp processor(app(), words("-model rw1 -cmpnt " + std::to_string(m_requester.window())));
        ASSERT_TRUE(processor.InitInstance());
        std::vector<std::string> lines = logLines();
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[2], c.error);
        std::optional<Message> done = m_requester.waitFor(UM_PROCESSING_DONE);
        ASSERT_TRUE(done);
        EXPECT_EQ(done->wParam, -1);
    }
}

TEST_F(ModelProcessor, StartUpStoppedByTheUserProcessesNothing)
{
    m_sink.queueAnswers({BoxAnswer::Cancel});
    TQNMPXApp processor(app(), words("-help_dir x -model pend -cmpnt " + std::to_string(m_requester.window())));
    EXPECT_FALSE(processor.InitInstance());
    EXPECT_NE(processor.exitCode(), 0);
    EXPECT_EQ(processor.mainWindow(), nullptr);
    EXPECT_EQ(LogNotCreated(), 1);
    EXPECT_FALSE(m_requester.waitFor(UM_PROCESSING_DONE, 100));
    ASSERT_FALSE(m_sink.transcript().empty());
    EXPECT_EQ(m_sink.transcript().back().kind, BoxKind::Confirm);
}

// A device, a pipe, a directory or a file over the bound as the settings file: the program
// names it, asks, and ends or goes on as the user answers.
TEST_F(ModelProcessor, ASettingsFileThatIsNoRegularFileOfItsSizeIsRefusedByName)
{
    std::unique_ptr<TQNMPXApp> processor;
    testsupport::expectRefusedSettingsFiles(
        m_dir, m_sink,
        [&](const std::vector<std::string>& words) {
            processor = std::make_unique<TQNMPXApp>(app(), words);
            const bool goesOn = processor->InitInstance();
            // Going on with the defaults, it has no model directory to look in, which it tells too.
            EXPECT_NE(processor->exitCode(), 0);
            return goesOn;
        },
        [&] {
            processor.reset();
            if (TQNLogWindow* log = LogWindow())
                delete log;
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            ResetSettings();
            ResetStartup();
        });
}

// A link planted at the name of each file that processing writes (the code and equation files,
// the templates after expansion and causal analysis), pointing out of the model's folder: the
// real program's file replaces the link, and the file outside keeps what it had.
TEST_F(ModelProcessor, EveryFileProcessingWritesReplacesALinkAtItsName)
{
    std::filesystem::copy(ORVANTA_MODELS_DIR "/msd1.mg0", m_models + "/msd1.mg0");
    const std::string library = m_dir.file("library");
    std::filesystem::copy(ORVANTA_LIBRARY_DIR, library);
    writeSettings(0, m_models + ";" + library);
    const std::string settings = testsupport::readText(m_settings);
    m_settings = m_dir.write("orvanta.ini", settings.substr(0, settings.find("tempfiles=0")) + "tempfiles=1" +
                                                settings.substr(settings.find("tempfiles=0") + 11));
    const struct {
        const char* file;
        const char* begins; ///< how the written file begins
    } written[] = {{"msd1.l", "#Hclass"}, {"msd1.e", "#Hclass"}, {"msd1.t1", "bond graph msd"},
                   {"msd1.t2", "bond graph msd"}};
    for (const auto& w : written) {
        const std::string outside = m_dir.write(std::string("outside/") + w.file, "outside\n");
        std::filesystem::create_symlink(outside, m_models + "/" + w.file);
    }
    const int status = std::system(("'" + std::string(ORVANTAMPX_PATH) + "' -model msd1 -rc_file '" + m_settings +
                                    "' 2> '" + m_dir.file("errors.txt") + "'")
                                       .c_str());
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << testsupport::readText(m_dir.file("errors.txt"));
    for (const auto& w : written) {
        SCOPED_TRACE(w.file);
        EXPECT_EQ(testsupport::readText(m_dir.file(std::string("outside/") + w.file)), "outside\n");
        const std::string path = m_models + "/" + w.file;
        EXPECT_FALSE(std::filesystem::is_symlink(path));
        EXPECT_EQ(testsupport::readText(path).rfind(w.begins, 0), 0u) << testsupport::readText(path).substr(0, 80);
    }
}

// The program runs as it was started: it does not start itself again, with another environment,
// which would surprise whoever debugs or packages it.
TEST_F(ModelProcessor, TheProgramAnswersItsRequesterAndEndsWhenItsLogIsClosed)
{
    testsupport::ScopedEnvironment tunables("GLIBC_TUNABLES", nullptr);
    std::optional<pid_t> pid =
        startProgram(ORVANTAMPX_PATH, {"-model", "pend", "-cmpnt", std::to_string(m_requester.window()),
                                       "-rc_file", m_settings});
    ASSERT_TRUE(pid);
    StartedProgram guard{*pid};
    std::optional<Message> done = m_requester.waitFor(UM_PROCESSING_DONE);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->wParam, -1);
    WindowHandle log = static_cast<WindowHandle>(done->lParam);
    EXPECT_EQ(windowProcess(log), *pid);
    EXPECT_TRUE(isWindow(log));
    EXPECT_EQ(windowProcess(findWindowByClass("TQNMPX")), *pid);
    EXPECT_FALSE(waitForProgram(*pid, 200));
    const std::string environment = testsupport::readText("/proc/" + std::to_string(*pid) + "/environ");
    EXPECT_FALSE(environment.empty());
    EXPECT_EQ(environment.find("GLIBC_TUNABLES"), std::string::npos) << "the program was started again";

    ASSERT_TRUE(postMessage(log, WM_SYSCOMMAND, SC_CLOSE, 0));
    ASSERT_TRUE(m_requester.waitFor(UM_PROCESSOR_EXITED));
    // The model did not parse: the program ends with a status that says so.
    std::optional<int> status = waitForProgram(*pid, 10000);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 1);
    EXPECT_FALSE(isWindow(log));
}

TEST_F(ModelProcessor, AModelThatIsNotFoundIsReportedAsLoadingFailedAndTheProgramFails)
{
    writeSettings(0);
    std::optional<pid_t> pid = startProgram(
        ORVANTAMPX_PATH, {"-model", "nosuch", "-cmpnt", std::to_string(m_requester.window()), "-rc_file", m_settings});
    ASSERT_TRUE(pid);
    StartedProgram guard{*pid};
    // The editors read 0 as "Loading of model failed.", -1 as a failed expansion.
    std::optional<Message> done = m_requester.waitFor(UM_PROCESSING_DONE);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->wParam, 0);
    EXPECT_TRUE(m_requester.waitFor(UM_PROCESSOR_EXITED));
    std::optional<int> status = waitForProgram(*pid, 10000);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 1);
}

// Every argument reaches the program whole, from a caller as from the launcher: a settings file in a
// folder whose name holds two blanks or a tab is read there, and a model name that holds an option
// is a name (refused by the name rule), not an option that would change whom the program answers
// or which settings it reads. The program answers its caller each time.
TEST_F(ModelProcessor, EachArgumentIsOneWordWhateverItHolds)
{
    writeSettings(0);
    const std::string window = std::to_string(m_requester.window());
    const auto answer = [&](std::optional<pid_t> pid) {
        EXPECT_TRUE(pid);
        if (!pid)
            return -99;
        StartedProgram guard{*pid};
        std::optional<Message> done = m_requester.waitFor(UM_PROCESSING_DONE);
        EXPECT_TRUE(m_requester.waitFor(UM_PROCESSOR_EXITED));
        return done ? int(done->wParam) : -99;
    };
    for (const char* folder : {"Two  Spaces", "a\ttab"}) {
        SCOPED_TRACE(folder);
        const std::string settings = m_dir.write(std::string(folder) + "/orvanta.ini", testsupport::readText(m_settings));
        // The model file does not parse: -1 says it was found and read.
        EXPECT_EQ(answer(startProgram(ORVANTAMPX_PATH, {"-model", "pend", "-cmpnt", window, "-rc_file", settings})), -1);

        // The launcher passes the settings file in use on as it is.
        ResetStartup();
        Startup().SettingsFileName = settings;
        const std::string path = std::filesystem::path(ORVANTAMPX_PATH).parent_path().string() + ":" +
                                 std::string(std::getenv("PATH") ? std::getenv("PATH") : "");
        testsupport::ScopedEnvironment programs("PATH", path.c_str());
        pid_t started = 0;
        ASSERT_EQ(LaunchProgram(3, " -cmpnt " + window + " -model pend", 0, &started), 1);
        EXPECT_EQ(answer(started > 0 ? std::optional<pid_t>(started) : std::nullopt), -1);
    }
    for (const char* model : {"pend -cmpnt 1", "pend -rc_file /dev/zero"}) {
        SCOPED_TRACE(model);
        EXPECT_EQ(answer(startProgram(ORVANTAMPX_PATH, {"-cmpnt", window, "-model", model, "-rc_file", m_settings})), 0);
    }
    EXPECT_EQ(m_sink.transcriptLines(), std::vector<std::string>{});
}

// With no log window (messages 0) a failing run is not silent: each error and the run's outcome
// go to the standard error stream, where a script that started the program reads them. A run
// that succeeds writes nothing there.
TEST_F(ModelProcessor, AFailureIsToldOnTheStandardErrorStreamWhateverTheLogShows)
{
    writeSettings(0);
    m_dir.write("models/osc1.mf0", "class osc version 1\nvariables\n  real x, v\nequations\n  v = int(-x)\n"
                                   "  x = int(v)\n");
    const auto run = [&](const std::string& model) {
        const std::string errors = m_dir.file("errors.txt");
        const int status = std::system(("'" + std::string(ORVANTAMPX_PATH) + "'" + (model.empty() ? "" : " -model " + model) + " -rc_file '" +
                                        m_settings + "' 2> '" + errors + "'")
                                           .c_str());
        EXPECT_TRUE(WIFEXITED(status));
        return std::pair{WEXITSTATUS(status), testsupport::readText(errors)};
    };
    EXPECT_EQ(run("chemakzo1"),
              (std::pair{1, std::string("orvantampx: General error: the model name chemakzo1 is longer than 7 "
                                        "characters and a version digit.\n"
                                        "orvantampx: chemakzo1: no model was processed.\n")}));
    const std::string parse = "orvantampx: Parse error in file \"pend.mg0\" line ";
    EXPECT_EQ(run("pend"), (std::pair{1, parse + "1 at \"pend\": parse error\n" + parse +
                                             "2 at [EOF]: no equations or connections given\n" + parse +
                                             "2 at [EOF]: Fatal error found during compilation.\n"
                                             "orvantampx: pend: Processing failed during parsing.\n"}));
    EXPECT_EQ(run(""), (std::pair{1, std::string("orvantampx: no model given: name it with -model NAME; nothing was "
                                                 "processed.\n")}));
    EXPECT_EQ(run("osc1"), (std::pair{0, std::string()}));
    EXPECT_TRUE(fileExists(m_models + "/osc1.l"));
}

// Two orifices in series with no storage between them: the one whose causality asks it for the
// pressure between them has an equation that cannot be solved for it. The processor names that
// submodel, the equation and the quantity, where a storage element would go.
TEST_F(ModelProcessor, ASystemOfEquationsIsToldWithTheSubmodelEquationsAndQuantitiesThatFormIt)
{
    const std::string library = m_dir.file("library");
    std::filesystem::copy(ORVANTA_LIBRARY_DIR, library);
    writeSettings(0, m_models + ";" + library);
    m_dir.write("models/orif1.sf0", "# An orifice: the flow from the drop of pressure across it.\n"
                                    "class orif version 1\ninterface\n  ports: p1, p2\nparameters\n  real c\n"
                                    "equations\n  p1.f = c * sign(p1.e - p2.e) * sqrt(abs(p1.e - p2.e))\n"
                                    "  p2.f = p1.f\n");
    m_dir.write("models/series1.mg0", "bond graph series version 1\nsubclasses\n  se;1 pump, tank\n  orif;1 a, b\n"
                                      "connections\n  pump`p -> a`p1\n  a`p2 -> b`p1\n  b`p2 -> tank`p\n");
    const std::string errors = m_dir.file("errors.txt");
    const int status = std::system(("'" + std::string(ORVANTAMPX_PATH) + "' -model series1 -rc_file '" + m_settings +
                                    "' 2> '" + errors + "'")
                                       .c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(testsupport::readText(errors),
              "orvantampx: Equations generation error : System of equations found, can not be reshaped\n"
              "in orif1:b no equation left holds a single quantity to be solved for:\n"
              "  p1.f = (c*sign(p1.e-p2.e))*sqrt(abs(p1.e-p2.e)) (orif1.sf0, line 8): p1.e (2 times)\n"
              "orvantampx: series1: Processing failed during equation generation.\n");
}

// A submodel saved with its graphical info only (the graph editor's Save As) is in the model
// directory, but not as a description the processor reads: the run names it and what it needs.
TEST_F(ModelProcessor, ASubmodelSavedWithoutItsCheckIsNamedWithWhatItNeeds)
{
    const std::string library = m_dir.file("library");
    std::filesystem::copy(ORVANTA_LIBRARY_DIR, library);
    writeSettings(0, m_models + ";" + library);
    std::filesystem::copy(std::string(ORVANTA_MODELS_DIR) + "/mload1.mg0", m_models + "/mload1.mg0");
    std::filesystem::copy(std::string(ORVANTA_MODELS_DIR) + "/dcm1.sg0", m_models + "/dcm1.sgg");
    const std::string errors = m_dir.file("errors.txt");
    const auto run = [&] {
        const int status = std::system(("'" + std::string(ORVANTAMPX_PATH) + "' -model mload1 -rc_file '" +
                                        m_settings + "' 2> '" + errors + "'")
                                           .c_str());
        EXPECT_TRUE(WIFEXITED(status));
        return WEXITSTATUS(status);
    };
    // The first run gives the parsed model its status digit 3.
    const auto error = [&](const char* file) {
        return "orvantampx: Expansion error in file \"" + m_models + "/" + file +
               "\": description of submodel dcm1:drive not found";
    };
    const std::string failed = "orvantampx: mload1: Processing failed during expansion.\n";
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(testsupport::readText(errors),
              error("mload1.mg0") + ": dcm1 was saved without its check and needs Check & Save.\n" + failed);
    // With no file of it at all, it is only not found.
    std::filesystem::remove(m_models + "/dcm1.sgg");
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(testsupport::readText(errors), error("mload1.mg3") + ".\n" + failed);
}

// The index of a bond's end at a junction's vector port, whatever its form: one that lies outside
// the port, below its first element as well as beyond its last, is refused when the model is
// expanded, naming the bond; one worked out to an element of the port is that element.
TEST_F(ModelProcessor, ABondIndexOutsideItsPortIsRefusedNamingTheBondWhateverItsForm)
{
    const std::string library = m_dir.file("library");
    std::filesystem::copy(ORVANTA_LIBRARY_DIR, library);
    writeSettings(0, m_models + ";" + library);
    const std::string msd = testsupport::readText(std::string(ORVANTA_MODELS_DIR) + "/msd1.mg0");
    ASSERT_NE(msd.find("v`p[4] -> d`p"), std::string::npos);
    const struct {
        const char* index;
        const char* named; ///< the end as the refusal names it; null when the model is processed
    } cases[] = {
        {"9", "v`p[9]"},   {"0", "v`p[0]"},         {"-4", "v`p[-4]"}, {"2 - 3", "v`p[-1]"},
        {"-4..4", "v`p[-4..4]"}, {"5 - 1", nullptr}, {"4", nullptr},
    };
    const std::string errors = m_dir.file("errors.txt");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].index);
        // Each under a model name of its own, which its heading names.
        const std::string name = std::string("ix") + char('a' + i);
        std::string text = msd;
        text.replace(text.find("v`p[4]"), 6, std::string("v`p[") + cases[i].index + "]");
        text.replace(text.find("msd version"), 3, name);
        m_dir.write("models/" + name + "1.mg0", text);
        const int status = std::system(("'" + std::string(ORVANTAMPX_PATH) + "' -model " + name + "1 -rc_file '" +
                                        m_settings + "' 2> '" + errors + "'")
                                           .c_str());
        ASSERT_TRUE(WIFEXITED(status));
        if (!cases[i].named) {
            EXPECT_EQ(WEXITSTATUS(status), 0);
            EXPECT_EQ(testsupport::readText(errors), "");
            continue;
        }
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_EQ(testsupport::readText(errors),
                  "orvantampx: Expansion error in file \"" + m_models + "/" + name + "1.mg0\": bond connected with " +
                      cases[i].named + ", which lies outside port p of submodel 1j1:v.\n"
                      "orvantampx: " + name + "1: Processing failed during expansion.\n");
    }
}

// A bond over a range of a junction's port, v`p[2..4] -> k[1..3]`p, stands for the bonds p[2] to
// k[1], p[3] to k[2] and p[4] to k[3], all of one causality, so it is never the one bond of the
// junction that sets its flow. Where another bond can be, the model is processed as with the single
// bonds; where none can, the bond is refused where it was written with the advice to take it apart,
// which the single bonds are not; and a bond whose ends reach different numbers of elements is
// refused naming it, its file and its line, in a submodel's file too.
TEST_F(ModelProcessor, ABondOverARangeOfAJunctionsPortIsProcessedAsItsSingleBondsOrRefusedWhereItIsWritten)
{
    const std::string library = m_dir.file("library");
    std::filesystem::copy(ORVANTA_LIBRARY_DIR, library);
    writeSettings(0, m_models + ";" + library);
    const auto model = [](const std::string& name, const std::string& subclasses, const std::string& bonds) {
        return "bond graph " + name + " version 1\nsubclasses\n" + subclasses + "connections\n" + bonds;
    };
    // A charged capacitor on a junction with four dampers: the one damper g gives the flow.
    const std::string dampers = "  c;1 k0\n  1j;1 v(5)\n  r;1 d[3], g\n";
    const std::string last = "  v`p[1] -> k0`p\n  v`p[5] -> g`p\n";
    // Three springs on a junction driven by a force: one spring must give the flow.
    const std::string springs = "  se;1 f\n  1j;1 v(4)\n  c;1 k[3]\n";
    const std::string single = "  v`p[2] -> k[1]`p\n  v`p[3] -> k[2]`p\n  v`p[4] -> k[3]`p\n";
    m_dir.write("models/tank1.sg0", "bond graph tank version 1\ninterface\n  ports: p\nsubclasses\n  1j;1 v(3)\n"
                                    "  c;1 k[3]\nconnections\n  p -- v`p[1]\n  v`p[2..3] -> k[1..3]`p\n");
    const std::string failed = ": Processing failed during ";
    const struct {
        std::string file;
        std::string text;
        std::string told; ///< empty when the model is processed
    } cases[] = {
        {"da1.mg0", model("da", dampers, "  v`p[2..4] -> d[1..3]`p\n" + last), ""},
        {"db1.mg0", model("db", dampers, "  v`p[2] -> d[1]`p\n  v`p[3] -> d[2]`p\n  v`p[4] -> d[3]`p\n" + last), ""},
        {"sa1.mg0", model("sa", springs, "  f`p -> v`p[1]\n" + single), ""},
        {"sb1.mg0", model("sb", springs, "  f`p -> v`p[1]\n  v`p[2..4] -> k[1..3]`p\n"),
         "orvantampx: Causality error in file \"sb1.mg0\" line 8: causal conflict between submodels 1j1:v and c1:k. "
         "Decompose bond with mixed causality between v and k into single bonds..\n"
         "orvantampx: Causality error in file \"" + m_models + "/sb1.mg0\": Global causality constraint violation "
         "in bond between submodels \r\n    se1:f and 1j1:v;\r\n.\n"
         "orvantampx: sb1" + failed + "causal analysis.\n"},
        {"sc1.mg0", model("sc", springs, "  f`p -> v`p[1]\n  v`p[2..4] -> k[1..2]`p\n"),
         "orvantampx: Expansion error in file \"sc1.mg0\" line 8: bond between v`p[2..4] and k[1..2]`p joins 3 "
         "elements with 2 elements: a bond joins its two ends element by element, in the same arrangement.\n"
         "orvantampx: sc1" + failed + "expansion.\n"},
        {"tk1.mg0", model("tk", "  se;1 f\n  tank;1 w\n", "  f`p -> w`p\n"),
         "orvantampx: Expansion error in file \"tank1.sg0\" line 9: bond between w`v`p[2..3] and w`k[1..3]`p joins "
         "2 elements with 3 elements: a bond joins its two ends element by element, in the same arrangement.\n"
         "orvantampx: tk1" + failed + "expansion.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto [status, told] = processWithinAGigabyte(c.file, c.text);
        EXPECT_EQ(status, c.told.empty() ? 0 : 1);
        EXPECT_EQ(told, c.told);
        EXPECT_EQ(fileExists(m_models + "/" + modelName(c.file) + ".l"), c.told.empty());
    }
}

namespace {

/// The files of a folder, by name.
std::vector<std::string> folderFiles(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// A size, index or argument of a model that names no argument of it must be worked out where it is
// read, in a bond's size and its indices as in a port's size, the arguments of a submodel and the
// indices of an equation: one that can not be (a division by zero, a result beyond 32 bits) is
// refused with its file, line and token, and the model is left as it was, nothing processed of it.
// One that names arguments is worked out with their values, and a fault then names what holds it.
TEST_F(ModelProcessor, ASizeOrIndexThatCanNotBeWorkedOutIsRefusedWhereItIsReadAndNothingIsWritten)
{
    const std::string library = m_dir.file("library");
    std::filesystem::copy(ORVANTA_LIBRARY_DIR, library);
    writeSettings(0, m_models + ";" + library);
    std::filesystem::remove(m_models + "/pend.mg0");
    const std::string msd = testsupport::readText(std::string(ORVANTA_MODELS_DIR) + "/msd1.mg0");
    const auto replaced = [&msd](const std::string& name, const std::string& from, const std::string& to) {
        std::string text = msd;
        EXPECT_NE(text.find(from), std::string::npos) << from;
        text.replace(text.find(from), from.size(), to);
        return text.replace(text.find("msd version"), 3, name);
    };
    const struct {
        std::string file;
        std::string text;
        std::string refusal; ///< "line N at TOKEN: message"
    } cases[] = {
        {"da1.mg0", "bond graph da(n)version 1\ninterface\nports:p_1\n1j_5\nconnections\n1j_5=2/0=p_1\n",
         "line 6 at \"p_1\": division by zero in integer expression."},
        {"db1.mg0", replaced("db", "v`p[4] -> d`p", "v`p[4] =2/0=> d`p"),
         "line 15 at \"d\": division by zero in integer expression."},
        {"dc1.mg0", replaced("dc", "v`p[4]", "v`p[2/0]"), "line 15 at \"->\": division by zero in integer expression."},
        {"dd1.mg0", replaced("dd", "d`p", "d[65536*65536]`p"),
         "line 15 at \"`\": integer overflow in integer expression."},
        {"de1.mg0", replaced("de", "v`p[4]", "v`p[1..2/0]"),
         "line 15 at \"->\": division by zero in integer expression."},
        {"df1.mg0", replaced("df", "v(4)", "v(2/0)"), "line 7 at [NL]: division by zero in integer expression."},
        {"dg1.mf0", "class dg version 1\nvariables\n  real x[2]\nequations\n  x[1/0] = int(1)\n  x[2] = int(2)\n",
         "line 5 at \"=\": division by zero in integer expression."},
    };
    const std::string errors = m_dir.file("errors.txt");
    const auto process = [&](const std::string& model) {
        const int status = std::system(("'" + std::string(ORVANTAMPX_PATH) + "' -model " + model + " -rc_file '" +
                                        m_settings + "' 2> '" + errors + "'")
                                           .c_str());
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        m_dir.write("models/" + c.file, c.text);
        const std::string model = c.file.substr(0, c.file.find('.'));
        process(model);
        const auto lines = std::count(c.text.begin(), c.text.end(), '\n');
        EXPECT_EQ(testsupport::readText(errors),
                  "orvantampx: Parse error in file \"" + c.file + "\" " + c.refusal + "\n" +
                      "orvantampx: Parse error in file \"" + c.file + "\" line " + std::to_string(lines + 1) +
                      " at [EOF]: Fatal error found during compilation.\n" + "orvantampx: " + model +
                      ": Processing failed during parsing.\n");
        EXPECT_EQ(folderFiles(m_models), std::vector<std::string>{c.file});
        EXPECT_EQ(testsupport::readText(m_models + "/" + c.file), c.text);
        std::filesystem::remove(m_models + "/" + c.file);
    }
    // With an argument, the size is worked out with its value, and the fault names the bond.
    const std::string dh = replaced("dh", "v`p[4] -> d`p", "v`p[4] =n/0=> d`p");
    m_dir.write("models/dh1.mg0", "bond graph dh(n) version 1\n" + dh.substr(dh.find("!gri_main")));
    m_dir.write("models/dh1.mga", "n 4\n");
    process("dh1");
    EXPECT_EQ(testsupport::readText(errors),
              "orvantampx: Expansion error in file \"" + m_models + "/dh1.mg0\": bond v`p[4] =4/0=> d`p of model dh1: "
              "division by zero in integer expression.\n"
              "orvantampx: dh1: Processing failed during expansion.\n");
    EXPECT_EQ(folderFiles(m_models), (std::vector<std::string>{"dh1.mg3", "dh1.mga"}));
}

// A correct model of 600000 equations given a process of 250 MB of address space: the parse runs
// out of memory, which is all the run tells; no line of the model is reported, as none is at fault.
TEST_F(ModelProcessor, AModelBeyondTheMemoryLeftIsToldAsTheMemoryFailureAlone)
{
    writeSettings(0);
    constexpr int kOscillators = 300000;
    std::string text = "class osc version 1\nvariables\n";
    for (int i = 0; i < kOscillators; i += 500) {
        text += "  real ";
        for (int k = i; k < i + 500; ++k)
            text += (k > i ? ", x" : "x") + std::to_string(k) + ", v" + std::to_string(k);
        text += "\n";
    }
    text += "equations\n";
    for (int i = 0; i < kOscillators; ++i) {
        const std::string k = std::to_string(i);
        text += "  v" + k + " = int(-x" + k + ")\n  x" + k + " = int(v" + k + ")\n";
    }
    m_dir.write("models/osc1.mf0", text);
    const std::string errors = m_dir.file("errors.txt");
    const int status = std::system(("ulimit -v 250000 && '" + std::string(ORVANTAMPX_PATH) + "' -model osc1 -rc_file '" +
                                    m_settings + "' 2> '" + errors + "'")
                                       .c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // The program's lines, and the first three of them.
    std::ifstream told(errors);
    std::vector<std::string> lines;
    std::size_t count = 0;
    for (std::string line; std::getline(told, line);)
        if (line.rfind("orvantampx: ", 0) == 0 && ++count <= 3)
            lines.push_back(line);
    ASSERT_EQ(count, 2u) << testing::PrintToString(lines);
    EXPECT_EQ(lines[0], "orvantampx: General error in file \"osc1.mf0\": memory allocation failure (may be out of memory).");
    EXPECT_EQ(lines[1], "orvantampx: osc1: Processing failed during parsing.");
}

// An effort source and thousands of stores on one 1-junction: of ten thousand capacitors one takes
// derivative causality, of five thousand inertias all but one do. The search for the best
// causality weighs the junction as a whole for each store, not bond by bond, so the processor does
// it within 400 MB of address space and a few seconds, and writes every state.
TEST_F(ModelProcessor, AJunctionOfThousandsOfStoresIsProcessedWithin400Megabytes)
{
    struct Case {
        JunctionStores stores;
        int n;
        int independent;
        int dependent;
    };
    for (const Case& c : {Case{JunctionStores::Capacitors, 10000, 9999, 1}, Case{JunctionStores::Inertias, 5000, 1, 4999}}) {
        SCOPED_TRACE(c.n);
        const std::string dir = m_dir.file("junction" + std::to_string(c.n));
        writeJunctionDirectory(dir, ORVANTA_LIBRARY_DIR, c.n, c.stores);
        writeSettings(0, dir);
        const std::string errors = m_dir.file("errors.txt");
        const int status = std::system(("ulimit -v 400000 && timeout -s KILL 20 '" + std::string(ORVANTAMPX_PATH) +
                                        "' -model store1 -rc_file '" + m_settings + "' 2> '" + errors + "'")
                                           .c_str());
        ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal";
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(testsupport::readText(errors), "");
        std::ifstream code(dir + "/store1.l");
        std::vector<std::string> declarations;
        for (std::string line; std::getline(code, line);)
            if (line.rfind("#Dstate_ind", 0) == 0 || line.rfind("#DState_dept", 0) == 0)
                declarations.push_back(line);
        EXPECT_EQ(declarations, (std::vector<std::string>{"#Dstate_ind\t" + std::to_string(c.independent),
                                                          "#DState_dept\t" + std::to_string(c.dependent)}));
    }
}

namespace {

/// "a1, a2, ..., aN".
std::string numberedNames(const std::string& name, int count)
{
    std::string text;
    for (int i = 1; i <= count; ++i)
        text += (i > 1 ? ", " : "") + name + std::to_string(i);
    return text;
}

/// The equations of the elements of x[n] one by one, x[1] = int(FIRST - x[1]) and each further
/// x[k] = int(x[k - 1] - x[k]).
std::string elementChain(int n, const std::string& first)
{
    std::string text = "  x[1] = int(" + first + " - x[1])\n";
    for (int k = 2; k <= n; ++k)
        text += "  x[" + std::to_string(k) + "] = int(x[" + std::to_string(k - 1) + "] - x[" + std::to_string(k) +
                "])\n";
    return text;
}

/// Twenty thousand scalar equations that each read every element of the array f, through its
/// element k computed from variables or as the inputs of a user function's call from f[1] on.
std::string wholeArrayReads(const std::string& name, const std::string& read)
{
    constexpr int kN = 20000;
    std::string text = "class " + name + " version 1\nparameters\n  string lib, fn\nvariables\n  real s[" +
                       std::to_string(kN) + "], f[" + std::to_string(kN) + "], k\n  real " + numberedNames("y", kN) +
                       "\nequations\n  s = int(-s)\n  f = 2 * s\n  k = 3\n";
    for (int i = 1; i <= kN; ++i)
        text += "  y" + std::to_string(i) + " = " + read + "\n";
    return text;
}

} // namespace

// Equations written element by element are estimated by the elements they compute, not by their
// numbers: x[20000] is one element, and a call of a user function is one equation, whatever the
// size of the parameter array it reads. Such models are processed within an address space of
// 1 GB, as the few tens of megabytes they take fit in it.
TEST_F(ModelProcessor, EquationsWrittenElementByElementAreEstimatedByTheElementsTheyCompute)
{
    std::string matrix = "class mat version 1\nvariables\n  real A[100, 200]\nequations\n";
    for (int i = 1; i <= 100; ++i)
        for (int j = 1; j <= 200; ++j) {
            const std::string a = "A[" + std::to_string(i) + ", " + std::to_string(j) + "]";
            matrix += "  " + a + " = int(-" + a + ")\n";
        }
    std::string calls = "class calls version 1\nparameters\n  string lib, fn\n  real c[20000]\nvariables\n  "
                        "real y[1000]\nequations\n";
    for (int k = 1; k <= 1000; ++k)
        calls += "  y[" + std::to_string(k) + "] = dll_function(lib, fn, c, 20000, 1)\n";
    const struct {
        const char* what;
        std::string file;
        std::string text;
    } cases[] = {
        {"a vector", "chain1.mf0",
         "class chain version 1\nvariables\n  real x[20000]\nequations\n" + elementChain(20000, "0")},
        {"a matrix", "mat1.mf0", matrix},
        {"calls that read a parameter array", "calls1.mf0", calls},
        {"an array of submodels", "ring1.mg0",
         "class ring version 1\nsubclasses\n  chn;1 a[200]\nconnections\n  a[1..199]`y -: a[2..200]`u\n"
         "  a[200]`y -: a[1]`u\n"},
    };
    m_dir.write("models/chn1.sf0", "class chn version 1\ninterface\n  inputs: real u\n  outputs: real y\nvariables\n"
                                   "  real x[100]\nequations\n" +
                                       elementChain(100, "u") + "  y = x[100]\n");
    writeSettings(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [status, told] = processWithinAGigabyte(c.file, c.text);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(told, "");
        EXPECT_TRUE(fileExists(m_models + "/" + modelName(c.file) + ".l"));
    }
}

// Equations that each read a whole array as one, f[k] with k computed or the inputs of a user
// function's call, take memory for every element they read when they are sorted: twenty thousand
// of them that read twenty thousand elements each take gigabytes. Such a model is refused by its
// estimate within an address space of 1 GB, at once, instead of running out of memory.
TEST_F(ModelProcessor, EquationsThatReadWholeArraysAreRefusedByTheEstimateBeforeMemoryRunsOut)
{
    const struct {
        const char* what;
        std::string file;
        std::string text;
    } cases[] = {
        {"a computed index", "index1.mf0", wholeArrayReads("index", "f[k]")},
        {"the inputs of calls", "fromf1.mf0", wholeArrayReads("fromf", "dll_function(lib, fn, f[1], 20000, 1)")},
    };
    writeSettings(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [status, told] = processWithinAGigabyte(c.file, c.text);
        EXPECT_EQ(status, 1);
        EXPECT_TRUE(std::regex_search(told, std::regex("^orvantampx: General error in file \"" + modelName(c.file) +
                                                       "\\.mf0\": the model needs about [0-9.]+ GB of memory to "
                                                       "be processed")))
            << told;
        EXPECT_FALSE(fileExists(m_models + "/" + modelName(c.file) + ".l"));
    }
}

TEST_F(ModelProcessor, TheLogIsMadeBesideTheWindowThatAskedAndShowsItsLastLine)
{
    RequesterFrame requester;
    requester.setGeometry(60, 120, 300, 200);
    requester.show();
    const QRect asked = requester.frameGeometry();
    TQNMPXApp processor(app(), words("-model pend -cmpnt " + std::to_string(requester.handle())));
    ASSERT_TRUE(processor.InitInstance());
    ASSERT_NE(LogWindow(), nullptr);
    const QRect log = LogWindow()->frameGeometry();
    EXPECT_FALSE(log.intersects(asked)) << "log at " << log.x() << "," << log.y();
    QScrollBar* bar = LogWindow()->edit()->verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !requester.received.empty(); }, 5000));
    EXPECT_EQ(requester.received.front().number, UM_PROCESSING_DONE);
    LogWindow()->close();
}

namespace {

/// The hidden names of a directory: temporary files, "." and ".." left out.
std::vector<std::string> hiddenFiles(const std::string& directory)
{
    std::vector<std::string> hidden;
    for (const std::string& name : listDirectory(directory).value_or(std::vector<std::string>{}))
        if (name.front() == '.' && name != "." && name != "..")
            hidden.push_back(name);
    return hidden;
}

/// Whether the process has a new file of the directory open: one without a name, or a hidden one.
bool writesInto(pid_t pid, const std::string& directory)
{
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    for (const std::string& fd : listDirectory(fds).value_or(std::vector<std::string>{})) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(fds + "/" + fd, error).string();
        if (!error && target.rfind(directory + "/", 0) == 0 &&
            (target[directory.size() + 1] == '.' || target[directory.size() + 1] == '#'))
            return true;
    }
    return false;
}

} // namespace

// The model processor killed while it writes a big model's processed files leaves the files of
// the run before as they were and no temporary file; what a kill could leave between naming a
// new file and putting it in place, the next run removes.
TEST_F(ModelProcessor, AProcessorKilledWhileItWritesLeavesTheEarlierFilesAndNoTemporary)
{
    const std::string chain = m_dir.file("chain");
    writeChainDirectory(chain, ORVANTA_LIBRARY_DIR, 5000);
    writeSettings(0, chain);
    m_dir.write("chain/chain1.l", "earlier code");
    m_dir.write("chain/chain1.e", "earlier equations");

    std::optional<pid_t> pid = startProgram(ORVANTAMPX_PATH, {"-model", "chain1", "-rc_file", m_settings});
    ASSERT_TRUE(pid);
    StartedProgram guard{*pid};
    bool writing = false;
    for (int i = 0; i < 2000000 && !writing && !waitForProgram(*pid, 0); ++i)
        writing = writesInto(*pid, chain);
    ASSERT_TRUE(writing) << "the processor was not seen writing";
    ::kill(*pid, SIGKILL);
    std::optional<int> status = waitForProgram(*pid, 10000);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFSIGNALED(*status));
    EXPECT_EQ(testsupport::readText(chain + "/chain1.l"), "earlier code");
    EXPECT_EQ(testsupport::readText(chain + "/chain1.e"), "earlier equations");
    for (const std::string& name : hiddenFiles(chain))
        EXPECT_EQ(name.rfind(".chain1.", 0) == 0 && name.find("." + std::to_string(*pid) + ".") != std::string::npos,
                  true)
            << name << " is no temporary file of the killed processor";

    std::optional<pid_t> next = startProgram(ORVANTAMPX_PATH, {"-model", "chain1", "-rc_file", m_settings});
    ASSERT_TRUE(next);
    StartedProgram nextGuard{*next};
    status = waitForProgram(*next, 60000);
    ASSERT_TRUE(status);
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    EXPECT_EQ(hiddenFiles(chain), std::vector<std::string>{});
    EXPECT_EQ(testsupport::readText(chain + "/chain1.l").rfind("#Hclass\tchain\n", 0), 0u);
}
