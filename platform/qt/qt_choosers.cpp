// Qt's file dialogs and the printer dialog.
#include "platform/qt/qt_choosers.h"

#include "platform/qt/window_widgets.h"

#include <QFileDialog>
#include <QRegularExpression>

#include <algorithm>

namespace platform {

namespace {

// Both descriptions share one layout and differ only in resource name, caption and the OK button's
// label; setup picks the printer setup one.
const DialogDescription& printerDialog(bool setup)
{
    auto make = [](std::string resource, std::string caption, std::string okLabel) {
        return DialogDescription{std::move(resource), "TQNPrinterDialog", std::move(caption), 230, 134, {
            groupBox(-1, "Printer", {6, 4, 218, 48}),
            staticText(-1, "Name :", {12, 17, 50, 8}),
            staticText(ID_PRINTER_NAME, "PDF file", {66, 17, 150, 8}),
            staticText(-1, "&File :", {12, 33, 50, 8}),
            edit(ID_PRINTER_FILE, {66, 31, 110, 12}),
            pushButton(ID_PRINTER_BROWSE, "&Browse...", {180, 30, 40, 14}),
            groupBox(-1, "Paper", {6, 56, 218, 42}),
            staticText(-1, "&Size :", {12, 71, 50, 8}),
            comboBox(ID_PRINTER_PAPER, {66, 69, 60, 70}),
            radioButton(ID_PRINTER_PORTRAIT, "P&ortrait", {140, 66, 70, 10}).group(),
            radioButton(ID_PRINTER_LANDSCAPE, "&Landscape", {140, 80, 70, 10}),
            staticText(ID_PRINTER_STATUS, "", {6, 102, 218, 8}),
            pushButton(IDOK, std::move(okLabel), {124, 114, 48, 14}).defaultButton(),
            pushButton(IDCANCEL, "&Cancel", {176, 114, 48, 14}),
        }};
    };
    // Function-local statics: each is built on its first use and lives to the program's end, so
    // the reference returned stays valid for the Dialog built from it.
    static const DialogDescription setupDialog = make("DLG_PRINTERSETUP", "Printer Setup", "&OK");
    static const DialogDescription printDialog = make("DLG_PRINT", "Print", "&Print");
    return setup ? setupDialog : printDialog;
}

} // namespace

// Each filter takes Qt's form, the description and then its patterns in parentheses. Example:
// {"Models", "*.mgg; *.mg0;"} is split at ';', drops the empty piece, trims each pattern and gives
// "Models (*.mgg *.mg0)".
QStringList qtNameFilters(const std::vector<FileFilter>& filters)
{
    QStringList result;
    for (const FileFilter& filter : filters) {
        QString patterns = QString::fromStdString(filter.patterns);
        QStringList each = patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& pattern : each) {
            pattern = pattern.trimmed();
            // As a wildcard "*.*" matches only names with a dot, so it becomes "*" to list every
            // file.
            if (pattern == QLatin1String("*.*"))
                pattern = QStringLiteral("*");
        }
        QString description = QString::fromStdString(filter.description);
        // Qt reads the patterns from the parentheses; the suite's descriptions often carry their own.
        description.remove(QRegularExpression(QStringLiteral("\\s*\\([^()]*\\)\\s*$")));
        // Example: "All Files (*.*)" with the pattern "*.*" loses its own parentheses and becomes
        // "All Files (*)".
        result << QStringLiteral("%1 (%2)").arg(description, each.join(QLatin1Char(' ')));
    }
    return result;
}

std::optional<std::string> QtChooserSink::chooseFile(const FileChooserRequest& request)
{
    bool save = request.mode == FileChooserMode::Save;
    QFileDialog dialog(windowWidget(request.owner), QString::fromStdString(request.title),
                       QString::fromStdString(request.directory));
    // The object name tells the open and save dialogs apart by mode; Qt's own dialog is used
    // instead of the desktop's.
    dialog.setObjectName(save ? QStringLiteral("SaveFileChooser") : QStringLiteral("OpenFileChooser"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
    if (!request.filters.empty())
        dialog.setNameFilters(qtNameFilters(request.filters));
    // withDefaultExtension is tried on a one-letter name: "pdf" gives "x.pdf", whose text after
    // "x." becomes the suffix; an empty extension or "*.*" leaves "x" as it was, and then no
    // suffix is set.
    std::string extension = withDefaultExtension("x", request.defaultExtension);
    if (extension != "x")
        dialog.setDefaultSuffix(QString::fromStdString(extension.substr(2)));
    if (!request.fileName.empty())
        dialog.selectFile(QString::fromStdString(request.fileName));
    // Cancel, or acceptance with nothing selected, gives no path; otherwise the first selected
    // path is the answer.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front().toStdString();
}

std::optional<std::string> QtChooserSink::chooseFolder(const FolderChooserRequest& request)
{
    QFileDialog dialog(windowWidget(request.owner), QString::fromStdString(request.title),
                       QString::fromStdString(request.start));
    dialog.setObjectName(QStringLiteral("FolderChooser"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (!request.prompt.empty()) {
        // the prompt takes the place of "Look in:"; the dialog widens so that the folder beside it shows whole
        dialog.setLabelText(QFileDialog::LookIn, QString::fromStdString(request.prompt));
        // Only the width changes: at least 760, or the size hint's width when that is wider.
        dialog.resize(std::max(dialog.sizeHint().width(), 760), dialog.sizeHint().height());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front().toStdString();
}

std::optional<PrinterSettings> QtChooserSink::choosePrinter(const PrinterRequest& request)
{
    PrinterDialog dialog(request, windowWidget(request.owner));
    // Any result but IDOK counts as cancelled.
    if (dialog.runModal() != IDOK)
        return std::nullopt;
    return dialog.settings();
}

// The caption names the document only when printing, not in setup. A paper not found among
// printerPaperNames selects the first entry, and an empty output file is replaced by the default
// settings' file.
PrinterDialog::PrinterDialog(const PrinterRequest& request, QWidget* parent)
    : Dialog(printerDialog(request.setup), parent)
{
    if (!request.setup && !request.documentTitle.empty())
        setCaption("Print: " + request.documentTitle);
    for (const std::string& paper : printerPaperNames())
        addItem(ID_PRINTER_PAPER, paper);
    int paper = findItem(ID_PRINTER_PAPER, request.settings.paper);
    selectIndex(ID_PRINTER_PAPER, paper < 0 ? 0 : paper);
    setChecked(request.settings.landscape ? ID_PRINTER_LANDSCAPE : ID_PRINTER_PORTRAIT, true);
    std::string file = request.settings.outputFile.empty() ? PrinterSettings::defaults().outputFile
                                                          : request.settings.outputFile;
    setText(ID_PRINTER_FILE, file);
    focusControl(ID_PRINTER_FILE);
}

PrinterSettings PrinterDialog::settings() const
{
    PrinterSettings settings;
    // With no selection the index is negative and is raised to 0, the first paper.
    settings.paper = itemText(ID_PRINTER_PAPER, std::max(0, selectedIndex(ID_PRINTER_PAPER)));
    settings.landscape = isChecked(ID_PRINTER_LANDSCAPE);
    settings.outputFile = text(ID_PRINTER_FILE);
    return settings;
}

void PrinterDialog::notify(int id, int code)
{
    // Only clicks are handled here; every other notification goes to Dialog as it came.
    if (code != BN_CLICKED)
        return Dialog::notify(id, code);
    if (id == ID_PRINTER_BROWSE) {
        FileChooserRequest request;
        request.mode = FileChooserMode::Save;
        request.title = "Print To File";
        std::string file = text(ID_PRINTER_FILE);
        // Split at the last slash: "/tmp/plot.pdf" gives the folder "/tmp" and the name
        // "plot.pdf"; a text without a slash is the name alone, with no folder.
        std::size_t slash = file.rfind('/');
        if (slash != std::string::npos) {
            request.directory = file.substr(0, slash);
            request.fileName = file.substr(slash + 1);
        } else {
            request.fileName = file;
        }
        request.filters = parseFilterText("PDF Files (*.pdf)|*.pdf|All Files (*.*)|*.*||");
        request.defaultExtension = "pdf";
        // The print asks before it replaces the file, once the file is settled.
        request.confirmOverwrite = false;
        request.owner = handle();
        // A cancelled chooser leaves the file field as it was.
        if (std::optional<std::string> chosen = chooserSink().chooseFile(request))
            setText(ID_PRINTER_FILE, *chosen);
        return;
    }
    if (id == IDOK) {
        // checkPrinterSettings gives an empty text when printing can go ahead; the status line
        // shows it either way, so an earlier problem is cleared.
        std::string problem = checkPrinterSettings(settings());
        setText(ID_PRINTER_STATUS, problem);
        // With a problem the click stops here and Dialog::notify never sees this IDOK; the focus
        // goes back to the file field.
        if (!problem.empty()) {
            focusControl(ID_PRINTER_FILE);
            return;
        }
    }
    Dialog::notify(id, code);
}

} // namespace platform
