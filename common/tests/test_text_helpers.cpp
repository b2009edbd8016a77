// Heap texts: ownership on append and prepend, ranges, and directory-list splitting.
#include "common/text_helpers.h"

#include <gtest/gtest.h>

#include <string>

TEST(HeapTexts, DupRangeAndFree)
{
    EXPECT_EQ(StrDup(nullptr), nullptr);
    const char* text = "abcdef";
    EXPECT_EQ(StrRange(text + 2, text + 2), nullptr);
    EXPECT_EQ(StrRange(text + 3, text + 1), nullptr);
    char* range = StrRange(text + 1, text + 4);
    EXPECT_STREQ(range, "bcd");
    StrFree(range);
    EXPECT_EQ(range, nullptr);
    StrFree(range); // a null reference is left alone
}

TEST(HeapTexts, AppendAndPrependOwnTheirText)
{
    char* text = StrDup("dir");
    EXPECT_EQ(StrAppend(text, ""), text);
    EXPECT_EQ(StrAppend(text, nullptr), text);
    EXPECT_EQ(StrPrepend(nullptr, text), text);
    text = StrPrepend("", text); // an empty head still makes a new text
    text = StrAppend(text, "/name");
    text = StrPrepend("/", text);
    EXPECT_STREQ(text, "/dir/name");
    StrFree(text);

    char* appended = StrAppend(nullptr, "tail");
    char* prepended = StrPrepend("head", nullptr);
    EXPECT_STREQ(appended, "tail");
    EXPECT_STREQ(prepended, "head");
    StrFree(appended);
    StrFree(prepended);
}

TEST(PathList, SplitsAtEverySeparatorWithoutLimits)
{
    const struct {
        const char* text;
        std::vector<std::string> entries;
    } cases[] = {
        {"/models", {"/models"}}, {"/models;/lib;", {"/models", "/lib", ""}},
        {"/a;;/b", {"/a", "", "/b"}}, {";", {"", ""}}, {"", {""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitPathList(c.text), c.entries) << c.text;
    EXPECT_TRUE(SplitPathList(static_cast<const char*>(nullptr)).empty());

    const std::string longEntry(5000, 'd');
    std::string many;
    for (int i = 0; i < 400; ++i)
        many += longEntry + ";";
    const std::vector<std::string> entries = SplitPathList(many);
    ASSERT_EQ(entries.size(), 401u);
    EXPECT_EQ(entries[399], longEntry);
}

// The readers decide "blank line" and split words by the same rule, so a line that splits
// into no word is blank and every other line has a first word.
TEST(Words, BlankLinesAndWordsFollowOneRule)
{
    for (const char* line : {"", " ", "\t", "\v", "\f", "\r", " \v\f\t\r ", "x", "\vx\f", "a b", "\x01", "\xC2\xA0"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(line)));
        EXPECT_EQ(IsBlankLine(line), splitWords(line).empty());
    }
    EXPECT_EQ(splitWords("\va\fb\tc d\re"), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
}

// A word quoted in a message keeps its characters beyond ASCII whole, also where the quote is
// cut, and shows a byte that is no character of its own by its code.
TEST(ShownWords, CharactersStayWholeAndStrayBytesShowTheirCode)
{
    EXPECT_EQ(ShownWord("abc"), "abc");
    EXPECT_EQ(ShownWord("\xCF\x80r\xC2\xB2"), "\xCF\x80r\xC2\xB2");
    EXPECT_EQ(ShownWord("\xF0\x9F\x98\x80"), "\xF0\x9F\x98\x80");
    EXPECT_EQ(ShownWord("a\rb\x01"), "a<CR>b<0x01>");
    EXPECT_EQ(ShownWord("\xCF"), "<0xCF>") << "a lead byte at the end";
    EXPECT_EQ(ShownWord("\xCF" "a"), "<0xCF>a") << "a lead byte without its continuation";
    EXPECT_EQ(ShownWord("\x80\xC0\xAF"), "<0x80><0xC0><0xAF>") << "a continuation alone, an overlong lead";
    EXPECT_EQ(ShownWord(std::string(25, 'x')), std::string(25, 'x'));
    EXPECT_EQ(ShownWord(std::string(26, 'x')), std::string(25, 'x') + "... (1 more character)");
    EXPECT_EQ(ShownWord(std::string(100000, 'x'), 40), std::string(40, 'x') + "... (99960 more characters)");
    std::string pies;
    for (int i = 0; i < 30; ++i)
        pies += "\xCF\x80";
    EXPECT_EQ(ShownWord(pies, 3), "\xCF\x80\xCF\x80\xCF\x80... (27 more characters)")
        << "cut after whole characters, which are counted as such";
    EXPECT_EQ(ShownWord("ab\xFF\xFF", 2), "ab... (2 more characters)") << "a stray byte counts as one";
}

// A line shown keeps its blanks and line ends and the suite's own words; what it quotes of
// outside input follows the rule of a quoted word, a run without blanks of any length cut with
// its mark, so that the reason after it is still read.
TEST(ShownWords, ALineShowsWhatItQuotesByTheRuleOfAWord)
{
    EXPECT_EQ(ShownLine("Writing file:\r\n/tmp/a b.n\r\n"), "Writing file:\r\n/tmp/a b.n\r\n");
    EXPECT_EQ(ShownLine("\t\xCF\x80 = 3.14"), "\t\xCF\x80 = 3.14");
    EXPECT_EQ(ShownLine("Can not open /tmp/\xFF\xCF/x.r for reading."), "Can not open /tmp/<0xFF><0xCF>/x.r for reading.");
    EXPECT_EQ(ShownLine(""), "");
    const std::string line = ShownLine("the name " + std::string(100000, 'n') + " is too long.");
    EXPECT_EQ(line, "the name " + std::string(kShownRunLength, 'n') + "... (" + std::to_string(100000 - kShownRunLength) +
                        " more characters) is too long.");
    const std::string quoted = ShownWord(std::string(100000, 'n'), kShownNameLength);
    EXPECT_EQ(ShownLine("the name " + quoted + " is too long."), "the name " + quoted + " is too long.")
        << "a word quoted by the rule is shown as it is";
}
