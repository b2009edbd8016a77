// The help's menus against the programs' own menu descriptions: each menu table of
// the help names every entry of that program's menu and no other (its commands in bold,
// a sub-menu's in italics, one never available in plain words), each pop-up menu the
// help lists is the program's, and every menu path either help page names is a path of
// one of the programs' menu bars.
#include "docs/tests/tutorial_page.h"

#include "platform/qt/menu_description.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>

// The programs' command ids share names, so their headers do not go into one file:
// the descriptions are declared here as the programs define them.
std::vector<platform::MenuItem> GraphEditorMenu();
std::vector<platform::MenuItem> CanvasPopupMenu();
std::vector<platform::MenuItem> EquationEditorMenu();
std::vector<platform::MenuItem> SimulatorMenu();
std::vector<platform::MenuItem> SimulatorPopupMenu(std::uint32_t mask);

namespace {

using tutorialtest::MenuEntryName;
using tutorialtest::PlainText;
using tutorialtest::TutorialPage;

const TutorialPage contents{ORVANTA_SOURCE_DIR "/docs/help/orvanta.html"};

std::vector<std::string> groups(const std::string& text, const std::string& pattern, int group = 1)
{
    std::vector<std::string> found;
    const std::regex re(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
        found.push_back(PlainText((*it)[group].str()));
    return found;
}

std::string oneLine(const std::string& text)
{
    return std::regex_replace(text, std::regex("\\s+"), " ");
}

/// The names of a menu's entries (no separators).
std::vector<std::string> entryNames(const std::vector<platform::MenuItem>& items)
{
    std::vector<std::string> names;
    for (const platform::MenuItem& item : items)
        if (!item.label.empty())
            names.push_back(MenuEntryName(item.label));
    return names;
}

/// Every path of a menu bar, "File > Export > Simulation To MetaFile", entries of sub-menus too.
void addPaths(const std::vector<platform::MenuItem>& items, const std::string& above, std::set<std::string>& paths)
{
    for (const platform::MenuItem& item : items) {
        if (item.label.empty())
            continue;
        const std::string path = above.empty() ? MenuEntryName(item.label) : above + " > " + MenuEntryName(item.label);
        paths.insert(path);
        addPaths(item.items, path, paths);
    }
}

/// Checks the menu table of a program's section against its menu bar.
void checkMenuTable(const std::string& section, const std::vector<platform::MenuItem>& bar)
{
    const std::string html = contents.section(section).html;
    ASSERT_FALSE(html.empty()) << section;
    std::vector<std::string> rows;
    for (const std::string& menu :
         groups(html, "<tr><td class=\"menu\">([^<]*)</td><td>([\\s\\S]*?)</td></tr>"))
        rows.push_back(menu);
    EXPECT_EQ(rows, entryNames(bar)) << section << ": the table has a row for each menu of the bar, in its order";

    const std::regex row("<tr><td class=\"menu\">([^<]*)</td><td>([\\s\\S]*?)</td></tr>");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), row); it != std::sregex_iterator(); ++it) {
        const std::string menu = (*it)[1].str();
        const std::string cell = (*it)[2].str();
        const std::string text = oneLine(PlainText(cell));
        const auto item = std::find_if(bar.begin(), bar.end(), [&](const platform::MenuItem& m) {
            return !m.label.empty() && MenuEntryName(m.label) == menu;
        });
        if (item == bar.end())
            continue;
        std::set<std::string> entries, subEntries;
        for (const platform::MenuItem& entry : item->items) {
            if (entry.label.empty())
                continue;
            entries.insert(MenuEntryName(entry.label));
            for (const std::string& sub : entryNames(entry.items))
                subEntries.insert(sub);
        }
        for (const std::string& named : groups(cell, "<b>([^<]*)</b>"))
            EXPECT_TRUE(entries.count(oneLine(named))) << section << ", " << menu << ": " << named << " is no entry of it";
        for (const std::string& named : groups(cell, "<i>([^<]*)</i>"))
            EXPECT_TRUE(subEntries.count(oneLine(named))) << section << ", " << menu << ": " << named
                                                          << " is no entry of its sub-menus";
        entries.insert(subEntries.begin(), subEntries.end());
        for (const std::string& entry : entries)
            EXPECT_NE(text.find(entry), std::string::npos) << section << ", " << menu << " does not name " << entry;
    }
}

/// The sentence of a section that lists a pop-up menu names each of its entries.
void checkPopupMenu(const std::string& section, const std::vector<platform::MenuItem>& popup)
{
    const std::string text = oneLine(PlainText(contents.section(section).html));
    const std::size_t at = text.find("pop-up menu");
    ASSERT_NE(at, std::string::npos) << section;
    const std::string sentence = text.substr(at, text.find('.', at) - at);
    for (const std::string& entry : entryNames(popup))
        EXPECT_NE(sentence.find(entry), std::string::npos) << section << ": the pop-up menu's " << entry;
}

} // namespace

TEST(HelpMenus, EachMenuTableNamesEveryEntryOfThatProgramsMenusAndNoOther)
{
    ASSERT_TRUE(contents.read());
    checkMenuTable("context-2", GraphEditorMenu());
    checkMenuTable("context-3", EquationEditorMenu());
    checkMenuTable("context-5", SimulatorMenu());
    checkPopupMenu("context-2", CanvasPopupMenu());
    checkPopupMenu("context-5", SimulatorPopupMenu(~std::uint32_t(0)));
}

TEST(HelpMenus, EveryMenuPathOfTheHelpPagesIsOnAProgramsMenuBar)
{
    std::set<std::string> paths;
    for (const auto& bar : {GraphEditorMenu(), EquationEditorMenu(), SimulatorMenu()})
        addPaths(bar, "", paths);
    int named = 0;
    for (const std::string page : {"orvanta.html", "orvantadmo.html"}) {
        std::ifstream in(ORVANTA_SOURCE_DIR "/docs/help/" + page, std::ios::binary);
        const std::string html{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        ASSERT_FALSE(html.empty()) << page;
        for (const std::string& span : groups(html, "<span class=\"menu\">([^<]*)</span>")) {
            const std::string path = oneLine(span);
            if (path.find(" > ") == std::string::npos)
                continue;
            EXPECT_TRUE(paths.count(path)) << page << " names " << path << ", which no program's menu bar has";
            ++named;
        }
    }
    EXPECT_GT(named, 10);
}
