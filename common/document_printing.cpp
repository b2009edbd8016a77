// Printing a document from a program's Print command.
#include "common/document_printing.h"

#include "common/message_boxes.h"
#include "platform/core/file_system.h"

#include <QPrinter>

#include <filesystem>

// The proposed file comes from the printer's current settings and the document's name. A cancelled
// dialog (nullopt) or a declined overwrite returns false with no message. Only PrintResult::Failed
// shows a message; any result other than Printed returns false.
bool PrintDocument(platform::Printout& printout, QPrinter& printer, bool askUser, QWidget* parent)
{
    platform::PrinterSettings settings = platform::printerSettings(printer);
    settings.outputFile = platform::proposedPrintFile(settings.outputFile, printout.documentName());
    if (askUser) {
        std::optional<platform::PrinterSettings> chosen = platform::askPrintSettings(printout, settings, parent);
        if (!chosen)
            return false;
        settings = *chosen;
    }
    if (platform::fileExists(settings.outputFile) &&
        !ShowReplaceConfirmLines("Cancel", "Overwrite", {settings.outputFile, "File exists. OK to overwrite?"}))
        return false;
    platform::applyPrinterSettings(printer, settings);
    const platform::PrintResult result = platform::printDocumentResult(printout, printer, false, parent);
    if (result == platform::PrintResult::Failed)
        ShowMessage({"Printing is not possible.", settings.outputFile});
    return result == platform::PrintResult::Printed;
}

// Acts only while the printer has no output file and a folder is given. lexically_normal drops "."
// and ".." segments from the joined path.
void ProposePrintFileBesideModel(QPrinter& printer, const std::string& modelFolder, const std::string& name)
{
    if (!printer.outputFileName().isEmpty() || modelFolder.empty())
        return;
    std::error_code error;
    const std::filesystem::path path = std::filesystem::absolute(modelFolder, error) / (name + ".pdf");
    printer.setOutputFileName(QString::fromStdString(path.lexically_normal().string()));
}
