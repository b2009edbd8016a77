// Submodel type interfaces: the type's file found in the model directories, read
// up to its interface and held until that file changes.
#include "grapheditor/submodel_types.h"

#include "common/message_boxes.h"
#include "common/model_file_names.h"
#include "common/settings_table.h"
#include "grapheditor/graph_model_reader.h"
#include "grapheditor/graph_objects.h"
#include "grapheditor/graph_view.h"
#include "grapheditor/submodel_library.h"
#include "platform/core/file_system.h"

int read_submodel_type(SubmodelType* type, int useCached)
{
    if (!type)
        return -5;
    const std::string fileName = type->name.substr(0, 10) + std::to_string(type->version);
    // The form is the library's as it stands now: it is read again after a submodel is saved
    // and by Update. A type it does not hold (yet) is looked for on disk in both forms, the
    // youngest file winning as it does for the model processor, so that a submodel file that
    // is back is found at the next check.
    const int listed = library_equation_flag(type->name, type->version);
    std::optional<std::string> file;
    if (listed >= 0) {
        type->isEquationModel = listed;
        file = FindYoungestSubmodelFile(Settings().model_dirs, fileName, listed);
    } else {
        file = FindYoungestFile(Settings().model_dirs, fileName, ".s[fg][0-3]");
        if (file && file->size() >= 3)
            type->isEquationModel = platform::toLower(file->substr(file->size() - 2, 1)) == "f" ? 1 : 0;
    }
    std::optional<std::int64_t> modified = file ? platform::modificationTime(*file) : std::nullopt;
    const bool readable = modified.has_value();
    const std::int64_t time = modified.value_or(0);
    // The held interface stays while it came from the same file with the same time.
    if (useCached && type->interface && readable && *file == type->filePath && time == type->fileTime)
        return 0;
    if (!View().editorGuard(10, type))
        return -4;
    type->interface.reset();
    if (!readable)
        return -1;
    auto record = std::make_unique<GraphModel>();
    std::string error;
    const int result = parse_model_file(*file, READ_INTERFACE, *record, &error);
    if (result == -2)
        return -1;
    if (result != 0) {
        // Opening a model reads its types and then draws its submodels, which read them again: the
        // errors of a file are told once while it stays as it was, unless the read is forced.
        if (!useCached || *file != type->refusedPath || time != type->refusedTime)
            ShowMessage({"There are errors reading submodel " + type->name.substr(0, 9) +
                             std::to_string(type->version) + ".",
                         error, *file});
        type->refusedPath = *file;
        type->refusedTime = time;
        return -2;
    }
    type->refusedPath.clear();
    type->interface = std::move(record);
    type->fileTime = time;
    type->filePath = *file;
    return 0;
}

int type_has_only_signals(Submodel& submodel)
{
    SubmodelType* type = submodel.type;
    if (!type)
        return 0;
    if (!type->interface && read_submodel_type(type, 1) != 0)
        return 0;
    for (const Pio& pio : type->interface->pios)
        if (pio.kind == PIO_PORT)
            return 0;
    return 1;
}
