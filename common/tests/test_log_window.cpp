// The log window: appending, kept text between openings, closing on request,
// the out-of-space question, printing and what the window shows.
#include "common/log_window.h"

#include "common/startup.h"
#include "platform/core/choosers.h"
#include "platform/core/device_context.h"
#include "platform/core/file_system.h"
#include "platform/core/message_sink.h"
#include "platform/core/window_messages.h"
#include "platform/testing/qt_support.h"
#include "platform/testing/temp_dir.h"
#include "test_application.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include <QAction>
#include <QFile>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QPrinter>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>
#include <cstdlib>
#include <memory>

using namespace platform;

namespace {

// A directory that cannot be listed counts as holding none.
std::vector<std::string> quernFiles(const std::string& directory)
{
    std::vector<std::string> found;
    for (const std::string& name : listDirectory(directory).value_or(std::vector<std::string>{}))
        if (name.rfind("quern", 0) == 0)
            found.push_back(name);
    return found;
}

// Each test gets a fresh temporary working directory, a log owner widget, the keep setting cleared
// and the standard text limits, because these are all process-wide log settings that earlier tests
// change.
class LogWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The application object must exist before any widget is made.
        testApplication();
        // Kept log files are written to the working directory, so they land in this test's
        // temporary directory.
        Startup().WorkingDirectory = m_dir.path();
        m_owner = std::make_unique<QWidget>();
        m_owner->setGeometry(40, 30, 200, 100);
        SetLogOwner(m_owner.get());
        SetLogKeepSetting(nullptr);
        SetLogTextLimit(kLogCharacterLimit, kLogLineLimit);
    }
    void TearDown() override
    {
        // Deletes a log left open, drops its kept file, then flushes deferred deletes so no
        // half-deleted window reaches the next test.
        if (TQNLogWindow* window = LogWindow())
            delete window;
        DeleteLogTempFile();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    /// Closes the log window as the user does and lets Qt delete it.
    void closeLog()
    {
        ASSERT_NE(LogWindow(), nullptr);
        LogWindow()->close();
        // close schedules deletion; flushing it makes LogWindow() and LogNotCreated() reflect the
        // closed state at once.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    testsupport::TempDir m_dir;
    std::unique_ptr<QWidget> m_owner;
    ScriptedMessageSink m_sink;
    // Declared after m_sink, so the sink is installed for the whole test and removed before it is
    // destroyed.
    ScopedMessageSink m_scoped{m_sink};
};

} // namespace

// Appending after a close recreates the window with the last caption. Every append adds a line end
// and "\r\n" becomes "\n": "…pend\r\n" gives "…pend\n\n", "" gives "\n", and "two\r\nlines" gives
// "two\nlines\n".
TEST_F(LogWindowTest, AppendCreatesTheWindowAndEndsEveryTextWithALineEnd)
{
    ShowLog("first caption");
    closeLog();
    ASSERT_EQ(LogNotCreated(), 1);
    AppendLog("Diagnostics on: pend\r\n");
    AppendLog("");
    AppendLog("two\r\nlines");
    ASSERT_EQ(LogNotCreated(), 0);
    EXPECT_EQ(LogWindow()->windowTitle().toStdString(), "first caption");
    EXPECT_EQ(LogWindow()->text(), "Diagnostics on: pend\n\n\ntwo\nlines\n");
    EXPECT_TRUE(LogWindow()->edit()->isReadOnly());
    EXPECT_EQ(LogWindow()->edit()->objectName().toStdString(), "id777");
    EXPECT_TRUE(testsupport::showsWindowIcon(*LogWindow(), "IC_LOG22"));
    EXPECT_TRUE(m_sink.transcript().empty());
}

TEST_F(LogWindowTest, AppendGoesToTheEndAndKeepsTheUsersSelection)
{
    ShowLog("log");
    AppendLog("alpha");
    AppendLog("beta");
    QTextCursor selection(LogWindow()->edit()->document());
    // Selects characters 1 to 4 of the first line, "lph"; the append must leave this selection and
    // the caret's line alone.
    selection.setPosition(1);
    selection.setPosition(4, QTextCursor::KeepAnchor);
    LogWindow()->edit()->setTextCursor(selection);
    AppendLog("gamma");
    EXPECT_EQ(LogWindow()->text(), "alpha\nbeta\ngamma\n");
    EXPECT_EQ(LogWindow()->edit()->textCursor().selectedText().toStdString(), "lph");
    EXPECT_EQ(GetLogCaretLine(), 0);
}

TEST_F(LogWindowTest, EveryAppendShowsTheLastLine)
{
    ShowLog("MP: Diagnostics - pend");
    QPlainTextEdit* edit = LogWindow()->edit();
    for (int i = 0; i < 200; ++i)
        AppendLog("line " + std::to_string(i));
    AppendLog("-------------- ready -------------");
    // The scroll position is checked only after pending layout has run.
    QCoreApplication::processEvents();
    // The line at the foot of the text area is the last one written.
    const QTextCursor foot = edit->cursorForPosition(QPoint(4, edit->viewport()->height() - 4));
    EXPECT_GE(foot.blockNumber(), 200);
    EXPECT_EQ(edit->verticalScrollBar()->value(), edit->verticalScrollBar()->maximum());
    // Without a positive maximum the previous check would hold trivially.
    EXPECT_GT(edit->verticalScrollBar()->maximum(), 0);
}

TEST(LogPlacement, ALogGoesBesideTheCallersFrameWhereItFitsFirst)
{
    // Worked positions for an 808 by 365 log: right of {100,600} is x 700; on the left 850 − 808 =
    // 42; below 40 + 590 = 630; above 420 − 365 = 55; a full-screen caller leaves it at the right
    // edge, 1600 − 808 = 792, y 0.
    const QRect screen(0, 0, 1600, 1000);
    const QSize log(808, 365);
    const struct {
        const char* name;
        QRect caller;
        QPoint expected;
    } cases[] = {
        {"room on the right", {100, 50, 600, 500}, {700, 50}},
        {"only on the left", {850, 50, 700, 500}, {42, 50}},
        {"only below", {205, 40, 782, 590}, {205, 630}},
        {"only above", {205, 420, 782, 580}, {205, 55}},
        // A caller that fills the screen: the log stays on the screen where it covers least.
        {"nowhere", {0, 0, 1600, 1000}, {792, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QPoint at = PositionBeside(c.caller, log, screen);
        EXPECT_EQ(at, c.expected);
        // Whichever side is taken, the whole log lies on the screen.
        EXPECT_TRUE(screen.contains(QRect(at, log)));
    }
}

TEST_F(LogWindowTest, ALogReportingToAnotherWindowIsMadeBesideIt)
{
    const QRect caller(40, 30, 200, 100);
    // Cleared right after the log is made so no later test places its log beside this frame.
    SetLogCallerFrame(caller);
    ShowLog("MP: Diagnostics - pend");
    SetLogCallerFrame(QRect());
    ASSERT_NE(LogWindow(), nullptr);
    const QRect placed = LogWindow()->frameGeometry();
    EXPECT_FALSE(placed.intersects(caller));
    // QRect::right is left + width − 1, so the log starts at 240, the first column past the
    // caller.
    EXPECT_EQ(placed.left(), caller.right() + 1);
    EXPECT_EQ(placed.top(), caller.top());
}

TEST_F(LogWindowTest, KeptTextComesBackAfterCloseAndOnlyTheLatestFileRemains)
{
    // The log reads the setting through this pointer, so setting keep to 0 further down changes
    // what the next close does.
    int keep = 1;
    SetLogKeepSetting(&keep);
    ShowLog("kept");
    AppendLog("first run");
    closeLog();
    // Closing with keep set stores the text in a file, which the next ShowLog reads back.
    std::string firstFile = LogTempFileName();
    ASSERT_FALSE(firstFile.empty());
    EXPECT_EQ(testsupport::readText(firstFile), "first run\n");

    ShowLog("kept");
    EXPECT_EQ(LogWindow()->text(), "first run\n");
    AppendLog("second run");
    closeLog();
    // Each close writes a new file and deletes the previous one, so only the latest remains.
    EXPECT_FALSE(fileExists(firstFile));
    EXPECT_EQ(quernFiles(m_dir.path()).size(), 1u);
    EXPECT_EQ(testsupport::readText(LogTempFileName()), "first run\nsecond run\n");

    // Closing twice, or with no window, changes nothing.
    std::string kept = LogTempFileName();
    CloseLog();
    CloseLog();
    EXPECT_EQ(LogTempFileName(), kept);
    EXPECT_TRUE(fileExists(kept));

    // With keep off, closing deletes the kept file and clears its name.
    keep = 0;
    ShowLog("not kept");
    closeLog();
    EXPECT_TRUE(LogTempFileName().empty());
    EXPECT_TRUE(quernFiles(m_dir.path()).empty());
}

// The kept text replaces what stands at its file's name: a link there is replaced, never written
// through. A text that cannot be stored is told with the file's name.
TEST_F(LogWindowTest, TheKeptTextReplacesALinkAtItsNameAndAFailureNamesTheFile)
{
    ShowLog("kept");
    AppendLog("the text");
    const std::string outside = m_dir.write("outside.txt", "outside");
    const std::string kept = m_dir.file("kept.txt");
    ASSERT_EQ(::symlink(outside.c_str(), kept.c_str()), 0);
    // Writing must replace the link with a plain file rather than follow it into outside.txt.
    EXPECT_TRUE(LogWindow()->SaveText(kept));
    EXPECT_EQ(testsupport::readText(outside), "outside");
    EXPECT_FALSE(std::filesystem::is_symlink(kept));
    EXPECT_EQ(testsupport::readText(kept), "the text\n");

    // Its directory does not exist, so the save fails and a five-line box names the file.
    const std::string unwritable = m_dir.file("missing/kept.txt");
    m_sink.clear();
    EXPECT_FALSE(LogWindow()->SaveText(unwritable));
    EXPECT_EQ(m_sink.transcriptLines(),
              (std::vector<std::string>{"Unable to open file on current path.", "The text could not be stored.",
                                        unwritable, "Check the Templates path in General Properties,",
                                        "or consult your Orvanta manager."}));
}

TEST_F(LogWindowTest, ClearLogEmptiesTheTextAndDropsTheKeptFile)
{
    int keep = 1;
    SetLogKeepSetting(&keep);
    ShowLog("kept");
    AppendLog("old");
    closeLog();
    ShowLog("kept");
    ASSERT_FALSE(LogTempFileName().empty());
    // Clearing also resets the document's modified flag and deletes the kept file.
    ClearLog();
    EXPECT_EQ(LogWindow()->text(), "");
    EXPECT_FALSE(LogWindow()->edit()->document()->isModified());
    EXPECT_TRUE(LogTempFileName().empty());
    EXPECT_TRUE(quernFiles(m_dir.path()).empty());
}

TEST_F(LogWindowTest, CloseRequestFromAnotherProgramEndsTheWindowAndKeepsItsGeometry)
{
    ShowLog("MP: Diagnostics - pend");
    WindowHandle handle = GetLogHandle();
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(IsLogOpen(), 1);
    LogWindow()->setGeometry(120, 140, 333, 222);
    QRect placed = LogWindow()->geometry();
    // Posted as another program would send it; the loop gives it up to 50 waits of 20 ms to end
    // the window.
    ASSERT_TRUE(postMessage(handle, WM_SYSCOMMAND, SC_CLOSE, 0));
    for (int i = 0; i < 50 && !LogNotCreated(); ++i)
        QTest::qWait(20);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(LogNotCreated(), 1);
    EXPECT_EQ(IsLogOpen(), 0);
    EXPECT_EQ(GetLogHandle(), 0u);
    EXPECT_FALSE(isWindow(handle));
    LogGeometry kept = LogWindowGeometry();
    // The kept geometry matches geometry(), not frameGeometry().
    EXPECT_EQ((QRect(kept.x, kept.y, kept.width, kept.height)), placed);
}

TEST_F(LogWindowTest, WithoutOwnerTheFailureIsShownOnceForAppends)
{
    // With no owner the window cannot be made; two appends that fail show only one box.
    EXPECT_EQ(CreateLog(nullptr, "x"), 0);
    SetLogOwner(nullptr);
    AppendLog("lost");
    AppendLog("lost too");
    EXPECT_EQ(LogNotCreated(), 1);
    EXPECT_EQ(m_sink.transcriptLines(), (std::vector<std::string>{"Error popup window not created."}));
}

// The log runs out of text space at its characters or at its lines, whichever comes first; it
// never holds more, shown or hidden.
TEST_F(LogWindowTest, RunningOutOfTextSpaceAsksOnlyWhileVisibleAndTheLogNeverHoldsMore)
{
    struct Case {
        const char* name;
        std::size_t lines;
        bool visible;
        BoxAnswer answer;
        bool hiddenAfterwards;
        std::string text;
        int questions;
    };
    // The limit is 16 characters: the 11 of "0123456789\n" plus "next\n" exceed it, so the hidden
    // log is cleared and a visible one asks first. Cancel keeps the text and drops every later
    // append, even once the window is hidden, with no second question; with a 2-line limit only
    // "later" survives.
    const Case cases[] = {
        {"hidden: cleared without a question", 100, false, BoxAnswer::Ok, false, "next\nlater\n", 0},
        {"visible, OK: cleared", 100, true, BoxAnswer::Ok, false, "next\nlater\n", 1},
        {"visible, Cancel: kept, later appends dropped", 100, true, BoxAnswer::Cancel, false, "0123456789\n", 1},
        {"kept by Cancel, shown again and hidden: not cleared, nothing added", 100, true, BoxAnswer::Cancel, true,
         "0123456789\n", 1},
        {"out of lines, hidden: cleared", 2, false, BoxAnswer::Ok, false, "later\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_sink.clear();
        SetLogTextLimit(16, c.lines);
        AppendLog("0123456789");
        // ShowLog makes the already-created window visible, so the question is asked.
        if (c.visible)
            ShowLog("");
        m_sink.queueAnswers({c.answer});
        AppendLog("next");
        if (c.hiddenAfterwards) {
            ShowLog("");
            LogWindow()->hide();
        }
        AppendLog("later");
        EXPECT_EQ(LogWindow()->text(), c.text);
        EXPECT_EQ(static_cast<int>(m_sink.transcript().size()), c.questions);
        if (c.questions) {
            EXPECT_EQ(m_sink.transcript()[0].lines[0], "The edit window has run out of text space.");
        }
        // Each case starts with no window, under the limits set for it.
        delete LogWindow();
    }
}

// Short lines cost the edit far more than their characters: the log's own bound counts its lines,
// so that a program that reports without end keeps its memory.
TEST_F(LogWindowTest, TheLogHoldsNoMoreThanItsLinesWithManyShortOnes)
{
    const std::string line = "Syntax errors in: ab";
    std::size_t most = 0;
    // One and a half times the line limit, all appended without showing the window, so trimming
    // happens without a question.
    for (std::size_t i = 0; i < kLogLineLimit + kLogLineLimit / 2; ++i) {
        AppendLog(line);
        most = std::max(most, std::size_t(LogWindow()->edit()->document()->blockCount()));
    }
    EXPECT_LE(most, kLogLineLimit);
    // The most lines held stays at or within two of the limit, so the log trims as it reaches its
    // bound, not early.
    EXPECT_GT(most, kLogLineLimit - 2);
    EXPECT_TRUE(m_sink.transcript().empty());
}

TEST_F(LogWindowTest, PrintoutFillsPagesLessOneLineAndCutsLongLines)
{
    // Each page holds 52 / 13 = 4 lines less one, so 3; the final "" is the empty line after the
    // last line end. The fourth case shows a 300-character line printed as its first 255.
    struct Case {
        std::vector<std::string> lines;
        int pages;
        std::vector<std::string> calls;
    };
    // The recording context's lines are 13 pixels high: a page of 52 holds 3.
    const Case cases[] = {
        {{""}, 1, {"text 0 0 "}},
        {{"a", "b", "c", ""}, 1, {"text 0 0 a", "text 0 13 b", "text 0 26 c"}},
        {{"a", "b", "c", "d", ""}, 2, {"text 0 0 a", "text 0 13 b", "text 0 26 c", "text 0 0 d", "text 0 13 "}},
        {{std::string(300, 'x'), ""}, 1, {"text 0 0 " + std::string(255, 'x'), "text 0 13 "}},
    };
    for (const Case& c : cases) {
        RecordingDeviceContext context;
        TQNLogOut printout(c.lines);
        // The page width and height are given as 400 and 52; the last argument is a callback
        // answering true to every check, so printing never stops early.
        EXPECT_EQ(printPages(printout, context, 400, 52, [] { return true; }), c.pages);
        std::vector<std::string> texts;
        for (const std::string& call : context.calls())
            if (call.rfind("text", 0) == 0)
                texts.push_back(call);
        EXPECT_EQ(texts, c.calls);
    }
}

TEST_F(LogWindowTest, PrintingToPdfGivesAPageForTheLog)
{
    ShowLog("printed");
    for (int i = 0; i < 5; ++i)
        AppendLog("line " + std::to_string(i));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    std::string path = m_dir.file("log.pdf");
    printer.setOutputFileName(QString::fromStdString(path));
    ASSERT_TRUE(LogWindow()->print(printer, false));
    QFile pdf(QString::fromStdString(path));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    QByteArray bytes = pdf.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    // The PDF page tree counts one page for five short lines.
    EXPECT_TRUE(bytes.contains("/Count 1"));
}

TEST_F(LogWindowTest, PrintSaysWhenThereIsNoTextOrPrintingIsNotPossible)
{
    ScriptedChooserSink choosers;
    ScopedChooserSink useChoosers{choosers};
    PrinterSettings paper = PrinterSettings::defaults();
    paper.outputFile = m_dir.file("log.pdf");
    // A plain file where a folder is needed makes unwritable's output path impossible to create.
    ASSERT_TRUE(writeFileAtomically(m_dir.file("plain"), "not a folder"));
    PrinterSettings unwritable = paper;
    unwritable.outputFile = m_dir.file("plain") + "/log.pdf";
    struct Case {
        std::vector<std::string> appended;
        std::optional<PrinterSettings> chosen; ///< the print dialog's answer, when it is asked
        std::vector<std::string> said;
    };
    // Text that is empty or only whitespace gets the no-text box and no print dialog; a dialog
    // answer of no value means the user cancelled, and nothing is said.
    const Case cases[] = {
        {{}, paper, {"There is no text to be printed."}},
        {{"", " \t"}, paper, {"There is no text to be printed."}},
        {{"No errors in pend1"}, unwritable, {"Printing is not possible.", unwritable.outputFile}},
        {{"No errors in pend1"}, std::nullopt, {}},
        {{"No errors in pend1"}, paper, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said.empty() ? "printed or cancelled" : c.said.front());
        ShowLog("printed");
        // The same window serves every case, so its text is cleared before the case's appends.
        ClearLog();
        for (const std::string& text : c.appended)
            AppendLog(text);
        m_sink.clear();
        choosers.clear();
        choosers.answerPrinter(c.chosen);
        QAction* print = LogWindow()->commandAction(CM_LOG_PRINT);
        ASSERT_NE(print, nullptr);
        print->trigger();
        EXPECT_EQ(m_sink.transcriptLines(), c.said);
        const bool noText = c.said == std::vector<std::string>{"There is no text to be printed."};
        EXPECT_EQ(choosers.transcript().empty(), noText) << "the print dialog comes only when there is text";
        // A PDF is made only when the dialog chose the writable paper and there was text; it is
        // deleted so the next case checks afresh.
        EXPECT_EQ(fileExists(paper.outputFile), c.chosen == paper && !noText);
        deleteFile(paper.outputFile);
    }
}

TEST_F(LogWindowTest, TheGrabbedWindowShowsItsText)
{
    ShowLog("MP: Diagnostics - pend");
    AppendLog("Diagnostics on: pend\r\n");
    AppendLog("No errors in pend1");
    AppendLog("-------------- ready -------------");
    QTest::qWait(20);
    QImage shot = LogWindow()->grab().toImage();
    // Saving the grabbed picture is optional, controlled by the environment variable.
    if (const char* where = std::getenv("ORVANTA_GRAB_DIR"))
        shot.save(QString::fromStdString(joinPath(where, "log_window.png")));
    // The text area is inset 30 pixels on the right and bottom, away from the scroll bars, so dark
    // pixels there come from the text.
    QRect text = LogWindow()->edit()->geometry().adjusted(2, 2, -30, -30);
    int dark = 0;
    for (int y = text.top(); y < text.bottom(); ++y)
        for (int x = text.left(); x < text.right(); ++x)
            if (shot.pixelColor(x, y).lightness() < 100)
                ++dark;
    EXPECT_GT(dark, 200);
}

TEST_F(LogWindowTest, DoubleClickingALineCallsTheCallbackWithTheCaretOnThatLine)
{
    ShowLog("log");
    AppendLog("first");
    AppendLog("second");
    AppendLog("third");
    int caretLine = -1;
    // The caret line is read inside the callback, so the test sees where the double click put the
    // caret.
    SetLogCallback([&] { caretLine = GetLogCaretLine(); });
    QPlainTextEdit* edit = LogWindow()->edit();
    QTextCursor second(edit->document()->findBlockByNumber(1));
    QRect line = edit->cursorRect(second);
    // Four pixels right of the line's caret rectangle lands on the second line's text; lines count
    // from 0, so 1 is expected.
    QTest::mouseDClick(edit->viewport(), Qt::LeftButton, Qt::NoModifier, line.center() + QPoint(4, 0));
    QCoreApplication::processEvents();
    EXPECT_EQ(caretLine, 1);
}

TEST_F(LogWindowTest, TheMenuPrintsAndItsExitClosesTheWindow)
{
    ShowLog("log");
    ASSERT_NE(LogWindow()->commandAction(CM_LOG_PRINT), nullptr);
    EXPECT_EQ(LogWindow()->commandAction(CM_LOG_PRINT)->text().toStdString(), "&Print");
    QAction* exit = LogWindow()->commandAction(CM_EXIT);
    ASSERT_NE(exit, nullptr);
    exit->trigger();
    // Exit closes the window; the deferred delete must run before LogNotCreated reports 1.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(LogNotCreated(), 1);
}
