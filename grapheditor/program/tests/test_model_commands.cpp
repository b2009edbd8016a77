// The model commands without widgets: opening from the model directories,
// the title and the status line, saving with its file variants, failed opens,
// selection events, and the processing and simulation requests.
#include "grapheditor/program/tests/editor_test_support.h"

#include "grapheditor/program/navigation.h"
#include "grapheditor/program/processing_handoff.h"
#include "grapheditor/program/selection.h"

#include "common/model_file_names.h"
#include "platform/core/message_numbers.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace editortest;

namespace {

// Each test gets its own fixture object. The helpers below write model files into the directories
// the fixture provides and read the editor's state machine, so every test starts from files it
// wrote itself.
class ModelCommands : public ::testing::Test, public EditorFixture {
protected:
    /// A main model "pump1" (the mass-spring-damper) in a directory.
    std::string writePump(const std::string& directory, const std::string& extension = ".mgg")
    {
        // The path is the directory plus "/pump1" plus the extension, so writePump(more, ".mg0")
        // gives more + "/pump1.mg0". The start-up test relies on this to show that a checked file
        // is found as well as the default edit file.
        std::string path = directory + "/pump1" + extension;
        // The saved copy later holds "bond graph pump version 1", so the text written here carries
        // the pump name in its header rather than the msd one.
        writeFile(path, example("msd1.mg0", "msd", "pump"));
        return path;
    }
    void writeFile(const std::string& path, const std::string& text)
    {
        // ASSERT_TRUE in a void helper returns only from the helper. The failure is still
        // recorded, but the calling test goes on and may report further failures that follow from
        // the missing file.
        ASSERT_TRUE(platform::writeFileAtomically(path, text));
    }
    // The state is read afresh from the editor's machine on each call, so an assertion always sees
    // the state left by the last command.
    int state() const { return Editor().machine.state(); }
};

} // namespace

TEST_F(ModelCommands, AModelInALaterDirectoryIsOpenedThereAndNamedInTheTitle)
{
    start();
    // Before any model is opened, the title holds only the program name and the enabled-command
    // mask has its start value.
    EXPECT_EQ(state(), STATE_NO_MODEL);
    EXPECT_EQ(frame.title, "Orvanta  Graph Editor");
    // The mask is compared as one exact value, so any change to which commands are enabled without
    // a model fails here. It takes another value once a model is named, as checked below.
    EXPECT_EQ(frame.mask, 0xC30043CFu);
    writePump(more);

    // The directories are searched in order. pump1 exists only in the later one, so a return of 1
    // shows the search went past the first directory without stopping there.
    EXPECT_EQ(OpenModelFromDirectories("pump1"), 1);
    EXPECT_EQ(Editor().modelName, "pump1");
    // The example model has five submodels, so this count shows that the file's contents were
    // loaded and not just its name.
    EXPECT_EQ(CurrentModel().submodels.size(), 5u);
    EXPECT_EQ(frame.title, "Orvanta  Graph Editor - pump1");
    EXPECT_EQ(state(), STATE_NAMED);
    EXPECT_EQ(frame.mask, 0xFF03FFFFu);
    // Nothing was made in the first directory.
    EXPECT_FALSE(exists(models + "/pump1.mgg"));

    // A name found nowhere starts a new model of that name in the first directory.
    EXPECT_EQ(OpenModelFromDirectories("tank1"), 1);
    // No directory holds tank1, yet the open still returns 1, with an empty model under that name
    // and a kept status text.
    EXPECT_EQ(Editor().modelName, "tank1");
    EXPECT_TRUE(CurrentModel().submodels.empty());
    EXPECT_EQ(frame.kept, "New model.");
    EXPECT_EQ(state(), STATE_NAMED);
    // Opening in another directory than the first does not start one.
    EXPECT_EQ(OpenModel(more, "tank2"), 0);
}

TEST_F(ModelCommands, TheStartUpOpensTheModelOfTheCommandLineFromAnyDirectory)
{
    writePump(more, ".mg0");
    // The start-up name must be set before start() runs, because start() reads it to choose the
    // model it opens.
    Startup().StartupModelName = "pump1";
    start();
    EXPECT_EQ(Editor().modelName, "pump1");
    EXPECT_EQ(state(), STATE_NAMED);
}

TEST_F(ModelCommands, TitlesShowTheNameTheEditedFlagAndTheMinimisedForm)
{
    start();
    struct Case {
        std::string name;
        bool edited;
        bool minimised;
        std::string title;
    };
    // Each row is traced through UpdateTitle. Not minimised, the program name comes first and a
    // name follows after " - ", with "untitled" standing in when the name is empty and the edited
    // flag set. Minimised, only the name is shown, prefixed with ">" when the model is edited. For
    // example, {"pump1", true, true} gives ">pump1".
    const Case cases[] = {
        {"", false, false, "Orvanta  Graph Editor"},
        {"", true, false, "Orvanta  Graph Editor - untitled (edited)"},
        {"pump1", false, false, "Orvanta  Graph Editor - pump1"},
        {"pump1", true, false, "Orvanta  Graph Editor - pump1 (edited)"},
        {"pump1", true, true, ">pump1"},
        {"pump1", false, true, "pump1"},
        {"", false, true, "untitled"},
        {"", true, true, ">untitled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Both flags are set before UpdateTitle because the title is built from them at the moment
        // it is updated.
        frame.minimised = c.minimised;
        MarkEdited(CurrentModel(), c.edited ? 1 : 0);
        UpdateTitle(c.name);
        EXPECT_EQ(frame.title, c.title);
    }
}

TEST_F(ModelCommands, KeptStatusTextsStayWhilePassingTextsComeAndGo)
{
    start();
    // A second argument of 1 makes the text kept; 0 makes it passing. The passing text covers the
    // kept one only while it is shown.
    ShowStatus("Model saved.", 1);
    ShowStatus("Drawing is copied to clipboard.", 0);
    EXPECT_EQ(frame.shown, "Drawing is copied to clipboard.");
    // An empty passing text brings the kept text back, and the kept text stays stored in
    // statusText.
    ShowStatus("", 0);
    EXPECT_EQ(frame.shown, "Model saved.");
    EXPECT_EQ(Editor().statusText, "Model saved.");
    // An empty kept text clears the shown line as well.
    ShowStatus("", 1);
    EXPECT_EQ(frame.shown, "");
}

TEST_F(ModelCommands, CheckAndSaveWritesTheCheckedFileAndSaveAsTheEditFile)
{
    start();
    const std::string edit = writePump(models);
    // A stale .sg0 is written so the test can show that Save removes it along with the edit file.
    writeFile(models + "/pump1.sg0", "stale\n");
    ASSERT_EQ(OpenModelFromDirectories("pump1"), 1);
    SetEdited();
    EXPECT_EQ(frame.title, "Orvanta  Graph Editor - pump1 (edited)");

    // Save writes the checked .mg0 file, deletes both the .mgg edit file and the stale .sg0, and
    // clears the edited flag, which also drops "(edited)" from the title.
    SaveCommand();
    EXPECT_TRUE(exists(models + "/pump1.mg0"));
    EXPECT_FALSE(exists(edit));
    EXPECT_FALSE(exists(models + "/pump1.sg0"));
    EXPECT_EQ(frame.kept, "Graphical info and Keldor saved.");
    EXPECT_EQ(frame.title, "Orvanta  Graph Editor - pump1");
    EXPECT_EQ(CurrentModel().edited, 0);
    // The example's comment lines stay above the header.
    const std::string written = read(models + "/pump1.mg0");
    // rfind with a start position of 0 only matches at the very beginning, so this checks that the
    // file begins with the example's comment.
    EXPECT_EQ(written.rfind("# Mass-spring-damper", 0), 0u);
    EXPECT_NE(written.find("velocity, the one junction v.\nbond graph pump version 1\n"), std::string::npos);

    // Save As under the same name writes the edit file and takes the checked one away.
    frame.answers.push_back("pump1");
    SaveAsCommand();
    EXPECT_EQ(frame.chooserTitles.back(), "Save as New Model 5");
    EXPECT_TRUE(exists(edit));
    // Save As under the same name swaps the files: the edit file returns and the checked file is
    // removed.
    EXPECT_FALSE(exists(models + "/pump1.mg0"));
    EXPECT_EQ(frame.kept, "Only graphical info saved.");
    EXPECT_EQ(state(), STATE_NAMED);
}

TEST_F(ModelCommands, AnUntitledModelIsSavedUnderTheNameTheUserGives)
{
    start();
    // NewModel returns 1 here because there are no edits to ask about. The state becomes UNTITLED
    // only after SetEdited.
    EXPECT_EQ(NewModel(), 1);
    SetEdited();
    EXPECT_EQ(state(), STATE_UNTITLED);
    frame.answers.push_back("tank1");
    // An untitled model has no name to save under, so Save first opens the chooser titled for
    // Check & Save and takes the queued "tank1".
    SaveCommand();
    EXPECT_EQ(frame.chooserTitles.back(), "Check & Save model 5");
    EXPECT_TRUE(exists(models + "/tank1.mg0"));
    EXPECT_EQ(Editor().modelName, "tank1");
    EXPECT_EQ(state(), STATE_NAMED);
}

TEST_F(ModelCommands, AFailedOpenKeepsTheModelShownAsItWasAndSavingItReplacesNothingElse)
{
    start();
    const std::string pump = writePump(models);
    ASSERT_EQ(OpenModelFromDirectories("pump1"), 1);
    const std::size_t submodels = CurrentModel().submodels.size();
    // The fifth line ends right after the arrow, so the parser meets the newline where a
    // connection target should be and reports the token as <NL>.
    writeFile(models + "/bad1.mgg", "bond graph bad version 1\nsubclasses\n  se;1 f 40 100 !T\nconnections\n  f`p -> \n");

    // A failed open returns 0 and changes neither the model, the edited flag, the title nor the
    // state.
    EXPECT_EQ(OpenModel(models, "bad1"), 0);
    EXPECT_EQ(frame.kept, "syntax error in line 5: <NL>");
    EXPECT_EQ(Editor().modelName, "pump1");
    EXPECT_EQ(CurrentModel().edited, 0);
    EXPECT_EQ(CurrentModel().submodels.size(), submodels);
    EXPECT_EQ(frame.title, "Orvanta  Graph Editor - pump1");
    EXPECT_EQ(state(), STATE_NAMED);

    // The model shown is saved under its own name only.
    const std::string bad = read(models + "/bad1.mgg");
    // Saving after the failed open writes pump1's checked file and leaves bad1.mgg byte for byte
    // as it was.
    SaveCommand();
    EXPECT_EQ(read(models + "/bad1.mgg"), bad);
    EXPECT_TRUE(exists(models + "/pump1.mg0"));
}

TEST_F(ModelCommands, SelectionEventsComeOnlyWhenTheSelectionChanges)
{
    start();
    writePump(models);
    ASSERT_EQ(OpenModelFromDirectories("pump1"), 1);
    // The submodel list is walked through head() and next, so second is the submodel after the
    // first in list order.
    Submodel* first = CurrentModel().submodels.head();
    Submodel* second = first->next;

    select_object(SELECT_SUBMODEL, first, 0);
    EXPECT_EQ(state(), STATE_NAMED_SELECTION);
    // A second click on the same object, and a click on another, keep the editor in its states.
    select_object(SELECT_SUBMODEL, first, 0);
    EXPECT_EQ(state(), STATE_NAMED_SELECTION);
    // Selecting another object keeps only one selected: the first object's flag drops to 0 while
    // the state stays in SELECTION.
    select_object(SELECT_SUBMODEL, second, 0);
    EXPECT_EQ(state(), STATE_NAMED_SELECTION);
    EXPECT_EQ(first->selected, 0);
    EXPECT_EQ(second->selected, 1);
    clear_selection();
    EXPECT_EQ(state(), STATE_NAMED);
    // Clicks on empty canvas with nothing selected change nothing.
    clear_selection();
    // Neither a second clear nor a click on nothing with no selection moves the state. The mask
    // check shows the commands were not all disabled on the way.
    select_object(SELECT_NONE, nullptr, 0);
    EXPECT_EQ(state(), STATE_NAMED);
    EXPECT_NE(frame.mask, 0u);

    // Emptying the model forgets the selection with it.
    select_object(SELECT_SUBMODEL, second, 0);
    // NewModel on an unedited model asks nothing, returns to NO_MODEL and drops the selection, so
    // no pointer into the old submodel list is kept.
    NewModel();
    EXPECT_EQ(state(), STATE_NO_MODEL);
    EXPECT_EQ(has_selection(), 0);
}

TEST_F(ModelCommands, CausalAnalysisSavesTheModelAndPostsTheLaunchWithItsWindowAndName)
{
    start();
    writePump(models);
    ASSERT_EQ(OpenModelFromDirectories("pump1"), 1);
    SetEdited();

    // The model is edited, so StartProcessing saves it before posting the launch. The .mg0 check
    // shows that save happened.
    EXPECT_EQ(StartProcessing(PROCESS_CAUSAL_ANALYSIS, true), 1);
    EXPECT_TRUE(exists(models + "/pump1.mg0"));
    // take() removes the matching messages from the fake frame, so later take() calls see only
    // messages posted after this point.
    std::vector<platform::Message> launches = frame.take(UM_LAUNCH);
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].wParam, 3);
    // The launch text carries the main window handle and the model name. Causal analysis adds its
    // own flag, while complete processing below adds none.
    EXPECT_EQ(launches[0].text,
              " -cmpnt " + std::to_string(frame.mainWindowHandle()) + " -model pump1 -causal_analysis");

    EXPECT_EQ(StartProcessing(PROCESS_COMPLETE, true), 1);
    launches = frame.take(UM_LAUNCH);
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].text, " -cmpnt " + std::to_string(frame.mainWindowHandle()) + " -model pump1");
}

TEST_F(ModelCommands, ProcessingIsRefusedForASubmodelAndForAModelWithErrors)
{
    start();
    // dcm1 is copied from the shipped models as a .sg0 file. ModelHasPios returning 1 marks it as
    // a submodel, which complete processing refuses before saving anything.
    writeFile(models + "/dcm1.sg0", read(std::string(ORVANTA_MODELS_DIR) + "/dcm1.sg0"));
    ASSERT_EQ(OpenModelFromDirectories("dcm1"), 1);
    ASSERT_EQ(ModelHasPios(), 1);
    SetEdited();
    EXPECT_EQ(StartProcessing(PROCESS_COMPLETE, true), 0);
    EXPECT_EQ(sink.transcriptLines(), (std::vector<std::string>{"Complete Processing can not be performed on submodels.",
                                                                "Load the corresponding main model and try again."}));
    // No .sgg is written and nothing is launched, so the refusal comes before both the save and
    // the post.
    EXPECT_FALSE(exists(models + "/dcm1.sgg"));
    EXPECT_TRUE(frame.take(UM_LAUNCH).empty());

    // The edit flag is dropped before pump1 is opened, so the open does not meet an edited model.
    ClearEdited();
    sink.clear();
    writePump(models);
    ASSERT_EQ(OpenModelFromDirectories("pump1"), 1);
    // The hook stands in for the connection check. A nonzero result counts as errors, and it is
    // reset at once so the remaining steps and later code see a passing check.
    Hooks().checkConnections = [] { return 2; };
    EXPECT_EQ(StartProcessing(PROCESS_CAUSAL_ANALYSIS, true), 0);
    Hooks().checkConnections = [] { return 0; };
    EXPECT_EQ(sink.transcriptLines(),
              (std::vector<std::string>{"There are errors in the model.", "Causal Analysis could not be performed."}));
    EXPECT_TRUE(frame.take(UM_LAUNCH).empty());
    EXPECT_FALSE(exists(models + "/pump1.mg0"));
}

TEST_F(ModelCommands, AnUntitledModelIsProcessedOnceTheUserHasNamedIt)
{
    start();
    NewModel();
    SetEdited();
    frame.answers.push_back("tank1");
    // RequestSimulation only posts a processing request; the name chooser comes when that request
    // is handled.
    RequestSimulation();
    ASSERT_EQ(frame.take(UM_PROCESS_MODEL).size(), 1u);
    // Handling the request saves the untitled model under the queued name and posts the request
    // again instead of launching.
    OnProcessModel(PROCESS_COMPLETE);
    EXPECT_TRUE(exists(models + "/tank1.mg0"));
    // The request comes again under the new name and goes to the processor.
    std::vector<platform::Message> again = frame.take(UM_PROCESS_MODEL);
    ASSERT_EQ(again.size(), 1u);
    // The reposted wParam is passed back, so the second round runs the same command.
    // simulatePending stays set until a processing result arrives.
    OnProcessModel(static_cast<int>(again[0].wParam));
    std::vector<platform::Message> launches = frame.take(UM_LAUNCH);
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_NE(launches[0].text->find(" -model tank1"), std::string::npos);
    EXPECT_TRUE(Editor().simulatePending);
}

TEST_F(ModelCommands, AProcessingRequestWaitsWhileTheProcessorsLogIsOpen)
{
    start();
    writePump(models);
    ASSERT_EQ(OpenModelFromDirectories("pump1"), 1);
    std::vector<platform::Message> toLog;
    // The log window's handler records every message it gets, so the test can see what the editor
    // sent it.
    platform::WindowHandle log = platform::createWindow([&](const platform::Message& m) { toLog.push_back(m); });
    SetProcessorLogWindow(log);

    // With the log window open, the request is not launched. The editor sends the log a close
    // request instead and keeps the command waiting.
    OnProcessModel(PROCESS_COMPLETE);
    // The close request is only delivered when pending messages are dispatched, so toLog is
    // checked after this call.
    platform::dispatchPendingMessages();
    ASSERT_EQ(toLog.size(), 1u);
    EXPECT_EQ(toLog[0].number, platform::WM_SYSCOMMAND);
    EXPECT_EQ(toLog[0].wParam, platform::SC_CLOSE);
    EXPECT_TRUE(frame.take(UM_LAUNCH).empty());

    // The processor has gone with its log: the waiting command is posted again and then runs.
    platform::destroyWindow(log);
    // Once the processor has exited and its log is gone, the waiting command is posted again with
    // its own command number.
    OnProcessorExited();
    std::vector<platform::Message> again = frame.take(UM_PROCESS_MODEL);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].wParam, PROCESS_COMPLETE);
    OnProcessModel(PROCESS_COMPLETE);
    EXPECT_EQ(frame.take(UM_LAUNCH).size(), 1u);
    // The waiting command was used up by the repost above, so a second exit posts nothing.
    OnProcessorExited();
    EXPECT_TRUE(frame.take(UM_PROCESS_MODEL).empty());
}

TEST_F(ModelCommands, AProcessingRequestWaitsForAProcessorThatHasNotAnsweredYet)
{
    start();
    writePump(models);
    ASSERT_EQ(OpenModelFromDirectories("pump1"), 1);
    OnProcessModel(PROCESS_CAUSAL_ANALYSIS);
    ASSERT_EQ(frame.take(UM_LAUNCH).size(), 1u);

    // Asked for again before the start was handled, and while the processor runs: it waits.
    OnProcessModel(PROCESS_COMPLETE);
    EXPECT_TRUE(frame.take(UM_LAUNCH).empty());
    // The test's own process id stands in as the processor, so the processor counts as running for
    // the rest of the test.
    OnProgramLaunched(3, ::getpid());
    EXPECT_EQ(IsProcessorOpen(), 1);
    OnProcessModel(PROCESS_COMPLETE);
    EXPECT_TRUE(frame.take(UM_LAUNCH).empty());
    // Only one command waits, and it is the most recent request.
    EXPECT_EQ(Editor().waitingCommand, std::optional<int>(PROCESS_COMPLETE));

    // Its result shown, its log is asked to close for the command that waits.
    std::vector<platform::Message> toLog;
    platform::WindowHandle log = platform::createWindow([&](const platform::Message& m) { toLog.push_back(m); });
    // A result of 1 shows the expansion text. Because a command is waiting, the log is asked to
    // close so the processor can end.
    OnProcessingDone(1, log);
    EXPECT_EQ(frame.kept, "Expansion completed succesfully.");
    platform::dispatchPendingMessages();
    ASSERT_FALSE(toLog.empty());
    EXPECT_EQ(toLog.back().number, platform::WM_SYSCOMMAND);
    EXPECT_EQ(toLog.back().wParam, platform::SC_CLOSE);
    EXPECT_EQ(Editor().waitingCommand, std::optional<int>(PROCESS_COMPLETE));

    // An end message while the processor (this process) still runs ends nothing: the
    // command waits until the processor has ended.
    platform::destroyWindow(log);
    // The recorded process is still alive, so the exit notice neither closes the processor nor
    // releases the waiting command.
    OnProcessorExited();
    EXPECT_EQ(IsProcessorOpen(), 1);
    EXPECT_TRUE(frame.take(UM_PROCESS_MODEL).empty());
    EXPECT_EQ(Editor().waitingCommand, std::optional<int>(PROCESS_COMPLETE));
    // The record of the processor points at this test's own process, so it is dropped here to
    // leave nothing open after the test.
    ForgetProcessor();
}

TEST_F(ModelCommands, AProcessorThatCouldNotStartHoldsNothingBack)
{
    start();
    writePump(models);
    ASSERT_EQ(OpenModelFromDirectories("pump1"), 1);
    RequestSimulation();
    OnProcessModel(static_cast<int>(frame.take(UM_PROCESS_MODEL).at(0).wParam));
    ASSERT_EQ(frame.take(UM_LAUNCH).size(), 1u);
    EXPECT_TRUE(Editor().simulatePending);
    // A process id of 0 means the processor did not start. The pending simulation is dropped and
    // no processor is held, so the next request launches straight away.
    OnProgramLaunched(3, 0);
    EXPECT_FALSE(Editor().simulatePending);
    EXPECT_EQ(IsProcessorOpen(), 0);
    OnProcessModel(PROCESS_COMPLETE);
    EXPECT_EQ(frame.take(UM_LAUNCH).size(), 1u);
}

TEST_F(ModelCommands, EveryResultEndsThePendingSimulationSoALaterSuccessStartsNothing)
{
    start();
    writePump(models);
    ASSERT_EQ(OpenModelFromDirectories("pump1"), 1);
    SetEdited();
    RequestSimulation();
    EXPECT_TRUE(Editor().simulatePending);
    ASSERT_EQ(frame.take(UM_PROCESS_MODEL).size(), 1u);

    // A failed result (-2) shows its two lines and ends the pending simulation.
    ProcessingResult(-2, 0);
    EXPECT_FALSE(Editor().simulatePending);
    EXPECT_EQ(sink.transcriptLines(),
              (std::vector<std::string>{"Causal analysis of model failed.", "Further processing is not possible."}));
    // The success that follows finds nothing pending, so it only shows the kept success text and
    // launches no simulator.
    ProcessingResult(3, 0);
    EXPECT_TRUE(frame.take(UM_LAUNCH).empty());
    EXPECT_EQ(frame.kept, "Model processing completed succesfully.");

    // With a success the simulator gets the model name with its version digit once.
    RequestSimulation();
    ProcessingResult(3, 0);
    std::vector<platform::Message> launches = frame.take(UM_LAUNCH);
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].wParam, 2);
    EXPECT_EQ(launches[0].text, " -model pump1");
    EXPECT_EQ(frame.kept, "Opened Simulator with model pump1.");
}

TEST_F(ModelCommands, ResultsOfTheProcessorAreShownWithTheirTexts)
{
    start();
    const std::pair<int, std::string> failures[] = {
        {-3, "Generation of model equations failed."}, {-2, "Causal analysis of model failed."},
        {-1, "Expansion of model failed."},            {0, "Loading of model failed."},
        {7, "Model processing failed for unknown reason."},
    };
    // Each failure code maps to its own first line, followed by the same second line, and each
    // returns 0. Any code not listed, such as 7, gets the unknown-reason text.
    for (const auto& [result, text] : failures) {
        sink.clear();
        EXPECT_EQ(ShowProcessingResult(result, 0), 0);
        EXPECT_EQ(sink.transcriptLines(), (std::vector<std::string>{text, "Further processing is not possible."}));
    }
    sink.clear();
    EXPECT_EQ(ShowProcessingResult(1, 0), 1);
    EXPECT_EQ(frame.kept, "Expansion completed succesfully.");
    // Complete processing without template files succeeds without reading one.
    Settings().tempfiles = 0;
    EXPECT_EQ(ShowProcessingResult(3, 0), 1);
    EXPECT_TRUE(ModelProcessed());
    EXPECT_TRUE(sink.transcript().empty());
    // With template files on, a missing template is no success.
    Settings().tempfiles = 1;
    // The template path is built from the name given here: "pump1" leads to models + "/pump1.t2".
    UpdateTitle("pump1");
    EXPECT_EQ(ShowProcessingResult(3, 0), 0);
    EXPECT_EQ(sink.transcriptLines(), (std::vector<std::string>{"Can not open for reading:", models + "/pump1.t2"}));
    // A template that cannot be read is named with the line and the token.
    sink.clear();
    writeFile(models + "/pump1.t2", "class pump version 1\nconnections\n  ->\n");
    EXPECT_EQ(ShowProcessingResult(3, 0), 0);
    EXPECT_EQ(sink.transcriptLines(),
              (std::vector<std::string>{"There are errors in the processed file.", models + "/pump1.t2",
                                        "syntax error in line 3: ->", "Further processing is not possible."}));
}

TEST_F(ModelCommands, ACodeFileAsNewAsTheProcessedModelIsUpToDate)
{
    const std::string code = dir.write("models/pump1.l", "#Hclass\tpump\n");
    const std::string processed = dir.write("models/pump1.mg3", "bond graph pump version 1\n");
    // The processed file's time is fixed at 1000, and the code file's time is then varied around
    // it.
    testsupport::setModificationTime(processed, 1000);
    struct Case {
        std::int64_t codeTime;
        int expected;
    };
    // Code at 999 is older than the processed file, so it is not up to date (0). At 1000 (equal)
    // and at 1001 (newer) it is up to date (1).
    for (const Case& c : {Case{999, 0}, Case{1000, 1}, Case{1001, 1}}) {
        testsupport::setModificationTime(code, c.codeTime);
        EXPECT_EQ(IsProcessedUpToDate(models, "pump1"), c.expected) << c.codeTime;
    }
    // Without the processed file there is nothing to compare against, so the check gives 0.
    platform::deleteFile(processed);
    EXPECT_EQ(IsProcessedUpToDate(models, "pump1"), 0);
}

TEST_F(ModelCommands, SimulationOfAnUnchangedProcessedModelStartsTheSimulatorAtOnce)
{
    start();
    writePump(models);
    ASSERT_EQ(OpenModelFromDirectories("pump1"), 1);
    dir.write("models/pump1.mg3", "x");
    const std::string code = dir.write("models/pump1.l", "x");
    testsupport::setModificationTime(models + "/pump1.mg3", 2000);
    // The code file (2001) is newer than the processed model (2000), so the model counts as
    // already processed.
    testsupport::setModificationTime(code, 2001);
    // An up-to-date model skips the processing request and launches the simulator directly.
    SimulationCommand();
    EXPECT_TRUE(frame.take(UM_PROCESS_MODEL).empty());
    std::vector<platform::Message> launches = frame.take(UM_LAUNCH);
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].text, " -model pump1");
}

TEST_F(ModelCommands, WithoutItsMainWindowTheEditorSaysItCannotConnect)
{
    start();
    // With the frame set to null, posting to the main window fails with a return of 0 and three
    // transcript lines.
    Editor().frame = nullptr;
    EXPECT_EQ(post_to_main_window(2, "pump1"), 0);
    EXPECT_EQ(sink.transcriptLines(), (std::vector<std::string>{"Could not connect to Orvanta Main Window.",
                                                                "Check if the Orvanta applications",
                                                                "are still accessible."}));
}

TEST_F(ModelCommands, AFileNamedWithoutItsVersionGivesTheModelItsDeclaredName)
{
    start();
    // The file name lacks the version digit. The model takes "msd1" from the header inside the
    // file, and the title uses that name.
    writeFile(models + "/msd.mg0", read(std::string(ORVANTA_MODELS_DIR) + "/msd1.mg0"));
    ASSERT_EQ(OpenModelFromDirectories("msd"), 1);
    EXPECT_EQ(Editor().modelName, "msd1");
    EXPECT_EQ(frame.title, "Orvanta  Graph Editor - msd1");
}

TEST_F(ModelCommands, ToolPropertiesSetTheGridStepTheSnapTextAndTheDefaultSize)
{
    start();
    // The grid step is 20 doubled once per index, with the index held within 0 to 3. So -1 and 0
    // give 20, 2 gives 20*2*2=80, and 7 is held at 3, giving 160.
    const std::pair<int, int> steps[] = {{-1, 20}, {0, 20}, {1, 40}, {2, 80}, {3, 160}, {7, 160}};
    for (const auto& [index, step] : steps) {
        Settings().grid_snap_size = index;
        ApplyToolProperties();
        EXPECT_EQ(GridStep(), step) << index;
    }
    Settings().snap = 1;
    ApplyToolProperties();
    EXPECT_EQ(frame.snapText, "Snap to Grid");
    Settings().snap = 0;
    const int repaints = frame.repaints;
    Settings().def_bond_size = "2, 4";
    // A size list that parses makes ApplyToolProperties return 1 and repaint the view. With snap
    // off, the snap text is empty.
    EXPECT_EQ(ApplyToolProperties(), 1);
    EXPECT_EQ(frame.snapText, "");
    EXPECT_GT(frame.repaints, repaints);
    EXPECT_EQ(ListText(DefaultSizeList()), "2, 4");

    // A size that does not parse leaves 3, and the start says so.
    Settings().def_bond_size = "2 +";
    // An expression that does not parse returns 0 and falls back to the list "3".
    EXPECT_EQ(ApplyToolProperties(), 0);
    EXPECT_EQ(ListText(DefaultSizeList()), "3");
    // A fresh start reads the same bad setting and reports it in three transcript lines, yet still
    // reaches NO_MODEL.
    ResetEditor();
    start();
    EXPECT_EQ(sink.transcriptLines(),
              (std::vector<std::string>{"While loading Graph Editor properties:",
                                        "Error in multibond/signal size expression(s): 2 +.", "Using 3 as default size."}));
    EXPECT_EQ(state(), STATE_NO_MODEL);
}

TEST_F(ModelCommands, EditsAreNotLostWithoutAskingAndARefusedSaveWritesNothing)
{
    start();
    const std::string edit = writePump(models);
    ASSERT_EQ(OpenModelFromDirectories("pump1"), 1);
    SetEdited();

    // New asks first; Cancel keeps the model as it is.
    sink.queueAnswers({platform::BoxAnswer::Cancel});
    EXPECT_EQ(NewModel(), 0);
    EXPECT_EQ(sink.transcriptLines().front(), "The model in the Graph Editor has been edited.");
    EXPECT_EQ(CurrentModel().submodels.size(), 5u);
    EXPECT_EQ(Editor().modelName, "pump1");

    // A model with connection errors is saved only as graphics, and only when the user says so.
    Hooks().checkConnections = [] { return 1; };
    sink.clear();
    // With connection errors, Save asks whether to save the graphics anyway. Cancel writes no file
    // and keeps the edited flag.
    sink.queueAnswers({platform::BoxAnswer::Cancel});
    SaveCommand();
    EXPECT_EQ(sink.transcriptLines(),
              (std::vector<std::string>{"There are errors in the model.", "OK to save graphical info anyway?"}));
    EXPECT_FALSE(exists(models + "/pump1.mg0"));
    EXPECT_EQ(CurrentModel().edited, 1);
    sink.queueAnswers({platform::BoxAnswer::Ok});
    // The edit file is deleted first, so finding it afterwards proves this Save wrote it. Only the
    // graphics file is written, never the checked .mg0.
    platform::deleteFile(edit);
    SaveCommand();
    EXPECT_TRUE(exists(edit));
    EXPECT_FALSE(exists(models + "/pump1.mg0"));
    EXPECT_EQ(frame.kept, "Only graphical info saved.");
    // Not edited, the same Save does nothing at all.
    sink.clear();
    // After the confirmed save the model is no longer edited, so this Save asks nothing and writes
    // nothing.
    platform::deleteFile(edit);
    SaveCommand();
    EXPECT_TRUE(sink.transcript().empty());
    EXPECT_FALSE(exists(edit));
    Hooks().checkConnections = [] { return 0; };
}

TEST_F(ModelCommands, ARefusedOverwriteOfTheChosenNameSavesNothingAndEndsTheWaitingSimulation)
{
    start();
    NewModel();
    // An equation model file of the name tank1 exists, so saving under tank1 has to ask before it
    // overwrites.
    writeFile(models + "/tank1.mf0", "equation model tank version 1\n");
    SetEdited();
    // Simulation of the untitled model waits for its name; a name the model file cannot hold is refused.
    RequestSimulation();
    ASSERT_EQ(frame.take(UM_PROCESS_MODEL).size(), 1u);
    frame.answers.push_back("or1");
    OnProcessModel(PROCESS_COMPLETE);
    ASSERT_FALSE(sink.transcriptLines().empty());
    // The refused name ends with "Nothing saved!" and also cancels the pending simulation, so a
    // later result launches nothing.
    EXPECT_EQ(sink.transcriptLines().back(), "Nothing saved!");
    EXPECT_FALSE(Editor().simulatePending);
    EXPECT_FALSE(exists(models + "/or1.mg0"));
    sink.clear();

    // The name is an equation model's, and the user keeps that model.
    RequestSimulation();
    ASSERT_EQ(frame.take(UM_PROCESS_MODEL).size(), 1u);
    frame.answers.push_back("tank1");
    // Cancel on the overwrite question leaves the equation file in place. The model stays unnamed,
    // no command waits after the save, and nothing is posted.
    sink.queueAnswers({platform::BoxAnswer::Cancel});
    OnProcessModel(PROCESS_COMPLETE);
    EXPECT_EQ(sink.transcriptLines(), std::vector<std::string>{"Model exists as equation model. OK to overwrite?"});
    EXPECT_EQ(frame.kept, "Nothing saved!");
    EXPECT_TRUE(exists(models + "/tank1.mf0"));
    EXPECT_FALSE(exists(models + "/tank1.mg0"));
    EXPECT_EQ(Editor().modelName, "");
    EXPECT_EQ(Editor().commandAfterCheckAndSave, 0);
    EXPECT_TRUE(frame.take(UM_PROCESS_MODEL).empty());
    EXPECT_TRUE(frame.take(UM_LAUNCH).empty());
    // Nothing waits: the next processing result starts no simulator.
    EXPECT_FALSE(Editor().simulatePending);
    Settings().tempfiles = 0;
    ProcessingResult(PROCESS_COMPLETE, 0);
    EXPECT_TRUE(frame.take(UM_LAUNCH).empty());

    // Confirmed, the equation model gives way and the processing goes on under the name.
    frame.answers.push_back("tank1");
    sink.queueAnswers({platform::BoxAnswer::Ok});
    // With Ok, the equation file gives way to the checked .mg0. The return of -1 comes with the
    // request posted again under the new name instead of a launch.
    EXPECT_EQ(StartProcessing(PROCESS_COMPLETE, true), -1);
    EXPECT_FALSE(exists(models + "/tank1.mf0"));
    EXPECT_TRUE(exists(models + "/tank1.mg0"));
    std::vector<platform::Message> again = frame.take(UM_PROCESS_MODEL);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].wParam, PROCESS_COMPLETE);
}

TEST_F(ModelCommands, ProcessingAskedForFromTheMenuStartsNoSimulatorLeftWaitingByAnEarlierRequest)
{
    start();
    NewModel();
    SetEdited();
    // Simulation asks for a name, and the user closes the chooser without one.
    frame.answers.push_back(std::nullopt);
    RequestSimulation();
    OnProcessModel(static_cast<int>(frame.take(UM_PROCESS_MODEL).at(0).wParam));
    ASSERT_EQ(Editor().modelName, "");

    // Later the model is named, saved and processed from the Process menu.
    frame.answers.push_back("tank1");
    SaveCommand();
    ASSERT_EQ(Editor().modelName, "tank1");
    // A request from the Process menu does not set simulatePending. Processing left waiting by the
    // earlier simulation request therefore launches no simulator.
    ProcessCommand(PROCESS_COMPLETE);
    ASSERT_EQ(frame.take(UM_PROCESS_MODEL).size(), 1u);
    EXPECT_FALSE(Editor().simulatePending);
    Settings().tempfiles = 0;
    ProcessingResult(PROCESS_COMPLETE, 0);
    EXPECT_TRUE(frame.take(UM_LAUNCH).empty()) << "the simulator was not asked for";
    EXPECT_EQ(frame.kept, "Model processing completed succesfully.");
}
