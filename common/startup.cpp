// Splitting the command line, the option pass and the start-up sequence.
#include "common/startup.h"

#include "common/text_helpers.h"
#include "platform/core/file_system.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <optional>

namespace {

// Prefix of every command-line error text; UnknownOptionError keeps at most its first 50
// characters.
const char* const CommandLineHeader = "At reading command line arguments:";
const char* const HelpPathVariable = "HELPPATH";

/// HELPPATH as it was before the first start-up, so that reruns do not stack the
/// install directory in front of it again and again.
struct HelpPathMemory {
    // Set by the first setHelpPath call, so the environment is read only once until ResetStartup
    // replaces this record.
    bool captured = false;
    // Left empty when HELPPATH was unset at capture, and then setHelpPath writes the install
    // directory alone.
    std::optional<std::string> original;
};

HelpPathMemory& helpPathMemory()
{
    static HelpPathMemory memory;
    return memory;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Because CausalAnalysisOnly stays 1, later StartupSettings calls skip restoring depth 6 and base
// 3, so the choice lasts until ResetStartup.
void setProcessingForCausalAnalysis()
{
    StartupValues& startup = Startup();
    startup.ProcessingDepth = 5;
    startup.ProcessingBase = 2;
    startup.CausalAnalysisOnly = 1;
}

// For "-rc_file" the text is "At reading command line arguments: option -rc_file has no
// argument.".
std::string noArgumentMessage(const std::string& word)
{
    return std::string(CommandLineHeader) + " option " + word + " has no argument.";
}

/// Finds and reads the settings file named by `SettingsFileName`, or offers to create it.
void readSettingsSearch(const SettingsErrorFn& report, const ConfirmFunction& confirm, int& errors)
{
    const StartupValues& startup = Startup();
    const std::string name = startup.SettingsFileName;
    // Only a leading '/' makes a name absolute; an empty name counts as relative.
    const bool absolute = !name.empty() && name.front() == '/';
    // For "a.ini" the places tried, in order, are "a.ini", then current, startup and settings
    // directory joined with "a.ini".
    std::vector<std::string> places{name};
    // An absolute name means that one file; a relative one is looked for in three more places.
    if (!absolute) {
        for (const std::string& dir : {startup.CurrentDirectory, startup.StartupDirectory,
                                       platform::settingsDirectory()})
            places.push_back(platform::joinPath(dir, name));
    }
    for (std::size_t i = 0; i < places.size(); ++i) {
        // The count may come from a missing -rc_file value or from reading the first place; the
        // name in the message is cut to 50 characters.
        if (i > 0 && errors != 0) {
            // A command line that already went wrong does not send us looking elsewhere.
            ShowMessage({std::string(CommandLineHeader) + " can not read '" + name.substr(0, 50) + "'"});
            ++errors;
            return;
        }
        // A true result ends the search at the first place that reads.
        if (ReadSettingsFile(places[i], 1, report, errors)) {
            // Kept absolute, so that a later change of the current directory does not move it.
            const std::string& read = places[i];
            // With current directory "/home/u", a file read as "a.ini" is stored as
            // "/home/u/a.ini".
            Startup().SettingsFileRead =
                !read.empty() && read.front() == '/' ? read : platform::joinPath(startup.CurrentDirectory, read);
            return;
        }
    }

    // The texts name the folder the file is looked for and made in; a name with its own
    // folder is looked for nowhere else.
    const std::filesystem::path place =
        std::filesystem::path(absolute ? name : platform::joinPath(platform::settingsDirectory(), name))
            .lexically_normal();
    const std::string target = place.string();
    // The parent of the normalized path, so "sub/a.ini" puts the folder at settings directory plus
    // "sub", which makeDirectories creates.
    const std::string folder = place.parent_path().string();
    ShowMessage({"Can not find initialization file '" + name + "'" +
                 (absolute ? std::string(".") : " in the " + folder + ", current or startup directory.")});
    // Without a confirm function, create is 0, and a missing file always counts as one error.
    const int create = confirm && confirm("Continue", "Cancel",
                                          {"Do you want to create a new '" + name +
                                           "' file with default settings in the " + folder + " directory?"});
    if (!create) {
        ++errors;
        return;
    }
    // On either failure SettingsFileRead stays empty, as StartupSettings cleared it before the
    // search.
    if (!platform::makeDirectories(folder) || !WriteDefaultSettings(target))
        ++errors;
    else
        Startup().SettingsFileRead = target;
}

/// The second option pass over the entries after entry 0.
void applyOptions(const std::vector<std::string>& words, const SettingsErrorFn& report, int& errors)
{
    // Entry 0 is the program placeholder, never an option.
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        // An empty or dash-less entry is reported and only that entry is passed over.
        if (word.empty() || word.front() != '-') {
            UnknownOptionError(report, CommandLineHeader, word);
            ++errors;
            continue;
        }
        // StartupSettings already used -rc_file to pick the file before it was read; here the
        // option and its value entry are skipped.
        if (word == "-rc_file") {
            ++i;
            continue;
        }
        // Takes no value here: the following entry is not consumed.
        if (word == "-causal_analysis") {
            setProcessingForCausalAnalysis();
            continue;
        }
        bool known = false;
        // Sections without a name are never searched; the first section whose keys know the option
        // wins.
        for (SettingsSection& section : SettingsTable()) {
            if (section.name && ParseOption(section.keys, words, i, report, errors)) {
                known = true;
                break;
            }
        }
        // Only then are the command-line-only rows, model and cmpnt, tried.
        if (!known)
            known = ParseOption(OptionTable(), words, i, report, errors) != 0;
        // Skips the value entry; when the value was missing, i passes the end and the loop stops.
        if (known)
            ++i;
        else {
            UnknownOptionError(report, CommandLineHeader, word);
            ++errors;
        }
    }
}

void setHelpPath(const std::string& installDirectory)
{
    HelpPathMemory& memory = helpPathMemory();
    if (!memory.captured) {
        memory.captured = true;
        if (const char* value = std::getenv(HelpPathVariable))
            memory.original = value;
    }
    // With install "/opt/o" and an original "/usr/help" every call writes "/opt/o:/usr/help",
    // never "/opt/o:/opt/o:/usr/help".
    const std::string value = memory.original ? installDirectory + ":" + *memory.original : installDirectory;
    ::setenv(HelpPathVariable, value.c_str(), 1);
}

} // namespace

StartupValues& Startup()
{
    static StartupValues values;
    return values;
}

void ResetStartup()
{
    // Assigns in place, so pointers into the object, such as those held by OptionTable, stay
    // valid.
    Startup() = StartupValues{};
    helpPathMemory() = HelpPathMemory{};
}

std::vector<SettingsKey>& OptionTable()
{
    // Built once; its rows write straight into the Startup() fields. ParseOption compares keys
    // with the word's leading dash removed, so "-model" matches "model".
    static std::vector<SettingsKey> table{
        {"model", 0, nullptr, 0, Text, &Startup().StartupModelName, {}},
        {"cmpnt", 0, nullptr, 0, Handle, &Startup().NotifyWindowHandle, {}},
    };
    return table;
}

bool IsOptionWithValue(const std::string& word)
{
    static const std::array<const char*, 10> options{"-model",     "-cmpnt",     "-help_dir",  "-usrcl_dir",
                                                     "-templ_dir", "-runsp_dir", "-simul_dir", "-rc_file",
                                                     "-hlp_level", "-causal_analysis"};
    for (const char* option : options) {
        if (word == option)
            return true;
    }
    return false;
}

std::vector<std::string> SplitCommandLine(const std::string& text)
{
    // The text carries no program name, so a placeholder fills entry 0.
    std::vector<std::string> words{"PROGRAM.EXE"};
    // Everything from the first NUL on is ignored.
    const std::size_t end = text.find('\0') == std::string::npos ? text.size() : text.find('\0');
    std::size_t i = 0;
    while (i < end) {
        while (i < end && isBlank(text[i]))
            ++i;
        if (i >= end)
            break;
        std::string word;
        // Quotes are dropped, but a blank still ends a word inside them, and a second quote ends
        // the word there, so "ab"cd gives ab and cd.
        bool quoted = false;
        while (i < end && !isBlank(text[i])) {
            const char c = text[i];
            if (c == '"') {
                ++i;
                if (quoted)
                    break;
                quoted = true;
            } else if (c == '\\' && i + 1 < end && text[i + 1] == '"') {
                word += '"';
                i += 2;
            } else {
                word += c;
                ++i;
            }
        }
        // A word of only quotes, such as "", adds no entry.
        if (!word.empty())
            words.push_back(std::move(word));
    }
    JoinOptionValues(words);
    return words;
}

void JoinOptionValues(std::vector<std::string>& words)
{
    if (words.empty())
        return;
    // Entry 0 is never treated as an option. For PROGRAM.EXE x -model m n the entries become
    // "PROGRAM.EXE x", "-model" and "m n".
    std::vector<std::string> entries{std::move(words[0])};
    for (std::size_t i = 1; i < words.size(); ++i) {
        if (IsOptionWithValue(words[i])) {
            entries.push_back(std::move(words[i]));
            // An option followed directly by another option gets no value entry of its own.
            if (i + 1 < words.size() && !IsOptionWithValue(words[i + 1]))
                entries.push_back(std::move(words[++i]));
        } else {
            entries.back() += ' ';
            entries.back() += words[i];
        }
    }
    words = std::move(entries);
}

int StartupSettings(const std::vector<std::string>& words, int report, const ConfirmFunction& confirm)
{
    // A nonzero report selects the reporting error function; zero selects the silent one.
    const SettingsErrorFn reportError = report ? SettingsErrorFn(ReportSettingsError)
                                               : SettingsErrorFn(ReportSettingsErrorSilently);
    int errors = 0;
    const std::string programEntry = words.empty() ? std::string("PROGRAM.EXE") : words[0];
    StartupValues& startup = Startup();
    SettingsValues& settings = Settings();

    const std::optional<std::string> current = platform::currentDirectory();
    // Once set, the startup directory is kept across calls; only the first call takes it from the
    // current directory, and failing then returns 0 before anything else changes.
    if (startup.StartupDirectory.empty()) {
        if (!current) {
            ShowMessage({"Can not find startup directory of executable.",
                         "Check if current directory can be accessed."});
            return 0;
        }
        startup.StartupDirectory = *current;
    }
    // The current directory may be unavailable on a later call; it is then stored as empty.
    startup.CurrentDirectory = current.value_or(std::string());
    startup.InstallDirectory = startup.StartupDirectory;

    // Defaults, which the settings file and later the options may overwrite.
    settings.model_dirs = startup.CurrentDirectory;
    settings.alias_names = "project";
    startup.StartupModelName.clear();
    if (!startup.CausalAnalysisOnly) {
        startup.ProcessingDepth = 6;
        startup.ProcessingBase = 3;
    }
    settings.messages = 1;

    // Reset on each call, so an -rc_file from an earlier call does not carry over.
    startup.SettingsFileName = "orvanta.ini";
    startup.SettingsFileRead.clear();
    // Looked for before the file is read, because its value names the file; the first -rc_file
    // wins, and without a value the default name is still searched.
    for (std::size_t i = 1; i < words.size(); ++i) {
        if (words[i] != "-rc_file")
            continue;
        if (i + 1 < words.size())
            startup.SettingsFileName = words[i + 1];
        else {
            reportError(noArgumentMessage(words[i]));
            ++errors;
        }
        break;
    }

    readSettingsSearch(reportError, confirm, errors);
    if (!AskContinueStartup(errors, report, "There are errors reading initialization file. Continue startup?",
                            confirm))
        return 0;

    // AskContinueStartup set the counter to 0, so only option errors lead to the usage text below.
    applyOptions(words, reportError, errors);
    if (errors != 0)
        ShowMessage({"Usage: " + programEntry + " [-help_dir dir][-usrcl_dir dir][-templ_dir dir]",
                     "   [-runsp_dir dir][-simul_dir dir][-rc_file file][-hlp_level]"});
    if (!AskContinueStartup(errors, report, "There are errors reading the command-line. Continue startup?",
                            confirm))
        return 0;

    // The first model directory feeds all four directories; if there is none, or it is empty, they
    // keep their earlier values.
    const std::vector<std::string> modelDirectories = SplitPathList(settings.model_dirs);
    if (!modelDirectories.empty() && !modelDirectories.front().empty()) {
        startup.WorkingDirectory = modelDirectories.front();
        startup.ExperimentDirectory = modelDirectories.front();
        startup.ResultDirectory = modelDirectories.front();
        startup.ProcessedDirectory = modelDirectories.front();
    }

    // Reached only when neither question was cancelled.
    setHelpPath(startup.InstallDirectory);
    return 1;
}

std::vector<std::string> CommandWords(const std::vector<std::string>& arguments)
{
    // Each argument is one word as it came, blanks, tabs, quotes and options in it included:
    // only separate arguments are joined, by the regrouping.
    std::vector<std::string> words{"PROGRAM.EXE"};
    for (const std::string& argument : arguments)
        if (!argument.empty())
            words.push_back(argument);
    JoinOptionValues(words);
    return words;
}

std::vector<std::string> CommandWords(int argc, char** argv)
{
    // argv[0] is replaced by the placeholder; with argc of 1 or less only the placeholder remains.
    return CommandWords(argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>());
}

int ParseOption(std::vector<SettingsKey>& rows, const std::vector<std::string>& words, std::size_t index,
                const SettingsErrorFn& report, int& errors)
{
    if (index >= words.size())
        return 0;
    const std::string& word = words[index];
    // Drops the first character, whatever it is; applyOptions has already checked it is a dash.
    const std::string_view name = word.empty() ? std::string_view() : std::string_view(word).substr(1);
    for (SettingsKey& row : rows) {
        // Rows without a key, and rows of type SettingPassedOver, never match.
        if (!row.key || row.type == SettingPassedOver || name != row.key)
            continue;
        // A missing value is reported but the counter is not raised, and 1 is still returned.
        if (index + 1 >= words.size()) {
            if (report)
                report(noArgumentMessage(word));
            return 1;
        }
        SetSettingValue(row, words[index + 1], 1, report, CommandLineHeader, word, errors);
        return 1;
    }
    // Recognised whatever rows are passed in.
    if (word == "-causal_analysis") {
        setProcessingForCausalAnalysis();
        return 1;
    }
    return 0;
}

void UnknownOptionError(const SettingsErrorFn& report, const std::string& header, const std::string& word)
{
    if (report)
        report(header.substr(0, 50) + " unknown option '" + word.substr(0, 30) + "'.");
}

int AskContinueStartup(int& errors, int, const std::string& question, const ConfirmFunction& confirm)
{
    // Without a confirm function, errors never stop start-up, and the counter is cleared either
    // way.
    if (errors != 0 && confirm && !confirm("Continue", "Cancel", {question}))
        return 0;
    errors = 0;
    return 1;
}
