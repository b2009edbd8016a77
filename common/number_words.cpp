// The numbers of the files and the fields.
#include "common/number_words.h"

#include "common/text_helpers.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

const char* ReadLeadingReal(const char* text, double& value)
{
    char* end = nullptr;
    // errno is cleared first, so an ERANGE left by an earlier call is not mistaken for this
    // number's.
    errno = 0;
    const double read = std::strtod(text, &end);
    // ERANGE with a magnitude of at most 1 is an underflow: "1e-400" is accepted as nearly 0.
    // "1e400" (ERANGE, HUGE_VAL), "inf" and "nan" are refused, and value is left untouched.
    const bool underflow = errno == ERANGE && std::fabs(read) <= 1.0;
    if (end == text || (errno == ERANGE && !underflow) || !std::isfinite(read))
        return text;
    value = read;
    return end;
}

const char* ReadLeadingInteger(const char* text, long long& value, int base)
{
    char* end = nullptr;
    errno = 0;
    const long long read = std::strtoll(text, &end, base);
    // strtoll may read "3000000000" without ERANGE; the int range check refuses it all the same.
    if (end == text || errno == ERANGE || read < INT_MIN || read > INT_MAX)
        return text;
    value = read;
    return end;
}

namespace {

/// A word strtod would read in a form no file of the suite writes: blanks first, or hexadecimal.
bool foreignForm(const std::string& word)
{
    // An empty word is refused too, and 'x' or 'X' anywhere keeps out strtod's hexadecimal reals
    // such as "0x1p3".
    return word.empty() || word.find_first_of(" \t\n\v\f\rxX") != std::string::npos;
}

} // namespace

bool ReadFiniteReal(const std::string& word, double& value)
{
    if (foreignForm(word))
        return false;
    double read = 0.0;
    const char* end = ReadLeadingReal(word.c_str(), read);
    // The whole word must be read, so "1.5a" is refused.
    if (end != word.c_str() + word.size())
        return false;
    value = read;
    return true;
}

bool ReadInteger32(const std::string& word, int& value)
{
    if (foreignForm(word))
        return false;
    long long read = 0;
    const char* end = ReadLeadingInteger(word.c_str(), read);
    if (end != word.c_str() + word.size())
        return false;
    // ReadLeadingInteger has already kept read within the int range, so this conversion keeps the
    // value.
    value = int(read);
    return true;
}

std::vector<std::string> ReadErrorLines(const std::string& heading, const std::string& file, int line,
                                        const std::string* token, const char* reason)
{
    std::vector<std::string> lines = {heading, file};
    // A null token gives the "end of line" form; the reason is added as a fourth line only when
    // given.
    lines.push_back(token ? "error in line " + std::to_string(line) + ": " + ShownWord(*token) + "."
                          : "error at end of line " + std::to_string(line) + ".");
    if (reason)
        lines.emplace_back(reason);
    return lines;
}
