// Owned heap texts (malloc/free), the splitting of directory lists and of lines into words.
#include "common/text_helpers.h"

#include <cstdlib>
#include <cstring>

namespace {

/// A new heap text of the `length` bytes at `bytes`; null when memory runs out.
char* copyBytes(const char* bytes, std::size_t length)
{
    // One byte more than the text holds, for the terminating zero; the caller owns the result and
    // releases it with std::free, which is what StrFree does.
    char* text = static_cast<char*>(std::malloc(length + 1));
    if (!text)
        return nullptr;
    // For an empty copy only the terminator is written, so `bytes` is not read at all when
    // `length` is zero.
    if (length)
        std::memcpy(text, bytes, length);
    text[length] = '\0';
    return text;
}

/// A new heap text of `first` followed by `second`; null when memory runs out.
char* concatenate(const char* first, const char* second)
{
    const std::size_t firstLength = std::strlen(first);
    const std::size_t secondLength = std::strlen(second);
    char* text = static_cast<char*>(std::malloc(firstLength + secondLength + 1));
    if (!text)
        return nullptr;
    std::memcpy(text, first, firstLength);
    // Copying secondLength + 1 bytes brings the second text's terminator along, so no separate end
    // is written; both texts must be non-null.
    std::memcpy(text + firstLength, second, secondLength + 1);
    return text;
}

} // namespace

char* StrDup(const char* text)
{
    // An empty text still gives a new one-byte text; only a null input gives null.
    return text ? copyBytes(text, std::strlen(text)) : nullptr;
}

char* StrRange(const char* begin, const char* end)
{
    // An empty range gives null rather than an empty text: in "abcdef", begin + 1 to begin + 4
    // copies "bcd", while begin + 2 to begin + 2 gives null.
    if (!begin || !end || end <= begin)
        return nullptr;
    return copyBytes(begin, static_cast<std::size_t>(end - begin));
}

char* StrAppend(char* text, const char* tail)
{
    // Nothing to add: the same pointer comes back, still owned by the caller, and no copy is made.
    if (!tail || !*tail)
        return text;
    if (!text)
        return StrDup(tail);
    char* joined = concatenate(text, tail);
    // The old text is freed even when concatenate failed, so callers must always take the return
    // value and never touch the old pointer again.
    std::free(text);
    return joined;
}

char* StrPrepend(const char* head, char* text)
{
    // Only a null head leaves the text alone; an empty head still goes through concatenate, giving
    // a new text and freeing the old one.
    if (!head)
        return text;
    if (!text)
        return StrDup(head);
    char* joined = concatenate(head, text);
    std::free(text);
    return joined;
}

void StrFree(char*& text)
{
    // std::free ignores null, so once the first call has nulled the reference, a second call does
    // nothing.
    std::free(text);
    text = nullptr;
}

std::vector<std::string> SplitPathList(std::string_view text)
{
    std::vector<std::string> entries;
    std::size_t start = 0;
    for (;;) {
        const std::size_t separator = text.find(';', start);
        // Each ';' closes one entry, so n separators give n + 1 entries: "/a;;/b" gives "/a", ""
        // and "/b", and ";" gives two empty entries.
        if (separator == std::string_view::npos) {
            entries.emplace_back(text.substr(start));
            return entries;
        }
        entries.emplace_back(text.substr(start, separator - start));
        start = separator + 1;
    }
}

std::vector<std::string> SplitPathList(const char* text)
{
    if (!text)
        return {};
    return SplitPathList(std::string_view(text));
}

bool IsBlankChar(char c)
{
    // IsBlankLine, splitWords and ShownLine all use this one test, so a line is blank exactly when
    // it splits into no word.
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool IsBlankLine(std::string_view line)
{
    for (char c : line)
        if (!IsBlankChar(c))
            return false;
    return true;
}

std::vector<std::string> splitWords(std::string_view line)
{
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlankChar(line[i]))
            ++i;
        const std::size_t start = i;
        while (i < line.size() && !IsBlankChar(line[i]))
            ++i;
        // Trailing blanks leave i equal to start, so no empty word is ever added.
        if (i > start)
            words.emplace_back(line.substr(start, i - start));
    }
    return words;
}

std::size_t Utf8CharacterLength(std::string_view text, std::size_t at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    // Only leads 0xC2 to 0xF4 can start a multi-byte sequence; every other byte, continuation
    // bytes included, counts as one.
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                              : 1;
    // A sequence cut off by the end of the text, or one with a following byte outside 0x80 to
    // 0xBF, counts as its lead byte alone.
    if (length == 1 || at + length > text.size())
        return 1;
    for (std::size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80)
            return 1;
    return length;
}

std::string ShownWord(std::string_view word, std::size_t limit)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string shown;
    std::size_t at = 0;
    // `count` is in characters, not bytes, so a word of two-byte characters is cut after `limit`
    // whole characters.
    for (std::size_t count = 0; at < word.size() && count < limit; ++count) {
        const std::size_t length = Utf8CharacterLength(word, at);
        const auto code = static_cast<unsigned char>(word[at]);
        if (length > 1)
            shown.append(word.substr(at, length));
        else if (code == '\r')
            shown += "<CR>";
        else if (code < 32 || code > 126)
            shown += std::string("<0x") + digits[code >> 4] + digits[code & 15] + ">";
        else
            shown += word[at];
        at += length;
    }
    // The rest is counted by the same character rule: 30 two-byte characters cut at 3 report 27
    // more, and "ab" followed by two 0xFF bytes, cut at 2, reports 2 more.
    if (at < word.size()) {
        std::size_t left = 0;
        for (; at < word.size(); ++left)
            at += Utf8CharacterLength(word, at);
        shown += "... (" + std::to_string(left) + " more character" + (left == 1 ? ")" : "s)");
    }
    return shown;
}

std::string ShownLine(std::string_view line)
{
    std::string shown;
    shown.reserve(line.size());
    std::size_t at = 0;
    while (at < line.size()) {
        std::size_t end = at;
        // Each pass takes one maximal run that is either all blank or all non-blank; blank runs,
        // line ends included, are copied as they are, so a carriage return there never becomes
        // <CR>.
        const bool blank = IsBlankChar(line[at]);
        while (end < line.size() && IsBlankChar(line[end]) == blank)
            ++end;
        if (blank)
            shown.append(line.substr(at, end - at));
        else
            shown += ShownWord(line.substr(at, end - at), kShownRunLength);
        at = end;
    }
    return shown;
}
