// The processing request, the processor's log window, the result messages and
// the causality read back from the processed model.
#include "grapheditor/program/processing_handoff.h"

#include "grapheditor/program/model_commands.h"
#include "grapheditor/program/navigation.h"

#include "common/message_boxes.h"
#include "common/model_file_names.h"
#include "common/processing_results.h"
#include "common/processor_run.h"
#include "common/settings_table.h"
#include "common/startup.h"
#include "grapheditor/connection_checker.h"
#include "grapheditor/graph_model_reader.h"
#include "grapheditor/graph_objects.h"
#include "grapheditor/graph_rendering.h"
#include "grapheditor/graph_view.h"
#include "platform/core/file_system.h"
#include "platform/core/message_numbers.h"
#include "platform/core/window_messages.h"
#include "platform/core/window_registry.h"

#include <array>
#include <vector>

namespace {

// The one processor run in the program: StartProcessing marks it started, ProcessorLaunched hands
// it the process id, and the log-window wrappers below all reach its log through it.
ProcessorRun g_processor;
// Set by AnnotateFromProcessed and cleared by ClearAnnotation. While true, the current model's
// connections hold computedCausality values copied from a processed file.
bool g_annotationPresent = false;
// Set only by ShowProcessingResult on an accepted result. ClearAnnotation resets it, so each
// StartProcessing resets it too.
bool g_processed = false;

// One renaming row: a submodel type read under oldName and oldVersion is taken as newName and
// newVersion.
struct TypeRenaming {
    const char* oldName;
    int oldVersion;
    const char* newName;
    int newVersion;
};
// RenameOldType scans these rows in order and applies the first row whose name and version both
// match.
constexpr std::array<TypeRenaming, 3> kTypeRenaming = {{
    {"Se", 1, "se", 1},
    {"sum", 1, "plus", 1},
    {"sub", 1, "minus", 1},
}};

// One port renaming row: for the type with exactly typeName and typeVersion, a port read as
// oldPort is taken as newPort.
struct PortRenaming {
    const char* typeName;
    int typeVersion;
    const char* oldPort;
    const char* newPort;
};
constexpr std::array<PortRenaming, 2> kPortRenaming = {{
    {"c", 1, "state", "outp"},
    {"i", 1, "state", "outp"},
}};

// Keeps the command inside PROCESS_CHECK..PROCESS_COMPLETE: a value below the range becomes
// PROCESS_CHECK and a value above it becomes PROCESS_COMPLETE.
int clampCommand(int command)
{
    return command < PROCESS_CHECK ? PROCESS_CHECK : command > PROCESS_COMPLETE ? PROCESS_COMPLETE : command;
}

// Replaces only the first "%s", and returns the format unchanged when it has none. For example,
// "%s could not be performed." with "Check" gives "Check could not be performed.".
std::string withName(const char* format, const std::string& text)
{
    std::string out = format;
    const std::size_t at = out.find("%s");
    if (at != std::string::npos)
        out.replace(at, 2, text);
    return out;
}

// Returns a reference to an empty static string for an end that is neither a present submodel nor
// a present PIO, so callers may keep the reference (as AnnotateFromProcessed's loops do) whatever
// the end holds.
const std::string& endName(const ConnectionEnd& end)
{
    static const std::string none;
    if (end.objectKind == END_SUBMODEL && end.submodel)
        return end.submodel->name;
    if (end.objectKind == END_PIO && end.pio)
        return end.pio->name;
    return none;
}

} // namespace

const char* ProcessingCommandName(int command)
{
    return ProcessingCommandText(command);
}

// Returns 0 when the request is refused or saving fails, and -1 when an unnamed model went to
// Check & Save with the request remembered. Otherwise it returns what post_to_main_window gives.
// The old causality is cleared first, before any refusal, so a stale drawing never outlives a new
// request.
int StartProcessing(int command, bool saveFirst)
{
    command = clampCommand(command);
    const std::string name = ProcessingCommandName(command);
    ClearAnnotation();
    GraphEditorState& editor = Editor();
    if (saveFirst) {
        // A model with PIOs is treated as a submodel here, and processing is refused before
        // anything is saved.
        if (ModelHasPios()) {
            ShowMessage({withName("%s can not be performed on submodels.", name),
                         "Load the corresponding main model and try again."});
            return 0;
        }
        // The hook is optional; a positive count means the check found connection errors. Each
        // name from unchecked_submodels becomes its own message line.
        if (Hooks().checkConnections && Hooks().checkConnections() > 0) {
            // A submodel saved without its check is named, with what it needs.
            std::vector<std::string> lines{"There are errors in the model."};
            for (const std::string& reason : unchecked_submodels())
                lines.push_back("Submodel " + reason + ".");
            lines.push_back(withName("%s could not be performed.", name));
            ShowMessageLines(lines);
            return 0;
        }
        if (editor.modelName.empty()) {
            // The request comes again once the model is saved under the name the user gives.
            editor.commandAfterCheckAndSave = command;
            // CheckAndSave returning 1 means the save under a chosen name started. The -1 tells
            // the caller the request is pending rather than failed.
            return CheckAndSave() == 1 ? -1 : 0;
        }
        if (CheckAndSave() != 1)
            return 0;
    }
    // Cleared here so that a later plain save does not start this command again.
    editor.commandAfterCheckAndSave = 0;
    // The posted text is the model name, with a flag added for causal analysis, for example "demo1
    // -causal_analysis".
    std::string tail = editor.modelName;
    if (command == PROCESS_CAUSAL_ANALYSIS)
        tail += " -causal_analysis";
    const int posted = post_to_main_window(3, tail);
    // Only a nonzero posting result marks the processor run as started.
    if (posted)
        g_processor.startPosted();
    return posted;
}

// g_processed is always reset. The connections are zeroed and redrawn only when an annotation is
// present, so repeated calls cost nothing.
void ClearAnnotation()
{
    g_processed = false;
    if (!g_annotationPresent)
        return;
    for (Connection& connection : CurrentModel().connections)
        connection.computedCausality = 0;
    View().redrawAll();
    g_annotationPresent = false;
}

bool AnnotationPresent()
{
    return g_annotationPresent;
}

bool ModelProcessed()
{
    return g_processed;
}

// The log window is recorded first and g_processed reset, then one of three branches runs. A
// failure shows its text and returns 0. Result 3 succeeds outright when temporary files are off;
// when they are on, it succeeds only if reading the processed file left an annotation. Any other
// successful result returns 1, and result 2 also reads the processed file.
int ShowProcessingResult(int result, platform::WindowHandle logWindow)
{
    SetProcessorLogWindow(logWindow);
    g_processed = false;
    const ProcessingResultMeaning meaning = MeaningOfProcessingResult(result);
    int success = 0;
    if (!meaning.success) {
        ShowProcessingFailure(meaning.text);
    } else if (result == 3) {
        ShowStatus(meaning.text, 1);
        // With the temporary files kept, the drawing shows the causality of what was processed.
        if (Settings().tempfiles)
            read_processed_file();
        g_processed = !Settings().tempfiles || g_annotationPresent;
        success = g_processed ? 1 : 0;
    } else {
        if (result == 2)
            read_processed_file();
        ShowStatus(meaning.text, 1);
        success = 1;
    }
    // The log comes back into view unless the user closed it.
    if (!IsProcessorLogClosed())
        ShowProcessorLog();
    SendEditorEvent(EVENT_CHANGED);
    return success;
}

// Reads "<working directory><model>.t2", for example ".../demo1.t2". A missing file and a parse
// result of -2 both give the open message. Any other nonzero parse result shows the reader's error
// text. Only a clean parse annotates and redraws.
void read_processed_file()
{
    const std::string path = SetBaseDirectory(Startup().WorkingDirectory) + Editor().modelName + ".t2";
    if (!platform::fileExists(path)) {
        ShowMessage({"Can not open for reading:", path});
        return;
    }
    GraphModel processed;
    std::string error;
    // The renaming flag is held only for this one parse and is dropped before any early return can
    // happen.
    ReaderRenaming().loading = true;
    const int parsed = parse_model_file(path, READ_ALL, processed, &error);
    ReaderRenaming().loading = false;
    if (parsed == -2) {
        ShowMessage({"Can not open for reading:", path});
        return;
    }
    if (parsed != 0) {
        ShowMessage({"There are errors in the processed file.", path, error, "Further processing is not possible."});
        return;
    }
    AnnotateFromProcessed(processed);
    View().redrawAll();
}

// Compares the names up to their first apostrophe, or whole when there is none. For example,
// "c_1'a" and "c_1'b" match, while "c_1" and "c_12" do not.
bool SameEndName(const std::string& a, const std::string& b)
{
    return a.substr(0, a.find('\'')) == b.substr(0, b.find('\''));
}

// Each non-signal bond of the current model takes the causality of the one processed bond whose
// end names match it, either straight or crossed. A bond with zero matches, or with several, keeps
// its computedCausality. The function always marks the annotation present and returns 1, even when
// nothing matched.
int AnnotateFromProcessed(GraphModel& processed)
{
    // Signals, and bonds within one object (its parts carry the object's name), show no causality.
    std::vector<const Connection*> candidates;
    for (const Connection& bond : processed.connections)
        if (!bond.isSignal && !SameEndName(endName(bond.ends[0]), endName(bond.ends[1])))
            candidates.push_back(&bond);

    for (Connection& bond : CurrentModel().connections) {
        if (bond.isSignal)
            continue;
        const std::string& name0 = endName(bond.ends[0]);
        const std::string& name1 = endName(bond.ends[1]);
        // found starts one past the end to mean "none"; it is read only when exactly one match was
        // counted.
        std::size_t found = candidates.size();
        bool crossed = false;
        int matches = 0;
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            const std::string& other0 = endName(candidates[i]->ends[0]);
            const std::string& other1 = endName(candidates[i]->ends[1]);
            const bool straight = SameEndName(name0, other0) && SameEndName(name1, other1);
            const bool cross = SameEndName(name0, other1) && SameEndName(name1, other0);
            if (straight || cross) {
                ++matches;
                found = i;
                // A candidate that matches both ways, as when both ends carry the same name,
                // counts as straight, so crossed stays false.
                crossed = !straight;
            }
        }
        if (matches != 1)
            continue;
        // The stroke's end is counted from end 0: a bond matched the other way round has it at the other end.
        const int causality = candidates[found]->causality;
        bond.computedCausality = crossed ? FlipCausality(causality) : causality;
        // Removing the used candidate lets each processed bond annotate at most one bond of the
        // model.
        candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(found));
    }
    g_annotationPresent = true;
    return 1;
}

platform::WindowHandle ProcessorLogWindow()
{
    return g_processor.log().window();
}

void SetProcessorLogWindow(platform::WindowHandle window)
{
    g_processor.log().set(window);
}

void CloseProcessorLog()
{
    g_processor.log().close();
}

void HideProcessorLog()
{
    g_processor.log().hide();
}

void ShowProcessorLog()
{
    g_processor.log().show();
}

// Returns an int 1/0 rather than the bool that the log gives.
int IsProcessorLogClosed()
{
    return g_processor.log().closed() ? 1 : 0;
}

ProcessorRun& Processor()
{
    return g_processor;
}

void ProcessorLaunched(pid_t pid)
{
    g_processor.started(pid);
}

// Returns 1 while the processor run reports busy, otherwise 0.
int IsProcessorOpen()
{
    return g_processor.busy() ? 1 : 0;
}

void CloseProcessor()
{
    g_processor.askToEnd();
}

void ForgetProcessor()
{
    g_processor.forget();
}

// Only an exact name-and-version match changes anything. For example, "sum" version 1 becomes
// "plus" version 1. When nothing matches, both arguments stay untouched and the result is false.
bool RenameOldType(std::string& name, int& version)
{
    for (const TypeRenaming& row : kTypeRenaming)
        if (name == row.oldName && version == row.oldVersion) {
            name = row.newName;
            version = row.newVersion;
            return true;
        }
    return false;
}

// The port is renamed only for the exact type name and version in a row. For example, port "state"
// of type "c" version 1 becomes "outp".
bool RenameOldPort(const SubmodelType& type, std::string& port)
{
    for (const PortRenaming& row : kPortRenaming)
        if (type.name == row.typeName && type.version == row.typeVersion && port == row.oldPort) {
            port = row.newPort;
            return true;
        }
    return false;
}

// Stores both renaming functions in the reader's renaming record. read_processed_file sets that
// record's loading flag around its parse.
void InstallRenaming()
{
    ModelFileRenaming& renaming = ReaderRenaming();
    renaming.renameType = RenameOldType;
    renaming.renamePort = RenameOldPort;
}
