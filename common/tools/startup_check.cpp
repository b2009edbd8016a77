// orvanta-startup-check: runs the start-up sequence on its arguments and prints what it resolved.
#include "common/message_boxes.h"
#include "common/settings_table.h"
#include "common/startup.h"
#include "platform/core/file_system.h"
#include "platform/core/message_sink.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

namespace {

/// The display text of a value index, with a dialog's "&&" shown as one '&'.
std::string labelText(const char* label)
{
    std::string text;
    for (const char* c = label; *c; ++c) {
        // Only a doubled '&' collapses: "A&&B" shows as "A&B", while a lone '&', or one at the
        // end, is copied as it is.
        if (*c == '&' && c[1] == '&')
            ++c;
        text += *c;
    }
    return text;
}

void printSettings()
{
    for (const SettingsSection& section : SettingsTable()) {
        for (const SettingsKey& row : section.keys) {
            std::string value;
            // The row points at the live setting, either a text or a 32-bit number; a row of any
            // other kind prints an empty value.
            if (auto* text = std::get_if<std::string*>(&row.value)) {
                value = **text;
            } else if (auto* number = std::get_if<std::int32_t*>(&row.value)) {
                value = std::to_string(**number);
                const auto index = static_cast<std::size_t>(**number);
                // A number that indexes the row's labels also shows that label in parentheses, so
                // 1 with two labels prints "1 (" plus the second label; a negative number, or one
                // past the list, prints only the number.
                if (**number >= 0 && index < row.labels.size())
                    value += " (" + labelText(row.labels[index]) + ")";
            }
            std::printf("%s/%s = %s\n", section.name, row.key, value.c_str());
        }
    }
}

void printStartupValues()
{
    const StartupValues& s = Startup();
    // When HELPPATH is unset, an empty value is printed.
    const char* helpPath = std::getenv("HELPPATH");
    const std::pair<const char*, std::string> values[] = {
        {"StartupDirectory", s.StartupDirectory},
        {"CurrentDirectory", s.CurrentDirectory},
        {"InstallDirectory", s.InstallDirectory},
        {"WorkingDirectory", s.WorkingDirectory},
        {"ExperimentDirectory", s.ExperimentDirectory},
        {"ResultDirectory", s.ResultDirectory},
        {"ProcessedDirectory", s.ProcessedDirectory},
        {"SettingsFileName", s.SettingsFileName},
        {"StartupModelName", s.StartupModelName},
        {"NotifyWindowHandle", std::to_string(s.NotifyWindowHandle)},
        {"ProcessingDepth", std::to_string(s.ProcessingDepth)},
        {"ProcessingBase", std::to_string(s.ProcessingBase)},
        {"HELPPATH", helpPath ? helpPath : ""},
    };
    // Printed in the table's order, one "name = value" line each.
    for (const auto& [name, value] : values)
        std::printf("%s = %s\n", name, value.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    // Boxes go to standard error; a question is answered with Cancel, so no file is made unasked.
    platform::StderrMessageSink sink(platform::BoxAnswer::Cancel);
    // Kept for the whole of main, so every box raised during start-up goes to standard error with
    // the Cancel answer.
    platform::ScopedMessageSink useSink(sink);

    // Stored in the shared start-up values before StartupSettings runs.
    Startup().StartupDirectory = platform::executableDirectory();
    const std::vector<std::string> words = CommandWords(argc, argv);
    // On failure nothing goes to standard output and the exit status is 1. On success the settings
    // table, then the start-up values, are printed and the status is 0.
    if (!StartupSettings(words, 1, ShowConfirmLines)) {
        std::fprintf(stderr, "orvanta-startup-check: start-up stopped\n");
        return 1;
    }
    printSettings();
    printStartupValues();
    return 0;
}
