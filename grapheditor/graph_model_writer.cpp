// The graph model file and argument file writers. The model processor and the
// editor's own reader read what is written here, so nothing is written that they
// would refuse: a model with an end that names no object is not saved at all.
#include "grapheditor/graph_model_writer.h"

#include "common/message_boxes.h"
#include "grapheditor/graph_model_reader.h"
#include "grapheditor/graph_model_scanner.h"
#include "grapheditor/graph_objects.h"
#include "grapheditor/graph_view.h"
#include "platform/core/file_system.h"

#include <algorithm>
#include <cerrno>
#include <tuple>

// Keeps only the first 10 characters of the name, then takes a trailing digit off as the version.
// For example, "motor12" gives base "motor1" and version 2. A 12-character name is cut at 10
// characters, so if the 10th character is a letter the version is 0. An empty name gives an empty
// base and version 0.
void SplitModelName(const std::string& modelName, std::string& base, int& version)
{
    const std::string name = modelName.substr(0, 10);
    if (!name.empty() && name.back() >= '0' && name.back() <= '9') {
        version = name.back() - '0';
        base = name.substr(0, name.size() - 1);
    } else {
        version = 0;
        base = name;
    }
}

namespace {

/// The widest a group line grows before its next entry goes on a new line.
constexpr std::size_t kLastColumn = 74;

/// Coordinates are written as numbers without a sign.
std::string point(int x, int y)
{
    return " " + std::to_string(std::max(x, 0)) + " " + std::to_string(std::max(y, 0));
}

/// Writes one group: its header, then its entries separated by ", ", starting the
/// group again on a new line before an entry that would pass the last column.
void writeGroup(std::string& out, const std::string& header, const std::vector<std::string>& entries)
{
    if (entries.empty())
        return;
    // The group starts after a tab that takes it to column 8, and the tab after the header takes
    // it to the next multiple of 8 past the header's end. For example, "ports:" (6 characters)
    // ends at column 14, so its entries start at column 16.
    const std::size_t startColumn = ((header.size() + 8) / 8 + 1) * 8;
    out += "\t" + header + "\t";
    std::size_t column = startColumn;
    bool first = true;
    for (const std::string& entry : entries) {
        // The first entry on a line is always written, even when it alone passes the last column.
        // Only later entries can start a new line.
        if (!first) {
            if (column + 2 + entry.size() > kLastColumn) {
                // A wrapped line repeats the header rather than writing a separator, so each line
                // reads back as a group of its own.
                out += "\n\t" + header + "\t";
                column = startColumn;
            } else {
                out += ", ";
                column += 2;
            }
        }
        out += entry;
        column += entry.size();
        first = false;
    }
    out += "\n";
}

const ExprList& writtenPioSize(const Pio& pio)
{
    // An attached PIO takes its size from the first connection on it, not from its own size. The
    // entries and the deleted-argument check both call this, so they always judge the same list.
    return pio.attachments.empty() ? pio.size : pio.attachments.front().connection->size;
}

std::string pioEntry(const Pio& pio, int withGraphics)
{
    std::string entry = pio.name;
    const ExprList& size = writtenPioSize(pio);
    if (!size.empty())
        entry += "[" + ListText(size) + "]";
    // A PIO read without a point has none to write.
    if (withGraphics && !(pio.x == -1 && pio.y == -1))
        entry += point(pio.x, pio.y);
    return entry;
}

std::string submodelEntry(const Submodel& submodel, int withGraphics)
{
    std::string entry = submodel.name;
    if (!submodel.arguments.empty())
        entry += "(" + ListText(submodel.arguments) + ")";
    if (!submodel.size.empty())
        entry += "[" + ListText(submodel.size) + "]";
    if (withGraphics)
        entry += point(submodel.x, submodel.y) + (submodel.showName ? " !T" : " !F");
    return entry;
}

std::string endText(const Connection& connection, int e)
{
    const ConnectionEnd& end = connection.ends[e];
    if (end.objectKind == END_SUBMODEL) {
        std::string text = end.submodel->name;
        // An end with no port name is written as the bare submodel name, and any instance index is
        // left out.
        if (end.portName.empty())
            return text;
        // The full form is name[instance]`port[index], and each bracket is written only when its
        // list is not empty.
        if (!end.instanceIndex.empty())
            text += "[" + ListText(end.instanceIndex) + "]";
        text += "`" + end.portName;
        if (!end.portIndex.empty())
            text += "[" + ListText(end.portIndex) + "]";
        return text;
    }
    std::string text = end.pio->name;
    // A PIO end writes only commas as a placeholder for the connection's dimensions. A size list
    // of two expressions gives "[,]", and one expression gives "[]".
    if (!connection.size.empty())
        text += "[" + std::string(connection.size.size() - 1, ',') + "]";
    return text;
}

std::string operatorText(const Connection& connection)
{
    // The operator is built from left to right. For example, an unsized bond with direction 1
    // gives "->", with direction 0 gives "--", and with causality 2 it gets a leading "|". A sized
    // one puts "=size=" in place of the dash. Signals use ":" where bonds use an arrow.
    const bool sized = !connection.size.empty();
    std::string text;
    if (connection.causality == 2)
        text += "|";
    if (connection.direction == 2)
        text += connection.isSignal ? ":" : "<";
    text += sized ? "=" : "-";
    if (sized)
        text += ListText(connection.size) + "=";
    if (connection.direction == 1)
        text += connection.isSignal ? ":" : ">";
    else if (connection.direction == 0 && !sized)
        text += "-";
    if (connection.causality == 1)
        text += "|";
    return text;
}

bool hasCutReference(const Connection& connection)
{
    if (ListHasCutReference(connection.size))
        return true;
    for (const ConnectionEnd& end : connection.ends)
        if (ListHasCutReference(end.instanceIndex) || ListHasCutReference(end.portIndex))
            return true;
    return false;
}

std::string describe(const Connection& connection)
{
    std::string text = connection.isSignal ? "A signal" : "A bond";
    // Names the first end that has an object. When neither end has one, only the kind of
    // connection is given.
    for (const ConnectionEnd& end : connection.ends) {
        if (end.objectKind == END_SUBMODEL && end.submodel)
            return text + " at submodel " + end.submodel->name;
        if (end.objectKind == END_PIO && end.pio)
            return text + " at PIO " + end.pio->name;
    }
    return text;
}

/// Whether the text reads back as a new name (not a keyword, a number or several tokens).
bool readsAsName(const std::string& text)
{
    return SingleToken(text) == GT_IDENTIFIER;
}

} // namespace

std::vector<std::string> ModelFileProblems(const GraphModel& model)
{
    std::vector<std::string> problems;
    // An empty model name passes here. write_model_file reports it itself, as the first problem.
    if (!model.name.empty() && !readsAsName(model.name))
        problems.push_back("The model name " + model.name + " is not a name the model file can hold.");
    // Arguments with an empty name are skipped, just as GraphModelText leaves them out of the
    // header.
    for (const auto& argument : model.arguments)
        if (!argument->name.empty() && !readsAsName(argument->name))
            problems.push_back("Argument " + argument->name + " has a name the model file can not hold.");
    // A type's name is checked only when some submodel uses it. A type without submodels writes no
    // group, and the break reports each type at most once.
    for (const SubmodelType& type : model.types)
        if (!readsAsName(type.name))
            for (const Submodel& submodel : model.submodels)
                if (submodel.type == &type) {
                    problems.push_back("Submodel type " + type.name + " has a name the model file can not hold.");
                    break;
                }
    for (const Connection& connection : model.connections) {
        for (const ConnectionEnd& end : connection.ends) {
            const bool known = (end.objectKind == END_SUBMODEL && end.submodel) ||
                               (end.objectKind == END_PIO && end.pio);
            // An end without an object stops the check of this connection's remaining ends. The
            // deleted-argument check below still runs for it.
            if (!known) {
                problems.push_back(describe(connection) + " has an end without a submodel or PIO.");
                break;
            }
            // The port name is scanned with the backtick in front, as endText writes it, so it
            // must read back as one port word.
            if (end.objectKind == END_SUBMODEL && !end.portName.empty() &&
                SingleToken("`" + end.portName, true) != GT_PORT_WORD)
                problems.push_back(describe(connection) + " names the port " + end.portName +
                                   ", which the model file can not hold.");
        }
        if (hasCutReference(connection))
            problems.push_back(describe(connection) + " uses an argument that was deleted.");
    }
    for (const Submodel& submodel : model.submodels) {
        // A bad name takes the place of the deleted-argument report, so each submodel gives at
        // most one problem. The same holds for each PIO below.
        if (!readsAsName(submodel.name))
            problems.push_back(submodel.name.empty() ? "A submodel has no name."
                                                     : "Submodel " + submodel.name + " has a name the model file can not hold.");
        else if (ListHasCutReference(submodel.size) || ListHasCutReference(submodel.arguments))
            problems.push_back("Submodel " + submodel.name + " uses an argument that was deleted.");
    }
    for (const Pio& pio : model.pios) {
        if (!readsAsName(pio.name))
            problems.push_back(pio.name.empty() ? "A PIO has no name."
                                                : "PIO " + pio.name + " has a name the model file can not hold.");
        else if (ListHasCutReference(writtenPioSize(pio)))
            problems.push_back("PIO " + pio.name + " uses an argument that was deleted.");
    }
    return problems;
}

std::string GraphModelText(const GraphModel& model, int withGraphics)
{
    // What the user wrote above the header stays there; both readers pass over it.
    std::string out;
    for (const std::string& comment : model.comments)
        out += comment + "\n";
    out += "bond graph " + model.name;
    // Arguments with an empty name are dropped from the header list.
    std::vector<std::string> arguments;
    for (const auto& argument : model.arguments)
        if (!argument->name.empty())
            arguments.push_back(argument->name);
    if (!arguments.empty()) {
        out += "(";
        for (std::size_t i = 0; i < arguments.size(); ++i)
            out += (i ? ", " : "") + arguments[i];
        out += ")";
    }
    out += " version " + std::to_string(model.version) + "\n";

    if (withGraphics) {
        int scrollX = model.scrollX;
        int scrollY = model.scrollY;
        // For the current model, the view's live scroll position is used when the view reports
        // one. Otherwise the stored position is written.
        if (&model == &CurrentModel())
            if (auto position = View().scrollPosition())
                std::tie(scrollX, scrollY) = *position;
        out += "\t!gri_main" + point(model.width, model.height) + point(scrollX, scrollY) + " \n";
    }

    if (!model.pios.empty()) {
        out += "interface\n";
        // The header is chosen by indexing with the PIO kind, so the kinds must run PIO_PORT,
        // PIO_INPUT, PIO_OUTPUT as 0, 1, 2. A kind with no PIOs writes no group.
        static const char* const headers[] = {"ports:", "inputs:  real", "outputs: real"};
        for (int kind = PIO_PORT; kind <= PIO_OUTPUT; ++kind) {
            std::vector<std::string> entries;
            for (const Pio& pio : model.pios)
                if (pio.kind == kind)
                    entries.push_back(pioEntry(pio, withGraphics));
            writeGroup(out, headers[kind], entries);
        }
    }

    if (!model.submodels.empty()) {
        out += "subclasses\n";
        // Each type gets one group, in type order, with header "name;version". For example, type
        // "plus" version 0 gives "plus;0". The name is cut to 10 characters.
        for (const SubmodelType& type : model.types) {
            std::vector<std::string> entries;
            for (const Submodel& submodel : model.submodels)
                if (submodel.type == &type)
                    entries.push_back(submodelEntry(submodel, withGraphics));
            writeGroup(out, type.name.substr(0, 10) + ";" + std::to_string(type.version), entries);
        }
    }

    // The connections header is written even when there are no connections.
    out += "connections\n";
    for (const Connection& connection : model.connections) {
        out += "\t" + endText(connection, 0) + "\t" + operatorText(connection) + " \t" + endText(connection, 1);
        if (withGraphics) {
            // Both end anchors are written, then every midpoint in path order.
            out += "\t!gri_bond" + point(connection.ends[0].anchorX, connection.ends[0].anchorY) +
                   point(connection.ends[1].anchorX, connection.ends[1].anchorY);
            for (const Midpoint& midpoint : connection.midpoints)
                out += point(midpoint.x, midpoint.y);
        }
        out += "\n";
    }
    return out;
}

int write_model_file(const std::string& path, const std::string& modelName, int withGraphics, GraphModel& model)
{
    // The model's name and version are set from modelName before any check, so they stay set even
    // when the save is refused.
    SplitModelName(modelName, model.name, model.version);
    std::vector<std::string> problems = ModelFileProblems(model);
    if (model.name.empty())
        problems.insert(problems.begin(), "The model has no name.");
    // A file the editor would refuse to open takes the place of no file.
    const std::string text = problems.empty() ? GraphModelText(model, withGraphics) : std::string();
    if (problems.empty())
        if (std::string refusal = ModelTextRefusal(text); !refusal.empty())
            problems.push_back("The model file would not be read back: " + refusal);
    if (!problems.empty()) {
        ShowMessage({"The model can not be saved:", problems.front(), "The file " + path + " is left as it was."});
        return 1;
    }
    int error = 0;
    // The file is written atomically, so a failed write leaves the old file as it was.
    if (!platform::writeFileAtomically(path, text, &error)) {
        // Failures while writing the data (no space, I/O error, quota, file too big) return 1,
        // like a refused model. Any other error counts as a failure to open and returns -1.
        const bool writeFailure = error == ENOSPC || error == EIO || error == EDQUOT || error == EFBIG;
        if (writeFailure) {
            ShowMessage({"File write error."});
            return 1;
        }
        ShowMessage({"Can not open for writing:", path});
        return -1;
    }
    // Only a save with graphics clears the edited mark. A save without graphics leaves the mark as
    // it was.
    if (withGraphics)
        MarkEdited(model, 0);
    return 0;
}

int write_model_file(const std::string& path, const std::string& modelName, int withGraphics)
{
    return write_model_file(path, modelName, withGraphics, CurrentModel());
}

int write_argument_file(const std::string& path, const GraphModel& model)
{
    // One line per argument that has both a value and a name: name, a tab, then the value.
    std::string text;
    for (const auto& argument : model.arguments)
        if (argument->hasValue && !argument->name.empty())
            text += argument->name + "\t" + std::to_string(argument->value) + "\n";
    // With nothing to write, an existing argument file is deleted rather than left empty or stale.
    // deleteFile returns a nonzero error number on failure.
    if (text.empty()) {
        if (platform::fileExists(path))
            if (int error = platform::deleteFile(path)) {
                ShowMessage({"Error at deleting", path, "Errno = " + std::to_string(error) + "."});
                return -1;
            }
        return 0;
    }
    if (!platform::writeFileAtomically(path, text)) {
        ShowMessage({"Can not open argument file for writing:", path});
        return -1;
    }
    return 0;
}

int write_argument_file(const std::string& path)
{
    return write_argument_file(path, CurrentModel());
}
