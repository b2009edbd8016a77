// The stand-alone program writer: fills the templates from the model and writes
// the ten files.
#include "codegen/standalone_writer.h"

#include "common/message_boxes.h"

namespace {

// For each quantity in outputList order, one printf line shows its label, or its first name when
// the label is empty, followed by its value as %.17g, read from the array of its kind at its
// ordinal.
std::string outputLines(const GeneratorModel& model)
{
    std::string text;
    for (const VariableRecord* record : model.outputList) {
        const std::string& label = record->label.empty() ? record->firstName() : record->label;
        text += "\tprintf (\"" + FormatStringText(label) + " = %.17g\\n\", " + ArrayName(record->kind) + "[" +
                std::to_string(record->ordinal) + "]);\n";
    }
    return text;
}

/// The model and experiment lines each file's banner names.
std::vector<std::string> bannerLines(const GeneratorModel& model, const std::string& file)
{
    // xxmodel.c names only the model, xxoutput.c and xxmain.c also name the experiment, and every
    // other file's banner gets no extra lines.
    if (file == "xxmodel.c")
        return {"model: " + model.modelName + ".e"};
    if (file == "xxoutput.c" || file == "xxmain.c")
        return {"model: " + model.modelName + ".e", "experiment: " + model.experimentName};
    return {};
}

} // namespace

const std::vector<std::string>& StandAloneFileNames()
{
    // The list is built once. Its order fixes both the order files are added in and the percent
    // each one gets.
    static const std::vector<std::string> names{"xxtypes.h",  "xxmodel.h", "xxinteg.h", "xxfuncs.h",
                                                "xxoutput.h", "xxinteg.c", "xxfuncs.c", "xxmodel.c",
                                                "xxoutput.c", "xxmain.c"};
    return names;
}

bool WriteStandAloneFiles(const GeneratorModel& model, const std::string& outputDirectory,
                          const ProgressFunction& progress)
{
    if (std::vector<std::string> reason = CodeRefusal(model, CodeKind::Program, "the stand-alone program");
        !reason.empty()) {
        ShowMessageLines(reason);
        return false;
    }
    TemplateValues values = ModelTemplateValues(model);
    values["output_lines"] = outputLines(model);
    // Mode 1 fills the start and in-loop placeholders, mode 2 only the after-run one, and mode 0
    // leaves all three empty. The in-loop text carries one more tab.
    values["output_at_start"] = model.simulationOutput == 1 ? "\tXXGenerateOutput();\n" : "";
    values["output_during_run"] = model.simulationOutput == 1 ? "\t\tXXGenerateOutput();\n" : "";
    values["output_after_run"] = model.simulationOutput == 2 ? "\tXXGenerateOutput();\n" : "";
    GeneratedFiles files(outputDirectory);
    // The percent starts at 55 and rises by 5 per file, so the ten files take 55 through 100.
    int percent = 55;
    for (const std::string& file : StandAloneFileNames()) {
        values["banner"] = FileBanner(file, bannerLines(model, file));
        if (!files.add(file, values, file, percent))
            return false;
        percent += 5;
    }
    // Files are written only after all ten were added, and a failed add returns false before this
    // point.
    return files.write(progress);
}
