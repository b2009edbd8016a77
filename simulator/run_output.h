// The per-run output: the communication interval, the numerical data file (".n")
// and the MATLAB script and data files (".m", ".d").
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

/// Prepares the run's output sinks; false refuses the run (after its message).
bool PrepareOutput(int continuing);
/// After each accepted step: one output row when the communication interval allows.
void OutputStep();
/// At the end of a run: closes every sink; a new result file then replaces the old one unless
/// writing it failed (which is reported).
void FinishOutput();
/// When the run could not start: closes every sink and keeps no new result file.
void AbandonOutput();

/// Connects these to the integration methods' output hooks.
void InstallRunOutput();

/// The (time, value) pairs of a Y-axis input file: finite numbers separated by white space.
class YAxisInput {
public:
    /// Reads the file; false when it cannot be opened, or, with `refusal` saying where and why,
    /// when it holds a word that is no finite number, a time without its value or no pair.
    bool open(const std::string& path);
    /// The lines of a message that tells what is wrong where in the file last refused.
    const std::vector<std::string>& refusal() const { return m_refusal; }
    /// Why the file last refused could not be opened or read: an error number, 0 when it was.
    int error() const { return m_error; }
    /// The straight line through the pairs around T; 0 past the last pair.
    double valueAt(double t);

private:
    std::vector<std::pair<double, double>> m_pairs;
    std::size_t m_next = 0;
    std::pair<double, double> m_previous{}, m_nextPair{};
    bool m_exhausted = false;
    std::vector<std::string> m_refusal;
    int m_error = 0;
};

/// Opens the input file of every displayed file curve; false refuses the run.
bool StartYAxisInputs();
/// The input value of curve `index` at time T (0 for a curve without one).
double YAxisInputValue(int index, double t);
void FinishYAxisInputs();

/// The head of a data file.
struct DataFileHead {
    int version = 0;
    std::string modelName;
    std::string experimentName;
    std::vector<std::string> names; ///< the x name first when the x axis is not time
};

/// The content of a data file.
struct DataFileContent : DataFileHead {
    std::vector<std::vector<double>> rows; ///< x (or time), then one value per name after the x name
};

/// How a read of a data file ended.
enum class DataFileRead { Read, NotOpened, Damaged };

/// Reads a data file of any version a row at a time, keeping none, so that a file of any
/// length is read in bounded memory. `head` gets its head once the names are read; `row`
/// gets each row: x (or time when the x axis is time), then one value per name after the x
/// name. Either may be empty, and either returns false to end the read there (Read).
/// NotOpened: the file cannot be opened or read. Damaged: the file is damaged, or its rows
/// are not as wide as its names say, and `damage` gets the lines that say what is wrong
/// where: the heading, the file and the place.
DataFileRead ReadDataFileRows(const std::string& path, bool xIsTime,
                              const std::function<bool(const DataFileHead& head)>& head,
                              const std::function<bool(const std::vector<double>& row)>& row,
                              std::vector<std::string>* damage = nullptr);

/// Reads a data file whole (rows hold a time column first when the x axis is time).
/// Nothing after "Can not open for reading:"; nothing either for a damaged file, when
/// `damage` gets what is wrong where, as above.
std::optional<DataFileContent> ReadDataFileContent(const std::string& path, bool xIsTime,
                                                   std::vector<std::string>* damage = nullptr);

/// Tells why a read of a data file ended early: "Can not open for reading:" when it could not
/// be read, or the lines of `damage`, when there are any, when it is damaged.
void ShowDataFileUnread(DataFileRead read, const std::string& path, const std::vector<std::string>& damage);

/// The lines of the message that memory ran out while the data file was read.
std::vector<std::string> DataFileMemoryLines(const std::string& path);

/// The variable's name when it may be written to the output files (kinds 4 to 10 but 7), else null.
const char* OutputVariableName(int kind, int variable, int nameIndex);
