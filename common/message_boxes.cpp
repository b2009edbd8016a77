// Message and confirm boxes through the platform's message sink.
#include "common/message_boxes.h"

#include "common/text_helpers.h"
#include "platform/core/message_sink.h"

#include <fstream>
#include <sstream>

namespace {

// Builds message and confirm box requests, cuts them to MaxBoxLines lines in the Show* entry
// points, passes every line through ShownLine and hands the request to the platform message sink.
// All boxes share the owner window in g_currentOwner. SetMessageOwner sets both the current and
// the default owner, SetTempMessageOwner replaces only the current one, and RestoreMessageOwner
// returns it to the default, so a temporary owner should be followed by a restore. Confirm answers
// become 0 for Cancel and 1 for anything else.
constexpr std::size_t MaxBoxLines = 8;

platform::WindowHandle g_defaultOwner = 0;
// Read by boxOf as each request is built, so an owner change applies from the next box shown.
platform::WindowHandle g_currentOwner = 0;

std::vector<std::string> firstLines(std::vector<std::string> lines)
{
    if (lines.size() > MaxBoxLines)
        lines.resize(MaxBoxLines);
    return lines;
}

platform::MessageBoxRequest boxOf(platform::BoxKind kind, const std::vector<std::string>& lines)
{
    platform::MessageBoxRequest box;
    box.kind = kind;
    // The caption depends only on the kind, so a confirm box with its own button labels keeps the
    // confirm caption.
    box.caption = kind == platform::BoxKind::Message ? "Orvanta: Message" : "Orvanta: Confirm";
    // What a line quotes of outside input is shown by its rule, however the line was made.
    for (const std::string& line : lines)
        box.lines.push_back(ShownLine(line));
    box.owner = g_currentOwner;
    return box;
}

platform::BoxAnswer showBox(platform::BoxKind kind, const std::vector<std::string>& lines)
{
    return platform::messageSink().show(boxOf(kind, lines));
}

/// Free physical memory plus free swap in bytes, from /proc/meminfo; none when unknown.
long long freeMemoryBytes()
{
    std::ifstream in("/proc/meminfo");
    if (!in)
        return -1;
    long long total = 0;
    bool found = false;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name;
        long long kilobytes = 0;
        // Only the MemAvailable and SwapFree lines count, and both are given in kilobytes: values
        // 2048 and 1024 give (2048 + 1024) * 1024 = 3145728 bytes.
        fields >> name >> kilobytes;
        if (name == "MemAvailable:" || name == "SwapFree:") {
            total += kilobytes * 1024;
            found = true;
        }
    }
    // -1 both when the file cannot be opened and when neither line is present.
    return found ? total : -1;
}

} // namespace

int SetMessageOwner(platform::WindowHandle window)
{
    g_defaultOwner = window;
    g_currentOwner = window;
    // Returns 1 for a nonzero window and 0 otherwise; a zero window still resets both owners.
    return window != 0;
}

platform::WindowHandle SetTempMessageOwner(platform::WindowHandle window)
{
    // A zero window leaves the current owner as it was but is still returned, so the caller sees
    // 0.
    if (window)
        g_currentOwner = window;
    return window;
}

void RestoreMessageOwner()
{
    g_currentOwner = g_defaultOwner;
}

platform::WindowHandle CurrentMessageOwner()
{
    return g_currentOwner;
}

void MessagePopup(const std::vector<std::string>& lines)
{
    // Shows every given line; only ShowMessage and ShowMessageLines cut the list to MaxBoxLines.
    showBox(platform::BoxKind::Message, lines);
}

void ShowMessage(std::initializer_list<std::string> lines)
{
    MessagePopup(firstLines(lines));
}

void ShowMessageLines(const std::vector<std::string>& lines)
{
    MessagePopup(firstLines(lines));
}

int ConfirmPopup(std::string_view, std::string_view, const std::vector<std::string>& lines)
{
    // Neither label is read, and any answer other than Cancel counts as 1.
    return showBox(platform::BoxKind::Confirm, lines) == platform::BoxAnswer::Cancel ? 0 : 1;
}

int ShowConfirm(std::string_view label1, std::string_view label2,
                std::initializer_list<std::string> lines)
{
    return ConfirmPopup(label1, label2, firstLines(lines));
}

int ShowConfirmLines(std::string_view label1, std::string_view label2,
                     const std::vector<std::string>& lines)
{
    return ConfirmPopup(label1, label2, firstLines(lines));
}

int ShowReplaceConfirmLines(std::string_view keepLabel, std::string_view replaceLabel,
                            const std::vector<std::string>& lines)
{
    // OK stands for replacing and Cancel for keeping, with Cancel as the default button, so 0
    // means the existing item is kept.
    platform::MessageBoxRequest box = boxOf(platform::BoxKind::Confirm, firstLines(lines));
    box.okLabel = std::string(replaceLabel);
    box.cancelLabel = std::string(keepLabel);
    box.cancelIsDefault = true;
    return platform::messageSink().show(box) == platform::BoxAnswer::Cancel ? 0 : 1;
}

void ShowWindowFailureReport()
{
    long long freeBytes = freeMemoryBytes();
    // Below 50000 free bytes the low-memory text is shown; when memory cannot be read (-1), the
    // general failure text is shown instead.
    if (freeBytes < 0 || freeBytes >= 50000)
        ShowMessage({"Sorry, could not create another window!", "Something serious appears to be wrong.",
                     "Please close down all other applications", "and restart Microsoft Windows and your",
                     "Orvanta session again."});
    else
        ShowMessage({"Microsoft Windows is low on memory.", "Close one or more applications before",
                     "continuing the Orvanta session."});
}
