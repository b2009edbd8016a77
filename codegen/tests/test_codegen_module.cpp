// The loadable generator as a program uses it: an offscreen host that links only the
// shared libraries loads orvantacod.so from a directory, fills its dialog and
// generates; the files equal those of the command-line driver. The module's boxes,
// choosers and window tables are the host's, it is gone once released, and a missing
// module or entry is reported by the caller.
#include "common/code_generator_module.h"
#include "common/message_boxes.h"
#include "common/startup.h"
#include "codegen/tests/program_runner.h"
#include "platform/core/choosers.h"
#include "platform/core/file_system.h"
#include "platform/core/message_sink.h"
#include "platform/core/window_registry.h"
#include "platform/qt/window_widgets.h"
#include "platform/testing/qt_support.h"
#include "platform/testing/temp_dir.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include <cstdio>
#include <dlfcn.h>

using testsupport::findControl;

namespace {

// The module directory, the crank fixtures and the command-line driver's path come from build-time
// macros; the driver's files are what the module's dialog output must equal.
const std::string kModuleDirectory = CODEGEN_MODULE_DIR;
const std::string kFixtures = CODEGEN_FIXTURES;
const std::string kDriver = CODEGEN_DRIVER;

// Control identifiers that the tests pass to findControl in the generator dialog and its submodel
// chooser; each must match the identifier the module gives that widget, or the lookup reaches the
// wrong control or none.
constexpr int kProgress = 1001, kSFunction = 1003, kStandAlone = 1008, kOutputDirectory = 1011, kGenerate = 1012,
              kFunction = 1015, kAfterTheRun = 1018, kStatus = 1025, kSubmodelList = 1029, kFunctionName = 1031;

/// Whether the module is still loaded in this process.
bool moduleLoaded()
{
    // RTLD_NOLOAD makes dlopen return a handle only when the library is already mapped in this
    // process, without loading it. A handle found this way still raises the reference count, so it
    // is closed at once to leave the count as it was.
    void* handle = dlopen(CodeGeneratorModulePath(kModuleDirectory).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    // Only the library's presence matters here, so the handle is never used after it is closed.
    return handle != nullptr;
}

/// Every file of a folder by name with its contents.
std::map<std::string, std::string> folderContents(const std::string& folder)
{
    // A std::map sorts by name, so two folders compare equal with == exactly when they hold the
    // same names with the same contents.
    std::map<std::string, std::string> files;
    // value_or turns a missing or unreadable folder into an empty list, so the map comes back
    // empty instead of failing; the dot entries are skipped in case the listing includes them.
    for (const std::string& name : platform::listDirectory(folder).value_or(std::vector<std::string>{}))
        if (name != "." && name != "..")
            files[name] = testsupport::readText(platform::joinPath(folder, name));
    return files;
}

// The fixture copies the crank model and its experiment into a fresh temporary directory and gives
// the module a host window that owns its boxes. Scripted sinks capture every message box and
// chooser for the whole test.
class CodegenModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The model file and three experiment files share the base name crank, matching the model
        // path dir.file("crankrg1") and the experiment "crank" passed to RunCodeGenerator.
        for (const char* file : {"crankrg1.e", "crank.p", "crank.r", "crank.u"})
            dir.write(file, testsupport::readText(kFixtures + "/" + file));
        host.setWindowTitle("host");
        // The host is registered under a window class with a handler that ignores its messages.
        // Its handle is what the module must find to parent its dialog, and what boxes report as
        // their owner.
        hostHandle = platform::attachWindowWidget(host, "TestHostWindow", [](const platform::Message&) {});
        // Boxes raised on the host's behalf name the host as owner, as the missing-module test
        // checks.
        SetMessageOwner(hostHandle);
        // The count of top-level widgets taken here lets TearDown see any window the module leaves
        // behind.
        topLevelBefore = QApplication::topLevelWidgets().size();
    }
    void TearDown() override
    {
        // The same checks run after every test: the module is unloaded once RunCodeGenerator
        // returns, it left no top-level window, and no CodeGeneratorDialog window is still
        // registered.
        EXPECT_FALSE(moduleLoaded()) << "the module is released after each call";
        EXPECT_EQ(QApplication::topLevelWidgets().size(), topLevelBefore) << "no window of the module is left";
        EXPECT_EQ(platform::findWindowByClass("CodeGeneratorDialog"), 0u);
        // The owner is cleared before the host is detached, so no later box is owned by a handle
        // that is gone.
        SetMessageOwner(0);
        platform::detachWindowWidget(hostHandle);
    }

    /// The command-line driver's files for the same model and experiment.
    std::map<std::string, std::string> driverFiles(const std::string& options) const
    {
        // Each call writes to a fresh numbered folder, so two driver runs in one test do not
        // overwrite each other's files. driverRuns is mutable because this method is const.
        const std::string out = dir.mkdir("driver-" + std::to_string(++driverRuns));
        // Every path is single-quoted for the shell. The driver gets the experiment's base path,
        // the given options, the model file and the output folder, and its standard output is
        // discarded.
        const std::string command = "'" + kDriver + "' -experiment '" + dir.file("crank") + "' " + options + " '" +
                                    dir.file("crankrg1.e") + "' '" + out + "' > /dev/null";
        // A non-zero exit fails the test and shows the full command, but the folder is still read
        // and returned for comparison.
        EXPECT_EQ(codegentest::runCommand(command), 0) << command;
        return folderContents(out);
    }
    /// The boxes' first lines.
    std::vector<std::string> headings() const
    {
        // There is one entry per box, in order. A box without lines gives an empty string, so each
        // position still matches the transcript.
        std::vector<std::string> lines;
        for (const platform::MessageBoxRequest& box : sink.transcript())
            lines.push_back(box.lines.empty() ? "" : box.lines.front());
        return lines;
    }

    // Members are built in declaration order: the application exists before the host widget, and
    // each scoped sink is installed after the scripted sink it points to and removed before it.
    platform::Application& application = testsupport::testApplication();
    testsupport::TempDir dir;
    QWidget host;
    platform::WindowHandle hostHandle = 0;
    qsizetype topLevelBefore = 0;
    mutable int driverRuns = 0;
    platform::ScriptedMessageSink sink;
    // While this member lives, message boxes go to sink instead of the screen and are answered
    // from its queue.
    platform::ScopedMessageSink scoped{sink};
    platform::ScriptedChooserSink choosers;
    platform::ScopedChooserSink scopedChoosers{choosers};
};

// The dialog runs modally inside RunCodeGenerator, so the callback queued with answerNextModal
// drives it and records what it sees. The module is loaded and its dialog exists only while that
// call is in progress.
TEST_F(CodegenModuleTest, TheDialogWritesTheStandAloneProgramAsTheCommandLineDriverDoes)
{
    const std::string out = dir.file("program");
    // The output folder does not exist yet, so generation first asks whether to create it; the
    // queued Ok answers that box, whose first line is the first heading checked below.
    sink.queueAnswers({platform::BoxAnswer::Ok}); // create the output directory
    bool ownedByHost = false;
    bool registered = false;
    bool loadedDuring = false;
    int progress = -1;
    std::string modelName;
    std::string status;
    testsupport::answerNextModal([&](QWidget& modal) {
        ownedByHost = modal.parentWidget() == &host;
        registered = platform::findWindowByClass("CodeGeneratorDialog") != 0;
        loadedDuring = moduleLoaded();
        modelName = findControl<QLineEdit>(modal, 1005)->text().toStdString();
        // The test chooses the stand-alone program with simulation output after the run, which
        // matches the driver option "-output after" used for the comparison.
        findControl<QRadioButton>(modal, kStandAlone)->click();
        findControl<QRadioButton>(modal, kAfterTheRun)->click();
        findControl<QLineEdit>(modal, kOutputDirectory)->setText(QString::fromStdString(out));
        // Generation completes inside the click, so the progress bar and the status label already
        // hold their final values when they are read next.
        findControl<QPushButton>(modal, kGenerate)->click();
        progress = findControl<QProgressBar>(modal, kProgress)->value();
        status = findControl<QLabel>(modal, kStatus)->text().toStdString();
        // Rejecting the dialog closes it with Cancel, and RunCodeGenerator then returns 0.
        static_cast<QDialog&>(modal).reject();
    });
    EXPECT_EQ(RunCodeGenerator(dir.file("crankrg1").c_str(), "crank", nullptr, kModuleDirectory), 0)
        << "left with Cancel";
    EXPECT_EQ(status, "Stand-alone program written to " + out + " (10 files)");
    EXPECT_TRUE(ownedByHost) << "the module finds the host's window by its handle";
    EXPECT_TRUE(registered);
    // This confirms that moduleLoaded can detect the library at all, so the TearDown check that it
    // is gone means something.
    EXPECT_TRUE(loadedDuring) << "the check of its release can see it";
    EXPECT_EQ(modelName, "crankrg1");
    EXPECT_EQ(progress, 100);
    // the module's boxes reach the host's sink: one copy of the shared libraries
    ASSERT_EQ(headings(), (std::vector<std::string>{"The given output directory does not exist,",
                                                     "Stand-alone code generated successfully"}));
    EXPECT_EQ(sink.transcript()[1].caption, "Orvanta Message");
    // The success box ends with the output folder, indented by four spaces.
    EXPECT_EQ(sink.transcript()[1].lines.back(), "    " + out);

    const std::map<std::string, std::string> written = folderContents(out);
    EXPECT_EQ(written.size(), 10u);
    // The dialog's ten files must equal, name for name and byte for byte, those the driver writes
    // with the same output option.
    EXPECT_EQ(written, driverFiles("-output after"));

    // the program written compiles and runs
    const codegentest::ProgramRun run = codegentest::compileAndRun(out, codegentest::kStrictFlags);
    EXPECT_EQ(run.compileStatus, 0) << run.compileOutput;
    EXPECT_EQ(run.runStatus, 0) << run.errors;
    EXPECT_FALSE(run.blocks.empty());
}

// An experiment without its parameter file: the dialog's generation names the file and the
// parameters and initial conditions the program gives 0, and writes the program.
TEST_F(CodegenModuleTest, TheDialogNamesWhatTheExperimentLeavesOut)
{
    // Removing crank.p leaves the experiment without its parameter file while the other files
    // stay.
    std::remove(dir.file("crank.p").c_str());
    const std::string out = dir.mkdir("program");
    testsupport::answerNextModal([&](QWidget& modal) {
        findControl<QRadioButton>(modal, kStandAlone)->click();
        findControl<QLineEdit>(modal, kOutputDirectory)->setText(QString::fromStdString(out));
        findControl<QPushButton>(modal, kGenerate)->click();
        static_cast<QDialog&>(modal).reject();
    });
    EXPECT_EQ(RunCodeGenerator(dir.file("crankrg1").c_str(), "crank", nullptr, kModuleDirectory), 0);
    // One warning names the unreadable file, two boxes then list the parameters and the initial
    // conditions that default to 0, and generation still succeeds.
    ASSERT_EQ(headings(), (std::vector<std::string>{"These files of the experiment could not be read:",
                                                     "While reading Parameters or Initial Conditions:",
                                                     "While reading Parameters or Initial Conditions:",
                                                     "Stand-alone code generated successfully"}));
    EXPECT_EQ(sink.transcript()[0].caption, "Orvanta Warning");
    EXPECT_EQ(sink.transcript()[0].lines,
              (std::vector<std::string>{sink.transcript()[0].lines[0], dir.file("crank.p"), "No such file or directory",
                                        "", "Generated code will contain default settings for what they give"}));
    // Five parameters lack a value; the first one listed is motor`amp, a backquoted submodel path.
    EXPECT_EQ(sink.transcript()[1].lines[1], "warning: 5 parameters without a value, 0 is used:");
    EXPECT_EQ(sink.transcript()[1].lines[2], "motor`amp");
    EXPECT_EQ(sink.transcript()[2].lines[1], "warning: 3 initial conditions without a value, 0 is used:");
    EXPECT_TRUE(platform::fileExists(out + "/xxmain.c"));
}

TEST_F(CodegenModuleTest, BlocksAreChosenInTheChooserAndTheOutputFolderThroughTheScriptedChooser)
{
    // Only the S-function folder is queued as a chooser answer; the second generation types its
    // folder into the field, so only one folder request should occur.
    const std::string sfunction = dir.mkdir("sfunction");
    const std::string function = dir.mkdir("function");
    choosers.answerFolder(sfunction);
    std::string secondPreset;
    std::string secondProposal;
    testsupport::answerNextModal([&](QWidget& modal) {
        // S-function is the output kind the dialog starts with.
        EXPECT_TRUE(findControl<QRadioButton>(modal, kSFunction)->isChecked());
        // no output directory: the folder chooser asks after the submodel chooser
        testsupport::answerNextModal([&](QWidget& chooser) {
            auto* list = findControl<QListWidget>(chooser, kSubmodelList);
            const QList<QListWidgetItem*> crank = list->findItems("crank", Qt::MatchExactly);
            ASSERT_EQ(crank.size(), 1);
            list->setCurrentItem(crank.front());
            findControl<QLineEdit>(chooser, kFunctionName)->setText("crankmod");
            findControl<QPushButton>(chooser, platform::IDOK)->click();
        });
        // With the output directory empty, Generate opens the submodel chooser first and then the
        // folder chooser, whose queued answer fills the field.
        findControl<QPushButton>(modal, kGenerate)->click();
        EXPECT_EQ(findControl<QLineEdit>(modal, kOutputDirectory)->text().toStdString(), sfunction);

        // the next generation offers the submodel chosen last
        findControl<QRadioButton>(modal, kFunction)->click();
        findControl<QLineEdit>(modal, kOutputDirectory)->setText(QString::fromStdString(function));
        testsupport::answerNextModal([&](QWidget& chooser) {
            auto* list = findControl<QListWidget>(chooser, kSubmodelList);
            // The preset is recorded only when the current item is also selected, so a current
            // item alone does not count as an offered choice.
            secondPreset = list->currentItem() && list->currentItem()->isSelected()
                               ? list->currentItem()->text().toStdString()
                               : "";
            // The proposal is read before it is overwritten: it is the submodel's name again, not
            // the name typed in the first generation.
            secondProposal = findControl<QLineEdit>(chooser, kFunctionName)->text().toStdString();
            findControl<QLineEdit>(chooser, kFunctionName)->setText("crankfn");
            findControl<QPushButton>(chooser, platform::IDOK)->click();
        });
        findControl<QPushButton>(modal, kGenerate)->click();
        static_cast<QDialog&>(modal).reject();
    });
    EXPECT_EQ(RunCodeGenerator(dir.file("crankrg1").c_str(), "crank", nullptr, kModuleDirectory), 0);

    // Only the first generation asked for a folder, and it started in the model's directory.
    ASSERT_EQ(choosers.transcript().size(), 1u);
    EXPECT_EQ(choosers.transcript()[0].folder.start, dir.path());
    EXPECT_EQ(secondPreset, "crank");
    EXPECT_EQ(secondProposal, "crank");
    EXPECT_EQ(headings(), (std::vector<std::string>{"S-Function code generated successfully",
                                                     "Submodel code generated successfully"}));
    // The sixth line of the S-function success box names the source file after the chosen function
    // name.
    EXPECT_EQ(sink.transcript()[0].lines[5], "    crankmod.c");

    // Each folder must equal the driver's output for the same submodel, function name and output
    // kind.
    EXPECT_EQ(folderContents(sfunction), driverFiles("-submodel crank -function crankmod -sfunction"));
    EXPECT_EQ(folderContents(function), driverFiles("-submodel crank -function crankfn"));
    EXPECT_EQ(folderContents(function).count("xxmain.c"), 1u);
}

TEST_F(CodegenModuleTest, TheCallerReportsAMissingModuleOrEntryAndGoesOn)
{
    // An empty directory holds no module, so loading fails, the entry returns -1 and exactly one
    // box appears, owned by the host.
    testsupport::TempDir empty;
    EXPECT_EQ(RunCodeGenerator("m", nullptr, nullptr, empty.path()), -1);
    ASSERT_EQ(sink.transcript().size(), 1u);
    EXPECT_EQ(sink.transcript()[0].caption, "Orvanta: Message");
    EXPECT_EQ(sink.transcript()[0].owner, hostHandle);
    EXPECT_EQ(sink.transcript()[0].lines,
              (std::vector<std::string>{"Could not load 'orvantacod.so'",
                                        "Could not load '" + empty.file("orvantacod.so") +
                                            "': No such file or directory"}));

    // a library of that name without the entry
    sink.clear();
    testsupport::TempDir broken;
    // BARE_LIBRARY is a build-time path to a library that loads but lacks the entry
    // GenerateCCodePopup, which gives the corrupt-library message instead.
    broken.write("orvantacod.so", testsupport::readText(BARE_LIBRARY));
    EXPECT_EQ(RunCodeGenerator("m", nullptr, nullptr, broken.path()), -1);
    ASSERT_EQ(sink.transcript().size(), 1u);
    EXPECT_EQ(sink.transcript()[0].lines,
              (std::vector<std::string>{"DLL 'orvantacod.so' is corrupt",
                                        "Library '" + broken.file("orvantacod.so") +
                                            "' has no entry 'GenerateCCodePopup'"}));

    // a file that is no library at all
    sink.clear();
    testsupport::TempDir text;
    // Text in place of a library only has to fail loading; only the heading is checked, since the
    // loader's detail text is not fixed.
    text.write("orvantacod.so", "not a library");
    EXPECT_EQ(RunCodeGenerator("m", nullptr, nullptr, text.path()), -1);
    EXPECT_EQ(headings(), (std::vector<std::string>{"Could not load 'orvantacod.so'"}));

    // a pipe at the module's name, which the loader would wait on for a writer
    sink.clear();
    testsupport::TempDir piped;
    // A named pipe sits at the module's path. The kind of file is checked before any load is
    // attempted, and the message states that it is not a regular file.
    const testsupport::PipeReleaser pipe(piped.file("orvantacod.so"));
    EXPECT_EQ(RunCodeGenerator("m", nullptr, nullptr, piped.path()), -1);
    ASSERT_EQ(sink.transcript().size(), 1u);
    EXPECT_EQ(sink.transcript()[0].lines,
              (std::vector<std::string>{"Could not load 'orvantacod.so'",
                                        "Could not load '" + pipe.path() + "': it is not a regular file"}));

    // without a directory the module is looked for in the installation directory, by absolute path
    const std::string install = Startup().InstallDirectory;
    Startup().InstallDirectory = kModuleDirectory;
    EXPECT_EQ(CodeGeneratorModulePath(), kModuleDirectory + "/orvantacod.so");
    // With the install directory empty, the module path falls back to the directory of the running
    // executable.
    Startup().InstallDirectory.clear();
    EXPECT_EQ(CodeGeneratorModulePath(), platform::executableDirectory() + "/orvantacod.so");
    Startup().InstallDirectory = install;
}

} // namespace
