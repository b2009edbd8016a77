// The rules every reader of model files applies alike.
#include "common/model_file_rules.h"

#include "common/text_helpers.h"
#include "platform/core/file_system.h"

#include <algorithm>
#include <cerrno>
#include <climits>

namespace {

// Empty for a name of at most kMaxModelNameLength (7) bytes; otherwise a refusal naming the kind
// and the name as ShownWord shows it, cut to kShownNameLength. For example, "abcdefgh" (8 bytes)
// gives "the model name ... is longer than the supported 7 characters.".
std::string longNameRefusal(const char* what, const std::string& name)
{
    // The length is counted in bytes, so a character beyond ASCII counts for each of its bytes,
    // and exactly 7 is accepted.
    if (name.size() <= kMaxModelNameLength)
        return {};
    return std::string("the ") + what + " " + ShownWord(name, kShownNameLength) + " is longer than the supported " +
           std::to_string(kMaxModelNameLength) + " characters.";
}

// Only space, tab, CR and LF count here; '\v' and '\f' after the NUL make a token.
bool isBlankOrLineEnd(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

std::string ModelNameRefusal(const std::string& name)
{
    return longNameRefusal("model name", name);
}

std::string TypeNameRefusal(const std::string& name)
{
    return longNameRefusal("submodel type name", name);
}

std::string VersionRefusal(const std::string& model, std::optional<std::int64_t> value)
{
    // An absent value (a number beyond 32 bits) is refused like a negative one or one above 9.
    if (value && *value >= 0 && *value <= kMaxModelVersion)
        return {};
    return "the version of model " + ShownWord(model, kShownNameLength) + " is not one digit.";
}

std::string ModelFileReadRefusal(int error)
{
    // ENOTDIR, like ENOENT, means the path cannot lead to a file, so both count as "not there" and
    // are left for the caller to report.
    if (error == 0 || error == ENOENT || error == ENOTDIR)
        return {};
    return "the model file can not be read: " + platform::fileErrorText(error) + ".";
}

ModelFileText SplitModelFileText(std::string_view file)
{
    ModelFileText split;
    const std::size_t nul = file.find('\0');
    split.text = file.substr(0, nul);
    if (nul == std::string_view::npos)
        return split;
    std::size_t rest = nul;
    while (rest < file.size() && (file[rest] == '\0' || isBlankOrLineEnd(file[rest])))
        ++rest;
    if (rest == file.size())
        return split;
    TextPlace place;
    // Newlines are counted from the start of the file, the text before the NUL included, so the
    // line is the file's own line.
    place.line = 1 + static_cast<int>(std::count(file.begin(), file.begin() + static_cast<long>(rest), '\n'));
    std::size_t end = rest;
    // The token stops at 40 bytes, a NUL or a blank; the loop below can add up to three
    // continuation bytes past the 40.
    while (end < file.size() && end - rest < 40 && file[end] != '\0' && !isBlankOrLineEnd(file[end]))
        ++end;
    // A character beyond ASCII that the cut would split is taken whole.
    while (end < file.size() && (static_cast<unsigned char>(file[end]) & 0xC0) == 0x80)
        ++end;
    place.token.assign(file.substr(rest, end - rest));
    split.rest = place;
    return split;
}

std::string PlacedRefusal(const std::string& message, int line, const std::string& token, bool whole)
{
    // substr keeps a shorter message whole; only messages longer than 40 (or 160) bytes are cut.
    return message.substr(0, whole ? 160 : 40) + " in line " + std::to_string(line) + ": " + ShownWord(token);
}

std::vector<std::string> UnopenedModelFileLines(const std::string& path, const std::string& refusal)
{
    return {"The model file can not be read:", path, refusal, "The model is not opened."};
}

// No sign is accepted and leading zeros are. The bound is checked after each digit, so the 64-bit
// value never grows past INT32_MAX*10+9: "2147483647" is read and "2147483648" gives none.
std::optional<std::int32_t> IntegerLiteral(std::string_view digits)
{
    if (digits.empty())
        return std::nullopt;
    std::int64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > INT32_MAX)
            return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

// The builtins store the wrapped result even on overflow, so callers must test the fault before
// using result. A division by zero, or INT32_MIN / -1 (the only overflowing division), leaves
// result unchanged. Negate overflows only for INT32_MIN, and Positive ignores left.
IntegerFault ApplyIntegerOperator(IntegerOperator op, std::int32_t left, std::int32_t right, std::int32_t& result)
{
    bool overflow = false;
    switch (op) {
    case IntegerOperator::Plus: overflow = __builtin_add_overflow(left, right, &result); break;
    case IntegerOperator::Minus: overflow = __builtin_sub_overflow(left, right, &result); break;
    case IntegerOperator::Times: overflow = __builtin_mul_overflow(left, right, &result); break;
    case IntegerOperator::Divide:
        if (right == 0)
            return IntegerFault::DivisionByZero;
        overflow = left == INT32_MIN && right == -1;
        if (!overflow)
            result = left / right;
        break;
    case IntegerOperator::Negate: overflow = __builtin_sub_overflow(0, right, &result); break;
    case IntegerOperator::Positive: result = right; break;
    }
    return overflow ? IntegerFault::Overflow : IntegerFault::None;
}

std::string IntegerFaultText(IntegerFault fault)
{
    switch (fault) {
    case IntegerFault::Overflow: return "integer overflow in integer expression.";
    case IntegerFault::DivisionByZero: return "division by zero in integer expression.";
    case IntegerFault::None: break;
    }
    return {};
}

ElementBounds& elementBounds()
{
    // A single program-wide record, made on the first call; callers may lower its fields through
    // the reference, and every check below reads them at the time it is called.
    static ElementBounds bounds;
    return bounds;
}

// Unknown and negative sizes are skipped as if they were 1, and an empty list gives 1. For
// example, {1000, none, 2000} gives 2000000. On overflow the count stays at INT64_MAX, unless a
// later size 0 brings it to 0.
std::int64_t KnownElementCount(const KnownSizes& sizes)
{
    std::int64_t count = 1;
    for (const std::optional<std::int64_t>& size : sizes) {
        if (!size || *size < 0)
            continue;
        if (__builtin_mul_overflow(count, *size, &count))
            count = INT64_MAX;
    }
    return count;
}

std::string NegativeDimensionRefusal(const KnownSizes& sizes)
{
    for (const std::optional<std::int64_t>& size : sizes)
        if (size && *size < 0)
            return "dimension (" + std::to_string(*size) + ") must be >= 0.";
    return {};
}

std::string QuantityBoundRefusal(const std::string& what, const KnownSizes& sizes, const std::string& sizesText,
                                 const std::string& where)
{
    const std::int64_t count = KnownElementCount(sizes);
    // A count equal to the bound passes: 1048576 is kept, and {1025, 1024} = 1049600 is refused.
    if (count <= elementBounds().quantity)
        return {};
    return what + sizesText + where + " has " + std::to_string(count) + " elements, more than the " +
           std::to_string(elementBounds().quantity) + " one quantity may have.";
}

std::string ModelBoundRefusal(const std::string& what, std::int64_t elements, std::int64_t& declared)
{
    const std::int64_t bound = elementBounds().model;
    const std::int64_t before = declared;
    // Clamping elements to 0..bound+1 before adding keeps the sum from overflowing while declared,
    // starting from 0, stays at most bound+1. With bound 33554432, before 33554000 and 1000
    // elements, declared becomes 33554433 and the refusal is given. On the next call before is
    // past the bound, so the refusal is not repeated.
    declared = std::min(before + std::min(std::max<std::int64_t>(elements, 0), bound + 1), bound + 1);
    if (before > bound || declared <= bound)
        return {};
    return "with " + what + " the model declares more than the " + std::to_string(bound) +
           " elements a model may have.";
}

std::string DeclaredQuantityRefusal(const std::string& what, const KnownSizes& sizes, const std::string& sizesText,
                                    std::int64_t& declared)
{
    // Negative sizes must be refused first, because KnownElementCount skips them and would count
    // the quantity as if they were absent; an early return also keeps a refused quantity out of
    // declared.
    if (std::string refusal = NegativeDimensionRefusal(sizes); !refusal.empty())
        return refusal;
    if (std::string refusal = QuantityBoundRefusal(what, sizes, sizesText); !refusal.empty())
        return refusal;
    return ModelBoundRefusal(what, KnownElementCount(sizes), declared);
}
