// The launcher's decision table against a fake system, and against a real
// sibling program (the platform's window_peer) for delivery and forwarding.
#include "common/editor_messages.h"
#include "common/launcher.h"
#include "common/startup.h"
#include "platform/core/message_numbers.h"
#include "platform/core/message_sink.h"
#include "platform/core/program_start.h"
#include "platform/core/window_messages.h"
#include "platform/core/window_registry.h"
#include "platform/tests/message_inbox.h"
#include "platform/tests/window_peer_protocol.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>

using namespace platform;

namespace {

// Bound handed to waitForProgram when the real sibling is asked to close at the end of the sibling
// test, so a peer that never ends fails the test instead of hanging it.
constexpr int kWaitMs = 10000;

/// A system whose start, window search and posts are scripted and recorded.
class FakeServices : public LaunchServices {
public:
    // Decides what start answers: the fixed pid 4242 when true, no pid otherwise; false by
    // default, so a bare fake models a failed start.
    bool startSucceeds = false;
    // The single answer to every findWindow call, whatever class is asked for; 0 models no running
    // window.
    WindowHandle found = 0;
    // With found, decides isWindow: false models a stale handle that the window search still
    // returns.
    bool foundAlive = true;
    // Each search pops one answer, so {0, 0, 0, fresh} makes only the fourth search after a start
    // find the window.
    std::deque<WindowHandle> processWindowAnswers; // one answer per search; 0 once empty
    // The answer to processAlive for any pid; false models a started program that ended before its
    // window came up.
    bool processStaysAlive = true;

    // One line per start call: the program, then each argument in brackets, so "orvantasim
    // [-model] [tank1] [-rc_file] [orvanta.ini]" shows word boundaries exactly.
    std::vector<std::string> started;
    // Every message the launcher posts, in order; post always reports success, so no retry is ever
    // caused by a failed post.
    std::vector<Message> posted;
    std::vector<WindowHandle> raised, forgotten;
    // Deferred work, kept in arrival order with its delay dropped; it runs only inside runLater,
    // so a test can check what happened before and after it.
    std::deque<std::function<void()>> laterWork;

    std::optional<pid_t> start(const std::string& program, const std::vector<std::string>& arguments) override
    {
        std::string line = program;
        for (const std::string& word : arguments)
            line += " [" + word + "]";
        started.push_back(line);
        // The launcher must later search for the window of exactly this pid; findWindowOfProcess
        // checks it.
        return startSucceeds ? std::optional<pid_t>(4242) : std::nullopt;
    }
    WindowHandle findWindow(const std::string&) override { return found; }
    WindowHandle findWindowOfProcess(const std::string&, pid_t pid) override
    {
        // Fails the test if the launcher searches by any pid other than the one start returned.
        EXPECT_EQ(pid, 4242);
        if (processWindowAnswers.empty())
            return 0;
        WindowHandle answer = processWindowAnswers.front();
        processWindowAnswers.pop_front();
        return answer;
    }
    // True only for the scripted found handle while foundAlive holds; every other handle,
    // including one from processWindowAnswers, reads as no window.
    bool isWindow(WindowHandle window) override { return window == found && foundAlive; }
    bool processAlive(pid_t) override { return processStaysAlive; }
    bool post(const Message& message) override
    {
        posted.push_back(message);
        return true;
    }
    void showNormalAndRaise(WindowHandle window) override { raised.push_back(window); }
    void forgetWindow(WindowHandle window) override { forgotten.push_back(window); }
    // The delay is ignored: queued work runs only when runLater is called.
    void later(int, std::function<void()> work) override { laterWork.push_back(std::move(work)); }
    std::vector<std::pair<WindowHandle, std::string>> windowsWithNotes(const std::string& className) override
    {
        // operator[] yields an empty list for a class with no scripted windows, which is how most
        // tests present no running sibling.
        return notes[className];
    }

    /// The running windows by class, most recently activated first, with their notes.
    std::map<std::string, std::vector<std::pair<WindowHandle, std::string>>> notes;

    /// Runs scheduled work until none is left (at most `rounds` pieces).
    void runLater(int rounds = 1000)
    {
        // Work may schedule more work, such as a repeated window search, so the loop runs until
        // the queue is empty; rounds ends a launcher that reschedules forever.
        while (!laterWork.empty() && rounds-- > 0) {
            // Taken off the queue before it runs, so whatever it schedules lands behind it.
            auto work = std::move(laterWork.front());
            laterWork.pop_front();
            work();
        }
    }
};

// Each test starts from reset startup settings with the fake installed; TearDown removes it before
// the fixture's fake is destroyed.
class Launcher : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Resets settings such as SettingsFileName, which CommandLinesPassTheSettingsFileOn
        // changes, so the default settings file name is back for the next test.
        ResetStartup();
        SetLaunchServices(&fake);
    }
    void TearDown() override
    {
        SetLaunchServices(nullptr);
        ResetStartup();
    }

    FakeServices fake;
    ScriptedMessageSink sink;
    // Declared after sink, so it is built after it and torn down before it while the sink still
    // exists.
    ScopedMessageSink useSink{sink};
};

} // namespace

// One character after "-model" is skipped whatever it is, then the name runs to the next space:
// "-modelXtank1 rest" gives "tank1", "-model  tank1" gives "" because the second space ends an
// empty word, and "-model" at the very end gives "" without reading past the tail.
TEST(LaunchModelName, TakesTheWordAfterModelWithoutRunningPastTheTail)
{
    struct Case {
        const char* tail;
        // No value means the tail has no "-model" at all; an empty string means it has one with no
        // name after it.
        std::optional<std::string> name;
    };
    for (const Case& c : {
             Case{"-model tank1", "tank1"},
             Case{" -cmpnt 77 -model pend -causal_analysis", "pend"},
             Case{"-model", ""},
             Case{"-model ", ""},
             Case{"-modelX", ""},
             Case{"-model  tank1", ""},
             Case{"-modelXtank1 rest", "tank1"},
             Case{"-cmpnt 5", std::nullopt},
             Case{"", std::nullopt},
         })
        EXPECT_EQ(LaunchModelName(c.tail), c.name) << c.tail;
}

// Each expected list is the tail split at whitespace, followed by "-rc_file" and the settings file
// name as a single word; with no tail only that pair is passed.
TEST_F(Launcher, CommandLinesPassTheSettingsFileOn)
{
    EXPECT_EQ(LaunchArguments(std::string("-model tank1")),
              (std::vector<std::string>{"-model", "tank1", "-rc_file", "orvanta.ini"}));
    // Double spaces and a tab in the name show it is never split like the tail, which loses its
    // leading, trailing and doubled spaces.
    Startup().SettingsFileName = "/home/u/my  settings\t1.ini";
    EXPECT_EQ(LaunchArguments(std::string(" -model  tank1 ")),
              (std::vector<std::string>{"-model", "tank1", "-rc_file", "/home/u/my  settings\t1.ini"}));
    EXPECT_EQ(LaunchArguments(std::nullopt), (std::vector<std::string>{"-rc_file", "/home/u/my  settings\t1.ini"}));
}

// Here windowsWithNotes finds nothing, so every case first tries a start (each records one start
// line) and only on a failed start uses the window search: alive gets raised and told the tail's
// model or the given message, stale gets forgotten and a box, none gets a box; result 0 only when
// a box is shown.
TEST_F(Launcher, DecisionTable)
{
    constexpr WindowHandle running = (4000ull << 24) | 3;
    struct Case {
        const char* what;
        bool startSucceeds;
        WindowHandle found;
        bool foundAlive;
        int code;
        std::optional<std::string> tail;
        MessageNumber message;
        int result;
        std::string startedLine;
        std::vector<Message> posted;
        std::vector<WindowHandle> raised;
        std::vector<WindowHandle> forgotten;
        std::vector<std::string> box;
    };
    // The started line reveals the program per code: 0 orvanta, 1 orvantaee, 2 orvantasim, 3
    // orvantampx. The last case shows a given message is dropped when there is no window to post
    // it to.
    const std::vector<Case> cases = {
        {"started, no message", true, running, true, 2, std::string("-model tank1"), 0, 1,
         "orvantasim [-model] [tank1] [-rc_file] [orvanta.ini]", {}, {}, {}, {}},
        {"start failed, found alive, model in the tail", false, running, true, 2, std::string("-model tank1"), 0, 1,
         "orvantasim [-model] [tank1] [-rc_file] [orvanta.ini]",
         {{running, UM_OPEN_MODEL, 0, 0, std::string("tank1")}}, {running}, {}, {}},
        {"start failed, found alive, message given", false, running, true, 1, std::nullopt, UM_NEW_WIZARD_MODEL, 1,
         "orvantaee [-rc_file] [orvanta.ini]", {{running, UM_NEW_WIZARD_MODEL, 0, 0, std::nullopt}}, {running}, {}, {}},
        {"start failed, found alive, tail without a model", false, running, true, 0, std::string("-cmpnt 12"), 0, 1,
         "orvanta [-cmpnt] [12] [-rc_file] [orvanta.ini]", {}, {running}, {}, {}},
        {"start failed, found alive, empty model name", false, running, true, 2, std::string("-model"), 0, 1,
         "orvantasim [-model] [-rc_file] [orvanta.ini]", {}, {running}, {}, {}},
        {"start failed, found stale", false, running, false, 3, std::string("-model pend"), 0, 0,
         "orvantampx [-model] [pend] [-rc_file] [orvanta.ini]", {}, {}, {running},
         {"Execution of orvantampx failed."}},
        {"start failed, not found", false, 0, false, 2, std::nullopt, UM_OPEN_MODEL, 0,
         "orvantasim [-rc_file] [orvanta.ini]", {}, {}, {}, {"Execution of orvantasim failed."}},
    };
    for (const Case& c : cases) {
        // A fresh fake per case clears every recording; setting it again, although the pointer is
        // unchanged, is what makes the launcher forget earlier starts, as the sibling test relies
        // on.
        fake = FakeServices();
        SetLaunchServices(&fake);
        sink.clear();
        fake.startSucceeds = c.startSucceeds;
        fake.found = c.found;
        fake.foundAlive = c.foundAlive;
        EXPECT_EQ(LaunchProgram(c.code, c.tail, c.message), c.result) << c.what;
        // Lets any deferred delivery finish before the recordings are compared.
        fake.runLater();
        EXPECT_EQ(fake.started, std::vector<std::string>{c.startedLine}) << c.what;
        EXPECT_EQ(fake.posted, c.posted) << c.what;
        EXPECT_EQ(fake.raised, c.raised) << c.what;
        EXPECT_EQ(fake.forgotten, c.forgotten) << c.what;
        EXPECT_EQ(sink.transcriptLines(), c.box) << c.what;
        if (!c.box.empty()) {
            // The caption is checked only when a box was shown, since transcript()[0] would not
            // exist otherwise.
            EXPECT_EQ(sink.transcript()[0].caption, "Orvanta: Message") << c.what;
        }
    }
}

namespace {

/// What a main window on the settings file `settings` holding `model` tells of itself.
std::string noteOf(const std::string& settings, const std::string& model)
{
    // The same line format the sibling test writes with setWindowNote; the launcher reads notes
    // back through windowsWithNotes.
    return "settings=" + settings + "\nmodel=" + model + "\n";
}

} // namespace

// The running list is most recent first; the first window whose note names our settings identity
// is handed the request and no start happens. For code 0 a window holding the model wins, matched
// without case ("TANK1" finds tank1) while the posted text keeps the caller's spelling. An empty
// note, a "-cmpnt" tail or code 3 always leads to a start.
TEST_F(Launcher, AProgramRunningOnTheSettingsFileIsHandedTheRequestInPlaceOfAStart)
{
    constexpr WindowHandle ours = (4000ull << 24) | 3, other = (4001ull << 24) | 3, holder = (4002ull << 24) | 3;
    const std::string settings = SettingsIdentity();
    // Every case depends on telling our identity from the foreign one, so an empty identity stops
    // the test here.
    ASSERT_FALSE(settings.empty());
    const std::string foreign = noteOf("/elsewhere/orvanta.ini", "");
    struct Case {
        const char* what;
        int code;
        std::optional<std::string> tail;
        MessageNumber message;
        std::vector<std::pair<WindowHandle, std::string>> running;
        std::vector<Message> posted;
        std::vector<WindowHandle> raised;
        bool started;
    };
    const std::vector<Case> cases = {
        {"the simulator is told the model", 2, std::string(" -model tank1"), 0, {{ours, noteOf(settings, "")}},
         {{ours, UM_OPEN_MODEL, 0, 0, std::string("tank1")}}, {ours}, false},
        {"the one on another settings file is passed over, however recent", 2, std::string(" -model tank1"), 0,
         {{other, foreign}, {ours, noteOf(settings, "")}}, {{ours, UM_OPEN_MODEL, 0, 0, std::string("tank1")}},
         {ours}, false},
        {"the editor holding the model comes before a more recent one", 0, std::string(" -model TANK1"), 0,
         {{ours, noteOf(settings, "pump1")}, {holder, noteOf(settings, "tank1")}},
         {{holder, UM_OPEN_MODEL, 0, 0, std::string("TANK1")}}, {holder}, false},
        {"a message goes in place of the model", 1, std::nullopt, UM_NEW_WIZARD_MODEL, {{ours, noteOf(settings, "")}},
         {{ours, UM_NEW_WIZARD_MODEL, 0, 0, std::nullopt}}, {ours}, false},
        {"nothing to hand over: brought to the front only", 2, std::nullopt, 0, {{ours, noteOf(settings, "")}}, {},
         {ours}, false},
        {"only one on another settings file: a start", 2, std::string(" -model tank1"), 0, {{other, foreign}}, {}, {},
         true},
        {"one still starting has told nothing: a start", 2, std::nullopt, 0, {{other, ""}}, {}, {}, true},
        {"a caller that waits for its answer gets a program of its own", 2, std::string(" -cmpnt 5 -model tank1"), 0,
         {{ours, noteOf(settings, "")}}, {}, {}, true},
        {"the processor does one job per start", 3, std::string(" -cmpnt 5 -model tank1"), 0,
         {{ours, noteOf(settings, "")}}, {}, {}, true},
    };
    for (const Case& c : cases) {
        fake = FakeServices();
        SetLaunchServices(&fake);
        // Cases that do start still return 1 and record exactly one start line.
        fake.startSucceeds = true;
        // The scripted windows go under the window class of the code's sibling, the class the
        // launcher asks windowsWithNotes for.
        fake.notes[SiblingTable[static_cast<std::size_t>(c.code)].windowClass] = c.running;
        EXPECT_EQ(LaunchProgram(c.code, c.tail, c.message), 1) << c.what;
        EXPECT_EQ(fake.started.size(), c.started ? 1u : 0u) << c.what;
        EXPECT_EQ(fake.posted, c.posted) << c.what;
        EXPECT_EQ(fake.raised, c.raised) << c.what;
    }
    // Neither a handover nor a start shows a box in any case.
    EXPECT_TRUE(sink.transcript().empty());
}

// A start is remembered until its window comes up: later requests record no second start; the
// model from the second request is delivered once the window appears, and the third request, which
// has no tail, does not replace it.
TEST_F(Launcher, ARequestWhileTheProgramStartedForItComesUpGoesToThatProgram)
{
    constexpr WindowHandle fresh = (4242ull << 24) | 1;
    fake.startSucceeds = true;
    ASSERT_EQ(LaunchProgram(2, std::string(" -model tank1"), 0), 1);
    ASSERT_EQ(LaunchProgram(2, std::string(" -model pump1"), 0), 1);
    ASSERT_EQ(LaunchProgram(2, std::nullopt, 0), 1);
    EXPECT_EQ(fake.started.size(), 1u) << "clicked three times, one simulator";
    // Once it has its window it comes to the front and is told the second model.
    fake.processWindowAnswers = {0, fresh};
    fake.runLater();
    EXPECT_EQ(fake.raised, std::vector<WindowHandle>{fresh});
    EXPECT_EQ(fake.posted, (std::vector<Message>{{fresh, UM_OPEN_MODEL, 0, 0, std::string("pump1")}}));

    // A program that ended before it came up is started again; the processor never waits for one.
    fake.processStaysAlive = false;
    ASSERT_EQ(LaunchProgram(2, std::nullopt, 0), 1);
    EXPECT_EQ(fake.started.size(), 2u);
    fake.processStaysAlive = true;
    // Code 3 ignores the remembered start: two identical requests make two more starts, four in
    // all.
    ASSERT_EQ(LaunchProgram(3, std::string(" -cmpnt 5 -model tank1"), 0), 1);
    ASSERT_EQ(LaunchProgram(3, std::string(" -cmpnt 5 -model tank1"), 0), 1);
    EXPECT_EQ(fake.started.size(), 4u);
    EXPECT_TRUE(sink.transcript().empty());
}

// EditorHoldingModel skips the asking window and windows on another settings file, matches the
// model without case and can report the holder's code: TQNBGEWindow gives 0 and TQNEEWindow gives
// 1 here.
TEST_F(Launcher, AModelAnotherEditorHoldsIsHandedToItAndNamedWhereItIs)
{
    constexpr WindowHandle self = (4000ull << 24) | 3, graph = (4001ull << 24) | 3, equation = (4002ull << 24) | 5;
    const std::string settings = SettingsIdentity();
    fake.notes["TQNBGEWindow"] = {{self, noteOf(settings, "msd1")}, {graph, noteOf("/elsewhere/orvanta.ini", "vdp1")}};
    fake.notes["TQNEEWindow"] = {{equation, noteOf(settings, "vdp1")}};
    int code = -1;
    // The window asking is no other editor; one on another settings file holds nothing of ours.
    EXPECT_EQ(EditorHoldingModel("msd1", self, &code), 0u);
    EXPECT_EQ(EditorHoldingModel("msd1", equation, &code), self);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(EditorHoldingModel("VDP1", self, &code), equation);
    EXPECT_EQ(code, 1);
    // An empty model name finds no holder, even though some notes have models.
    EXPECT_EQ(EditorHoldingModel("", self), 0u);

    std::string status = "kept";
    // With no holder, the status text is left as it was and nothing is posted or raised.
    EXPECT_FALSE(HandModelToItsEditor("pend1", self, status));
    EXPECT_EQ(status, "kept");
    EXPECT_TRUE(fake.posted.empty());
    ASSERT_TRUE(HandModelToItsEditor("vdp1", self, status));
    // The status names the holder's editor by its code; code 1 reads "Equation Editor".
    EXPECT_EQ(status, "Model vdp1 is open in the Equation Editor.");
    EXPECT_EQ(fake.raised, std::vector<WindowHandle>{equation});
    EXPECT_EQ(fake.posted, (std::vector<Message>{{equation, UM_OPEN_MODEL, 0, 0, std::string("vdp1")}}));
}

// After a fresh start the given message is not posted at once; deferred searches repeat until the
// fourth one finds the window, which is the one told the message.
TEST_F(Launcher, AMessageGivenWithAFreshStartWaitsForTheNewWindow)
{
    constexpr WindowHandle fresh = (4242ull << 24) | 1;
    fake.startSucceeds = true;
    fake.processWindowAnswers = {0, 0, 0, fresh};
    EXPECT_EQ(LaunchProgram(1, std::nullopt, UM_NEW_BLANK_MODEL), 1);
    EXPECT_TRUE(fake.posted.empty());
    fake.runLater();
    EXPECT_EQ(fake.posted, (std::vector<Message>{{fresh, UM_NEW_BLANK_MODEL, 0, 0, std::nullopt}}));
    EXPECT_TRUE(sink.transcript().empty());
}

// The start succeeds, so the result is still 1, but the process dies before its window appears:
// the message is reported in a box rather than posted.
TEST_F(Launcher, AnUndeliverableMessageIsReportedNotLost)
{
    fake.startSucceeds = true;
    fake.processStaysAlive = false;
    EXPECT_EQ(LaunchProgram(1, std::nullopt, UM_NEW_BLANK_MODEL), 1);
    fake.runLater();
    EXPECT_TRUE(fake.posted.empty());
    EXPECT_EQ(sink.transcriptLines(), std::vector<std::string>{"Execution of orvantaee failed."});
}

namespace {

using Inbox = testsupport::MessageInbox;

/// The system's services, but "starting" a sibling runs the test peer in its place.
class PeerServices : public LaunchServices {
public:
    // m_reply is the inbox window every started peer reports to.
    explicit PeerServices(WindowHandle reply) : m_reply(reply) {}
    bool startSucceeds = true;
    std::vector<pid_t> pids;
    std::vector<std::vector<std::string>> arguments;

    // Records the words, then runs the test peer in "serve" mode with the matching sibling's
    // window class in place of the real program; the pid is kept so the test can wait for the peer
    // to end.
    std::optional<pid_t> start(const std::string& program, const std::vector<std::string>& words) override
    {
        arguments.push_back(words);
        if (!startSucceeds)
            return std::nullopt;
        const SiblingProgram* row = nullptr;
        // The sibling is found by its executable name, the program name the launcher passes.
        for (const SiblingProgram& sibling : SiblingTable)
            if (program == sibling.executable)
                row = &sibling;
        std::optional<pid_t> pid =
            startProgram(WINDOW_PEER_PATH, {"serve", row->windowClass, std::to_string(m_reply)});
        if (pid)
            pids.push_back(*pid);
        return pid;
    }

private:
    WindowHandle m_reply;
};

} // namespace

// Seven messages reach five calls: an open-model message with empty or absent text is still taken
// (true) but calls no action; wParam and lParam arrive as the command, the result and the log
// handle.
TEST_F(Launcher, TheEditorsMessagesReachTheirActionsWithTheirParametersDecoded)
{
    std::vector<std::string> calls;
    // The actions are positional: process, exited, done, open, then settings; each records a
    // string so order and decoded parameters can be compared in one list.
    const EditorMessageActions actions{
        [&](int command) { calls.push_back("process " + std::to_string(command)); },
        [&] { calls.push_back("exited"); },
        [&](int result, WindowHandle log) {
            calls.push_back("done " + std::to_string(result) + " " + std::to_string(log));
        },
        [&](const std::string& name) { calls.push_back("open " + name); },
        [&] { calls.push_back("settings"); }};
    constexpr WindowHandle log = (5000ull << 24) | 7;
    const std::vector<Message> handled = {
        {0, UM_PROCESS_MODEL, 3, 0, std::nullopt},
        {0, UM_PROCESSING_DONE, -2, std::int64_t(log), std::nullopt},
        {0, UM_PROCESSOR_EXITED, 0, 0, std::nullopt},
        {0, UM_OPEN_MODEL, 0, 0, std::string("tank1")},
        {0, UM_OPEN_MODEL, 0, 0, std::string()},
        {0, UM_OPEN_MODEL, 0, 0, std::nullopt},
        {0, UM_SETTINGS_CHANGED, 0, 0, std::nullopt},
    };
    for (const Message& message : handled)
        EXPECT_TRUE(HandleEditorMessage(message, actions)) << message.number;
    EXPECT_EQ(calls, (std::vector<std::string>{"process 3", "done -2 " + std::to_string(log), "exited",
                                               "open tank1", "settings"}));

    // A start request goes to the launcher with its tail; other messages are the window's own.
    constexpr WindowHandle running = (4000ull << 24) | 3;
    // The fake's start fails by default, so the launch request falls back to raising this found
    // window.
    fake.found = running;
    // A launch message uses wParam as the code and its text as the tail, and needs no actions.
    EXPECT_TRUE(HandleEditorMessage({0, UM_LAUNCH, 2, 0, std::string("-model tank1")}, {}));
    EXPECT_EQ(fake.started, std::vector<std::string>{"orvantasim [-model] [tank1] [-rc_file] [orvanta.ini]"});
    EXPECT_EQ(fake.raised, std::vector<WindowHandle>{running});
    calls.clear();
    // Status text and the new-model request come back false and leave the actions untouched, so
    // the window handles them itself.
    EXPECT_FALSE(HandleEditorMessage({0, UM_STATUS_TEXT, 0, 0, std::string("x")}, actions));
    EXPECT_FALSE(HandleEditorMessage({0, UM_NEW_BLANK_MODEL, 0, 0, std::nullopt}, actions));
    EXPECT_TRUE(calls.empty());
    // An editor without an action for a message takes it and does nothing.
    EXPECT_TRUE(HandleEditorMessage({0, UM_PROCESSOR_EXITED, 0, 0, std::nullopt}, {}));
}

// Not in the fixture, so it sets up the sink, the message server and the peer services itself; the
// inbox receives kPeerReady with the peer's window in lParam, then one kPeerEcho per message the
// peer gets, carrying that message's number in wParam.
TEST(LauncherWithASibling, DeliversToTheStartedProgramThenReachesItWhileItRuns)
{
    ResetStartup();
    ScriptedMessageSink sink;
    ScopedMessageSink useSink(sink);
    Inbox inbox;
    ASSERT_TRUE(startMessageServer());
    PeerServices peers(inbox.window());
    SetLaunchServices(&peers);

    ASSERT_EQ(LaunchProgram(1, std::nullopt, UM_NEW_BLANK_MODEL), 1);
    ASSERT_EQ(peers.pids.size(), 1u);
    // The first request starts the peer; its message is delivered only after the peer reports
    // ready.
    auto ready = inbox.waitFor([](const Message& m) { return m.number == kPeerReady; });
    ASSERT_TRUE(ready);
    WindowHandle sibling = static_cast<WindowHandle>(ready->lParam);
    auto delivered = inbox.waitFor([](const Message& m) { return m.number == kPeerEcho; });
    ASSERT_TRUE(delivered);
    EXPECT_EQ(delivered->wParam, UM_NEW_BLANK_MODEL);
    EXPECT_EQ(static_cast<WindowHandle>(delivered->lParam), sibling);

    // Asked again while it runs, it is raised and told the model: no second program.
    ASSERT_EQ(LaunchProgram(1, std::string("-model tank1"), 0), 1);
    auto raised = inbox.waitFor([](const Message& m) { return m.number == kPeerEcho; });
    ASSERT_TRUE(raised);
    EXPECT_EQ(raised->wParam, PM_SHOW_NORMAL_RAISE);
    auto open = inbox.waitFor([](const Message& m) { return m.number == kPeerEcho; });
    ASSERT_TRUE(open);
    EXPECT_EQ(open->wParam, UM_OPEN_MODEL);
    EXPECT_EQ(open->text, "tank1");
    EXPECT_EQ(peers.arguments.size(), 1u);

    // Once it tells the settings file it runs on, it is found by its note as well.
    ASSERT_TRUE(setWindowNote(sibling, "settings=" + SettingsIdentity() + "\nmodel=pump1\n"));
    EXPECT_EQ(FindRunningProgram(1, "tank1"), sibling);
    // Resetting the services drops the remembered start, so the next request reaches the peer
    // through its note only.
    SetLaunchServices(&peers); // nothing is remembered of the start now
    ASSERT_EQ(LaunchProgram(1, std::string("-model pump1"), 0), 1);
    raised = inbox.waitFor([](const Message& m) { return m.number == kPeerEcho; });
    ASSERT_TRUE(raised);
    EXPECT_EQ(raised->wParam, PM_SHOW_NORMAL_RAISE);
    open = inbox.waitFor([](const Message& m) { return m.number == kPeerEcho; });
    ASSERT_TRUE(open);
    EXPECT_EQ(open->text, "pump1");
    EXPECT_EQ(peers.arguments.size(), 1u);
    EXPECT_TRUE(sink.transcript().empty());

    // The peer is asked to close and waited for, and the services are cleared before peers goes
    // out of scope.
    ASSERT_TRUE(requestCloseWindow(sibling));
    auto status = waitForProgram(peers.pids[0], kWaitMs);
    EXPECT_TRUE(status);
    SetLaunchServices(nullptr);
}
