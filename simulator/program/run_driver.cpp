// orvanta-drive: runs a bundled example through the real programs without a person,
// as the graph editor would: the model processor processes the model and answers the
// driver's window, the simulator is started on the processed model of the name given (which
// this processing must have written), and the driver's
// messages open an experiment, run it, save the plot as a metafile and as a PNG file,
// and close the simulator. The simulator tells the driver its status texts and the lines
// of every box it opens; a box ends the driver with its text (nobody is there to answer
// it), as does a step that fails, and a program that ends or is stopped by a signal while the
// driver waits for it ends the driver at once with how it ended or the signal that stopped it.
// A termination signal ends the driver too; however it ends, the programs it started and that
// still run are closed first, and ended when they will not close. The files written are listed;
// the status is 0 when every step worked.
//
//     orvanta-drive <settings file> <model> <experiment>
#include "simulator/program/simulator_messages.h"

#include "common/launcher.h"
#include "common/model_file_names.h"
#include "common/startup.h"
#include "platform/core/file_system.h"
#include "platform/core/program_start.h"
#include "platform/core/window_messages.h"
#include "platform/core/window_registry.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>

namespace {

std::deque<platform::Message> g_received;
/// Why the last wait came to nothing, when it was not the time running out: the lines of the
/// box the simulator opened (it waits for a person, so the driver goes no further), how a
/// program the driver started ended, or the signal that ends the driver.
std::optional<std::string> g_why;
/// The termination signal the driver was sent; 0 while none came.
volatile std::sig_atomic_t g_signal = 0;

/// A program the driver started, and how it ended once it has.
struct Started {
    const char* name;
    pid_t pid = 0;
    std::optional<int> status; ///< its wait status, once it has ended
};
Started g_processor{"the model processor", 0, std::nullopt};
Started g_simulator{"the simulator", 0, std::nullopt};

/// Whether the program has ended (and is collected); its status is kept.
bool ended(Started& program)
{
    if (program.pid <= 0)
        return false;
    if (!program.status)
        program.status = platform::waitForProgram(program.pid, 0);
    return program.status.has_value();
}

/// The signal that stopped the program while it stays stopped; 0 while it runs. The stop is
/// looked at and left to be collected as it would be without this.
int stoppedBy(const Started& program)
{
    if (program.pid <= 0 || program.status)
        return 0;
    siginfo_t info {};
    if (::waitid(P_PID, id_t(program.pid), &info, WSTOPPED | WNOHANG | WNOWAIT) != 0 || info.si_pid != program.pid ||
        info.si_code != CLD_STOPPED)
        return 0;
    return info.si_status;
}

/// How an ended program ended: "the simulator ended on signal 11 (Segmentation fault)" or
/// "the simulator exited with status 1".
std::string howItEnded(const Started& program)
{
    const int status = program.status.value_or(0);
    if (WIFSIGNALED(status))
        return std::string(program.name) + " ended on signal " + SignalText(WTERMSIG(status));
    return std::string(program.name) + " exited with status " + std::to_string(WEXITSTATUS(status));
}

std::string signalText(int signal)
{
    return "orvanta-drive was sent signal " + SignalText(signal);
}

/// The signal of the simulator's `SimulatorSignalledStatus` ("15 (Terminated)"), once it has
/// sent it.
std::optional<std::string> g_simulatorSignalled;

/// Hands the messages received to `match` until it takes one; true when it did. A box of the
/// simulator ends the wait with its text in `g_why`.
bool takeReceived(const std::function<bool(const platform::Message&)>& match)
{
    while (!g_received.empty()) {
        const platform::Message message = g_received.front();
        g_received.pop_front();
        if (message.number == UM_STATUS_TEXT && message.text) {
            std::printf("  simulator: %s\n", message.text->c_str());
            if (message.text->starts_with(SimulatorSignalledStatus)) {
                const std::string& text = *message.text;
                g_simulatorSignalled = text.substr(SimulatorSignalledStatus.size(),
                                                   text.find_last_not_of('.') + 1 - SimulatorSignalledStatus.size());
            }
        }
        if (message.number == SM_BOX_TEXT && message.text) {
            std::string text = *message.text;
            std::replace(text.begin(), text.end(), '\n', ' ');
            std::printf("  simulator's box: %s\n", text.c_str());
            g_why = text;
            return false;
        }
        if (match(message))
            return true;
    }
    return false;
}

/// Serves messages until `ready` holds; false after `seconds`, or at once when the simulator
/// opens a box, when `watched` ends (`ready` is asked once more after the messages it sent
/// before it ended) or is stopped by a signal (nothing it does comes while it stays so), or when
/// the driver is told to end; `g_why` then says which.
bool waitUntil(const std::function<bool()>& ready, int seconds, Started& watched)
{
    g_why.reset();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        if (ready())
            return true;
        if (g_why)
            return false;
        if (g_signal != 0) {
            g_why = signalText(g_signal);
            return false;
        }
        if (ended(watched)) {
            // What it posted before it ended is still on its way.
            while (platform::pumpMessages(50) > 0) {
            }
            if (ready())
                return true;
            if (!g_why)
                g_why = howItEnded(watched);
            return false;
        }
        if (const int signal = stoppedBy(watched)) {
            g_why = std::string(watched.name) + " was stopped by signal " + SignalText(signal);
            return false;
        }
        if (std::chrono::steady_clock::now() >= end) {
            g_why = "the " + std::to_string(seconds) + " s allowed ran out";
            return false;
        }
        platform::pumpMessages(100);
    }
}

/// Serves messages until `match` takes one of those received, as `waitUntil` does.
bool waitFor(const std::function<bool(const platform::Message&)>& match, int seconds, Started& watched)
{
    return waitUntil([&] { return takeReceived(match); }, seconds, watched);
}

/// Waits for a status text of the simulator that begins with `head`; the text after it.
std::optional<std::string> waitForStatus(const std::string& head, int seconds,
                                         const std::vector<std::string>& failures = {})
{
    std::optional<std::string> found;
    bool failed = false;
    const bool seen = waitFor([&](const platform::Message& m) {
        if (m.number != UM_STATUS_TEXT || !m.text)
            return false;
        for (const std::string& failure : failures)
            if (m.text->rfind(failure, 0) == 0)
                return failed = true;
        if (m.text->rfind(head, 0) != 0)
            return false;
        found = m.text->substr(head.size());
        return true;
    }, seconds, g_simulator);
    if (!seen || failed)
        return std::nullopt;
    return found;
}

/// Tells why the driver fails, with the reason of the last wait when there is one; the status
/// to end with (128 and the signal's number when the driver was told to end).
int fail(const std::string& why)
{
    if (!g_why && g_signal != 0)
        g_why = signalText(g_signal);
    std::fprintf(stderr, "orvanta-drive: %s\n", (g_why ? why + ": " + *g_why : why).c_str());
    return g_signal != 0 ? 128 + int(g_signal) : 1;
}

/// What tells one version of a file from another: a file put in place anew is another file,
/// one written over has another time of modification, to the nanosecond.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    std::int64_t seconds = 0, nanoseconds = 0;
    off_t size = 0;
    bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> fileIdentity(const std::string& path)
{
    struct stat s {};
    if (::stat(path.c_str(), &s) != 0 || !S_ISREG(s.st_mode))
        return std::nullopt;
    return FileIdentity{s.st_dev, s.st_ino, std::int64_t(s.st_mtim.tv_sec), std::int64_t(s.st_mtim.tv_nsec),
                        s.st_size};
}

/// Whether the simulator has opened a box since the messages were last looked at.
bool boxOpened()
{
    const bool opened = std::any_of(g_received.begin(), g_received.end(),
                                    [](const platform::Message& m) { return m.number == SM_BOX_TEXT; });
    g_received.clear();
    return opened;
}

/// Serves messages until the program has ended or `ms` have passed, or (with `untilBox`) the
/// simulator opens a box; whether it has ended.
bool waitForEnd(Started& program, int ms, bool untilBox = false)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!ended(program) && std::chrono::steady_clock::now() < end) {
        platform::pumpMessages(50);
        if (untilBox && boxOpened())
            break;
    }
    return ended(program);
}

/// Ends a program the driver started: asks it to close `window` (none: it is not asked),
/// gives it `patienceMs` to end, at once no more when it asks something on closing (nobody is
/// there to answer), then ends it with a termination signal, after which the simulator still
/// closes the run's files, and when that does not end it either, kills it. True when it
/// ended without a signal.
bool endProgram(Started& program, platform::WindowHandle window, int patienceMs)
{
    if (program.pid <= 0 || ended(program))
        return true;
    g_received.clear();
    if (window != 0 && !stoppedBy(program) && platform::requestCloseWindow(window) &&
        waitForEnd(program, patienceMs, true))
        return true;
    if (!ended(program)) {
        // A program stopped by a signal takes the termination signal once it goes on.
        ::kill(program.pid, SIGTERM);
        ::kill(program.pid, SIGCONT);
        if (!waitForEnd(program, 10000)) {
            ::kill(program.pid, SIGKILL);
            waitForEnd(program, 5000);
        }
    }
    return false;
}

/// Ends what the driver started and still runs, as briefly as it can when the driver was told
/// to end; the status given.
int endStarted(int status)
{
    const int patienceMs = g_signal != 0 ? 2000 : 30000;
    if (g_simulator.pid > 0 && !ended(g_simulator))
        endProgram(g_simulator, platform::findWindowOfProcess("TQNSIMWindow", g_simulator.pid), patienceMs);
    if (g_processor.pid > 0 && !ended(g_processor))
        endProgram(g_processor, platform::findWindowOfProcess("TQNLogWindow", g_processor.pid), patienceMs);
    return status;
}

bool listFile(const std::string& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    const bool there = !error && size > 0;
    const std::filesystem::path shown = std::filesystem::absolute(path, error).lexically_normal();
    std::printf("  %s%s\n", shown.c_str(), there ? "" : "  (missing or empty)");
    return there;
}

/// A termination signal ends the driver's waits; the programs it started are then ended.
void endOnTermination()
{
    struct sigaction action {};
    action.sa_handler = [](int signal) { g_signal = signal; };
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
}

/// The drive itself, the programs told to answer with `cmpnt`; the driver's status.
int drive(const std::string& cmpnt, const std::string& model, const std::string& experiment)
{
    // The model processor, as the graph editor starts it; it answers with its result. The
    // simulator gets the processed model of this name, as the graph editor gives it, and only
    // when this processing wrote it: an older one would be a run of another version.
    const std::string code = MakeCodeFileName(Startup().ProcessedDirectory, model);
    const std::optional<FileIdentity> before = fileIdentity(code);
    std::printf("orvanta-drive: processing %s\n", model.c_str());
    if (!LaunchProgram(3, cmpnt + " -model " + model, 0, &g_processor.pid) || g_processor.pid == 0)
        return fail("the model processor could not be started");
    int result = -99;
    if (!waitFor([&](const platform::Message& m) {
            if (m.number != UM_PROCESSING_DONE)
                return false;
            result = int(m.wParam);
            if (m.lParam != 0) // its log window: closing it lets the processor end
                platform::postMessage(platform::WindowHandle(m.lParam), platform::WM_SYSCOMMAND, platform::SC_CLOSE, 0);
            return true;
        }, 120, g_processor))
        return fail("the model processor did not answer");
    // Its end is what this waits for, whether it says so or not.
    if (!waitFor([](const platform::Message& m) { return m.number == UM_PROCESSOR_EXITED; }, 30, g_processor) &&
        g_signal != 0)
        return fail("processing " + model + " was stopped");
    g_why.reset();
    if (result != 3)
        return fail("processing " + model + " ended with result " + std::to_string(result));
    const std::optional<FileIdentity> after = fileIdentity(code);
    if (!after || after == before)
        return fail("processing " + model + " wrote no processed model " + code);

    // The simulator on the processed model: the one started here, not another of the suite's.
    std::printf("orvanta-drive: simulating %s, experiment %s\n", model.c_str(), experiment.c_str());
    if (!LaunchProgram(2, cmpnt + " -model " + model, 0, &g_simulator.pid) || g_simulator.pid == 0)
        return fail("the simulator could not be started");
    platform::WindowHandle simulator = 0;
    if (!waitUntil([&] {
            // A box of its start-up ends the wait.
            takeReceived([](const platform::Message&) { return false; });
            simulator = platform::findWindowOfProcess("TQNSIMWindow", g_simulator.pid);
            return simulator != 0;
        }, 30, g_simulator))
        return fail("the simulator's window did not appear");
    const auto post = [simulator](platform::MessageNumber number, std::optional<std::string> text = std::nullopt) {
        platform::postMessage(simulator, number, 0, 0, std::move(text));
    };

    post(SM_OPEN_EXPERIMENT, experiment);
    if (!waitForStatus("Experiment " + experiment + " is loaded.", 30))
        return fail("the experiment " + experiment + " could not be loaded");
    post(SM_COMMAND_BASE + 277); // Start Simulation
    std::vector<std::string> written;
    std::optional<std::string> summary;
    bool runStarted = false;
    waitFor([&](const platform::Message& m) {
        if (m.number != UM_STATUS_TEXT || !m.text)
            return false;
        const std::string& text = *m.text;
        runStarted = runStarted || text.rfind("Simulating...", 0) == 0;
        for (const std::string head : {"Writing matlab script file:\r\n", "and corresponding matlab data file:\r\n"})
            if (text.rfind(head, 0) == 0) {
                std::string path = text.substr(head.size());
                while (!path.empty() && (path.back() == '\n' || path.back() == '\r'))
                    path.pop_back();
                written.push_back(path);
            }
        if (text.rfind("Simulation finished.", 0) == 0 || text.rfind("Floating point exception.", 0) == 0 ||
            text.rfind("Simulation stopped by user.", 0) == 0) {
            summary = text;
            return true;
        }
        return false;
    }, 300, g_simulator);
    if (summary && summary->rfind("Simulation finished.", 0) != 0) {
        // The driver stopped no run: the simulator that stops one unasked was sent a signal, or
        // the run failed, and says so; one that ends then is told with how it ended.
        waitForEnd(g_simulator, 3000);
        if (!ended(g_simulator))
            g_why = *summary;
        else if (g_simulatorSignalled)
            g_why = std::string(g_simulator.name) + " was sent signal " + *g_simulatorSignalled + " and" +
                    howItEnded(g_simulator).substr(std::strlen(g_simulator.name));
        else
            g_why = howItEnded(g_simulator) + " before the run finished";
    }
    if (!summary || summary->rfind("Simulation finished.", 0) != 0)
        return fail(runStarted ? "the run did not finish" : "the run did not start");

    post(SM_COMMAND_BASE + 107); // Simulation To MetaFile
    const std::optional<std::string> metafile = waitForStatus("Simulation result is printed as metafile: ", 30);
    if (!metafile)
        return fail("the metafile was not written");
    written.push_back(*metafile);
    post(SM_SAVE_PLOT_PICTURE, experiment + ".png");
    const std::optional<std::string> png =
        waitForStatus("Simulation result is saved as picture: ", 30, {"Error: could not save the picture"});
    if (!png)
        return fail("the plot picture was not saved");
    written.push_back(*png);
    if (!endProgram(g_simulator, simulator, 30000))
        return fail(g_signal != 0 ? "the simulator was closed" : "the simulator did not end when its window was closed");
    if (*g_simulator.status != 0)
        return fail("the simulator did not end well: " + howItEnded(g_simulator));

    // The processed model, the run's data and MATLAB files, the metafile and the picture.
    std::printf("orvanta-drive: files written\n");
    bool all = true;
    all = listFile(code) && all;
    all = listFile(MakeEquationFileName(Startup().ProcessedDirectory, model)) && all;
    written.push_back((std::filesystem::path(*metafile).parent_path() / (experiment + ".n")).string());
    for (const std::string& path : written)
        all = listFile(path) && all;
    return all ? 0 : fail("a file is missing");
}

} // namespace

int main(int argc, char** argv)
{
    // Each line is told as it comes, also through a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc != 4)
        return fail("usage: orvanta-drive <settings file> <model> <experiment>");
    endOnTermination();
    const std::string settings = argv[1];
    Startup().StartupDirectory = platform::executableDirectory();
    if (!StartupSettings(CommandWords({"-rc_file", settings}), 1, [](auto, auto, const auto&) { return 0; }))
        return fail("the settings file " + settings + " could not be used");
    const platform::WindowHandle self = platform::createWindow([](const platform::Message& m) { g_received.push_back(m); });
    if (!platform::registerTopLevelWindow(self, "OrvantaDriver"))
        return fail("no window for the programs' answers");
    // Whatever ended the drive, no program the driver started stays.
    const int status = endStarted(drive(" -cmpnt " + std::to_string(self), argv[2], argv[3]));
    platform::destroyWindow(self);
    return status;
}
