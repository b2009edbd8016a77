// Tests of the display hooks, the parse-error report and the routing by the `messages` setting.
#include "modelproc/display_hooks.h"

#include "common/settings_table.h"
#include "platform/core/message_sink.h"

#include <gtest/gtest.h>

namespace {

// Fixture that starts each test from default settings and a fresh processing position, with every
// line the processor writes collected in log.
class HooksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetSettings();
        // A fresh position sets errorCount back to the start and drops any file, line or token
        // left over from an earlier test.
        CurrentPosition() = ProcessingPosition{};
        // The lambda captures this, so log gets the lines only while this fixture is alive.
        setProcessorLog([this](const std::string& line) { log.push_back(line); });
    }
    void TearDown() override
    {
        // Both hooks are cleared before the fixture is destroyed, so a later test cannot write
        // through a lambda that captured this fixture.
        setProcessorLog(nullptr);
        ttset_error_callback(nullptr);
        ResetSettings();
    }
    std::vector<std::string> log;
};

} // namespace

// No token shows as [Unknown] and an empty one as [EOF]. A token that starts with a control
// character is named by that first character alone, so "\nx" shows as [NL]. Any other token is
// quoted.
TEST(TokenDisplay, Forms)
{
    const struct {
        std::optional<std::string> token;
        const char* shown;
    } cases[] = {
        {std::nullopt, "[Unknown]"}, {std::string(), "[EOF]"},     {std::string("\b"), "[BS]"},
        {std::string("\t"), "[TAB]"}, {std::string("\n"), "[NL]"},  {std::string("\f"), "[FF]"},
        {std::string("\r"), "[CR]"},  {std::string("\nx"), "[NL]"}, {std::string("x1"), "\"x1\""},
        // A token from outside is quoted by the rule of every message: a character whole, a stray
        // byte by its code, a long one cut with a mark.
        {std::string("\xCF\x80"), "\"\xCF\x80\""}, {std::string("\xFF"), "\"<0xFF>\""},
        {std::string("\xCF"), "\"<0xCF>\""}, {std::string("a\rb"), "\"a<CR>b\""},
        {std::string(600, 'a'), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.token));
        // A null shown marks the 600-character token: the first 25 characters are kept and the
        // other 600 - 25 = 575 are counted in the mark.
        const std::string expected = c.shown ? c.shown : "\"" + std::string(25, 'a') + "... (575 more characters)\"";
        EXPECT_EQ(tokenDisplayForm(c.token), expected);
    }
}

TEST(ErrorLine, Pieces)
{
    // Everything but the kind is null: a line of -1 is left out and the missing message becomes
    // the placeholder text.
    EXPECT_EQ(formatErrorLine("General error", nullptr, nullptr, -1, nullptr, nullptr),
              "General error: <error: no further information available>");
    // The kind is used as given, so its trailing space is what separates it from "in file".
    EXPECT_EQ(formatErrorLine("Parse error ", "m/x.mg3", nullptr, 4, "\"p\"", "syntax error"),
              "Parse error in file \"m/x.mg3\" line 4 at \"p\": syntax error");
    EXPECT_EQ(formatErrorLine(nullptr, "x.sg3", "sub", 0, nullptr, "bad"), "in file \"x.sg3:sub\" line 0: bad");
    std::string longMessage(2000, 'm');
    // A 2000-character message is kept whole; only the ": " separator comes before it.
    EXPECT_EQ(formatErrorLine(nullptr, nullptr, nullptr, -1, nullptr, longMessage.c_str()), ": " + longMessage);
    // pathTail keeps what follows the last slash, or the whole string when there is no slash.
    EXPECT_EQ(pathTail("/a/b/c.mg3"), "c.mg3");
    EXPECT_EQ(pathTail("c.mg3"), "c.mg3");
}

// With messages at 0 nothing is logged, at 1 the error and the diag lines are logged, and at 2 the
// error gets a "***** " prefix and progress is logged as well.
TEST_F(HooksTest, RoutingByMessagesSetting)
{
    platform::ScriptedMessageSink sink;
    platform::ScopedMessageSink scope(sink);
    const struct {
        int messages;
        std::vector<std::string> expected;
    } cases[] = {
        {0, {}},
        {1, {"Parse error in file \"x.mg3\" line 2 at [NL]: syntax error", "diag"}},
        {2, {"***** Parse error in file \"x.mg3\" line 2 at [NL]: syntax error", "progress", "diag"}},
    };
    for (const auto& c : cases) {
        log.clear();
        Settings().messages = c.messages;
        // Resetting the count for each case makes the check below show that one error call counts
        // exactly once, even when messages is 0.
        CurrentPosition().errorCount = 0;
        ttdisplay_error_comp("Parse error ", "x.mg3", nullptr, 2, "[NL]", "syntax error");
        ttdisplay_progress_comp("progress");
        ttdisplay_diag_comp("diag");
        EXPECT_EQ(log, c.expected) << c.messages;
        EXPECT_EQ(CurrentPosition().errorCount, 1) << "errors count at every setting";
    }
    // Settings from 0 to 2 write only to the processor log, never to the message sink.
    EXPECT_TRUE(sink.transcript().empty());
    // For both 3 and -1, each of the three hooks skips the log and writes the same "ttmess > 2"
    // line to the sink, with "--" between entries.
    for (int messages : {3, -1}) {
        sink.clear();
        log.clear();
        Settings().messages = messages;
        ttdisplay_error_comp(nullptr, nullptr, nullptr, -1, nullptr, nullptr);
        ttdisplay_progress_comp("p");
        ttdisplay_diag_comp("d");
        EXPECT_TRUE(log.empty());
        EXPECT_EQ(sink.transcriptLines(),
                  (std::vector<std::string>{"<error in ttdisplay_error_comp: ttmess > 2>", "--",
                                            "<error in ttdisplay_progress_comp: ttmess > 2>", "--",
                                            "<error in ttdisplay_diag_comp: ttmess > 2>"}));
    }
}

TEST_F(HooksTest, ParseErrorReportsTheCurrentPosition)
{
    // Parse errors reach the log only through the error callback, so it is pointed at the display
    // hook here.
    ttset_error_callback(ttdisplay_error_comp);
    Settings().messages = 2;
    CurrentPosition().errorFile = "/models/pend1.mg3";
    CurrentPosition().line = 7;
    CurrentPosition().token = "\n";
    // A null message becomes "syntax error". The file, line and token all come from
    // CurrentPosition, not from arguments.
    ttparse_error(nullptr);
    CurrentPosition().token = "x";
    ttparse_error("unknown name");
    CurrentPosition().token.reset();
    CurrentPosition().errorFile.clear();
    // A reset token shows as [Unknown]. A cleared file is still printed, as empty quotes.
    ttparse_error("late");
    EXPECT_EQ(log, (std::vector<std::string>{
                       "***** Parse error in file \"/models/pend1.mg3\" line 7 at [NL]: syntax error",
                       "***** Parse error in file \"/models/pend1.mg3\" line 7 at \"x\": unknown name",
                       "***** Parse error in file \"\" line 7 at [Unknown]: late",
                   }));
    // Every ttparse_error call counts, and errorCount starts at 0 from SetUp.
    EXPECT_EQ(CurrentPosition().errorCount, 3);
}

TEST_F(HooksTest, SettersFallBackToEmptyFunctions)
{
    // Passing null to a setter installs a function that does nothing, so error, progress and diag
    // can be called at once. The percent hook is the exception and stays empty.
    ttset_error_callback(nullptr);
    ttset_progress_callback(nullptr);
    ttset_diag_callback(nullptr);
    ttset_percent_callback(nullptr);
    // Callable without a test; percent and status stay empty.
    DisplayHooks().error("k", nullptr, nullptr, -1, nullptr, nullptr);
    DisplayHooks().progress("p");
    DisplayHooks().diag("d");
    EXPECT_FALSE(DisplayHooks().percent);
    std::vector<int> percents;
    ttset_percent_callback([&](int p) { percents.push_back(p); });
    DisplayHooks().percent(90);
    EXPECT_EQ(percents, std::vector<int>{90});
    ttset_percent_callback(nullptr);
    // The do-nothing functions write nothing, so the fixture's log is still empty.
    EXPECT_TRUE(log.empty());
}
