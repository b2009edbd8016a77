// The code generator's model, its name lookups and its submodel name list.
#include "codegen/generator_model.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>
#include <unordered_set>

namespace {

// firstName returns this by reference, so it is a namespace-scope object that outlives every call
// rather than a temporary.
const std::string kNoName = "no name";

/// The kind letters in the order `FindVariable` searches them.
constexpr char kSearchOrder[] = {'P', 'V', 's', 'R', 'Z', 'S', 'r', 'A', 'a', 'C'};

/// The kind letters in the order the submodel name list walks them.
constexpr char kListOrder[] = {'P', 'V', 'Z', 's', 'R', 'S', 'r', 'A', 'a', 'C'};

/// For each name, the first record of the lists, walked in their order, that has it.
std::vector<VariableRecord*> findAll(const std::vector<const VariableList*>& lists,
                                     const std::vector<std::string_view>& names)
{
    // The keys are views of the caller's strings, which must stay alive for the whole call.
    // try_emplace collapses a repeated name into one entry, so every copy of that name gets the
    // same record.
    std::unordered_map<std::string_view, VariableRecord*> found;
    found.reserve(names.size());
    for (std::string_view name : names)
        found.try_emplace(name, nullptr);
    // The walk ends once every name has its record.
    std::size_t missing = found.size();
    // Lists are walked in the given order, and a name keeps the first record found for it because
    // a slot already filled is skipped. Example: names {"a","b"} start with missing 2. A 'P'
    // record named "a" leaves 1, and a later 'V' record also named "a" changes nothing.
    for (auto records = lists.begin(); records != lists.end() && missing > 0; ++records)
        for (auto record = (*records)->begin(); record != (*records)->end() && missing > 0; ++record)
            for (const std::string& name : (*record)->names)
                if (auto wanted = found.find(name); wanted != found.end() && !wanted->second) {
                    // The pointer refers to a record still owned by its list. It stays valid until
                    // that list is cleared.
                    wanted->second = record->get();
                    --missing;
                }
    // The result follows the order of the caller's names, with null for each name no record has.
    // at cannot throw, because every name was inserted above.
    std::vector<VariableRecord*> records;
    records.reserve(names.size());
    for (std::string_view name : names)
        records.push_back(found.at(name));
    return records;
}

} // namespace

const std::string& VariableRecord::firstName() const
{
    // A record with no names yields the shared placeholder.
    return names.empty() ? kNoName : names.front();
}

GeneratorModel::GeneratorModel(std::string name) : modelName(std::move(name)) {}

VariableList* GeneratorModel::list(char kind)
{
    // The non-const overload reuses the const switch and casts the const away. This is sound
    // because the object reached through this overload is not const.
    return const_cast<VariableList*>(static_cast<const GeneratorModel*>(this)->list(kind));
}

const VariableList* GeneratorModel::list(char kind) const
{
    // Only these ten letters have a list. Any other letter, including unknown kinds, gives null,
    // so callers taking an arbitrary letter must check the result.
    switch (kind) {
    case 'P': return &parameters;
    case 'V': return &variables;
    case 'Z': return &initialConditions;
    case 's': return &independentStates;
    case 'R': return &independentRates;
    case 'S': return &dependentStates;
    case 'r': return &dependentRates;
    case 'A': return &algebraicOutputs;
    case 'a': return &algebraicInputs;
    case 'C': return &constants;
    default: return nullptr;
    }
}

void GeneratorModel::clear()
{
    // The non-owning pointer vectors are emptied too, so none keeps pointing at a record freed
    // below. Times, step size, method and names are left unchanged.
    for (EquationList* equations : {&initialEquations, &inputEquations, &dynamicEquations, &outputEquations})
        equations->clear();
    candidates.clear();
    inputs.clear();
    outputs.clear();
    outputList.clear();
    submodelNames.clear();
    indexedExtent.clear();
    // kSearchOrder holds all ten letters with a list, so list never returns null here and every
    // owned record is freed.
    for (char kind : kSearchOrder)
        list(kind)->clear();
}

VariableRecord* FindVariable(const GeneratorModel& model, std::string_view name)
{
    // front is valid because one name always yields a one-element vector.
    return FindVariables(model, {name}).front();
}

std::vector<VariableRecord*> FindVariables(const GeneratorModel& model, const std::vector<std::string_view>& names)
{
    std::vector<const VariableList*> lists;
    // Because the search order puts 'P' first, a name held by both a parameter and a variable
    // resolves to the parameter.
    for (char kind : kSearchOrder)
        lists.push_back(model.list(kind));
    return findAll(lists, names);
}

std::vector<VariableRecord*> FindVariables(const VariableList& records, const std::vector<std::string_view>& names)
{
    return findAll({&records}, names);
}

VariableRecord* FindReference(const GeneratorModel& model, std::string_view reference)
{
    // The shortest accepted form is a letter, '[', one digit and ']', as in "V[3]".
    if (reference.size() < 3 || reference[1] != '[' || reference.back() != ']')
        return nullptr;
    // A 'Z' reference always gives null, even though the initial-condition list exists.
    const VariableList* records = reference[0] == 'Z' ? nullptr : model.list(reference[0]);
    if (!records)
        return nullptr;
    std::string_view digits = reference.substr(2, reference.size() - 3);
    // Nine digits at most keep the value below one billion, so the decimal build below cannot
    // overflow size_t.
    if (digits.empty() || digits.size() > 9)
        return nullptr;
    std::size_t position = 0;
    for (char c : digits) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return nullptr;
        // For "V[12]" the loop computes 1, then 1*10+2 = 12.
        position = position * 10 + static_cast<std::size_t>(c - '0');
    }
    // A position past the end of the list gives null rather than reading out of range.
    return position < records->size() ? (*records)[position].get() : nullptr;
}

void BuildSubmodelList(GeneratorModel& model)
{
    // The list is rebuilt from scratch, so calling this again does not duplicate entries.
    model.submodelNames.clear();
    std::unordered_set<std::string> listed;
    // The walk order differs from the search order: 'Z' comes before 's'.
    for (char kind : kListOrder)
        for (const auto& record : *model.list(kind))
            for (const std::string& name : record->names)
                for (std::size_t cut = name.rfind('`'); cut != std::string::npos && cut > 0;
                     cut = name.rfind('`', cut - 1)) {
                    std::string prefix = name.substr(0, cut);
                    // The set keeps each prefix once, in the order it is first met.
                    if (listed.insert(prefix).second)
                        model.submodelNames.push_back(std::move(prefix));
                }
}
