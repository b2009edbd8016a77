// Choosers shown as Qt dialogs and driven as a user would, the same round
// trip through the scripted sink, and printing to PDF through our own printer
// dialog.
#include "platform/core/file_system.h"
#include "platform/core/message_sink.h"
#include "platform/qt/printing.h"
#include "platform/qt/qt_choosers.h"
#include "platform/testing/qt_support.h"
#include "platform/testing/temp_dir.h"

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLineEdit>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QTest>

using namespace platform;

namespace {

/// What a caller does with the choosers: saves a text under a name the user
/// gives, then opens a file the user picks and reads it.
bool saveExperiment(const std::string& directory, const std::string& text)
{
    FileChooserRequest request;
    request.mode = FileChooserMode::Save;
    request.title = "Save Experiment As";
    request.directory = directory;
    // The filter text pairs each label with a pattern, split by bars and ended by a double bar;
    // the scripted test expects two filters from it, and the Qt dialog shows the "*.*" pattern as
    // "*".
    request.filters = parseFilterText("Simulation Experiment (*.p)|*.p|All Files (*.*)|*.*||");
    request.defaultExtension = "*.p";
    // An empty optional means the user cancelled, and the short-circuit then skips the write, so a
    // cancel returns false and nothing reaches the disk.
    std::optional<std::string> path = chooserSink().chooseFile(request);
    return path && writeFileAtomically(*path, text);
}

std::optional<std::string> openExperiment(const std::string& directory)
{
    // No mode is set here, yet the scripted test records Open for this request, so Open is the
    // request's default mode.
    FileChooserRequest request;
    request.title = "Select the simulation experiment";
    request.directory = directory;
    request.filters = parseFilterText("Simulation Experiment (*.p)|*.p|All Files (*.*)|*.*||");
    std::optional<std::string> path = chooserSink().chooseFile(request);
    // A cancelled chooser and a failed read both give nullopt, so a caller cannot tell them apart.
    return path ? readFile(*path) : std::nullopt;
}

/// Draws one frame on one page.
class FramePrintout : public Printout {
public:
    // The title given to Printout is what the print request later carries as its documentTitle, as
    // the last test checks.
    FramePrintout() : Printout("Orvanta Simulator") {}
    // Only page 1 is reported, so printing stops after a single page.
    bool hasPage(int page) override { return page == 1; }
    void printPage(int, DeviceContext& context, int width, int height) override
    {
        // The frame starts at (10,10) and takes the page width and height less 10, so it scales
        // with the page whatever the printer resolution.
        context.rectangle(10, 10, width - 10, height - 10);
    }
};

/// Types a name into the file dialog's name field, as the user does.
void typeFileName(QFileDialog& dialog, const char* name)
{
    // The field is found by its object name, so this relies on the widget-based dialog; an ASSERT
    // in a void helper returns only from the helper, so the calling lambda carries on after a
    // failure.
    auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(field, nullptr);
    field->setText(QString::fromUtf8(name));
}

class QtChoosers : public ::testing::Test {
protected:
    // A Qt application object has to exist before any dialog or widget is built.
    void SetUp() override { testsupport::testApplication(); }

    testsupport::TempDir m_dir;
    ScriptedMessageSink m_boxes;
    // Declared after m_boxes, so the scoped sink is built after it and destroyed first, and every
    // message box a test raises goes to the scripted sink.
    ScopedMessageSink m_useBoxes{m_boxes};
};

} // namespace

TEST_F(QtChoosers, TheScriptedSinkDrivesASaveAndOpenRoundTrip)
{
    // The scripted sink records each request in its transcript and answers from a queue filled in
    // advance.
    ScriptedChooserSink sink;
    ScopedChooserSink use(sink);
    std::string path = m_dir.file("exp1.p");
    // One answer for the save and one for the open; once both are used, later choosers get no
    // answer and come back empty, as the cancel checks at the end expect.
    sink.answerFile(path);
    sink.answerFile(path);
    ASSERT_TRUE(saveExperiment(m_dir.path(), "#Pvalue\nm 2\n"));
    EXPECT_EQ(openExperiment(m_dir.path()), "#Pvalue\nm 2\n");
    ASSERT_EQ(sink.transcript().size(), 2u);
    EXPECT_EQ(sink.transcript()[0].file.mode, FileChooserMode::Save);
    EXPECT_EQ(sink.transcript()[0].file.title, "Save Experiment As");
    EXPECT_EQ(sink.transcript()[1].file.mode, FileChooserMode::Open);
    EXPECT_EQ(sink.transcript()[1].file.filters.size(), 2u);

    // Cancelled choosers save and open nothing.
    EXPECT_FALSE(saveExperiment(m_dir.path(), "lost"));
    EXPECT_EQ(openExperiment(m_dir.path()), std::nullopt);
}

TEST_F(QtChoosers, QtFileDialogsDriveTheSameRoundTripWithFiltersAndTheDefaultExtension)
{
    // Real QFileDialogs run modally; each answerNextModal handler runs on the next modal widget
    // and plays the user's part before the blocking call returns.
    QtChooserSink qtSink;
    ScopedChooserSink use(qtSink);
    QStringList filters;
    bool saving = false;
    // Captured by reference so the checks after the save can see what the dialog showed.
    testsupport::answerNextModal([&](QWidget& modal) {
        auto* dialog = qobject_cast<QFileDialog*>(&modal);
        ASSERT_NE(dialog, nullptr);
        filters = dialog->nameFilters();
        saving = dialog->acceptMode() == QFileDialog::AcceptSave;
        // Typed without an extension, so finding "exp2.p" afterwards proves the sink added the
        // default one.
        typeFileName(*dialog, "exp2");
        static_cast<QDialog*>(dialog)->accept(); // as its Save, Open or Choose button
    });
    ASSERT_TRUE(saveExperiment(m_dir.path(), "#Pvalue\nk 40\n"));
    EXPECT_TRUE(saving);
    EXPECT_EQ(filters, (QStringList{"Simulation Experiment (*.p)", "All Files (*)"}));
    ASSERT_TRUE(fileExists(m_dir.file("exp2.p"))) << "the default extension was added";

    testsupport::answerNextModal([&](QWidget& modal) {
        auto* dialog = qobject_cast<QFileDialog*>(&modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
        typeFileName(*dialog, "exp2.p");
        static_cast<QDialog*>(dialog)->accept(); // as its Save, Open or Choose button
    });
    EXPECT_EQ(openExperiment(m_dir.path()), "#Pvalue\nk 40\n");

    // Rejecting works like the Cancel button, so the open yields nullopt.
    testsupport::answerNextModal([](QWidget& modal) { static_cast<QDialog&>(modal).reject(); });
    EXPECT_EQ(openExperiment(m_dir.path()), std::nullopt);

    // The folder chooser gives the folder the user went into.
    std::string out = m_dir.mkdir("code");
    testsupport::answerNextModal([&](QWidget& modal) {
        auto* dialog = qobject_cast<QFileDialog*>(&modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "Select the output directory");
        EXPECT_EQ(dialog->labelText(QFileDialog::LookIn), "Choose a destination folder for the code files:");
        // Moving the dialog into the new folder stands for the user navigating there; the answer
        // is that folder, not the starting directory.
        dialog->setDirectory(QString::fromStdString(out));
        static_cast<QDialog*>(dialog)->accept(); // as its Save, Open or Choose button
    });
    // The braced request fills the folder chooser's fields in order: window title, starting
    // directory, a field left at 0, and the label text.
    EXPECT_EQ(chooserSink().chooseFolder(
                  {"Select the output directory", m_dir.path(), 0, "Choose a destination folder for the code files:"}),
              out);
}

TEST_F(QtChoosers, PrinterSetupIsOurOwnDialogOfPaperOrientationAndPdfFile)
{
    QtChooserSink qtSink;
    ScopedChooserSink use(qtSink);
    // setupPrinter shows the printer setup dialog and writes the accepted choices into this
    // printer.
    QPrinter printer;
    std::string pdf = m_dir.file("plot.pdf");
    testsupport::answerNextModal([&](QWidget& modal) {
        auto* dialog = dynamic_cast<PrinterDialog*>(&modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->objectName(), "DLG_PRINTERSETUP");
        EXPECT_EQ(dialog->text(ID_PRINTER_NAME), "PDF file");
        EXPECT_EQ(dialog->text(ID_PRINTER_FILE), PrinterSettings::defaults().outputFile);
        // The file is blanked first to check that OK refuses to close the dialog without one.
        dialog->setText(ID_PRINTER_FILE, "");
        dialog->selectIndex(ID_PRINTER_PAPER, dialog->findItem(ID_PRINTER_PAPER, "Letter"));
        QTest::mouseClick(dialog->control(ID_PRINTER_LANDSCAPE), Qt::LeftButton);
        QTest::mouseClick(dialog->control(IDOK), Qt::LeftButton);
        EXPECT_FALSE(dialog->hasEnded()) << "no file named yet";
        EXPECT_EQ(dialog->text(ID_PRINTER_STATUS), "No file given to print to.");
        dialog->setText(ID_PRINTER_FILE, pdf);
        testsupport::grabToPng(*dialog, "printer_setup");
        QTest::mouseClick(dialog->control(IDOK), Qt::LeftButton);
    });
    ASSERT_TRUE(setupPrinter(printer));
    EXPECT_EQ(printer.outputFormat(), QPrinter::PdfFormat);
    EXPECT_EQ(printer.outputFileName().toStdString(), pdf);
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
    EXPECT_EQ(printer.pageLayout().pageSize().id(), QPageSize::Letter);
    EXPECT_EQ(printerSettings(printer).paper, "Letter");

    // Escape cancels the dialog, so setupPrinter must leave the printer as the first setup left
    // it.
    testsupport::answerNextModal([](QWidget& modal) { QTest::keyClick(&modal, Qt::Key_Escape); });
    EXPECT_FALSE(setupPrinter(printer));
    EXPECT_EQ(printer.outputFileName().toStdString(), pdf) << "a cancelled setup changes nothing";
}

TEST_F(QtChoosers, ThePrinterDialogBrowsesForItsFileThroughTheChooserSink)
{
    ScriptedChooserSink sink;
    ScopedChooserSink use(sink);
    PrinterRequest request;
    // With setup false the dialog is built as the print dialog, which has its own object name, a
    // title of "Print: " plus the document title, and OK labelled "&Print".
    request.setup = false;
    request.documentTitle = "Orvanta Simulator";
    request.settings.outputFile = m_dir.file("first.pdf");
    PrinterDialog dialog(request, nullptr);
    EXPECT_EQ(dialog.objectName(), "DLG_PRINT");
    EXPECT_EQ(dialog.windowTitle(), "Print: Orvanta Simulator");
    EXPECT_EQ(dialog.text(IDOK), "&Print");
    EXPECT_TRUE(dialog.isChecked(ID_PRINTER_PORTRAIT));

    // Browse builds a save request from the current file, split into directory and file name, with
    // a default extension of "pdf", not the "*.p" form used above.
    sink.answerFile(m_dir.file("second.pdf"));
    QTest::mouseClick(dialog.control(ID_PRINTER_BROWSE), Qt::LeftButton);
    EXPECT_EQ(dialog.text(ID_PRINTER_FILE), m_dir.file("second.pdf"));
    ASSERT_EQ(sink.transcript().size(), 1u);
    const FileChooserRequest& asked = sink.transcript()[0].file;
    EXPECT_EQ(asked.mode, FileChooserMode::Save);
    EXPECT_EQ(asked.directory, m_dir.path());
    EXPECT_EQ(asked.fileName, "first.pdf");
    EXPECT_EQ(asked.defaultExtension, "pdf");
    EXPECT_EQ(asked.owner, dialog.handle());

    // No answer is queued now, so the chooser comes back empty and the dialog keeps both its text
    // and its settings.
    QTest::mouseClick(dialog.control(ID_PRINTER_BROWSE), Qt::LeftButton); // cancelled: the file stays
    EXPECT_EQ(dialog.text(ID_PRINTER_FILE), m_dir.file("second.pdf"));
    EXPECT_EQ(dialog.settings().outputFile, m_dir.file("second.pdf"));
}

TEST_F(QtChoosers, PrintingAsksForThePdfFileAndWritesIt)
{
    ScriptedChooserSink sink;
    ScopedChooserSink use(sink);
    PrinterSettings chosen;
    chosen.outputFile = m_dir.file("printed.pdf");
    chosen.landscape = true;
    // The first print gets these settings; the nullopt answer queued next makes the second print a
    // cancel.
    sink.answerPrinter(chosen);
    sink.answerPrinter(std::nullopt);

    QPrinter printer(QPrinter::HighResolution);
    FramePrintout printout;
    // printDocument gets settings from the sink, then renders the printout into the chosen PDF
    // file.
    ASSERT_TRUE(printDocument(printout, printer, true));
    std::optional<std::string> bytes = readFile(chosen.outputFile);
    ASSERT_TRUE(bytes);
    // rfind starting at position 0 can only match at the start, so this checks that the bytes
    // begin with "%PDF".
    EXPECT_EQ(bytes->rfind("%PDF", 0), 0u);
    // Only one request so far, though two answers are queued; the second waits for the next print.
    ASSERT_EQ(sink.transcript().size(), 1u);
    EXPECT_FALSE(sink.transcript()[0].printer.setup);
    EXPECT_EQ(sink.transcript()[0].printer.documentTitle, "Orvanta Simulator");

    // Cancel prints nothing.
    ASSERT_EQ(deleteFile(chosen.outputFile), 0);
    EXPECT_FALSE(printDocument(printout, printer, true));
    EXPECT_FALSE(fileExists(chosen.outputFile));
}

