// Data tables: the check of a table file before its first use, the streamed 256-row
// window and linear interpolation and extrapolation over it.
#include "simulator/data_tables.h"

#include "common/message_boxes.h"
#include "common/model_file_names.h"
#include "common/startup.h"
#include "platform/core/file_system.h"
#include "simulator/interpreter.h"
#include "simulator/model_variables.h"
#include "simulator/number_rows.h"
#include "simulator/run_state.h"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <new>

namespace {

std::vector<std::unique_ptr<DataTable>> g_tables;
std::string g_directory;
std::string g_modelName;
bool g_locationSet = false;

void closeFile(DataTable& table)
{
    if (table.file) {
        std::fclose(table.file);
        table.file = nullptr;
    }
}

/// What a table file must hold: rows of as many finite numbers as its first line, with x
/// (the first column) never decreasing, since the lookup reads forward to the x it is asked.
const NumberRowsRules TableRules = {"While reading the table file:", 0,
                                    "the last row holds fewer numbers than the first line",
                                    "the file holds no numbers", "the first column (x, or the time) must not decrease"};

/// Shows the box of a table that failed the run's lookup; the run's summary names the table.
void tableFault(const DataTable& table, const std::vector<std::string>& lines)
{
    ShowMessageLines(lines);
    NoteRunFault("error in table file " + table.fileName);
}

/// The box of a table file that could not be opened, or read, with the reason: a file that is
/// not there, may not be read, or is a device or a pipe, which would be read without end or
/// waited on.
void openingFault(const DataTable& table, int error)
{
    tableFault(table, FileErrorLines("Error opening file :", table.fileName, error));
}

/// A file as it stood when the check found it sound: its time of change, its size and its
/// columns. A series of runs checks each table before every run; one unchanged since is not
/// read whole again.
struct CheckedFile {
    std::filesystem::file_time_type modified;
    std::uintmax_t size = 0;
    int columns = 0;
};
std::map<std::string, CheckedFile> g_checked;

/// The file's time of change and size, or nothing where they cannot be had.
std::optional<CheckedFile> stampOf(const std::string& path)
{
    std::error_code error;
    CheckedFile stamp;
    stamp.modified = std::filesystem::last_write_time(path, error);
    if (!error)
        stamp.size = std::filesystem::file_size(path, error);
    return error ? std::nullopt : std::optional<CheckedFile>(stamp);
}

/// Reads the whole file once and learns its columns: every number is finite, every row has
/// the first line's width, x does not decrease; false after the message that says where not.
bool checkFile(DataTable& table)
{
    const std::string path = DataTablePath(table.fileName);
    const std::optional<CheckedFile> before = stampOf(path);
    if (const auto known = g_checked.find(path); known != g_checked.end()) {
        if (before && before->modified == known->second.modified && before->size == known->second.size) {
            table.columnCount = known->second.columns;
            return true;
        }
        g_checked.erase(known);
    }
    int error = 0;
    std::vector<std::string> refusal;
    const NumberRowsResult read = ReadNumberRows(path, TableRules,
        [&table](const std::vector<double>& row) { table.columnCount = int(row.size()); }, refusal, &error);
    if (read == NumberRowsResult::Read) {
        // Kept only when the file did not change while it was read.
        if (const std::optional<CheckedFile> after = stampOf(path);
            before && after && after->modified == before->modified && after->size == before->size)
            g_checked[path] = {before->modified, before->size, table.columnCount};
        return true;
    }
    table.columnCount = 0;
    if (read == NumberRowsResult::Refused)
        tableFault(table, refusal);
    else
        openingFault(table, error);
    return false;
}

bool openFile(DataTable& table)
{
    int error = 0;
    table.file = platform::openRegularFile(DataTablePath(table.fileName), &error);
    if (!table.file) {
        openingFault(table, error);
        return false;
    }
    // The rows start after a byte-order mark, as the check read them.
    char start[3] = {};
    const std::size_t got = std::fread(start, 1, sizeof start, table.file);
    if (platform::withoutByteOrderMark({start, got}).size() == got)
        std::rewind(table.file);
    return true;
}

/// Reads the value columns of a row whose x was read; false when one is missing.
bool readRow(DataTable& table, double x)
{
    std::vector<double>& slot = table.ring[std::size_t(table.rowsRead % DataTableWindow)];
    slot.assign(std::size_t(table.columnCount), 0.0);
    slot[0] = x;
    for (int c = 1; c < table.columnCount; ++c)
        if (std::fscanf(table.file, "%lg", &slot[std::size_t(c)]) != 1)
            return false;
    if (table.rowsRead == 0)
        table.firstX = x;
    ++table.rowsRead;
    return true;
}

/// A row that the check found whole and now is not: the file was changed during the run.
bool readFault(DataTable& table)
{
    closeFile(table);
    tableFault(table, {"Error reading file :", table.fileName, "the file was changed while the run read it."});
    return false;
}

/// Reads rows up to the first whose x reaches `x`, then reads ahead.
bool FillWindow(DataTable& table, double x)
{
    if (!table.file) {
        if (table.exhausted)
            return true;
        if (!openFile(table))
            return false;
    }
    double nextX = 0.0;
    bool reached = false;
    while (!reached) {
        if (std::fscanf(table.file, "%lg", &nextX) != 1) {
            closeFile(table);
            table.exhausted = true;
            return true;
        }
        reached = !(nextX < x);
        if (!readRow(table, nextX))
            return readFault(table);
    }
    std::int64_t ahead = table.rowsRead < 255 ? DataTableWindow - table.rowsRead : 128;
    for (; ahead > 0; --ahead) {
        if (std::fscanf(table.file, "%lg", &nextX) != 1) {
            closeFile(table);
            table.exhausted = true;
            break;
        }
        if (!readRow(table, nextX))
            return readFault(table);
    }
    return true;
}

void rewind(DataTable& table)
{
    closeFile(table);
    table.rowsRead = 0;
    table.exhausted = false;
}

bool EnsureWindow(DataTable& table, double x)
{
    if (table.columnCount == 0 && !checkFile(table))
        return false;
    const int n = table.windowRows();
    if ((n == 0 || x > table.row(n - 1)[0]) && !FillWindow(table, x))
        return false;
    if (table.windowRows() == 0) {
        tableFault(table, {"Table file holds no numbers :", table.fileName});
        return false;
    }
    if (x >= table.row(0)[0] || table.rowsRead <= DataTableWindow)
        return true;
    rewind(table);
    return FillWindow(table, x);
}

/// Interpolates between rows p and q at x; false when their x are equal and their values differ.
bool between(const std::vector<double>& p, const std::vector<double>& q, int c, double x, double& value)
{
    if (q[0] == p[0]) {
        if (q[std::size_t(c)] != p[std::size_t(c)])
            return false;
        value = q[std::size_t(c)];
        return true;
    }
    value = p[std::size_t(c)] + (q[std::size_t(c)] - p[std::size_t(c)]) * (x - p[0]) / (q[0] - p[0]);
    return true;
}

} // namespace

DataTable::~DataTable() { closeFile(*this); }

int DataTable::windowRows() const
{
    return int(rowsRead < DataTableWindow ? rowsRead : DataTableWindow);
}

const std::vector<double>& DataTable::row(int i) const
{
    const std::int64_t first = rowsRead - windowRows();
    return ring[std::size_t((first + i) % DataTableWindow)];
}

void SetDataTableLocation(const std::string& experimentDirectory, const std::string& modelName)
{
    g_directory = experimentDirectory;
    g_modelName = modelName;
    g_locationSet = true;
}

void SetDataTableModel(const std::string& modelName) { g_modelName = modelName; }

std::string DataTablePath(const std::string& fileName)
{
    if (fileName.find('/') != std::string::npos)
        return fileName;
    const std::string& directory = g_locationSet ? g_directory : Startup().ExperimentDirectory;
    const std::string inModelsFolder = platform::joinPath(platform::joinPath(directory, g_modelName), fileName);
    // Earlier versions read such a file from the experiment directory itself: a table kept there
    // is still found when the model's folder has none of that name.
    if (!g_modelName.empty() && !platform::fileExists(inModelsFolder)) {
        const std::string inDirectory = platform::joinPath(directory, fileName);
        if (platform::fileExists(inDirectory))
            return inDirectory;
    }
    return inModelsFolder;
}

int TableLookup(DataTable& table, double x, int column, double& value)
{
    if (column < 1) {
        tableFault(table, {"Column of table must be 1 or more"});
        return 0;
    }
    if (!EnsureWindow(table, x))
        return 0;
    if (column >= table.columnCount) {
        tableFault(table, {"Row size of table is smaller than desired"});
        return 0;
    }
    const int n = table.windowRows();
    const int c = column;
    const std::vector<double>& r0 = table.row(0);
    if (n == 1) {
        value = r0[std::size_t(c)];
        return 1;
    }
    const std::vector<double>& r1 = table.row(1);
    if (x < r0[0]) {
        if (r1[0] != r0[0]) {
            value = r0[std::size_t(c)] - (r1[std::size_t(c)] - r0[std::size_t(c)]) * (r0[0] - x) / (r1[0] - r0[0]);
            return 1;
        }
        if (r0[std::size_t(c)] == r1[std::size_t(c)]) {
            value = r0[std::size_t(c)];
            return 1;
        }
        tableFault(table, {"Error: First entries in table equal but columns are different."});
        return 0;
    }
    const std::vector<double>& last = table.row(n - 1);
    if (x > last[0]) {
        const std::vector<double>& before = table.row(n - 2);
        if (last[0] != before[0]) {
            value = last[std::size_t(c)] + (last[std::size_t(c)] - before[std::size_t(c)]) * (x - last[0]) / (last[0] - before[0]);
            return 1;
        }
        if (last[std::size_t(c)] == before[std::size_t(c)]) {
            value = last[std::size_t(c)];
            return 1;
        }
        tableFault(table, {"Error: Last entries in table equal but columns are different."});
        return 0;
    }
    if (r1[0] <= x) {
        int k = 1;
        while (k < n - 1 && table.row(k)[0] < x)
            ++k;
        if (between(table.row(k - 1), table.row(k), c, x, value))
            return 1;
        tableFault(table, {"Error: Entries in table equal but columns are different."});
        return 0;
    }
    if (between(r0, r1, c, x, value))
        return 1;
    tableFault(table, {"Error: First in table equal but columns are different."});
    return 0;
}

namespace {

/// The table of the file name, added when there is none; null after a message when none can be made.
DataTable* tableNamed(const std::string& fileName)
{
    for (const auto& t : g_tables)
        if (t->fileName == fileName)
            return t.get();
    try {
        g_tables.push_back(std::make_unique<DataTable>());
    } catch (const std::bad_alloc&) {
        ShowMessage({"error opening file"});
        return nullptr;
    }
    g_tables.back()->fileName = fileName;
    return g_tables.back().get();
}

/// The text of a cell of a variable typed string (a table's file name); null for any other cell.
const std::string* textOfStringCell(const double* cell)
{
    for (int kind = 0; kind < KindCount; ++kind) {
        const VariableKind& k = Variables().kinds[kind];
        const std::less<const double*> before;
        if (k.values && !before(cell, k.values) && before(cell, k.values + k.count))
            return GetVariableType(kind, int(cell - k.values)) == TypeString ? StringOfValue(*cell) : nullptr;
    }
    return nullptr;
}

} // namespace

int TableFileLookup(const std::string& fileName, int column, double x, double& value)
{
    DataTable* table = tableNamed(fileName);
    return table ? TableLookup(*table, x, column, value) : 0;
}

int CheckDataTableFiles()
{
    ClearTableFileCache();
    const OperationHandler lookups[] = {FindOpcode("tab")->handler, FindOpcode("inp")->handler};
    for (const InstructionTable& code : InstructionTables())
        for (const Instruction& row : code.rows) {
            if (row.handler != lookups[0] && row.handler != lookups[1])
                continue;
            const std::string* name = row.operand1 ? textOfStringCell(row.operand1) : nullptr;
            if (!name)
                continue; // a name the model computes is checked at its first lookup
            DataTable* table = tableNamed(*name);
            if (!table || (table->columnCount == 0 && !checkFile(*table)))
                return 0;
        }
    return 1;
}

void ClearTableFileCache() { g_tables.clear(); }

int TableFileCacheSize() { return int(g_tables.size()); }
