// The memory estimate of a model from its sizes.
#include "modelproc/memory_estimate.h"

#include "modelproc/expression_walk.h"
#include "modelproc/semantic_checks.h"
#include "modelproc/user_function_calls.h"

namespace {

std::int64_t saturatedSum(std::int64_t a, std::int64_t b)
{
    std::int64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? INT64_MAX : sum;
}

std::int64_t saturatedProduct(std::int64_t a, std::int64_t b)
{
    std::int64_t product = 0;
    return __builtin_mul_overflow(a, b, &product) ? INT64_MAX : product;
}

/// The elements a name reference stands for when it is taken element by element: the product of
/// the sizes of its ranges. A single index, x[20000], selects one element, whatever its number.
std::int64_t rangeElements(const ExprNode* ref)
{
    std::int64_t elements = 1;
    for (const ExprNode* index : ref->index())
        if (index && index->kind == TK_UPTO)
            elements = saturatedProduct(elements, std::max<std::int64_t>(literalSize(index), 1));
    return elements;
}

/// The elements of the quantity a name reference names; 1 for one without dimensions.
std::int64_t declaredElements(const ExprNode* ref)
{
    const ExprList* dim = declaredDimensions(ref->record(), ref->kind);
    return dim ? std::max<std::int64_t>(elementCount(*dim), 1) : 1;
}

/// Whether an index is computed from variables: other than a number or a range of numbers.
bool isComputedIndex(const ExprNode* index)
{
    return index && index->kind != TK_INTEGER && literalSize(index) < 0;
}

/// The elements of the quantity a reference with a computed index may stand for, f[k] for every
/// element of f, as sorting reads them; 0 for a reference of numbers and ranges, whose elements
/// the equation's scalar equations count. The declared sizes the indices stand for are the last
/// ones: an instance's own go in front of them.
std::int64_t computedElements(const ExprNode* ref)
{
    const ExprList* dim = declaredDimensions(ref->record(), ref->kind);
    if (!dim)
        return 0;
    const int skipped = dim->count() - ref->index().count();
    if (skipped < 0)
        return 0;
    std::int64_t elements = 1;
    bool computed = false;
    int position = 0;
    for (const ExprNode* index : ref->index()) {
        std::int64_t size = 1;
        if (isComputedIndex(index)) {
            computed = true;
            size = std::max<std::int64_t>(literalSize(dim->at(skipped + position)), 1);
        } else if (index && index->kind == TK_UPTO) {
            size = std::max<std::int64_t>(literalSize(index), 1);
        }
        elements = saturatedProduct(elements, size);
        ++position;
    }
    return computed ? elements : 0;
}

/// Whether sorting waits for the quantity's elements: a parameter, an initial condition or a
/// constant is known from the start.
bool isReadWhenKnown(int kind)
{
    return kind != TK_PARAMETERNAME && kind != TK_INITCONDNAME && kind != TK_CONSTANTNAME;
}

/// The elements a call of a user function reads from its inputs as one array: a whole array or a
/// range, or the count it passes from the one element named on, at most the quantity's elements.
std::int64_t inputsRead(const ExprNode* call)
{
    const ExprNode* input = call->args().at(kUserFunctionInputs);
    if (!input || !isNameKind(input->kind) || !isReadWhenKnown(input->kind))
        return 0;
    return std::max(rangeElements(input), std::min(userFunctionInputCount(call), declaredElements(input)));
}

} // namespace

void Footprint::add(const Footprint& other)
{
    elements = saturatedSum(elements, other.elements);
    bytes = saturatedSum(bytes, other.bytes);
    if (other.largestElements > largestElements) {
        largest = other.largest;
        largestElements = other.largestElements;
    }
}

void Footprint::addQuantity(const std::string& name, std::int64_t count, std::int64_t bytesPerElement)
{
    elements = saturatedSum(elements, count);
    bytes = saturatedSum(bytes, saturatedProduct(count, bytesPerElement));
    if (count > largestElements) {
        largest = name;
        largestElements = count;
    }
}

std::int64_t equationBytes(const EquationRec* eq, std::int64_t copies)
{
    std::int64_t nodes = 0;
    std::int64_t reads = 0;
    // A name reference counts with one node per index, as it has once the equation is taken
    // apart element by element, however its range is written.
    for (const ExprNode* side : {eq->left, eq->right})
        forEachNode(side, [&](const ExprNode* node) {
            ++nodes;
            if (isUserFunctionCall(node) && node->args().count() > kUserFunctionInputs)
                reads = saturatedSum(reads, inputsRead(node));
            if (!isNameKind(node->kind))
                return true;
            nodes += node->index().count();
            if (isReadWhenKnown(node->kind))
                reads = saturatedSum(reads, computedElements(node));
            return false;
        });
    // The equation becomes one scalar equation for each element of its widest reference taken
    // element by element; the inputs of a user function's call go to it as one array.
    std::int64_t widest = 1;
    const auto widen = [&](const ExprNode* ref) { widest = std::max(widest, rangeElements(ref)); };
    forEachElementwiseName(eq->left, widen);
    forEachElementwiseName(eq->right, widen);
    const std::int64_t perEquation = saturatedSum(kBytesPerEquation, saturatedProduct(nodes, kBytesPerEquationNode));
    const std::int64_t bytes =
        saturatedSum(saturatedProduct(widest, perEquation), saturatedProduct(reads, kBytesPerElementRead));
    return saturatedProduct(copies, bytes);
}

std::uint64_t addressSpaceFor(std::int64_t bytes)
{
    constexpr std::uint64_t kFixed = std::uint64_t(256) << 20;
    const auto filled = static_cast<std::uint64_t>(std::max<std::int64_t>(bytes, 0));
    return filled > (UINT64_MAX - kFixed) / 2 ? UINT64_MAX : kFixed + filled * 2;
}

std::string MemoryRefusal(const Footprint& model, const platform::MemoryRoom& room)
{
    const auto bytes = static_cast<std::uint64_t>(std::max<std::int64_t>(model.bytes, 0));
    const std::string needs = "the model needs about " + platform::byteCountText(bytes) + " of memory to be processed";
    std::string text;
    if (room.physical && bytes > *room.physical)
        text = needs + ", more than the " + platform::byteCountText(*room.physical) + " of " + room.physicalBound;
    else if (room.addressSpace && addressSpaceFor(model.bytes) > *room.addressSpace)
        text = needs + " and " + platform::byteCountText(addressSpaceFor(model.bytes)) +
               " of address space, more than the " + platform::byteCountText(*room.addressSpace) +
               " the process's address-space limit leaves it";
    else
        return {};
    if (!model.largest.empty())
        text += "; its largest quantity is " + model.largest + ", of " + std::to_string(model.largestElements) +
                " elements";
    return text + ".";
}
