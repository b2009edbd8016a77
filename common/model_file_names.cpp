// The naming rules of model, experiment and processed-model files, and the
// lookups every program uses to build, find, compare and delete them.
#include "common/model_file_names.h"

#include "common/model_overwrite.h"
#include "common/reserved_words.h"
#include "common/settings_table.h"
#include "common/startup.h"
#include "common/text_helpers.h"
#include "platform/core/file_system.h"

#include <algorithm>
#include <array>

namespace {

// Builders cut experiment names to this many characters; model names are used whole, so that a
// long one never names another model's files.
constexpr std::size_t kExperimentNameCut = 8;
// Builds, checks and finds the lower-cased file names of models, submodels, experiments and
// processed models, and deletes or confirms overwriting their variants. Name checks report a
// 1-based fault position or a refusal text; the Accept* functions show that text and return an
// empty result. Finders go through platform::findFileNoCase, so a file is found whatever the case
// of its name, and the "youngest" finders compare modification times. FindYoungestFile sets the
// pattern that AcceptModelName reads and records the chosen time for YoungestFileTime, so both
// globals hold the state of the last call, and each new call overwrites them.
constexpr std::size_t kMaximumNameLength = 8;

// The pattern `AcceptModelName` matches, set by `SetNamePattern`.
std::string g_namePattern;
// The time of the file `FindYoungestFile` chose last.
std::int64_t g_youngestTime = 0;

bool isLetter(char c)
{
    // ASCII only; letters outside A-Z and a-z fail every name check.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isNameCharacter(char c)
{
    return isLetter(c) || isDigit(c) || c == '_';
}

unsigned char lowerByte(char c)
{
    return static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
}

std::string_view textBeforeDot(std::string_view text)
{
    // With no dot, the whole text is returned.
    return text.substr(0, text.find('.'));
}

// The file name the suite writes for a name and an extension, both lower-cased.
std::string builtName(std::string_view name, std::string_view extension)
{
    // Both parts are lower-cased, so "Tank1" with ".MGG" gives "tank1.mgg"; the finders then match
    // that name against the directory without regard to case.
    return platform::toLower(name) + platform::toLower(extension);
}

std::optional<std::string> findModelVariant(const std::string& directory, const std::string& name,
                                            std::string_view extension)
{
    return platform::findFileNoCase(directory, builtName(name, extension));
}

std::int64_t timeOf(const std::string& path)
{
    // An unreadable time counts as 0, which never beats a newest time that starts at 0, because
    // the comparisons are strict.
    return platform::modificationTime(path).value_or(0);
}

// The main or submodel choice of `FindModelFile`: the edit file at once, else
// status variant 0 and then 3 when newer than `newest`.
std::optional<std::string> chooseModelVariant(const std::string& directory, const std::string& name,
                                              std::string_view editExtension, std::int64_t& newest)
{
    if (auto edit = findModelVariant(directory, name, editExtension))
        return edit;
    std::string extension(editExtension);
    std::optional<std::string> chosen;
    // The edit extension's last character is swapped for the status digit: ".mgg" becomes ".mg0"
    // and then ".mg3". With .mg0 at time 100 and .mg3 at time 150, .mg0 is chosen first, newest
    // becomes 100, and .mg3 then replaces it.
    extension.back() = '0';
    if (auto variant = findModelVariant(directory, name, extension)) {
        const std::int64_t time = timeOf(*variant);
        if (time > newest) {
            chosen = variant;
            newest = time;
        }
    }
    extension.back() = '3';
    if (auto variant = findModelVariant(directory, name, extension)) {
        // Unlike variant 0, a chosen variant 3 does not raise `newest`, so the next call compares
        // against the older time.
        if (timeOf(*variant) > newest)
            chosen = variant;
    }
    return chosen;
}

// Deletes the file; on failure reports it through `message` and returns false.
bool deleteReporting(const std::string& path, const MessageFunction& message)
{
    // platform::deleteFile returns 0 on success and an error number otherwise; the number goes
    // into the report.
    const int error = platform::deleteFile(path);
    if (error == 0)
        return true;
    if (message)
        message({"Error at deleting", path, "Errno = " + std::to_string(error) + "."});
    return false;
}

std::string experimentFileName(const std::string& experimentName, std::string_view extension)
{
    // The experiment name is cut to kExperimentNameCut characters before the extension is added,
    // so "Experiment1" with "r" gives "experime.r".
    return builtName(std::string_view(experimentName).substr(0, kExperimentNameCut), "." + std::string(extension));
}

std::string experimentPath(const std::string& directory, const std::string& experimentName,
                           std::string_view extension)
{
    return platform::joinPath(directory, experimentFileName(experimentName, extension));
}

std::optional<std::string> findExperiment(const std::string& directory,
                                          const std::string& experimentName,
                                          std::string_view extension)
{
    return platform::findFileNoCase(directory, experimentFileName(experimentName, extension));
}

std::optional<std::string> makeMatlabFileName(const std::string& directory,
                                              const std::string& experimentName,
                                              std::string_view extension)
{
    const std::string folder = platform::joinPath(directory, "matlab");
    // The experiment's folder is not made here; neither it nor this one may be a link.
    if (!platform::isDirectory(directory) || platform::makeOwnDirectory(folder, 2) != 0)
        return std::nullopt;
    return experimentPath(folder, experimentName, extension);
}

} // namespace

std::string SetBaseDirectory(const std::string& directory)
{
    // An empty directory stays empty; "data" becomes "data/", and "data/" is returned as it is.
    if (directory.empty() || directory.back() == '/')
        return directory;
    return directory + '/';
}

int CheckModelName(std::string_view name, int report)
{
    // Only the text before the first dot is checked. The result is 0 for a good name, otherwise a
    // 1-based position.
    name = textBeforeDot(name);
    if (name.empty())
        return 1;
    // A later bad character overwrites this, so the last bad position among the first
    // kMaximumNameLength characters is reported.
    int fault = isLetter(name[0]) ? 0 : 1;
    const std::size_t examined = std::min(name.size(), kMaximumNameLength);
    for (std::size_t i = 1; i < examined; ++i) {
        if (!isNameCharacter(name[i]))
            fault = static_cast<int>(i) + 1;
    }
    // Length and the final digit are checked only when every character passed. "tank1.mgg" passes;
    // "tank" gives 4, because its last character is not a digit; a nine-character name gives 9.
    if (fault == 0) {
        if (name.size() > kMaximumNameLength)
            fault = static_cast<int>(kMaximumNameLength) + 1;
        else if (!isDigit(name[examined - 1]))
            fault = static_cast<int>(examined);
    }
    // The reserved-word test runs whatever was found above, so that the user
    // hears about it.
    if (IsReservedWord(name.substr(0, name.size() - 1), report))
        fault = 1;
    return fault;
}

// Returns an empty string when the name is acceptable. It checks length and characters only:
// neither the leading letter nor the trailing digit that CheckModelName demands.
std::string ModelNameRefusal(std::string_view name)
{
    // The name may come with the extension of one of its files.
    const std::string quoted = ShownWord(name, kShownNameLength);
    if (textBeforeDot(name).size() > kMaximumNameLength)
        return "the model name " + quoted + " is longer than 7 characters and a version digit.";
    for (std::size_t i = 0; i < name.size(); ++i) {
        // A dot is allowed anywhere but first, so an extension such as ".mgg" passes, but so does
        // any later dot.
        if (!isNameCharacter(name[i]) && (name[i] != '.' || i == 0))
            return "the model name " + quoted + " holds a character other than a letter, a digit or '_' at "
                   "position " + std::to_string(i + 1) + ".";
    }
    return {};
}

int AcceptGivenModelName(std::string_view name)
{
    std::string refusal = ModelNameRefusal(name);
    if (refusal.empty())
        return 1;
    // The refusal starts with "the model name"; its first letter is capitalized before it is
    // shown.
    refusal[0] = 'T';
    ShowMessage({refusal});
    return 0;
}

namespace {

/// Why `name`, given for files in the model's folder (`what`: "experiment", "picture"), could
/// lead out of it, naming it; empty when its first `checked` characters (all by default) are
/// letters, digits and '_'.
std::string givenNameRefusal(std::string_view what, std::string_view name,
                             std::size_t checked = std::string_view::npos)
{
    if (name.empty())
        return "No " + std::string(what) + " name given.";
    // Only the first `checked` characters are tested, which lets a caller leave an extension out
    // of the check.
    for (std::size_t i = 0; i < std::min(checked, name.size()); ++i)
        if (!isNameCharacter(name[i]))
            return "The " + std::string(what) + " name " + ShownWord(name, kShownNameLength) +
                   " holds a character other than a letter, a digit or '_' at position " + std::to_string(i + 1) +
                   ".";
    return {};
}

} // namespace

std::string AcceptGivenExperimentName(std::string_view name)
{
    std::string refusal = givenNameRefusal("experiment", name);
    // The files of an experiment carry its first 8 characters: a longer name would load the
    // experiment of another name, the one its first 8 characters make.
    if (refusal.empty() && name.size() > kExperimentNameCut)
        refusal = "The experiment name " + ShownWord(name, kShownNameLength) + " is longer than " +
                  std::to_string(kExperimentNameCut) + " characters.";
    if (!refusal.empty()) {
        ShowMessage({refusal});
        return {};
    }
    return std::string(name);
}

std::string PictureNameRefusal(std::string_view name)
{
    constexpr std::string_view extension = ".png";
    std::size_t stem = name.size();
    // A trailing ".png" in any case is left out of the character check: "a.PNG" checks only "a",
    // while "pic.jpg" keeps its dot and is refused at position 4.
    if (stem >= extension.size() && platform::equalsNoCase(name.substr(stem - extension.size()), extension))
        stem -= extension.size();
    // A name that is nothing but ".png" has an empty stem and is refused here.
    if (!name.empty() && stem == 0)
        return "The picture name " + ShownWord(name, kShownNameLength) + " has no name before its extension.";
    return givenNameRefusal("picture", name, stem);
}

std::string AcceptGivenPictureName(std::string_view name)
{
    if (const std::string refusal = PictureNameRefusal(name); !refusal.empty()) {
        ShowMessage({refusal});
        return {};
    }
    const std::string given(name);
    // After the check, a dot can only be the start of the ".png" ending, so only names without any
    // extension gain ".png".
    return given.find('.') == std::string::npos ? given + ".png" : given;
}

int NameBeforeDot(std::string& out, std::string_view text, std::size_t maximum)
{
    out.clear();
    const std::size_t dot = text.find('.');
    // With no dot, or a dot as the first character, out is left empty and 0 is returned.
    if (dot == std::string_view::npos || dot == 0)
        return 0;
    // The name is cut to `maximum` characters: "tank1.mgg" with maximum 3 gives "tan". Only a
    // maximum of 0 leaves it empty here.
    out = text.substr(0, std::min(dot, maximum));
    return out.empty() ? 0 : 1;
}

int ModelNameFromFileName(std::string& out, std::string_view fileName, std::size_t maximum, int report)
{
    // 0 is returned both when there is no name before a dot and when CheckModelName accepts the
    // name; out is empty only in the first case.
    if (!NameBeforeDot(out, fileName, maximum))
        return 0;
    return CheckModelName(out, report);
}

int CheckNameCharacters(std::string_view name)
{
    if (name.empty())
        return 1;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // Reports the first bad position, or kMaximumNameLength + 1 (9) when the name is longer
        // than that; an empty name gives 1.
        if (i == kMaximumNameLength || !isNameCharacter(name[i]))
            return static_cast<int>(i) + 1;
    }
    return 0;
}

std::optional<std::string> FindModelFile(int kind, const std::string& directory,
                                         const std::string& name, const ConfirmFunction& confirm)
{
    std::string_view mainExtension;
    std::string_view subExtension;
    // Kind 1 looks for .mgg/.sgg models and kind 2 for .mff/.sff; any other kind finds nothing.
    if (kind == 1) {
        mainExtension = ".mgg";
        subExtension = ".sgg";
    } else if (kind == 2) {
        mainExtension = ".mff";
        subExtension = ".sff";
    } else {
        return std::nullopt;
    }
    // `newest` is shared by both calls, so the submodel's status variants must be newer than the
    // main model's chosen variant 0.
    std::int64_t newest = 0;
    auto mainModel = chooseModelVariant(directory, name, mainExtension, newest);
    auto subModel = chooseModelVariant(directory, name, subExtension, newest);
    if (mainModel && subModel) {
        // Without a confirm function, the main model is taken; so is it when the user presses OK.
        if (!confirm
            || confirm("Get main model", "Get sub model",
                       {"Main model and sub model found with the same name.",
                        "Press OK to use the main model", "or press Cancel to use the submodel."}))
            return mainModel;
        return subModel;
    }
    return mainModel ? mainModel : subModel;
}

int ConfirmModelOverwrite(int kind, const std::string& directory, const std::string& name,
                          const MessageFunction& message, const ConfirmFunction& confirm)
{
    static constexpr std::array<std::string_view, 12> kExtensions = {
        ".mgg", ".mg0", ".mg3", ".mff", ".mf0", ".mf3", ".sgg", ".sg0", ".sg3", ".sff", ".sf0", ".sf3"};
    std::vector<std::string> found;
    bool graphFound = false;
    bool equationFound = false;
    for (std::string_view extension : kExtensions) {
        // The third character of the extension separates the 'g' forms from the 'f' forms. Kinds
        // other than 1 and 2 check all twelve extensions.
        const bool graph = extension[2] == 'g';
        // Each kind looks for the model in the other form.
        if ((kind == 1 && graph) || (kind == 2 && !graph))
            continue;
        auto path = findModelVariant(directory, name, extension);
        if (!path)
            continue;
        (graph ? graphFound : equationFound) = true;
        found.push_back(std::move(*path));
    }
    if (found.empty())
        return 0;
    // Nothing has been deleted yet, so Cancel leaves every found file in place and returns -1.
    if (confirm && !confirm("Cancel", "Overwrite", ModelOverwriteQuestion(directory, name, found)))
        return -1;
    bool failed = false;
    // Every found file is tried even after a failure; any failure gives -1.
    for (const std::string& path : found) {
        if (!deleteReporting(path, message))
            failed = true;
    }
    if (failed)
        return -1;
    // 2 when an 'f' file was deleted, otherwise 1 for 'g' files: kind 1 with only tank1.mf0
    // present returns 2.
    return equationFound ? 2 : (graphFound ? 1 : 0);
}

void DeleteModelVariants(int kind, const std::string& path, const MessageFunction& message)
{
    static constexpr std::array<std::string_view, 20> kModelExtensions = {
        ".mgg", ".sgg", ".mff", ".sff", ".mg0", ".mg1", ".mg2", ".mg3", ".sg0", ".sg1",
        ".sg2", ".sg3", ".mf0", ".mf1", ".mf2", ".mf3", ".sf0", ".sf1", ".sf2", ".sf3"};
    static constexpr std::array<std::string_view, 2> kArgumentExtensions = {".mga", ".sga"};

    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // The file name needs a stem, a dot and three characters of extension.
    if (path.size() < nameStart + 5 || path[path.size() - 4] != '.')
        return;
    std::vector<std::string_view> extensions;
    // Kinds 1, 2 and 9 remove all model extensions and kind 10 only .mga and .sga; other kinds
    // delete nothing.
    if (kind == 1 || kind == 2 || kind == 9)
        extensions.assign(kModelExtensions.begin(), kModelExtensions.end());
    else if (kind == 10)
        extensions.assign(kArgumentExtensions.begin(), kArgumentExtensions.end());
    else
        return;

    // Without a slash, an empty directory string is passed on to the lookups.
    const std::string directory = slash == std::string::npos ? std::string() : path.substr(0, slash);
    const std::string stem = path.substr(nameStart, path.size() - 4 - nameStart);
    const std::string_view ownExtension = std::string_view(path).substr(path.size() - 4);
    for (std::string_view extension : extensions) {
        // Names are matched ignoring case, so an extension that differs from
        // the path's own only in case names the path itself.
        if (platform::equalsNoCase(extension, ownExtension))
            continue;
        const std::string variant = stem + std::string(extension);
        // Remove every spelling of the variant, stopping at the first failure.
        while (auto found = platform::findFileNoCase(directory, variant)) {
            if (!deleteReporting(*found, message))
                break;
        }
    }
}

std::optional<std::string> FindYoungestFile(const std::string& directories, const std::string& name,
                                            const std::string& pattern)
{
    // Reset first, so YoungestFileTime gives 0 when no file is found.
    g_youngestTime = 0;
    // The name and the pattern are lower-cased together, and AcceptModelName lower-cases each file
    // name, so the match ignores case.
    const std::string matchPattern = platform::toLower(name + pattern);
    for (const std::string& directory : SplitPathList(directories)) {
        std::vector<std::string> names;
        // Set before each scan, because AcceptModelName reads the pattern from g_namePattern and
        // not from an argument.
        SetNamePattern(matchPattern);
        // A directory that cannot be read, or that holds no match, is skipped; the first directory
        // in the list with a match wins, even when a later one holds a younger file.
        if (ScanDirectory(directory, names, AcceptModelName, CompareNames) <= 0)
            continue;
        std::size_t chosen = 0;
        g_youngestTime = timeOf(platform::joinPath(directory, names[0]));
        for (std::size_t i = 1; i < names.size(); ++i) {
            const std::int64_t time = timeOf(platform::joinPath(directory, names[i]));
            // Strictly greater, so among equal times the name first in CompareNames order is kept.
            if (time > g_youngestTime) {
                g_youngestTime = time;
                chosen = i;
            }
        }
        return platform::joinPath(directory, names[chosen]);
    }
    return std::nullopt;
}

std::int64_t YoungestFileTime()
{
    return g_youngestTime;
}

std::optional<std::string> FindYoungestModelFile(int kind, const std::string& directories,
                                                 const std::string& name,
                                                 const MessageFunction& warning, int* outFlag)
{
    if (!warning && outFlag)
        *outFlag = 0;
    // Kind 5 accepts only names whose extension starts with 'm'; every other kind also accepts
    // 's'.
    auto chosen = FindYoungestFile(directories, name, kind == 5 ? ".m[gfbs][0-3]" : ".[ms][gfbs][0-3]");
    if (!chosen)
        return std::nullopt;

    const std::size_t slash = chosen->rfind('/');
    const std::string directory = slash == std::string::npos ? std::string() : chosen->substr(0, slash);
    std::string editName = platform::toLower(slash == std::string::npos ? *chosen : chosen->substr(slash + 1));
    // A name may end inside the pattern ("tank1.m"); only a full status
    // extension has edit files to compare with.
    if (editName.size() < 5 || editName[editName.size() - 4] != '.')
        return chosen;
    const std::size_t last = editName.size() - 1;
    // The edit name repeats the extension's middle letter in place of the digit: "tank1.mg0" gives
    // "tank1.mgg", and the other name swaps m and s to "tank1.sgg".
    editName[last] = editName[last - 1];
    std::string otherEditName = editName;
    otherEditName[last - 2] = otherEditName[last - 2] == 'm' ? 's' : 'm';

    for (const std::string& edit : {editName, otherEditName}) {
        auto path = platform::findFileNoCase(directory, edit);
        // Only an edit file strictly newer than the chosen file counts; when both are newer, the
        // warning is given twice.
        if (!path || timeOf(*path) <= g_youngestTime)
            continue;
        if (warning)
            warning({"Warning:", "Model's edit file is younger."});
        else if (outFlag)
            *outFlag = 1;
    }
    return chosen;
}

std::string UncheckedModelReason(const std::string& directories, const std::string& name)
{
    // These lookups overwrite g_youngestTime and the name pattern.
    if (FindYoungestModelFile(4, directories, name, nullptr, nullptr))
        return {};
    // A model with neither status files nor edit files gets no reason either; only edit files
    // without a status file give one.
    if (!FindYoungestFile(directories, name, ".[ms]gg") && !FindYoungestFile(directories, name, ".[ms]ff"))
        return {};
    return name + " was saved without its check and needs Check & Save";
}

std::optional<std::string> FindYoungestSubmodelFile(const std::string& directories,
                                                    const std::string& name, int equation)
{
    return FindYoungestFile(directories, name, equation ? ".sf[0-3]" : ".sg[0-3]");
}

std::string MakeCodeFileName(const std::string& directory, const std::string& name)
{
    return platform::joinPath(directory, builtName(name, ".l"));
}

std::string MakeEquationFileName(const std::string& directory, const std::string& name)
{
    return platform::joinPath(directory, builtName(name, ".e"));
}

std::optional<std::string> FindCodeFile(const std::string& directory, const std::string& name)
{
    return findModelVariant(directory, name, ".l");
}

std::optional<std::string> FindEquationFile(const std::string& directory, const std::string& name)
{
    return findModelVariant(directory, name, ".e");
}

std::string MakeModelFileName(int kind, const std::string& directory, const std::string& name,
                              int mainModel)
{
    std::string extension;
    if (kind == 1)
        extension = ".xgg";
    else if (kind == 2)
        extension = ".xff";
    else if (kind == 10)
        extension = ".xga";
    // The placeholder 'x' becomes 'm' or 's': kind 2 with mainModel 0 and "Tank1" gives
    // "tank1.sff". Kinds other than 1, 2 and 10 give the bare lower-cased name.
    if (!extension.empty())
        extension[1] = mainModel ? 'm' : 's';
    return platform::joinPath(directory, builtName(name, extension));
}

std::optional<std::string> FindRunSpecFile(const std::string& directory, const std::string&,
                                           const std::string& experimentName)
{
    // The model name argument is not read; the experiment name alone, cut to kExperimentNameCut
    // characters, names the file.
    return findExperiment(directory, experimentName, "r");
}

std::optional<std::string> FindParameterFile(const std::string& directory, const std::string&,
                                             const std::string& experimentName)
{
    return findExperiment(directory, experimentName, "p");
}

std::optional<std::string> FindPlotSpecFile(const std::string& directory, const std::string&,
                                            const std::string& experimentName)
{
    return findExperiment(directory, experimentName, "u");
}

std::optional<std::string> FindMultipleRunFile(const std::string& directory, const std::string&,
                                               const std::string& experimentName)
{
    return findExperiment(directory, experimentName, "mr");
}

std::optional<std::string> FindDataFile(const std::string& directory, const std::string&,
                                        const std::string& experimentName)
{
    return findExperiment(directory, experimentName, "n");
}

std::optional<std::string> FindExperimentSFile(const std::string& directory, const std::string&,
                                               const std::string& experimentName)
{
    return findExperiment(directory, experimentName, "s");
}

std::optional<std::string> FindExperimentAFile(const std::string& directory, const std::string&,
                                               const std::string& experimentName)
{
    if (auto found = findExperiment(directory, experimentName, "a"))
        return found;
    // A ".c" file is taken only when no ".a" file is found.
    return findExperiment(directory, experimentName, "c");
}

std::string MakeRunSpecFileName(const std::string& directory, const std::string&,
                                const std::string& experimentName)
{
    return experimentPath(directory, experimentName, "r");
}

std::string MakeParameterFileName(const std::string& directory, const std::string&,
                                  const std::string& experimentName)
{
    return experimentPath(directory, experimentName, "p");
}

std::string MakePlotSpecFileName(const std::string& directory, const std::string&,
                                 const std::string& experimentName)
{
    return experimentPath(directory, experimentName, "u");
}

std::string MakeDataFileName(const std::string& directory, const std::string&,
                             const std::string& experimentName)
{
    return experimentPath(directory, experimentName, "n");
}

std::string MakeMetafileName(const std::string& directory, const std::string&,
                             const std::string& experimentName)
{
    return experimentPath(directory, experimentName, "wmf");
}

std::string MakeExperimentSFileName(const std::string& directory, const std::string&,
                                    const std::string& experimentName)
{
    return experimentPath(directory, experimentName, "s");
}

std::string MakeExperimentAFileName(const std::string& directory, const std::string&,
                                    const std::string& experimentName)
{
    return experimentPath(directory, experimentName, "a");
}

std::string MakeMultipleRunFileName(const std::string& directory, const std::string&,
                                    const std::string& experimentName)
{
    return experimentPath(directory, experimentName, "mr");
}

std::string MakeDataValuesFileName(const std::string& directory, const std::string&,
                                   const std::string& experimentName)
{
    return experimentPath(directory, experimentName, "v");
}

std::vector<std::string> FolderErrorLines(const std::string& folder, int error)
{
    std::vector<std::string> lines{"Error: could not create " + folder};
    // Only a linked-directory error adds its text; any other error gives the heading line alone.
    if (error == platform::kLinkedDirectory)
        lines.push_back(platform::fileErrorText(error) + ".");
    return lines;
}

std::vector<std::string> FileErrorLines(const std::string& heading, const std::string& path, int error)
{
    std::vector<std::string> lines{heading, path};
    if (error != 0)
        lines.push_back(platform::fileErrorText(error));
    return lines;
}

std::optional<std::string> ReadExperimentFile(const std::string& path)
{
    int error = 0;
    std::optional<std::string> text = platform::readFile(path, &error);
    // The failure is shown here, so callers only need to test the result.
    if (!text)
        ShowMessageLines(FileErrorLines("Can not open for reading:", path, error));
    return text;
}

std::optional<std::string> MakeMatlabScriptFileName(const std::string& directory, const std::string&,
                                                    const std::string& experimentName)
{
    return makeMatlabFileName(directory, experimentName, "m");
}

std::optional<std::string> MakeMatlabDataFileName(const std::string& directory, const std::string&,
                                                  const std::string& experimentName)
{
    return makeMatlabFileName(directory, experimentName, "d");
}

int ConfirmExperimentOverwrite(const std::string& directory, const std::string&,
                               const std::string& experimentName, const ConfirmFunction& confirm)
{
    // Without a confirm function, overwriting goes ahead (0). Nothing is deleted here either way.
    if (!confirm)
        return 0;
    // Only these five extensions are looked for, and the first one found triggers a single
    // question: 0 to overwrite, -1 to cancel.
    for (std::string_view extension : {"p", "r", "u", "a", "s"}) {
        if (findExperiment(directory, experimentName, extension))
            return confirm("Cancel", "Overwrite", {"Experiment exists. OK to overwrite?"}) ? 0 : -1;
    }
    return 0;
}

void FillModelNameCategory(ModelNameCategory& category, int code)
{
    // Wrapped in a lambda so that the settings are read only by the codes that use model
    // directories.
    const auto modelDirectories = [] { return SplitPathList(Settings().model_dirs); };
    switch (code) {
    case 1:
    case 2:
        category.groups = {{"Models", modelDirectories(), "*.[ms][fg][fg03]"}};
        break;
    case 4:
        category.groups = {{"Models", modelDirectories(), "*.[m][gfbs][0-3]"}};
        break;
    case 5:
        category.groups = {{"Processed models", {Startup().ProcessedDirectory}, "*.[l]"}};
        break;
    case 8:
        category.groups = {{"Models", modelDirectories(), "*.*"},
                           {"Run spec.s", {Startup().ExperimentDirectory}, "*.[rpu]"},
                           {"Sim. results", {Startup().ResultDirectory}, "*.*"}};
        break;
    case 9:
        category.groups = {{"User models", modelDirectories(), "*.[m][gfbs][gfbs]"}};
        break;
    // An unknown code leaves the category's groups as they were.
    default:
        break;
    }
}

void FillExperimentCategory(ModelNameCategory& category, const std::string& modelName)
{
    category.groups = {
        {"Experiments", {platform::joinPath(Startup().ExperimentDirectory, modelName)}, "*.[rpu]"}};
}

int ScanDirectory(const std::string& directory, std::vector<std::string>& list,
                  const NameFilter& filter, const NameComparison& comparison)
{
    auto names = platform::listDirectory(directory);
    // A listing failure returns -1 before `list` is cleared, so the caller's old entries stay.
    if (!names)
        return -1;
    list.clear();
    for (std::string& name : *names) {
        // With no filter, only "." and ".." are dropped.
        const bool keep = filter ? filter(name) != 0 : (name != "." && name != "..");
        if (keep)
            list.push_back(std::move(name));
    }
    const NameComparison& order = comparison ? comparison : NameComparison(CompareNames);
    std::sort(list.begin(), list.end(),
              [&order](const std::string& a, const std::string& b) { return order(a, b) < 0; });
    return static_cast<int>(list.size());
}

void SetNamePattern(std::string_view pattern)
{
    g_namePattern = pattern;
}

int AcceptModelName(const std::string& fileName)
{
    const std::string name = platform::toLower(fileName);
    const std::size_t dot = name.rfind('.');
    // Names without a dot, or ending in one, are refused, which also drops "." and "..".
    if (name == "." || dot == std::string::npos || dot + 1 == name.size())
        return 0;
    return MatchPattern(name, g_namePattern);
}

int MatchPattern(std::string_view name, std::string_view pattern)
{
    std::size_t n = 0;
    std::size_t p = 0;
    // Returns 1 as soon as the name is used up, even when pattern remains, so "tank1.m" matches
    // "tank1.[ms][gfbs][0-3]".
    while (n < name.size()) {
        if (p >= pattern.size())
            return 0;
        const char c = pattern[p];
        if (c == '*') {
            // A '*' with a later dot skips to just past the next dot in both pattern and name, so
            // "*.[ms]" tests the first character after the name's dot. With no later dot in the
            // pattern, it matches everything that is left.
            const std::size_t patternDot = pattern.find('.', p + 1);
            if (patternDot == std::string_view::npos)
                return 1;
            p = patternDot + 1;
            const std::size_t nameDot = name.find('.', n);
            // When the name has no further dot, only one character is skipped.
            n = nameDot == std::string_view::npos ? n + 1 : nameDot + 1;
        } else if (c == '?') {
            ++n;
            ++p;
        } else if (c == '[') {
            const std::size_t close = pattern.find(']', p + 1);
            if (close == std::string_view::npos)
                return 0;
            // A bracket matches any one character listed between the brackets; an unclosed bracket
            // fails the match.
            if (pattern.substr(p + 1, close - p - 1).find(name[n]) == std::string_view::npos)
                return 0;
            ++n;
            p = close + 1;
        } else {
            if (c != name[n])
                return 0;
            ++n;
            ++p;
        }
    }
    return 1;
}

void FreeNameList(std::vector<std::string>& list)
{
    list.clear();
}

int CompareNames(const std::string& a, const std::string& b)
{
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const unsigned char x = lowerByte(a[i]);
        const unsigned char y = lowerByte(b[i]);
        // Case is ignored first, then a shorter name comes before a longer one with the same
        // start.
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    // Only names equal apart from case reach this; raw bytes then order them, so "Tank" comes
    // before "tank".
    const int bytes = a.compare(b);
    return bytes < 0 ? -1 : (bytes > 0 ? 1 : 0);
}

int CallConvertLongPathName(const std::string& path, std::string& longPath)
{
    if (path.empty()) {
        ShowMessage({"Error calling function"});
        return 0;
    }
    // The path is copied unchanged; only an empty path is refused, with a message and 0.
    longPath = path;
    return 1;
}
