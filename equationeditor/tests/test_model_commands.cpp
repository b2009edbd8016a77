// The equation editor's model module without widgets: the caption, the files
// it saves and opens, the chooser's answers, the check with its log and error
// lines, and the processing and simulation requests it posts.
#include "equation_editor_support.h"

#include "equationeditor/equation_model_file.h"
#include "equationeditor/model_check.h"
#include "equationeditor/processing_requests.h"

#include "common/processor_run.h"
#include "modelproc/processing_pipeline.h"
#include "modelproc/record_release.h"

#include "platform/core/message_numbers.h"
#include "platform/testing/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using eetest::ChooserAnswer;
using eetest::EditorFixture;

namespace {

// A main model: a variables section and one equation, with no interface. A clean check marks it
// mainModel 1, and a save writes it as .mf3.
const std::string kMain = "class x version 1\nvariables\n  real a\nequations\n  a = 1\n";
// The interface with inputs and outputs makes a clean check mark this model mainModel 0, so a save
// writes it as .sf3 rather than .mf3.
const std::string kSub = "class x version 1\ninterface\n  inputs: real u\n  outputs: real y\nequations\n  y = 2 * u\n";
/// The heading and interface parse; line 4 declares a variable of an unknown type.
const std::string kDeclarationError =
    "class x version 1\ninterface\n  inputs: real u\nvariables\n  reel v\n  real w\nequations\n  w = u\n";

std::string withNul(const std::string& text)
{
    return text + std::string(1, '\0');
}

// EditorFixture supplies the frame, the message sink with its queued answers, the temporary dir,
// and the models, more and work paths that the tests below use.
class ModelCommands : public ::testing::Test, public EditorFixture {};

} // namespace

TEST_F(ModelCommands, TheCaptionShowsTheNameAndTheEditedMark)
{
    start();
    EXPECT_EQ(frame.title, "Orvanta Equation Editor");
    EXPECT_EQ(EquationEditor().state, EE_STATE_BLANK);
    EXPECT_EQ(frame.mask, 0x998021cbu);
    frame.type("class");
    EXPECT_EQ(frame.title, "Orvanta Equation Editor - untitled (edited)");
    EXPECT_EQ(EquationEditor().state, EE_STATE_NEW);
    setModelName("pump1");
    EXPECT_EQ(frame.title, "Orvanta Equation Editor - pump1 (edited)");
    // While the frame is minimised the caption drops the full heading and the edited mark and
    // shows ">" before the model name.
    frame.minimised = true;
    RefreshCaption();
    EXPECT_EQ(frame.title, ">pump1");
    // With no name and no edits the caption is the plain "untitled", with no ">", even though the
    // frame is still minimised.
    EquationEditor().edited = false;
    EquationEditor().modelName.clear();
    RefreshCaption();
    EXPECT_EQ(frame.title, "untitled");
}

TEST_F(ModelCommands, WithoutAModelDirectoryTheEditorStaysInItsStartState)
{
    // With the model directories cleared before start, the editor never leaves EE_STATE_START and
    // no log window is captioned.
    Settings().model_dirs.clear();
    start();
    EXPECT_EQ(EquationEditor().state, EE_STATE_START);
    EXPECT_TRUE(frame.logCaption.empty());
}

TEST_F(ModelCommands, CheckAndSaveWritesTheCheckedFileAndDeletesTheOtherVariants)
{
    for (const char* old : {"x1.sff", "x1.sf0", "x1.mff", "x1.mf3"})
        dir.write(std::string("models/") + old, "old");
    dir.write("more/x1.sf0", "elsewhere");
    start();
    frame.type(kSub);
    // No chooser answer is queued, yet the model is named x1: the name comes from the checked
    // text, not from a dialog.
    SaveCommand();
    EXPECT_EQ(EquationEditor().modelName, "x1");
    EXPECT_EQ(EquationEditor().mainModel, 0);
    EXPECT_EQ(read(models + "/x1.sf3"), withNul(kSub));
    // A save deletes every other variant of the name in the directory it writes to, so only the
    // checked kind remains.
    for (const char* old : {"x1.sff", "x1.sf0", "x1.mff", "x1.mf3"})
        EXPECT_FALSE(exists(models + "/" + old)) << old;
    EXPECT_TRUE(exists(more + "/x1.sf0")) << "only the directory saved in is cleaned";
    EXPECT_EQ(EquationEditor().state, EE_STATE_NAMED);
    EXPECT_FALSE(EquationEditor().edited);
    EXPECT_EQ(frame.title, "Orvanta Equation Editor - x1");
    EXPECT_EQ(frame.status, "No errors in model");
    // The check writes its text to a check file in the work directory; a finished save leaves no
    // such file behind.
    EXPECT_FALSE(exists(work + "/x1.sft")) << "the check file is removed";

    // Without a final line end the file gets one; an empty text is a line end and the NUL.
    frame.type(kMain.substr(0, kMain.size() - 1));
    SaveCommand();
    EXPECT_EQ(read(models + "/x1.mf3"), withNul(kMain));
    EXPECT_FALSE(exists(models + "/x1.sf3"));
    EXPECT_EQ(EquationEditor().mainModel, 1);
    EXPECT_EQ(EquationModelFileContent(""), withNul("\n"));
}

TEST_F(ModelCommands, ASaveThatCannotReadTheTextOrWriteTheFileLeavesTheSavedFileAndSaysWhy)
{
    start();
    frame.type(kMain);
    SaveCommand();
    ASSERT_EQ(read(models + "/x1.mf3"), withNul(kMain));
    frame.type(kMain + "# more\n");
    // Text that cannot be read from the frame makes saveChecked return 0 and leaves the earlier
    // saved file byte for byte as it was.
    frame.unreadable = true;
    sink.clear();
    EXPECT_EQ(saveChecked(models, "x1"), 0);
    EXPECT_EQ(read(models + "/x1.mf3"), withNul(kMain));
    ASSERT_FALSE(sink.transcript().empty());
    EXPECT_EQ(sink.transcript().back().lines.front(), "Unable to open file on current path.");
    EXPECT_EQ(frame.status, "Model text not saved!");

    // A file that cannot be written is named, with the system's reason (here: its folder is gone).
    frame.unreadable = false;
    // Removing the models folder makes the write fail. The box then names the path and ends with
    // the system's reason as its own line.
    std::filesystem::remove_all(models);
    sink.clear();
    SaveCommand();
    ASSERT_EQ(sink.transcript().size(), 1u);
    EXPECT_EQ(sink.transcript()[0].lines, (std::vector<std::string>{"The model text could not be written to",
                                                                    models + "/x1.mf3", "No such file or directory."}));
    EXPECT_EQ(frame.status, "Model text not saved!");
    // A failed save keeps the edited flag set, so a later quit still asks before dropping the
    // text.
    EXPECT_TRUE(EquationEditor().edited);
}

TEST_F(ModelCommands, AModelWithErrorsIsSavedPlainlyAfterAskingItsKind)
{
    start();
    frame.type(kDeclarationError);
    frame.answers.push_back(ChooserAnswer{models, "bad1"});
    // Save the text anyway: OK; then the kind question: No saves a main model.
    sink.queueAnswers({platform::BoxAnswer::Ok, platform::BoxAnswer::No});
    SaveCommand();
    // Errors force the chooser even for a text that would otherwise name itself; the title is
    // compared as a whole string.
    ASSERT_EQ(frame.chooserTitles, std::vector<std::string>{"Save Model As 5"});
    EXPECT_EQ(read(models + "/bad1.mff"), withNul(kDeclarationError));
    EXPECT_EQ(EquationEditor().modelName, "bad1");
    EXPECT_EQ(EquationEditor().state, EE_STATE_NAMED);
    EXPECT_EQ(frame.status, "Model text saved.");
    const platform::MessageBoxRequest& question = sink.transcript().back();
    EXPECT_EQ(question.kind, platform::BoxKind::YesNoCancel);
    EXPECT_EQ(question.caption, "Orvanta Confirm");
    EXPECT_EQ(question.lines.front(), "At this stage the Equation Editor has no information whether");

    // A bad name is refused with the naming rule and nothing is written.
    frame.type(kDeclarationError + "#\n");
    sink.clear();
    // saveText refuses a name that breaks the naming rule before anything is written, returns 0
    // and sets the not-saved status.
    EXPECT_EQ(saveText(models, "toolongname1"), 0);
    EXPECT_EQ(sink.transcript().back().lines.front(), "The file name of a model exists of");
    EXPECT_EQ(frame.status, "Model text not saved!");
}

TEST_F(ModelCommands, ANameChosenForAModelThatWasReplacedIsNotUsed)
{
    start();
    frame.type(kDeclarationError);
    sink.queueAnswers({platform::BoxAnswer::Ok});
    SaveCommand();
    // The chooser here does not answer at once: its callback is left in frame.pendingChooser until
    // the test calls it.
    ASSERT_TRUE(frame.pendingChooser) << "the chooser waits for the user";
    ChosenNameCallback chosen = std::move(frame.pendingChooser);
    // Meanwhile the user discards the text for a new blank model, then confirms the name.
    sink.queueAnswers({platform::BoxAnswer::Ok});
    // The OK answers the discard question, so newBlankModel replaces the text and returns 1 while
    // the chooser is still open.
    ASSERT_EQ(newBlankModel(), 1);
    // Calling the late callback must not write the replaced text under the chosen name in either
    // kind, and must not move the blank editor out of EE_STATE_BLANK.
    chosen(models, "keep1");
    EXPECT_FALSE(exists(models + "/keep1.mff"));
    EXPECT_FALSE(exists(models + "/keep1.sff"));
    EXPECT_EQ(EquationEditor().state, EE_STATE_BLANK);
    // In the blank state these commands stay enabled in the frame's command mask.
    for (int id : {EE_EXIT, EE_HELP_CONTENTS, EE_OPEN, EE_NEW_BLANK})
        EXPECT_TRUE(CommandEnabled(id, frame.mask)) << id;
}

TEST_F(ModelCommands, AnUntitledCheckAndSaveRaisesItsEventOnlyOnceSaved)
{
    start();
    frame.type(kMain);
    // A check level of 3 counts as a clean check, yet an untitled model still needs a name, so
    // checkAndSave returns SAVE_ASKING and defers the event it was given.
    EquationEditor().lastCheckLevel = 3;
    EXPECT_EQ(checkAndSave([] { editorEvent(EE_EVENT_CHECKED); }), SAVE_ASKING);
    EXPECT_EQ(EquationEditor().state, EE_STATE_NEW);
    EXPECT_EQ(EquationEditor().mainModel, -1);
    // Cancelled: no file and the state stays; confirmed: saved, then named.
    frame.pendingChooser = nullptr;
    EXPECT_EQ(EquationEditor().state, EE_STATE_NEW);
    checkAndSave([] { editorEvent(EE_EVENT_CHECKED); });
    sink.queueAnswers({platform::BoxAnswer::Yes});
    ChosenNameCallback chosen = std::move(frame.pendingChooser);
    chosen(models, "new1");
    EXPECT_EQ(read(models + "/new1.sf3"), withNul(kMain));
    EXPECT_EQ(EquationEditor().state, EE_STATE_NAMED);
}

TEST_F(ModelCommands, OpeningFindsTheModelInAnyDirectoryAndAFailedLoadKeepsTheText)
{
    dir.write("more/pend1.mf3", withNul("class pend version 1\r\nequations\r\n"));
    start();
    EXPECT_EQ(openModelFromDirectories("pend1"), 1);
    EXPECT_EQ(frame.text, "class pend version 1\nequations\n");
    EXPECT_EQ(EquationEditor().modelName, "pend1");
    EXPECT_EQ(EquationEditor().state, EE_STATE_NAMED);
    EXPECT_FALSE(exists(models + "/pend1.mff")) << "no blank model is made on the way";

    // A name found nowhere makes one new model of that name.
    frame.type("unsaved");
    sink.queueAnswers({platform::BoxAnswer::Ok});
    // A name found in no directory starts a new empty model with that name. Because the old text
    // was edited, OK answers the discard question, and the call returns 0.
    EXPECT_EQ(openModelFromDirectories("fresh1"), 0);
    EXPECT_EQ(EquationEditor().modelName, "fresh1");
    EXPECT_EQ(frame.text, "");
    EXPECT_EQ(frame.status, "New model.");

    // A file that cannot be read leaves what the editor holds.
    frame.type("my text");
    // A directory with the model file's name exists but cannot be read as a file, which makes the
    // load fail.
    const std::string broken = dir.mkdir("models/gone1.mff");
    sink.queueAnswers({platform::BoxAnswer::Ok});
    // Even with a failed read the call returns 1. The editor keeps its edited text and its
    // previous name, and only the status reports the read error.
    EXPECT_EQ(openModelByName(models, "gone1"), 1);
    EXPECT_EQ(frame.text, "my text");
    EXPECT_TRUE(EquationEditor().edited);
    EXPECT_EQ(EquationEditor().modelName, "fresh1");
    EXPECT_EQ(frame.status, "Error reading model.");
}

// The check file can not be written (here: its folder is gone): no errors were found, so none are
// claimed; what failed and why is told, and the text may still be saved as it is.
TEST_F(ModelCommands, ACheckThatCannotWriteItsFileSaysWhyInsteadOfClaimingErrors)
{
    start();
    frame.type(kMain);
    // Without the work folder the check file cannot be written, so the check reports that instead
    // of any syntax errors.
    std::filesystem::remove_all(work);
    frame.answers.push_back(ChooserAnswer{models, "x1"});
    sink.queueAnswers({platform::BoxAnswer::Ok, platform::BoxAnswer::No});
    SaveCommand();
    ASSERT_EQ(sink.transcript().size(), 2u);
    EXPECT_EQ(sink.transcript()[0].lines,
              (std::vector<std::string>{"The model could not be checked: its text could not be written to",
                                        work + "/tmp1.sft", "No such file or directory.", "Save model text anyway?"}));
    EXPECT_EQ(read(models + "/x1.mff"), withNul(kMain));
    EXPECT_EQ(frame.status, "Model text saved.");

    // Unedited, nothing is asked: the box says why the check was not made.
    sink.clear();
    // The text is now saved and unedited, so the same failure comes as a plain message box with no
    // save-anyway question.
    SaveCommand();
    ASSERT_EQ(sink.transcript().size(), 1u);
    EXPECT_EQ(sink.transcript()[0].lines,
              (std::vector<std::string>{"The model could not be checked: its text could not be written to",
                                        work + "/x1.mft", "No such file or directory."}));
    EXPECT_EQ(sink.transcript()[0].kind, platform::BoxKind::Message);

    // A processing request says the same, and nothing is started.
    sink.clear();
    requestProcessing(4);
    ASSERT_EQ(sink.transcript().size(), 1u);
    EXPECT_EQ(sink.transcript()[0].lines,
              (std::vector<std::string>{"The model could not be checked: its text could not be written to",
                                        work + "/x1.mft", "No such file or directory.",
                                        "Complete Processing could not be performed."}));
    EXPECT_TRUE(frame.take(UM_LAUNCH).empty());

    // Once the folder is back, the check runs and finds no errors.
    std::filesystem::create_directory(work);
    sink.clear();
    // With the work folder back the check passes silently, and the model saved as .mff is saved
    // again as .mf3.
    SaveCommand();
    EXPECT_EQ(sink.transcript().size(), 0u);
    EXPECT_EQ(read(models + "/x1.mf3"), withNul(kMain));
}

TEST_F(ModelCommands, AGraphModelOfTheNameGoesToTheGraphEditor)
{
    // Only a graph model file of the name exists, so opening it launches the graph editor with the
    // name rather than loading any text.
    dir.write("more/pump1.mgg", "bond graph pump version 1\n");
    start();
    EXPECT_EQ(openModelFromDirectories("pump1"), 1);
    const std::vector<platform::Message> launches = frame.take(UM_LAUNCH);
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].wParam, 0);
    EXPECT_EQ(launches[0].text.value_or(""), " -model pump1");
    // The equation editor takes no model name when the open is passed on to the graph editor.
    EXPECT_TRUE(EquationEditor().modelName.empty());
}

TEST_F(ModelCommands, QuittingAnEditedModelAsksFirst)
{
    start();
    EXPECT_EQ(CanQuit(), 1);
    frame.type(kMain);
    sink.queueAnswers({platform::BoxAnswer::Cancel});
    EXPECT_EQ(CanQuit(), 0);
    EXPECT_EQ(sink.transcript().back().lines.front(), "The model in the Equation Editor has been edited.");
    sink.queueAnswers({platform::BoxAnswer::Ok});
    EXPECT_EQ(CanQuit(), 1);
}

TEST_F(ModelCommands, ADeclarationErrorIsLevelOneAndItsLogLineLeadsToTheModelLine)
{
    start();
    frame.type(kDeclarationError);
    // An argument of "" leaves the untitled name. The return value 1 means the heading and
    // interface parsed but the declarations failed.
    EXPECT_EQ(ffcheck(""), 1);
    EXPECT_EQ(frame.status, "Heading and interface ok, error in declarations.");
    EXPECT_EQ(frame.logCaption, "EE: syntax errors in: untitled");
    ASSERT_GE(frame.log.size(), 3u);
    EXPECT_EQ(frame.log[0], "Syntax errors in: untitled");
    ASSERT_FALSE(ModelCheck().errorLines.empty());
    const ErrorLine first = ModelCheck().errorLines.front();
    EXPECT_EQ(first.logLine, 1);
    EXPECT_EQ(first.modelLine, 5);
    EXPECT_EQ(frame.log[1].rfind("Line 5", 0), 0u) << frame.log[1];
    const int count = ModelCheck().errorCount;
    // The log ends with the error count, singular or plural, followed by a separator line.
    EXPECT_EQ(frame.log[frame.log.size() - 2],
              std::to_string(count) + (count == 1 ? " syntax error detected." : " syntax errors detected."));
    EXPECT_EQ(frame.log.back(), "--------------------");

    frame.logCaret = first.logLine;
    jumpToErrorLine();
    EXPECT_EQ(frame.caretLine, 4);
    EXPECT_EQ(frame.caretColumn, 2) << "at the token \"reel\"";
    // The heading line of the log leads nowhere.
    frame.caretLine = -1;
    frame.logCaret = 0;
    jumpToErrorLine();
    EXPECT_EQ(frame.caretLine, -1);
}

// A size or index that names no argument and can not be worked out is an error of its line, told
// once, as any other: in a declaration, which ends the check there, and in the equations.
TEST_F(ModelCommands, AnIndexThatCanNotBeWorkedOutIsAnErrorOfItsLine)
{
    start();
    // Each case gives the model lines that must each carry exactly one error, and a message that
    // every listed log line must contain.
    const struct {
        std::string text;
        std::vector<int> lines;
        const char* error;
    } cases[] = {
        {"class x version 1\nvariables\n  real a[2], b[65536 * 65536]\nequations\n  a = 1\n", {3},
         "integer overflow in integer expression."},
        {"class x version 1\nvariables\n  real a[2]\nequations\n  a[1 / 0] = 1\n  a[2] = a[1..2 div 0]\n", {5, 6},
         "division by zero in integer expression."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        frame.type(c.text);
        // Neither text passes the check cleanly; a return of 3 would mean no errors.
        EXPECT_NE(ffcheck(""), 3);
        std::vector<int> lines;
        for (const ErrorLine& error : ModelCheck().errorLines) {
            lines.push_back(error.modelLine);
            // logLine indexes frame.log directly, so each listed error leads to the log line that
            // holds its message.
            const std::string& text = frame.log[static_cast<std::size_t>(error.logLine)];
            EXPECT_NE(text.find(c.error), std::string::npos) << text;
        }
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(ModelCheck().errorCount, static_cast<int>(c.lines.size()));
    }
}

TEST_F(ModelCommands, ACleanCheckNamesTheModelAndTellsItsKind)
{
    start();
    frame.type(kSub);
    // The name passed in, other1, does not override the name taken from the text, which stays x1.
    EXPECT_EQ(ffcheck("other1"), 3);
    EXPECT_EQ(EquationEditor().modelName, "x1");
    EXPECT_EQ(EquationEditor().mainModel, 0);
    EXPECT_EQ(frame.log[frame.log.size() - 2], "0 syntax errors detected.");
    frame.type(kMain);
    EXPECT_EQ(ffcheck("x1"), 3);
    EXPECT_EQ(EquationEditor().mainModel, 1);
    EXPECT_EQ(frame.status, "No errors in model");
}

TEST_F(ModelCommands, ManyErrorsAreListedUpToTwentyFiveAndAllCounted)
{
    start();
    // Thirty equations on undeclared names: thirty errors in the equations.
    std::string text = "class x version 1\nvariables\n  real a\nequations\n";
    for (int i = 0; i < 30; ++i)
        text += "  a = b" + std::to_string(i) + "\n";
    frame.type(text);
    // The return value 2 means the declarations were fine but the equations were not.
    EXPECT_EQ(ffcheck(""), 2);
    EXPECT_EQ(frame.status, "Heading and interface ok, declarations ok , error in equations.");
    EXPECT_EQ(ModelCheck().errorLines.size(), 25u);
    EXPECT_EQ(ModelCheck().errorCount, 30);
    EXPECT_EQ(ModelCheck().errorLines.back().modelLine, 29);
    EXPECT_NE(std::find(frame.log.begin(), frame.log.end(), "Too many syntax errors to display"), frame.log.end());
    EXPECT_EQ(frame.log[frame.log.size() - 2], std::to_string(ModelCheck().errorCount) + " syntax errors detected.");
}

TEST_F(ModelCommands, KeptChecksGoOnCountingLogLinesAndClearedOnesStartAgain)
{
    // With ee_messages set to 1 each check appends to the log instead of clearing it, so error log
    // lines keep counting from the earlier check.
    Settings().ee_messages = 1;
    start();
    frame.type(kDeclarationError);
    ffcheck("");
    const std::size_t firstLength = frame.log.size();
    ffcheck("");
    EXPECT_EQ(frame.log.size(), 2 * firstLength);
    EXPECT_EQ(ModelCheck().errorLines.front().logLine, static_cast<int>(firstLength) + 1);
    frame.logCaret = static_cast<int>(firstLength) + 1;
    jumpToErrorLine();
    EXPECT_EQ(frame.caretLine, 4);
}

TEST_F(ModelCommands, AnErrorLineBeyondTheTextGoesToItsLastLineAndNoneBelowOne)
{
    // ErrorJumpTarget turns a 1-based error line into a 0-based caret line, clamps to the last of
    // the given line count, and gives -1 below 1. With a count of 0 it gives 0.
    EXPECT_EQ(ErrorJumpTarget(1, 10), 0);
    EXPECT_EQ(ErrorJumpTarget(10, 10), 9);
    EXPECT_EQ(ErrorJumpTarget(12, 10), 9);
    EXPECT_EQ(ErrorJumpTarget(0, 10), -1);
    EXPECT_EQ(ErrorJumpTarget(-1, 10), -1);
    EXPECT_EQ(ErrorJumpTarget(3, 0), 0);
}

TEST_F(ModelCommands, AnErrorsTokenIsFoundAsAWholeTokenOnItsLine)
{
    struct Case {
        std::string line, token;
        int column;
    };
    // The token arrives quoted as in the check's messages, and the match must be a whole token. A
    // token missing from the line, found only inside a longer name, or not quoted at all gives
    // column 0.
    const Case cases[] = {
        {"  reel v", "\"reel\"", 2},
        {"  real a, ab, a", "\"a\"", 7},     // not the "a" of "real"
        {"  y = x ==", "\"==\"", 8},
        {"  reel v", "\"w\"", 0},            // not on the line
        {"  ab = 1", "\"a\"", 0},            // only inside a longer name
        {"  a = 1", "[NL]", 0},               // names no text
        {"  a = 1", "", 0},
        {"  \xc3\xa9t\xc3\xa9 = t", "\"t\"", 8}, // characters, not bytes
    };
    // The last case puts multibyte characters before the token, so the expected column counts
    // characters, not bytes.
    for (const Case& c : cases)
        EXPECT_EQ(ErrorTokenColumn(c.line, c.token), c.column) << c.line << " " << c.token;
}

TEST_F(ModelCommands, CompleteProcessingSavesThenPostsTheRequestWithItsTail)
{
    start();
    frame.type(kMain);
    // The command saves first, so the .mf3 exists before the processing request is posted to the
    // frame.
    CompleteProcessingCommand();
    EXPECT_TRUE(exists(models + "/x1.mf3"));
    std::vector<platform::Message> requests = frame.take(UM_PROCESS_MODEL);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].wParam, 3);

    // Handling the request launches the processor with the main window handle and the saved file
    // name, and clears any waiting command.
    OnProcessModel(3);
    std::vector<platform::Message> launches = frame.take(UM_LAUNCH);
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].wParam, 3);
    EXPECT_EQ(launches[0].text.value_or(""),
              " -cmpnt " + std::to_string(frame.mainWindowHandle()) + " -model x1.mf3");
    EXPECT_FALSE(EquationEditor().waitingCommand);
}

TEST_F(ModelCommands, ARefusedRequestOrAFailedRunEndsThePendingSimulation)
{
    start();
    frame.type(kSub);
    // Starting a simulation marks it pending and posts a processing request, which
    // requestProcessing then handles.
    SimulationCommand();
    EXPECT_TRUE(EquationEditor().simulationPending);
    ASSERT_EQ(frame.take(UM_PROCESS_MODEL).size(), 1u);
    // A model with an interface is refused as not a topmodel. The refusal ends the pending
    // simulation and launches nothing.
    requestProcessing(4);
    EXPECT_EQ(sink.transcript().back().lines,
              (std::vector<std::string>{"The model is not a topmodel.", "Complete Processing could not be performed."}));
    EXPECT_FALSE(EquationEditor().simulationPending);
    EXPECT_TRUE(frame.take(UM_LAUNCH).empty());

    frame.type(kMain);
    SimulationCommand();
    frame.take(UM_PROCESS_MODEL);
    requestProcessing(4);
    ASSERT_EQ(frame.take(UM_LAUNCH).size(), 1u);
    EXPECT_TRUE(EquationEditor().simulationPending);
    // A negative result shows a failure box, returns 0 and clears the pending simulation, so the
    // simulator is not started.
    EXPECT_EQ(showProcessingResult(-2, 0), 0);
    EXPECT_EQ(sink.transcript().back().lines.front(), "Causal analysis of model failed.");
    EXPECT_FALSE(EquationEditor().simulationPending);
    EXPECT_TRUE(frame.take(UM_LAUNCH).empty()) << "no simulator after a failure";

    // A success while a simulation waits opens the simulator with the model.
    EquationEditor().simulationPending = true;
    // A success while a simulation is pending clears the flag and launches the simulator with the
    // model name, without the file extension.
    EXPECT_EQ(showProcessingResult(2, 0), 1);
    EXPECT_EQ(frame.status, "Causal analysis completed succesfully.");
    const std::vector<platform::Message> simulator = frame.take(UM_LAUNCH);
    ASSERT_EQ(simulator.size(), 1u);
    EXPECT_EQ(simulator[0].wParam, 2);
    EXPECT_EQ(simulator[0].text.value_or(""), " -model x1");
    EXPECT_FALSE(EquationEditor().simulationPending);
}

TEST_F(ModelCommands, AnUneditedModelWithACurrentCodeFileGoesStraightToTheSimulator)
{
    dir.write("models/x1.mf3", withNul(kMain));
    start();
    ASSERT_EQ(openModelFromDirectories("x1"), 1);
    // With no .l code file beside the model the code is not current, so the simulation command
    // processes the model first.
    EXPECT_EQ(isCodeFileCurrent(models, "x1"), 0);
    SimulationCommand();
    EXPECT_EQ(frame.take(UM_PROCESS_MODEL).size(), 1u) << "no code file: processed first";
    // The flag is cleared by hand so the next SimulationCommand starts from no pending simulation.
    EquationEditor().simulationPending = false;

    dir.write("models/x1.l", "#Hclass x\n");
    testsupport::setModificationTime(models + "/x1.mf3", 1000);
    testsupport::setModificationTime(models + "/x1.l", 1000);
    EXPECT_EQ(isCodeFileCurrent(models, "x1"), 1);
    SimulationCommand();
    EXPECT_TRUE(frame.take(UM_PROCESS_MODEL).empty());
    const std::vector<platform::Message> launches = frame.take(UM_LAUNCH);
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].wParam, 2);
    testsupport::setModificationTime(models + "/x1.l", 999);
    EXPECT_EQ(isCodeFileCurrent(models, "x1"), 0);
}

TEST_F(ModelCommands, ProcessingResultsShowTheirTextsAndAWaitingRequestFollowsTheProcessorsExit)
{
    start();
    const struct {
        int result;
        const char* text;
        bool box;
    } rows[] = {
        {-3, "Generation of model equations failed.", true}, {-1, "Expansion of model failed.", true},
        {0, "Loading of model failed.", true},               {1, "Expansion completed succesfully.", false},
        {3, "Model processing completed succesfully.", false}, {7, "Model processing failed for unknown reason.", true},
    };
    // Each failing result shows its text and "Further processing is not possible." in a box and
    // returns 0. Each succeeding result only sets the status text and returns 1.
    for (const auto& row : rows) {
        sink.clear();
        const int success = showProcessingResult(row.result, 0);
        EXPECT_EQ(success, row.box ? 0 : 1) << row.result;
        if (row.box) {
            ASSERT_FALSE(sink.transcript().empty()) << row.result;
            EXPECT_EQ(sink.transcript().back().lines,
                      (std::vector<std::string>{row.text, "Further processing is not possible."}));
        } else {
            EXPECT_EQ(frame.status, row.text);
        }
    }
    // A processor log that is still open holds the request until the processor has ended.
    eetest::RecordingFrame log;
    // While a processor log window is registered, a processing request is held in waitingCommand,
    // and a system command is sent to that window.
    EquationProcessor().log().set(log.mainWindowHandle());
    OnProcessModel(3);
    EXPECT_EQ(EquationEditor().waitingCommand, std::optional<int>(3));
    EXPECT_EQ(log.take(platform::WM_SYSCOMMAND).size(), 1u);
    OnProcessorExited();
    EXPECT_EQ(frame.take(UM_PROCESS_MODEL).size(), 1u);
    OnProcessingDone(3, 0);
    EXPECT_FALSE(EquationEditor().waitingCommand);
    EXPECT_EQ(ProcessingCommandName(-4), std::string("Checking Model"));
    EXPECT_EQ(ProcessingCommandName(9), std::string("Complete Processing"));
}

TEST_F(ModelCommands, TheModelProcessorReadsTheSavedFileUpToItsNul)
{
    start();
    frame.type(kMain);
    SaveCommand();
    const std::string path = models + "/x1.mf3";
    ASSERT_EQ(read(path), withNul(kMain));
    // ttparse_file hands the parsed class back through this pointer, and the test releases it with
    // ttfree_class.
    ClassRec* parsed = nullptr;
    std::vector<std::string> errors;
    // The callback receives the line, the token and the message of each parse error. The other
    // text arguments are ignored.
    const auto collect = [&errors](const char*, const char*, const char*, int line, const char* token,
                                   const char* message) {
        errors.push_back(std::to_string(line) + " " + token + ": " + message);
    };
    EXPECT_EQ(ttparse_file(path, 3, parsed, collect), 0);
    EXPECT_TRUE(errors.empty()) << errors.front();
    ASSERT_NE(parsed, nullptr);
    ttfree_class(parsed);
    // Nothing follows the NUL in a saved file: a file that goes on after it is damaged, and is
    // refused where it goes on rather than read without what follows.
    const int lines = static_cast<int>(std::count(kMain.begin(), kMain.end(), '\n'));
    ASSERT_TRUE(platform::writeFileAtomically(path, read(path) + "garbage that is not Keldor"));
    parsed = nullptr;
    // A file that goes on after its NUL is refused with -2, and no class is handed back.
    EXPECT_EQ(ttparse_file(path, 3, parsed, collect), -2);
    EXPECT_EQ(parsed, nullptr);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.front(), std::to_string(lines + 1) + " \"garbage\": the file goes on after its NUL byte.");
}
