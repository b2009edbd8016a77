// The reader of files of numbers in rows: words are read in chunks of the file, a word at a
// time, so that neither a long file nor a long line is held whole.
#include "simulator/number_rows.h"

#include "common/number_words.h"
#include "common/text_helpers.h"
#include "platform/core/file_system.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>

namespace {

/// Longer than any number a person writes: such a word is refused without being kept whole.
constexpr std::size_t LongestWord = 1000;

/// The words of a file with the line each stands in.
class WordReader {
public:
    /// From where the file stands, the start of line `line`.
    WordReader(std::FILE* file, int line) : m_file(file), m_line(line), m_first(line == 1) {}

    /// The next word, or false at the end of the file.
    bool next(std::string& word, int& line)
    {
        word.clear();
        for (;;) {
            if (m_at == m_size && !fill())
                break;
            const char c = m_buffer[m_at++];
            if (IsBlankChar(c)) {
                if (!word.empty()) {
                    countLine(c);
                    break;
                }
                countLine(c);
                continue;
            }
            if (word.empty())
                line = m_line;
            if (word.size() <= LongestWord)
                word += c;
        }
        return !word.empty();
    }

    /// The file's last line: the line after the last line end when anything follows it.
    int lastLine() const { return m_lastWasLineEnd ? m_line - 1 : m_line; }

private:
    bool fill()
    {
        m_size = std::fread(m_buffer.data(), 1, m_buffer.size(), m_file);
        m_at = 0;
        // A byte-order mark before the file's first byte is no part of its words, also where a
        // line end or nothing follows it.
        if (m_first) {
            m_first = false;
            m_at = m_size - platform::withoutByteOrderMark({m_buffer.data(), m_size}).size();
        }
        return m_at < m_size;
    }

    void countLine(char c)
    {
        m_lastWasLineEnd = c == '\n';
        if (c == '\n')
            ++m_line;
    }

    std::FILE* m_file;
    std::array<char, 65536> m_buffer{};
    std::size_t m_size = 0, m_at = 0;
    int m_line;
    bool m_lastWasLineEnd = true;
    bool m_first; ///< the next fill reads the file's start: a byte-order mark goes
};

} // namespace

NumberRowsResult ReadNumberRows(const std::string& path, const NumberRowsRules& rules,
                                const std::function<void(const std::vector<double>& row)>& row,
                                std::vector<std::string>& refusal, int* error)
{
    refusal.clear();
    int openError = 0;
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(platform::openRegularFile(path, &openError),
                                                               std::fclose);
    if (error)
        *error = openError;
    if (!file)
        return NumberRowsResult::NotOpened;
    return ReadNumberRowsFrom(file.get(), 1, path, rules, [&row](const std::vector<double>& values) {
        row(values);
        return true;
    }, refusal, error);
}

NumberRowsResult ReadNumberRowsFrom(std::FILE* file, int line, const std::string& path, const NumberRowsRules& rules,
                                    const std::function<bool(const std::vector<double>& row)>& row,
                                    std::vector<std::string>& refusal, int* error)
{
    refusal.clear();
    auto refuse = [&](int at, const std::string* word, const char* reason) {
        refusal = ReadErrorLines(rules.heading, path, std::max(at, 1), word, reason);
        return NumberRowsResult::Refused;
    };
    WordReader words(file, line);
    std::size_t width = std::size_t(rules.width > 0 ? rules.width : 0);
    std::vector<double> values;
    values.reserve(width > 0 ? width : 16);
    bool anyRow = false;
    double previousFirst = 0.0;
    std::string word;
    int firstLine = 0;
    const auto falls = [&](double first) { return rules.falling && anyRow && first < previousFirst; };
    // Gives the row its numbers make; false when the row's taker stops the read.
    const auto give = [&] {
        if (!row(values))
            return false;
        anyRow = true;
        previousFirst = values[0];
        values.clear();
        return true;
    };
    while (words.next(word, line)) {
        double value = 0.0;
        if (!ReadFiniteReal(word, value))
            return refuse(line, &word, kRealRefusal);
        if (values.empty()) {
            if (falls(value))
                return refuse(line, &word, rules.falling);
            firstLine = line;
        }
        // A width taken from the first line is known once a word of another line comes.
        if (width == 0 && line != firstLine) {
            width = values.size();
            firstLine = line;
            if (!give())
                return NumberRowsResult::Read;
            if (falls(value))
                return refuse(line, &word, rules.falling);
        }
        values.push_back(value);
        if (width > 0 && values.size() == width && !give())
            return NumberRowsResult::Read;
    }
    if (std::ferror(file)) {
        if (error)
            *error = EIO;
        return NumberRowsResult::NotOpened;
    }
    if (width == 0 && !values.empty()) { // the first line is the only one
        row(values);
        return NumberRowsResult::Read;
    }
    if (!values.empty())
        return refuse(line, nullptr, rules.incompleteRow);
    if (!anyRow && rules.noRow)
        return refuse(words.lastLine(), nullptr, rules.noRow);
    return NumberRowsResult::Read;
}
