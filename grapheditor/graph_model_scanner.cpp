// The model-file scanner. At every point it takes the longest text a rule
// matches; on equal lengths fixed texts win over real numbers, real numbers over
// integers and integers over words.
#include "grapheditor/graph_model_scanner.h"

#include "common/text_helpers.h"

#include "grapheditor/graph_objects.h"
#include "grapheditor/integer_expressions.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

// Token numbers of the keywords, searched in order by `GraphKeywordToken`, so a word must match in
// case exactly. "connections" also stands in `kOwnTokenWords`, which `scanWord` checks first, so
// its switch to index mode happens before this table is consulted.
constexpr std::array<std::pair<std::string_view, int>, 51> kKeywords = {{
    {"1_effort", 377},     {"1_flow", 378},     {"bond", 317},       {"boolean", 300},   {"causality", 369},
    {"class", 316},        {"conditions", 324}, {"connections", 332}, {"constants", 329}, {"constraint", 373},
    {"dimension", 350},    {"do", 352},         {"effort", 375},     {"else", 358},      {"elseif", 356},
    {"equal", 383},        {"equations", 334},  {"false", 365},      {"fi", 355},        {"fixed", 371},
    {"flow", 376},         {"for", 351},        {"graph", 318},      {"if", 354},        {"in", 380},
    {"indifferent", 374},  {"initial", 323},    {"inputs", 348},     {"integer", 299},   {"interface", 321},
    {"interpolation", 385}, {"notequal", 384},  {"od", 353},         {"orientation", 368}, {"out", 381},
    {"outputs", 349},      {"parameters", 322}, {"ports", 347},      {"preferred", 372}, {"real", 298},
    {"restrictions", 370}, {"same", 379},       {"scheme", 386},     {"set", 328},       {"signals", 333},
    {"subclasses", 325},   {"tables", 330},     {"then", 357},       {"true", 364},      {"variables", 331},
    {"version", 319},
}};

/// Words with a token of their own, taken before the keyword table.
constexpr std::array<std::pair<std::string_view, int>, 7> kOwnTokenWords = {{
    {"or", GT_OR}, {"and", GT_AND}, {"not", GT_NOT}, {"div", GT_DIV}, {"mod", GT_MOD}, {"E", GT_E},
    {"connections", GT_CONNECTIONS},
}};

// Digits and an apostrophe may start a word, and an underscore may continue one but not start it.
// So "2x" is a two-character word, which beats the one-digit integer, while "12" ties the integer
// at two and the integer wins.
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool startsWord(char c) { return isLetter(c) || isDigit(c) || c == '\''; }
bool inWord(char c) { return startsWord(c) || c == '_'; }

} // namespace

// A plain linear search. 0 means no keyword, which `scan` and `scanWord` rely on to fall through
// to the next check.
int GraphKeywordToken(std::string_view word)
{
    for (const auto& [text, token] : kKeywords)
        if (text == word)
            return token;
    return 0;
}

// In index mode the text is prefixed with "connections ", so the scanner switches into index mode
// before the text itself is read. The first `next()` then consumes that word.
int SingleToken(std::string_view text, bool indexMode)
{
    GraphModelScanner scanner;
    scanner.reset(indexMode ? "connections " + std::string(text) : text, nullptr);
    if (indexMode)
        scanner.next();
    const int token = scanner.next();
    // The text comparison rejects anything the token does not cover, such as leading blanks or a
    // comment. For example, " a" yields the token "a", which differs from the text, so the result
    // is -1. A trailing line end gives GT_NL rather than GT_END, and that is rejected too.
    if (token == GT_END || token == GT_ERROR || scanner.outOfRange() || scanner.text() != text ||
        scanner.next() != GT_END)
        return -1;
    return token;
}

std::vector<std::string> LeadingCommentLines(std::string_view text)
{
    // The text is cut at a NUL byte, as `reset` does.
    text = text.substr(0, std::min(text.size(), text.find('\0')));
    std::vector<std::string> lines;
    std::size_t kept = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Only a line whose very first character is '#' counts as a comment; an indented "#" stops
        // the scan like any other text.
        if (!line.empty() && line.front() != '#')
            break;
        lines.emplace_back(line);
        // `kept` remembers the count up to the last comment line, so trailing empty lines are
        // dropped and earlier ones stay. For example, "# a\n\n# b\n\nx" gives "# a", "", "# b".
        if (!line.empty())
            kept = lines.size();
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    lines.resize(kept);
    return lines;
}

void GraphModelScanner::reset(std::string_view text, const NameTable* names)
{
    text = text.substr(0, std::min(text.size(), text.find('\0')));
    m_text.clear();
    m_text.reserve(text.size());
    // Only a CR directly before an LF is dropped. A lone CR stays in the text and later scans as a
    // stray token, because no rule matches it.
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            m_text += text[i];
    m_pos = 0;
    m_line = m_tokenLine = 1;
    m_atLineStart = true;
    m_lineHasToken = false;
    m_outOfRange = false;
    m_index = m_standingIndex = false;
    m_names = names;
    m_token.clear();
    m_value = 0;
    m_entry = nullptr;
    m_error = "";
}

// Returns 0 when `from` cannot start a word. For example, "_a" has length 0 at its underscore.
std::size_t GraphModelScanner::wordLength(std::size_t from) const
{
    if (from >= m_text.size() || !startsWord(m_text[from]))
        return 0;
    std::size_t end = from + 1;
    while (end < m_text.size() && inWord(m_text[end]))
        ++end;
    return end - from;
}

// Accepts digits "." digits-or-none with an optional exponent, digits with a required exponent, or
// "." digits with an optional exponent. Bare digits give 0 and are left to the integer rule. So
// "1e5" has length 3 and, tied with the word "1e5", wins as a real. "1e" gives 0 and becomes a
// word.
std::size_t GraphModelScanner::realLength() const
{
    const std::string& s = m_text;
    auto digitsAt = [&s](std::size_t at) {
        std::size_t end = at;
        while (end < s.size() && isDigit(s[end]))
            ++end;
        return end - at;
    };
    // An exponent: "e" or "E", an optional sign and digits; its length, else 0.
    auto exponentAt = [&](std::size_t at) -> std::size_t {
        if (at >= s.size() || (s[at] != 'e' && s[at] != 'E'))
            return 0;
        std::size_t p = at + 1;
        if (p < s.size() && (s[p] == '+' || s[p] == '-'))
            ++p;
        const std::size_t digits = digitsAt(p);
        return digits ? p + digits - at : 0;
    };
    const std::size_t lead = digitsAt(m_pos);
    std::size_t p = m_pos + lead;
    if (lead > 0) {
        if (p < s.size() && s[p] == '.') {
            // Digits after the dot are optional here, so in normal mode "1..3" scans as the real
            // "1." followed by the real ".3". This is why `scan` switches reals off in index mode,
            // where it gives 1, "..", 3.
            p += 1 + digitsAt(p + 1);
            return p + exponentAt(p) - m_pos;
        }
        const std::size_t exponent = exponentAt(p);
        return exponent ? p + exponent - m_pos : 0;
    }
    if (p < s.size() && s[p] == '.' && digitsAt(p + 1) > 0) {
        p += 1 + digitsAt(p + 1);
        return p + exponentAt(p) - m_pos;
    }
    return 0;
}

// Always sets `length`, to 0 with token 0 when no fixed text starts here. In index mode "==",
// "=/=", a lone "<" and ">" are not fixed texts. For example, "==" there scans as two GT_IS
// tokens.
int GraphModelScanner::fixedText(std::size_t& length) const
{
    const std::string& s = m_text;
    const char c1 = m_pos + 1 < s.size() ? s[m_pos + 1] : '\0';
    const char c2 = m_pos + 2 < s.size() ? s[m_pos + 2] : '\0';
    const bool normal = !m_index;
    length = 1;
    switch (s[m_pos]) {
    case '+': return GT_PLUS;
    case '*': return GT_TIMES;
    case '/': return GT_DIVIDE;
    case '%': return GT_MOD;
    case '^': return GT_POWER;
    case '(': return GT_OPEN;
    case ')': return GT_CLOSE;
    case ',': return GT_COMMA;
    case '`': return GT_BACKQUOTE;
    case '[': return GT_LEFT_BRACKET;
    case ']': return GT_RIGHT_BRACKET;
    case ';': return GT_SEMICOLON;
    case '|': return GT_STROKE;
    // A sign never belongs to a number: "-5" gives GT_MINUS and then the integer 5.
    case '-':
        length = 2;
        if (c1 == '-')
            return GT_UNDIRECTED;
        if (c1 == '>')
            return GT_RIGHT_ARROW;
        if (c1 == ':')
            return GT_RIGHT_SIGNAL;
        length = 1;
        return GT_MINUS;
    case '=':
        if (normal && c1 == '/' && c2 == '=') {
            length = 3;
            return GT_NE;
        }
        length = 2;
        if (normal && c1 == '=')
            return GT_EQ;
        if (c1 == ':')
            return GT_RIGHT_MULTISIGNAL;
        if (c1 == '>')
            return GT_RIGHT_MULTIBOND;
        length = 1;
        return GT_IS;
    case ':':
        length = 2;
        if (c1 == '-')
            return GT_LEFT_SIGNAL;
        if (c1 == '=')
            return GT_LEFT_MULTISIGNAL;
        length = 1;
        return GT_COLON;
    case '<':
        length = 2;
        if (c1 == '-')
            return GT_LEFT_ARROW;
        if (c1 == '=')
            return GT_LEFT_MULTIBOND;
        length = normal ? 1 : 0;
        return normal ? GT_LT : 0;
    case '>':
        if (!normal) {
            length = 0;
            return 0;
        }
        if (c1 == '=') {
            length = 2;
            return GT_GE;
        }
        return GT_GT;
    case '.':
        length = 2;
        if (c1 == '.')
            return GT_UPTO;
        if (c1 == 'e')
            return GT_SEL_EFFORT;
        if (c1 == 'f')
            return GT_SEL_FLOW;
        length = 1;
        return GT_PERIOD;
    default: length = 0; return 0;
    }
}

// The whole length is consumed even when it is too long, so scanning resumes after the overlong
// text. `m_error` is cleared only by `reset`.
int GraphModelScanner::take(std::size_t length, int token)
{
    m_token.assign(m_text, m_pos, length);
    m_pos += length;
    if (length > kMaxTokenLength) {
        m_token.resize(kMaxTokenLength);
        m_error = "token too long";
        return GT_ERROR;
    }
    return token;
}

// Lookup order is own-token words, then keywords, then the name table. So a name entry spelled
// like a keyword is never found. `m_entry` stays null unless a name matched.
int GraphModelScanner::scanWord(std::size_t length)
{
    if (int token = take(length, GT_IDENTIFIER); token == GT_ERROR)
        return token;
    for (const auto& [word, token] : kOwnTokenWords) {
        if (m_token == word) {
            // Setting the standing mode as well keeps index mode across later line ends until the
            // next `reset`.
            if (token == GT_CONNECTIONS)
                m_index = m_standingIndex = true;
            return token;
        }
    }
    if (int keyword = GraphKeywordToken(m_token))
        return keyword;
    if (m_names)
        if ((m_entry = m_names->find(m_token)))
            return m_entry->kind;
    return GT_IDENTIFIER;
}

int GraphModelScanner::next()
{
    const int token = scan();
    // Stray and error tokens also mark the line as holding a token, so its line end is reported.
    if (token != GT_NL && token != GT_END)
        m_lineHasToken = true;
    // `scan` has already counted the line end when it returns GT_NL, so the line it ends is one
    // back.
    m_tokenLine = token == GT_NL ? m_line - 1 : m_line;
    return token;
}

int GraphModelScanner::scan()
{
    m_entry = nullptr;
    m_outOfRange = false;
    const std::string& s = m_text;
    for (;;) {
        if (m_pos >= s.size()) {
            m_token.clear();
            return GT_END;
        }
        const char c = s[m_pos];
        if (c == '\n') {
            ++m_pos;
            ++m_line;
            m_index = m_standingIndex;
            // A line with only blanks has `m_lineHasToken` false, and a line right after a
            // backslash continuation has `m_atLineStart` true. Either way no GT_NL is produced,
            // and `m_lineHasToken` is left as it was.
            const bool empty = m_atLineStart || !m_lineHasToken;
            m_atLineStart = true;
            if (empty)
                continue;
            m_lineHasToken = false;
            m_token = "<NL>";
            return GT_NL;
        }
        if (c == ' ' || c == '\t') {
            ++m_pos;
            m_atLineStart = false;
            continue;
        }
        // An indented comment stops at its line end, and the branch above then decides whether
        // that line yields GT_NL.
        if (c == '#') {
            const std::size_t end = s.find('\n', m_pos);
            if (end == std::string::npos) {
                m_pos = s.size();
                continue;
            }
            if (m_atLineStart) {
                // A whole-line comment goes with its line end.
                m_pos = end + 1;
                ++m_line;
                m_index = m_standingIndex;
            } else {
                m_pos = end;
            }
            continue;
        }
        // A backslash joins lines only when blanks and an optional comment follow it up to a line
        // end. Otherwise it falls through and becomes a one-character stray token.
        if (c == '\\') {
            std::size_t p = m_pos + 1;
            while (p < s.size() && (s[p] == ' ' || s[p] == '\t'))
                ++p;
            if (p < s.size() && s[p] == '#')
                p = s.find('\n', p);
            if (p != std::string::npos && p < s.size() && s[p] == '\n') {
                m_pos = p + 1;
                ++m_line;
                m_index = m_standingIndex;
                m_atLineStart = true;
                continue;
            }
        }
        m_atLineStart = false;

        std::size_t fixedLength = 0;
        const int fixed = fixedText(fixedLength);
        // Reals are off in index mode, so ranges such as "1..3" split into integers.
        const std::size_t real = m_index ? 0 : realLength();
        std::size_t integer = 0;
        while (m_pos + integer < s.size() && isDigit(s[m_pos + integer]))
            ++integer;
        const std::size_t word = wordLength(m_pos);
        const char c1 = m_pos + 1 < s.size() ? s[m_pos + 1] : '\0';

        // A backquote followed by a word start takes that word with it, ahead of the longest-match
        // rule. A backquote alone stays GT_BACKQUOTE.
        if (c == '`' && startsWord(c1))
            return take(1 + wordLength(m_pos + 1), GT_PORT_WORD);
        // The token text keeps its "!". A keyword after it returns that keyword's token, while any
        // other word is GT_STRAY.
        if (c == '!' && startsWord(c1)) {
            if (int token = take(1 + wordLength(m_pos + 1), GT_STRAY); token == GT_ERROR)
                return token;
            const std::string_view graphics = std::string_view(m_token).substr(1);
            if (graphics == "gri_main")
                return GT_GRI_MAIN;
            if (graphics == "gri_bond")
                return GT_GRI_BOND;
            if (graphics == "T")
                return GT_TRUE;
            if (graphics == "F")
                return GT_FALSE;
            const int keyword = GraphKeywordToken(graphics);
            return keyword ? keyword : GT_STRAY;
        }
        const std::size_t longest = std::max({fixedLength, real, integer, word});
        if (longest == 0) // a character beyond ASCII is one stray token of all its bytes
            return take(Utf8CharacterLength(s, m_pos), GT_STRAY);
        // Fixed texts win ties. Brackets do not nest: any "]" goes back to the standing mode, so
        // in "[a[b]c]" the "c" is already read in that mode.
        if (fixedLength == longest) {
            if (fixed == GT_LEFT_BRACKET)
                m_index = true;
            else if (fixed == GT_RIGHT_BRACKET)
                m_index = m_standingIndex;
            return take(fixedLength, fixed);
        }
        if (real == longest)
            return take(real, GT_REAL);
        if (integer == longest) {
            int token = take(integer, GT_INTEGER);
            // When `ParseTokenInteger` refuses the digits, the token stays GT_INTEGER, but its
            // value becomes 0 and `outOfRange()` reports it.
            if (token == GT_INTEGER && !ParseTokenInteger(m_token, m_value)) {
                m_value = 0;
                m_outOfRange = true;
            }
            return token;
        }
        return scanWord(word);
    }
}
