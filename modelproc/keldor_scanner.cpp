// The Keldor scanner: a hand-written longest-match state machine with three start
// conditions, the keyword table, the `!` words and the connection/expression mode.
#include "modelproc/keldor_scanner.h"

#include "common/text_helpers.h"
#include "modelproc/display_hooks.h"
#include "modelproc/symbol_table.h"
#include "modelproc/tokens.h"

#include <algorithm>
#include <utility>

namespace {

// One entry of the keyword table: the exact spelling a word must have and the token it is read as.
struct Keyword {
    const char* word;
    int token;
};

// "1_effort" and "1_flow" cannot be written as identifiers (they start with a digit and
// `_`); the scanner reads them as these words before the number and identifier rules.
const Keyword keywords[] = {
    {"1_effort", TK_1_EFFORT},   {"1_flow", TK_1_FLOW},       {"any", TK_ANY},
    {"bond", TK_BOND},           {"boolean", TK_BOOLEAN},     {"causality", TK_CAUSALITY},
    {"class", TK_CLASS},         {"conditions", TK_CONDITIONS}, {"connections", TK_CONNECTIONS},
    {"constants", TK_CONSTANTS}, {"constraint", TK_CONSTRAINT}, {"dimension", TK_DIMENSION},
    {"do", TK_DO},               {"effort", TK_EFFORT},       {"else", TK_ELSE},
    {"elseif", TK_ELSEIF},       {"equal", TK_EQUAL},         {"equations", TK_EQUATIONS},
    {"false", TK_FALSE},         {"fi", TK_FI},               {"fixed", TK_FIXED},
    {"flow", TK_FLOW},           {"for", TK_FOR},             {"graph", TK_GRAPH},
    {"if", TK_IF},               {"in", TK_IN},               {"indifferent", TK_INDIFFERENT},
    {"initial", TK_INITIAL},     {"inputs", TK_INPUTS},       {"integer", TK_INTEGER},
    {"interface", TK_INTERFACE}, {"interpolation", TK_INTERPOLATION}, {"notequal", TK_NOTEQUAL},
    {"od", TK_OD},               {"orientation", TK_ORIENTATION}, {"out", TK_OUT},
    {"outputs", TK_OUTPUTS},     {"parameters", TK_PARAMETERS}, {"parameter", TK_PARAMETER},
    {"ports", TK_PORTS},         {"preferred", TK_PREFERRED}, {"real", TK_REAL},
    {"restrictions", TK_RESTRICTIONS}, {"same", TK_SAME},     {"sampletime", TK_SAMPLETIME},
    {"scheme", TK_SCHEME},       {"set", TK_SET},             {"signals", TK_SIGNALS},
    {"string", TK_STRING},       {"subclasses", TK_SUBCLASSES}, {"tables", TK_TABLES},
    {"then", TK_THEN},           {"true", TK_TRUE},           {"variables", TK_VARIABLES},
    {"version", TK_VERSION},
};

// Identifiers hold only ASCII letters, digits and `_`, whatever the locale of the process.
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// ASCII digits only, for the same reason as isLetter: the classification must not change with the
// locale.
bool isDigit(char c) { return c >= '0' && c <= '9'; }
// Characters that may follow the first letter of an identifier.
bool isWordChar(char c) { return isLetter(c) || isDigit(c) || c == '_'; }

// The number of entries in the keyword table, taken from the array itself so that adding a keyword
// resizes the index.
constexpr std::size_t kKeywordCount = sizeof keywords / sizeof keywords[0];

/// The keywords by their first character, each list in table order, so that a word is
/// compared only with the few keywords it could be.
struct KeywordIndex {
    // A keyword as the index holds it; the view points into the string literal of the table, which
    // lives for the whole program.
    struct Word {
        std::string_view text;
        int token;
    };
    // All keywords, grouped by first character; within a group they keep the order of the table.
    Word words[kKeywordCount];
    unsigned char first[257] = {}; ///< words of first character c: words[first[c]] up to words[first[c + 1]]

    // A bucket sort in 256 passes: for each character value c, first[c] is set to the count placed
    // so far, then every keyword starting with c is appended. For instance the six words starting
    // with 'c' (causality to constraint) end up in words[first['c']] up to words[first['d']].
    KeywordIndex()
    {
        std::size_t n = 0;
        for (int c = 0; c < 256; ++c) {
            first[c] = static_cast<unsigned char>(n);
            for (const Keyword& k : keywords)
                if (static_cast<unsigned char>(k.word[0]) == c)
                    words[n++] = Word{k.word, k.token};
        }
        // The closing bound, so that first[c + 1] exists for c = 255 and that group ends at the
        // total count.
        first[256] = static_cast<unsigned char>(n);
    }
};

// Built once, on first use, as a function-local static.
const KeywordIndex& keywordIndex()
{
    static const KeywordIndex index;
    return index;
}

} // namespace

// Returns 0 for a word that is no keyword, so callers can test the result as a truth value; the
// empty word is turned away before its first character is read.
int keywordToken(std::string_view word)
{
    if (word.empty())
        return 0;
    const KeywordIndex& index = keywordIndex();
    const auto c = static_cast<unsigned char>(word[0]);
    // Only the group of the word's first character is searched; a word starting with a character
    // no keyword starts with has an empty range here.
    for (std::size_t i = index.first[c]; i < index.first[c + 1]; ++i)
        if (index.words[i].text == word)
            return index.words[i].token;
    return 0;
}

// The token of a name comes from the symbol table, not from the keyword list.
int identifierToken(std::string_view name)
{
    return symbolKind(name);
}

// One scanner for the whole process, which the parser binds to by reference; reset must be called
// before each new text.
KeldorScanner& KeldorScanner::current()
{
    static KeldorScanner scanner;
    return scanner;
}

// Every position, the peek mark used by prefetching, both line counters and the start condition go
// back to their initial values, so nothing from the previous text leaks into the new one.
void KeldorScanner::reset(std::string text)
{
    m_input = std::move(text);
    if (m_input.starts_with("\xEF\xBB\xBF"))
        m_input.erase(0, 3); // a UTF-8 byte-order mark is no part of the model
    m_pos = 0;
    m_peekEnd = 0;
    m_line = 1;
    m_tokenLine = 1;
    m_condition = SC_NORMAL;
    m_token.clear();
}

// Each token's text and starting line are published to the current processing position, where
// error messages read them.
int KeldorScanner::next()
{
    int token = scan();
    ProcessingPosition& position = CurrentPosition();
    position.token = m_token;
    position.line = m_tokenLine;
    return token;
}

// Recognises "\n" (length 1) and "\r\n" (length 2); a lone '\r', including one at the last byte,
// is no line end.
bool KeldorScanner::lineEndAt(std::size_t at, std::size_t& length) const
{
    if (at < m_input.size() && m_input[at] == '\n') {
        length = 1;
        return true;
    }
    if (at + 1 < m_input.size() && m_input[at] == '\r' && m_input[at + 1] == '\n') {
        length = 2;
        return true;
    }
    return false;
}

// An identifier may start with digits but must then have a letter: "12ab_3" gives 6, "123" and
// "1_x" give 0, since after the digits the next character must be a letter.
std::size_t KeldorScanner::identifierLength(std::size_t at) const
{
    std::size_t p = at;
    while (p < m_input.size() && isDigit(m_input[p]))
        ++p;
    if (p >= m_input.size() || !isLetter(m_input[p]))
        return 0;
    while (p < m_input.size() && isWordChar(m_input[p]))
        ++p;
    return p - at;
}

// A real constant needs a point or an exponent with digits: "12" gives 0, "1." gives 2, ".5" gives
// 2, "1e5" gives 3, "1.5e" gives 3 (the bare 'e' is left out), and "12e" gives 0.
std::size_t KeldorScanner::realLength(std::size_t at) const
{
    const std::string& s = m_input;
    std::size_t p = at;
    std::size_t intDigits = 0;
    while (p < s.size() && isDigit(s[p]))
        ++p, ++intDigits;
    bool point = false;
    std::size_t fracDigits = 0;
    if (p < s.size() && s[p] == '.') {
        std::size_t q = p + 1;
        while (q < s.size() && isDigit(s[q]))
            ++q, ++fracDigits;
        // A point with no digit on either side is not a number, so a lone "." stays for the period
        // and selector rules.
        if (intDigits > 0 || fracDigits > 0) {
            point = true;
            p = q;
        }
    }
    if (intDigits == 0 && fracDigits == 0)
        return 0;
    if (p < s.size() && (s[p] == 'e' || s[p] == 'E')) {
        std::size_t q = p + 1;
        if (q < s.size() && (s[q] == '+' || s[q] == '-'))
            ++q;
        std::size_t expDigits = 0;
        while (q < s.size() && isDigit(s[q]))
            ++q, ++expDigits;
        if (expDigits > 0)
            return q - at;
    }
    return point ? p - at : 0;
}

// The entry is looked up again only when the symbol table has changed since the token was scanned,
// so a name declared after its token was read is still found; otherwise the cached lookup of
// scanWord, or null for a non-word token, is returned.
const SymbolEntry* KeldorScanner::symbol() const
{
    if (m_symbolGeneration != symtabGeneration()) {
        m_symbol = findSymbol(m_token);
        m_symbolGeneration = symtabGeneration();
    }
    return m_symbol;
}

void KeldorScanner::prefetchNextWords()
{
    // The next identifiers of the text, found roughly (a near miss only costs a useless
    // prefetch): their lookups would otherwise each wait for a cache miss in a large table.
    // Two words ahead are kept in flight; words prefetched before are not looked at again.
    const std::string& s = m_input;
    // When an earlier call already looked ahead past the current position, one prefetch is still
    // in flight, so only one more is issued to keep two ahead.
    int words = m_peekEnd > m_pos ? 1 : 2;
    // Starting at the later of the two marks skips text whose words were already prefetched.
    std::size_t p = std::max(m_pos, m_peekEnd);
    // The look-ahead is bounded to 96 bytes so that a long stretch without words costs little.
    const std::size_t end = std::min(s.size(), p + 96);
    while (words > 0 && p < end) {
        while (p < end && !isWordChar(s[p]))
            ++p;
        const std::size_t from = p;
        while (p < end && isDigit(s[p]))
            ++p;
        if (p < end && isLetter(s[p])) {
            while (p < end && isWordChar(s[p]))
                ++p;
            prefetchSymbol(std::string_view(s).substr(from, p - from));
            --words;
        } else {
            while (p < end && isWordChar(s[p]))
                ++p;
        }
    }
    m_peekEnd = p;
}

// The word's text runs from start to the already advanced m_pos; this is reached from the letter
// rule and, for text like "12abc", from the longest-match rule.
int KeldorScanner::scanWord(std::size_t start)
{
    m_token.assign(m_input, start, m_pos - start);
    const std::string_view word = m_token;
    // The operator words and the lone "E" are settled by length before any table is searched.
    switch (word.size()) {
    case 1:
        if (word[0] == 'E')
            return TK_E;
        break;
    case 2:
        if (word == "or")
            return TK_OR;
        break;
    case 3:
        if (word == "and")
            return TK_AND;
        if (word == "not")
            return TK_NOT;
        if (word == "div")
            return TK_IDIV;
        if (word == "mod")
            return TK_MOD;
        break;
    default: break;
    }
    // Keywords are tried before the symbol table, so a declared name can never hide a keyword.
    if (int keyword = keywordToken(word))
        return keyword;
    prefetchNextWords();
    m_symbol = findSymbol(word);
    m_symbolGeneration = symtabGeneration();
    // A name not in the symbol table is returned as an undefined name, which the parser accepts
    // where a new name is declared.
    return m_symbol ? m_symbol->kind : TK_UNDEFINEDNAME;
}

int KeldorScanner::scan()
{
    const std::string& s = m_input;
    // Clearing the cached entry here makes symbol() return null for every token that is not a
    // word, unless the table changes afterwards.
    m_symbol = nullptr;
    m_symbolGeneration = symtabGeneration();
    for (;;) {
        // Taken anew on each pass, so a token's line is the one it starts on, after any blanks,
        // comments and continuations skipped before it.
        m_tokenLine = m_line;
        if (m_pos >= s.size()) {
            m_token.clear();
            return 0;
        }
        std::size_t start = m_pos;
        char c = s[m_pos];
        std::size_t endLength = 0;
        auto single = [&](int token) {
            m_token.assign(1, c);
            ++m_pos;
            return token;
        };
        auto pair = [&](int token) {
            m_token.assign(s, start, 2);
            m_pos += 2;
            return token;
        };
        // Characters past the end read as '\0', which matches no operator, so the two-character
        // tests need no bounds checks.
        char c1 = m_pos + 1 < s.size() ? s[m_pos + 1] : '\0';
        char c2 = m_pos + 2 < s.size() ? s[m_pos + 2] : '\0';

        // Tested before the switch so that "\r\n" is one line end; a '\r' without '\n' falls
        // through to the illegal character rule.
        if (lineEndAt(m_pos, endLength)) {
            m_pos += endLength;
            m_token = "\n";
            ++m_line;
            return TK_NL;
        }
        switch (c) {
        case ' ':
        case '\t':
            ++m_pos;
            continue;
        // The comment runs up to but not including the line end, which the next pass returns as
        // TK_NL.
        case '#':
            while (m_pos < s.size() && !lineEndAt(m_pos, endLength))
                ++m_pos;
            continue;
        // A backslash right before a line end, or before blanks and a comment that end the line,
        // joins the next line to this one with no TK_NL; anything else after it, or a comment that
        // reaches the end of the input, makes the backslash an illegal character.
        case '\\': {
            std::size_t p = m_pos + 1;
            if (lineEndAt(p, endLength)) {
                m_pos = p + endLength;
                ++m_line;
                continue;
            }
            while (p < s.size() && (s[p] == ' ' || s[p] == '\t'))
                ++p;
            if (p < s.size() && s[p] == '#') {
                while (p < s.size() && !lineEndAt(p, endLength))
                    ++p;
                if (p < s.size()) {
                    m_pos = p + endLength;
                    ++m_line;
                    continue;
                }
            }
            return single(TK_ILLEGAL_CHARACTER);
        }
        // Everything up to the first '}' is returned whole as one token, with the line count
        // advanced past the newlines inside; braces do not nest. With no '}' left, only the '{' is
        // returned.
        case '{': {
            std::size_t close = s.find('}', m_pos + 1);
            if (close == std::string::npos)
                return single(TK_LONE_OPEN_BRACE);
            m_token = s.substr(start, close + 1 - start);
            for (std::size_t p = m_pos; p < close; ++p)
                if (s[p] == '\n')
                    ++m_line;
            m_pos = close + 1;
            return TK_PRE_ERROR;
        }
        case '}': return single(TK_CLOSE_BRACE);
        case '+': return single(TK_PLUS);
        case '*': return single(TK_MULT);
        case '/': return single(TK_DIV);
        case '%': return single(TK_MOD);
        case '^': return single(TK_POW);
        case '(': return single(TK_OPEN);
        case ')': return single(TK_CLOSE);
        case ',': return single(TK_COMMA);
        case '`': return single(TK_BACKQUOTE);
        case ';': return single(TK_SEMICOLON);
        case '|': return single(TK_CAUSALSTROKE);
        // Inside brackets real constants are not read, so "1..3" scans as digit, "..", digit
        // instead of the real "1." followed by ".3".
        case '[':
            m_condition = SC_BRACKETS;
            return single(TK_LEFTBRACKET);
        // Any ']' returns to the normal condition; there is no nesting count.
        case ']':
            m_condition = SC_NORMAL;
            return single(TK_RIGHTBRACKET);
        // Several spellings mean one thing in expressions and another in connections, chosen by
        // expressionMode: "->", "=", "<=" and ":=".
        case '-':
            if (c1 == '>')
                return pair(expressionMode ? TK_GIVES : TK_RIGHTSINGLEBONDCON);
            if (c1 == '-')
                return pair(TK_SINGLEPORTCON);
            if (c1 == ':')
                return pair(TK_RIGHTSINGLESIGNALCON);
            return single(TK_MIN);
        case '=':
            // "=/=" is tried before "==" and "=:" so that its three characters are taken together.
            if (c1 == '/' && c2 == '=') {
                m_token = "=/=";
                m_pos += 3;
                return TK_NE;
            }
            if (c1 == '=')
                return pair(TK_EQ);
            if (c1 == ':')
                return pair(TK_RIGHTMULTISIGNALCON);
            if (c1 == '>')
                return pair(TK_RIGHTMULTIBONDCON);
            return single(expressionMode ? TK_IS : TK_MULTICONTAIL);
        case '<':
            if (c1 == '>')
                return pair(TK_NE);
            if (c1 == '=')
                return pair(expressionMode ? TK_LE : TK_LEFTMULTIBONDCON);
            if (c1 == '-')
                return pair(TK_LEFTSINGLEBONDCON);
            return single(TK_LT);
        case '>':
            if (c1 == '=')
                return pair(TK_GE);
            return single(TK_GT);
        case ':':
            if (c1 == '=')
                return pair(expressionMode ? TK_EXPR_ASSIGN : TK_LEFTMULTISIGNALCON);
            if (c1 == '-')
                return pair(TK_LEFTSINGLESIGNALCON);
            return single(TK_COLON);
        // A '!' must be followed by a word starting with a letter; "!T" and "!F" are the truth
        // values, the two gri words have their own tokens, any other word must be a keyword
        // ("!class" gives TK_CLASS), and an unknown one such as "!foo" is one illegal token of the
        // whole text.
        case '!': {
            std::size_t length = isLetter(c1) ? identifierLength(m_pos + 1) : 0;
            if (length == 0)
                return single(TK_ILLEGAL_CHARACTER);
            m_pos += 1 + length;
            m_token = s.substr(start, 1 + length);
            std::string_view word(m_token.data() + 1, length);
            if (word == "gri_main")
                return TK_GRI_MAIN;
            if (word == "gri_bond")
                return TK_GRI_BOND;
            if (word == "T")
                return TK_TRUE;
            if (word == "F")
                return TK_FALSE;
            int keyword = keywordToken(word);
            return keyword ? keyword : TK_ILLEGAL_CHARACTER;
        }
        default: break;
        }

        if (isLetter(c)) {
            // Only the identifier rule matches text that starts with a letter.
            m_pos += identifierLength(m_pos);
            return scanWord(start);
        }
        // For example "12abc" gives digits 2 but identifier 5, so the name wins; ".5" gives period
        // 1 but real 2; "12" gives digits 2 against real and identifier 0, so it is a digit token.
        if (c == '.' || isDigit(c)) {
            // Longest match; on equal length the earlier rule wins: operators and
            // selectors, digits, real constants, identifiers.
            std::size_t bestLength = 0;
            int best = 0;
            auto offer = [&](std::size_t length, int token) {
                // Only a strictly longer match replaces the best, which is how the earlier rule
                // wins ties.
                if (length > bestLength) {
                    bestLength = length;
                    best = token;
                }
            };
            if (c == '.') {
                if (c1 == '.')
                    offer(2, TK_UPTO);
                else if (c1 == 'e')
                    offer(2, TK_SEL_EFFORT);
                else if (c1 == 'f')
                    offer(2, TK_SEL_FLOW);
                else
                    offer(1, TK_PERIOD);
            }
            // -1 marks one of the two digit-led keywords; "1_effort" scores 8 while
            // identifierLength gives 0 for it, since '_' follows the digit.
            for (const char* word : {"1_effort", "1_flow"})
                if (s.compare(m_pos, std::string_view(word).size(), word) == 0)
                    offer(std::string_view(word).size(), -1);
            std::size_t digits = 0;
            while (m_pos + digits < s.size() && isDigit(s[m_pos + digits]))
                ++digits;
            offer(digits, TK_DIGIT);
            if (m_condition == SC_NORMAL)
                offer(realLength(m_pos), TK_REAL_CONSTANT);
            // -2 marks an identifier, handed to scanWord for the keyword and symbol lookups.
            offer(identifierLength(m_pos), -2);
            m_pos += bestLength;
            if (best == -2)
                return scanWord(start);
            m_token.assign(s, start, bestLength);
            if (best == -1)
                return keywordToken(m_token);
            return best;
        }
        // Every other character, a lone carriage return among them; one beyond ASCII is taken whole,
        // so that an error shows the character and not a byte of it.
        const std::size_t length = Utf8CharacterLength(s, m_pos);
        m_token.assign(s, start, length);
        m_pos += length;
        return TK_ILLEGAL_CHARACTER;
    }
}
