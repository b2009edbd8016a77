// The code generator's dialogs without their widgets.
#include "codegen/generator_dialog_logic.h"

#include "codegen/sfunction_writer.h"
#include "codegen/standalone_writer.h"
#include "codegen/submodel_writer.h"
#include "common/message_boxes.h"
#include "common/model_file_names.h"
#include "platform/core/choosers.h"
#include "platform/core/file_system.h"
#include "platform/core/message_sink.h"

#include <cctype>
#include <optional>

namespace {

/// The folder part of a path up to and including its last '/', and the rest.
std::pair<std::string, std::string> splitAtLastSlash(const std::string& path)
{
    // The split keeps the slash on the folder, so the folder and name can be joined again
    // directly: "models/pump.e" gives {"models/", "pump.e"}, and a path with no '/' gives an empty
    // folder and the whole path as the name.
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {std::string(), path};
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

/// The file name without its extension (the file title).
std::string fileTitle(const std::string& name)
{
    // Only the last dot counts, so "a.b.p" gives "a.b". A dot at position 0 keeps the whole name,
    // so ".p" stays ".p" instead of becoming empty.
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

/// The path of a found file without its extension.
std::string withoutExtension(const std::string& path)
{
    // The path is split before the extension is removed, so a dot in a folder name is never taken
    // for one: "exp.v1/run" stays "exp.v1/run".
    const auto [folder, name] = splitAtLastSlash(path);
    return folder + fileTitle(name);
}

/// The experiment's first file in the folder (parameters, run, plot), as it is on disk.
std::optional<std::string> experimentFileIn(const std::string& folder, const GeneratorFields& fields)
{
    // The parameter file is tried first, then the run file, then the plot file, and the first one
    // found decides the base. An experiment with only a ".u" file is still found.
    if (std::optional<std::string> found = FindParameterFile(folder, fields.modelName, fields.experimentName))
        return found;
    if (std::optional<std::string> found = FindRunSpecFile(folder, fields.modelName, fields.experimentName))
        return found;
    return FindPlotSpecFile(folder, fields.modelName, fields.experimentName);
}

// modelPath either is empty or ends with '/', so "models/" and "pump" give "models/pump", a folder
// named after the model.
std::string modelExperimentFolder(const GeneratorFields& fields)
{
    return fields.modelPath + fields.modelName;
}

} // namespace

// A null argument leaves its field at the default. The model path is split at its last '/', but no
// extension is removed from the name.
GeneratorFields InitialFields(const char* model, const char* experiment, const char* submodel)
{
    GeneratorFields fields;
    if (model) {
        auto [folder, name] = splitAtLastSlash(model);
        fields.modelPath = std::move(folder);
        fields.modelName = std::move(name);
    }
    if (experiment)
        fields.experimentName = experiment;
    if (submodel)
        fields.submodel = submodel;
    return fields;
}

// Only the stand-alone program takes the simulation output setting; GenerateStandAlone copies it
// into the model, and the block writers never receive it.
bool SimulationOutputApplies(int outputKind)
{
    return outputKind == StandAloneOutput;
}

// Clearing experimentDirectory makes ExperimentBase search the new model's folders again, instead
// of the folder of an experiment chosen for the previous model.
void TakeChosenModel(GeneratorFields& fields, const std::string& path)
{
    auto [folder, name] = splitAtLastSlash(path);
    fields.modelPath = std::move(folder);
    fields.modelName = fileTitle(name);
    fields.experimentDirectory.clear();
}

// A bare file name gets "." as its folder. This keeps experimentDirectory non-empty, which
// ExperimentBase reads as "search only here": "exp1.p" gives experiment "exp1" in ".".
void TakeChosenExperiment(GeneratorFields& fields, const std::string& path)
{
    auto [folder, name] = splitAtLastSlash(path);
    fields.experimentName = fileTitle(name);
    fields.experimentDirectory = folder.empty() ? std::string(".") : folder;
}

// The model's own experiment folder is preferred when it exists, with a '/' appended, as in
// "models/pump/". Otherwise the model's folder is used, which is empty for a model named without
// one.
std::string ExperimentChooserFolder(const GeneratorFields& fields)
{
    if (!fields.modelName.empty() && platform::isDirectory(modelExperimentFolder(fields)))
        return modelExperimentFolder(fields) + "/";
    return fields.modelPath;
}

// One trailing slash is dropped, but a path of length 1 keeps it, so "/" stays the root: "out/"
// gives "out".
std::string FolderChooserStart(const std::string& path)
{
    if (path.size() > 1 && path.back() == '/')
        return path.substr(0, path.size() - 1);
    return path;
}

// An empty chosen path is treated like a cancelled chooser, so callers see nullopt in both cases.
std::optional<std::string> BrowseForOutputFolder(platform::WindowHandle owner, const std::string& start)
{
    platform::FolderChooserRequest request;
    request.title = "Select the output directory";
    request.prompt = "Choose a destination folder for the code files:";
    request.start = FolderChooserStart(start);
    request.owner = owner;
    std::optional<std::string> chosen = platform::chooserSink().chooseFolder(request);
    if (chosen && chosen->empty())
        return std::nullopt;
    return chosen;
}

// With no chosen experiment folder, the model's own folder is searched before the model's folder.
// The first file found, without its extension, becomes the base to which ReadExperiment appends
// ".p", ".r" and ".u".
std::string ExperimentBase(const GeneratorFields& fields)
{
    const std::string own = modelExperimentFolder(fields);
    if (!fields.experimentName.empty()) {
        std::vector<std::string> folders;
        if (!fields.experimentDirectory.empty())
            folders.push_back(fields.experimentDirectory);
        else
            folders = {own, fields.modelPath};
        for (const std::string& folder : folders)
            if (std::optional<std::string> found = experimentFileIn(folder, fields))
                return withoutExtension(*found);
    }
    // When nothing is found, the base points into the model's own folder: "models/", "pump",
    // "exp1" gives "models/pump/exp1".
    return own + "/" + fields.experimentName;
}

GenerationRequest RequestOf(const GeneratorFields& fields)
{
    GenerationRequest request;
    // The model file is path + name + ".e", for example "models/pump.e". experimentRequired stays
    // false, so experiment files that cannot be opened only warn.
    request.modelFile = fields.modelPath + fields.modelName + ".e";
    request.experimentBase = ExperimentBase(fields);
    request.experimentName = fields.experimentName;
    request.outputDirectory = fields.outputDirectory;
    request.simulationOutput = fields.simulationOutput;
    return request;
}

bool PrepareOutputDirectory(const std::string& directory)
{
    // An empty directory counts as ready, because the generation later asks for one through the
    // choices.
    if (directory.empty() || platform::isDirectory(directory))
        return true;
    platform::MessageBoxRequest question;
    question.kind = platform::BoxKind::Confirm;
    question.caption = "Orvanta Warning";
    question.lines = {"The given output directory does not exist,", "do you wish to create it?"};
    question.owner = CurrentMessageOwner();
    // Any answer other than Ok stops here without creating anything.
    if (platform::messageSink().show(question) != platform::BoxAnswer::Ok)
        return false;
    // A non-zero result from makeDirectory is a failure, and the directory is reported as not
    // created.
    if (platform::makeDirectory(directory) != 0) {
        ShowGeneratorBox("Orvanta Warning",
                         {"Unable to create given output directory", "The file system may not be writable"});
        return false;
    }
    return true;
}

namespace {

/// The files a generation of the kind writes, in the order its report lists them.
std::vector<std::string> reportedFiles(int outputKind, const std::string& functionName)
{
    // Each case lists the files that kind of generation writes. The default covers the stand-alone
    // program and any other kind value, and only the S-function list depends on the function name.
    switch (outputKind) {
    case SFunctionOutput:
        return {functionName + ".c", "xxmexfcs.c", "xxmextps.h"};
    case FunctionOutput:
        return {"xxsubmod.c", "xxmodel.c", "xxinteg.c", "xxfuncs.c", "xxmain.c",
                "xxsubmod.h", "xxmodel.h", "xxinteg.h", "xxfuncs.h", "xxtypes.h"};
    default:
        return {"xxmain.c", "xxmodel.c", "xxinteg.c", "xxfuncs.c", "xxoutput.c",
                "xxmodel.h", "xxinteg.h", "xxfuncs.h", "xxoutput.h", "xxtypes.h"};
    }
}

} // namespace

std::vector<std::string> SuccessLines(int outputKind, const std::string& directory, const std::string& functionName)
{
    std::vector<std::string> lines;
    switch (outputKind) {
    case SFunctionOutput:
        lines = {"S-Function code generated successfully", std::string(32, '=')};
        break;
    case FunctionOutput:
        lines = {"Submodel code generated successfully", std::string(32, '=')};
        break;
    default:
        lines = {"Stand-alone code generated successfully", std::string(33, '=')};
        break;
    }
    // After the heading come the file names, indented four spaces, and then the directory.
    lines.insert(lines.end(), {"", "generated files:", ""});
    for (const std::string& file : reportedFiles(outputKind, functionName))
        lines.push_back("    " + file);
    lines.insert(lines.end(), {"", "in directory:", "", "    " + directory});
    return lines;
}

std::string GenerationStatus(int outputKind, const GenerationResult& result)
{
    // An empty reason becomes a generic one, so reason[0] always exists. Its first letter is
    // lowered so it reads after the colon: "The x" becomes "the x". writingStarted chooses the
    // prefix.
    if (result.outcome != GenerationOutcome::Written) {
        std::string reason = result.reason.empty() ? std::string("the generation stopped") : result.reason;
        reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
        return (result.writingStarted ? "Not every file written: " : "Nothing written: ") + reason;
    }
    std::string what;
    switch (outputKind) {
    case SFunctionOutput:
        what = "S-function " + result.block.functionName;
        break;
    case FunctionOutput:
        what = "Submodel function " + result.block.functionName;
        break;
    default:
        what = "Stand-alone program";
        break;
    }
    // The count is the length of the same list SuccessLines shows, for example 10 for stand-alone
    // and 3 for an S-function.
    const std::size_t files = reportedFiles(outputKind, result.block.functionName).size();
    return what + " written to " + result.outputDirectory + " (" + std::to_string(files) + " files)";
}

GenerationOutcome GenerateFromFields(GeneratorFields& fields, const GenerationChoices& choices,
                                     const ProgressFunction& progress)
{
    const GenerationRequest request = RequestOf(fields);
    // The proposed block always starts as "Noname". The block chooser may replace both the
    // submodel and the function name.
    const BlockRequest proposed{fields.submodel, "Noname"};
    GenerationResult result;
    switch (fields.outputKind) {
    case SFunctionOutput:
        result = GenerateSFunction(request, proposed, progress, choices);
        break;
    case FunctionOutput:
        result = GenerateSubmodelFunction(request, proposed, progress, choices);
        break;
    default:
        result = GenerateStandAlone(request, progress, choices);
        break;
    }
    // Writing the submodel and directory back lets the next run propose what the user chose. The
    // directory is kept even when the generation failed after choosing it.
    if (fields.outputKind != StandAloneOutput)
        fields.submodel = result.block.submodel;
    if (!result.outputDirectory.empty())
        fields.outputDirectory = result.outputDirectory;
    fields.status = GenerationStatus(fields.outputKind, result);
    if (result.outcome == GenerationOutcome::Written)
        ShowGeneratorBox("Orvanta Message", SuccessLines(fields.outputKind, result.outputDirectory,
                                                         result.block.functionName));
    return result.outcome;
}

std::string ProposedFunctionName(const std::string* entry)
{
    // A null entry gives "Noname". Otherwise the name is the last level after '`': "plant`pump"
    // gives "pump", and a name without '`' is used whole.
    if (!entry)
        return "Noname";
    const std::size_t quote = entry->rfind('`');
    return quote == std::string::npos ? *entry : entry->substr(quote + 1);
}

int PresetEntry(const std::vector<std::string>& entries, const std::string& preset)
{
    // The result is -1 when the preset is empty or nothing matches. Otherwise it is the index of
    // the first exact match, or else of the first entry in list order that begins with the preset.
    if (preset.empty())
        return -1;
    // the submodel itself before one whose name only begins with it ("pump" before "pumpkin")
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i] == preset)
            return int(i);
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].compare(0, preset.size(), preset) == 0)
            return int(i);
    return -1;
}

std::vector<std::string> FunctionNameRefusal(const std::string& name, int outputKind)
{
    // Only S-function names are checked. An empty list means the name is accepted.
    if (outputKind != SFunctionOutput || IsCName(name))
        return {};
    return {"The function name " + name + " is not a C name",
            "It must begin with a letter or '_', go on with letters, digits and '_',",
            "and be no word of C."};
}

bool SwapLogoPictures(LogoState& state, bool rightButton)
{
    // The pictures and the sound number (130 for the right button, 149 for the left) depend on the
    // button. The function returns true only for the first swap of this state.
    state.up = rightButton ? LogoRightUp : LogoLeftUp;
    state.down = LogoSwapDown;
    state.sound = rightButton ? 130 : 149;
    const bool first = !state.swapped;
    state.swapped = true;
    return first;
}
