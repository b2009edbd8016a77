// Damaged graph model files opened through the real main window, by the chooser's form and by
// -model at start-up: what the model processor's reader refuses, the editor refuses by a box that
// names the file, the line and the token, and the model shown stays; what the processor's reader
// takes the editor opens.
#include "grapheditor/program/tests/main_window_fixture.h"

#include "common/name_chooser.h"
#include "grapheditor/tests/damaged_graph_files.h"
#include "platform/testing/qt_support.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include <filesystem>

namespace {

using editortest::MainWindow;
using testsupport::findControl;

/// A change of the bundled mass-spring-damper and the third line of the box that refuses it, or
/// empty when the editor opens it.
struct Damage {
    const char* what;
    const char* from;
    std::string to;
    std::string refusal;
};

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

const std::vector<Damage>& damages()
{
    static const std::vector<Damage> table = {
        {"a version beyond one digit", "msd version 1", "msd version 2147483647",
         "the version of model msd is not one digit. in line 3: 2147483647"},
        {"a type's version beyond one digit", "r;1 d", "r;2147483647 d",
         "the version of model r is not one digit. in line 10: 2147483647"},
        {"text after a NUL", "", std::string("\0garbage\n", 9),
         "the file goes on after its NUL byte. in line 16: garbage"},
        {"a NUL before the bonds", "connections", std::string("\0connections", 12),
         "the file goes on after its NUL byte. in line 11: connections"},
        {"a size below 0", " m 160", " m[-1] 160", "dimension (-1) must be >= 0. in line 8: <NL>"},
        {"a size beyond what a quantity may have", " m 160", " m[2000000] 160",
         "submodel m[2000000] has 2000000 elements, more than the 1048576 one quantity may have. in line 8: <NL>"},
        {"an argument beyond 32 bits", "v(4)", "v(65536 * 65536)",
         "integer overflow in integer expression. in line 7: <NL>"},
        {"a model name of eight characters", "bond graph msd ", "bond graph msdabcde ",
         "the model name msdabcde is longer than the supported 7 characters. in line 3: msdabcde"},
        {"a type name of eight characters", "r;1 d", "resistor;1 d",
         "the submodel type name resistor is longer than the supported 7 characters. in line 10: resistor"},
        // The processor's reader takes these: the heading's version and the sizes that the type of a
        // submodel decides are the processing's to judge, and a NUL may end the text.
        {"a version of 0", "msd version 1", "msd version 0", ""},
        {"a type's version of 0", "r;1 d", "r;0 d", ""},
        {"a junction of -5 bonds", "v(4)", "v(-5)", ""},
        {"a junction of no bonds", "v(4)", "v(0)", ""},
        {"a NUL at the end", "", std::string("\0\n", 2), ""},
    };
    return table;
}

/// The number after the first `marker` in the text; -1 when there is none.
int lineNamed(const std::string& text, const std::string& marker)
{
    const std::size_t at = text.find(marker);
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + marker.size());
}

/// The damaged text: `to` in place of the first `from`, or after the text when `from` is empty.
std::string damaged(const std::string& text, const Damage& damage)
{
    return *damage.from ? replaced(text, damage.from, damage.to) : text + damage.to;
}

class DamagedModelFiles : public MainWindow {
protected:
    /// File > Open, the name typed into the chooser's form and confirmed.
    void openThroughTheChooser(const std::string& name)
    {
        QWidget* chooser = openChooser();
        ASSERT_NE(chooser, nullptr);
        findControl<QLineEdit>(*chooser, ID_CHOOSER_NAME)->setText(QString::fromStdString(name));
        findControl<QPushButton>(*chooser, ID_CHOOSER_OK)->click();
    }

    std::string msd = testsupport::readText(std::string(ORVANTA_MODELS_DIR) + "/msd1.mg0");
};

TEST_F(DamagedModelFiles, AreRefusedByFileLineAndTokenWhereTheProcessorsReaderRefusesThem)
{
    ASSERT_NE(msd.find("1j;1 v(4) 160 100"), std::string::npos);
    copyExample("msd1.mg0", models, "msd1.mg0");
    // The processor's reader on each damaged file, named as the model it is.
    std::vector<std::string> processorFiles;
    for (std::size_t i = 0; i < damages().size(); ++i)
        processorFiles.push_back(dir.write("processor/" + std::to_string(i) + "/msd1.mg0", damaged(msd, damages()[i])));
    const std::vector<damagedfiles::ProcessorVerdict> verdicts =
        damagedfiles::processorVerdicts(PROCESSOR_READS, 3, library, processorFiles);
    ASSERT_EQ(verdicts.size(), damages().size());

    startWindow("-model msd1");
    ASSERT_EQ(Editor().modelName, "msd1");
    const std::size_t submodels = CurrentModel().submodels.size();
    for (std::size_t i = 0; i < damages().size(); ++i) {
        const Damage& damage = damages()[i];
        SCOPED_TRACE(std::string(damage.what) + ": the processor's reader " + std::to_string(verdicts[i].parsed) +
                     " " + verdicts[i].error);
        // Each under a model name of its own, in the first model directory.
        const std::string name = std::string("d") + char('a' + i) + "1";
        const std::string path = models + "/" + name + ".mg0";
        ASSERT_TRUE(platform::writeFileAtomically(path, damaged(msd, damage)));
        sink.clear();
        openThroughTheChooser(name);
        if (damage.refusal.empty()) {
            EXPECT_EQ(verdicts[i].parsed, 0);
            EXPECT_TRUE(sink.transcript().empty()) << testing::PrintToString(sink.transcript()[0].lines);
            EXPECT_EQ(window->windowTitle().toStdString(), "Orvanta  Graph Editor - " + name);
            EXPECT_EQ(CurrentModel().edited, 0);
            copyExample("msd1.mg0", models, "msd1.mg0");
            openThroughTheChooser("msd1");
            ASSERT_EQ(Editor().modelName, "msd1");
            continue;
        }
        EXPECT_NE(verdicts[i].parsed, 0) << "the processor's reader refuses it";
        EXPECT_EQ(lineNamed(damage.refusal, " in line "), lineNamed(verdicts[i].error, "\" line "))
            << "the line the processor's reader names";
        ASSERT_EQ(sink.transcript().size(), 1u);
        EXPECT_EQ(sink.transcript()[0].lines,
                  (std::vector<std::string>{"The model file can not be read:", path, damage.refusal,
                                            "The model is not opened."}));
        EXPECT_EQ(window->windowTitle().toStdString(), "Orvanta  Graph Editor - msd1");
        EXPECT_EQ(CurrentModel().submodels.size(), submodels);
        EXPECT_EQ(CurrentModel().edited, 0);
        EXPECT_EQ(window->shownStatusText().substr(0, 40), damage.refusal.substr(0, 40));
    }
}

TEST_F(DamagedModelFiles, AFileRefusedAtStartUpLeavesTheWindowWithoutAModel)
{
    const Damage& afterNul = damages()[2];
    ASSERT_TRUE(platform::writeFileAtomically(models + "/msd1.mg0", damaged(msd, afterNul)));
    startWindow("-model msd1");
    ASSERT_EQ(sink.transcript().size(), 1u);
    EXPECT_EQ(sink.transcript()[0].lines,
              (std::vector<std::string>{"The model file can not be read:", models + "/msd1.mg0", afterNul.refusal,
                                        "The model is not opened."}));
    EXPECT_EQ(CurrentModel().submodels.size(), 0u);
    EXPECT_EQ(CurrentModel().edited, 0);
    testsupport::grabToPng(*window, "grapheditor_damaged_model_refused");
}

// A junction whose argument gives its port more elements than one quantity may have: the model
// processor refuses it when it expands the model, and the editor refuses it when it opens the
// file, by the same bound and in the same words.
TEST_F(DamagedModelFiles, ASubmodelWhoseArgumentsSizeItsInterfaceBeyondTheBoundIsRefusedAsTheProcessorRefusesIt)
{
    copyExample("msd1.mg0", models, "msd1.mg0");
    const struct {
        const char* to;
        std::string refusal; ///< empty when the editor opens it
    } cases[] = {
        {"v(2147483647)",
         "port p[2147483647] of submodel 1j1:v has 2147483647 elements, more than the 1048576 one quantity may have. in "
         "line 7: <NL>"},
        {"v(1048577)",
         "port p[1048577] of submodel 1j1:v has 1048577 elements, more than the 1048576 one quantity may have. in "
         "line 7: <NL>"},
        {"v(1048576)", ""},
    };
    startWindow("-model msd1");
    ASSERT_EQ(Editor().modelName, "msd1");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        const std::string text = replaced(msd, "v(4)", c.to);
        const std::string path = models + "/jn1.mg0";
        ASSERT_TRUE(platform::writeFileAtomically(path, text));
        // The processor's copy is named as the model its heading names, in a folder of its own.
        const std::vector<damagedfiles::ProcessorVerdict> verdict = damagedfiles::processorVerdicts(
            PROCESSOR_READS, 4, library, {dir.write(std::string("processor/") + c.to + "/msd1.mg0", text)});
        ASSERT_EQ(verdict.size(), 1u);
        EXPECT_EQ(verdict[0].parsed, 0);
        sink.clear();
        openThroughTheChooser("jn1");
        if (c.refusal.empty()) {
            EXPECT_EQ(verdict[0].processed, 1) << "the processor expands it";
            EXPECT_TRUE(sink.transcript().empty());
            EXPECT_EQ(Editor().modelName, "jn1");
            copyExample("msd1.mg0", models, "msd1.mg0");
            openThroughTheChooser("msd1");
            ASSERT_EQ(Editor().modelName, "msd1");
            continue;
        }
        EXPECT_EQ(verdict[0].processed, -1) << "the processor refuses its expansion";
        ASSERT_EQ(sink.transcript().size(), 1u);
        EXPECT_EQ(sink.transcript()[0].lines,
                  (std::vector<std::string>{"The model file can not be read:", path, c.refusal, "The model is not opened."}));
        EXPECT_EQ(Editor().modelName, "msd1");
        EXPECT_EQ(CurrentModel().edited, 0);
        testsupport::grabToPng(*window, "grapheditor_junction_beyond_bound_refused");
    }
}

// The size of a bond at a port is written as the port's size, and sizes and indices are written as
// they were read: a file whose expressions can not be worked out where they name no argument (a
// division by zero, a result beyond 32 bits) or whose bond at a port has a size below 0 would be
// saved as a file the editor refuses. It is refused where it is read, and Save replaces nothing.
TEST_F(DamagedModelFiles, AnExpressionTheEditorCouldNotReadBackIsRefusedWhereItIsReadAndSaveReplacesNoFile)
{
    const std::string ports = "bond graph d(n)version 1\ninterface\nports:p_1\n1j_5\nconnections\n";
    const struct {
        std::string text;
        std::string refusal;
    } cases[] = {
        {ports + "1j_5=2/0=p_1\n", "division by zero in integer expression. in line 6: p_1"},
        {ports + "1j_5=1-3=p_1\n", "dimension (-2) must be >= 0. in line 6: p_1"},
        {ports + "1j_5=n,65536*65536=p_1\n", "integer overflow in integer expression. in line 6: p_1"},
        {ports + "1j_5[1/0]--p_1\n", "division by zero in integer expression. in line 6: --"},
        {replaced(msd, "v`p[4]", "v`p[4/(2-2)]"), "division by zero in integer expression. in line 15: ->"},
        {replaced(msd, "v`p[4]", "v`p[1..65536*65536]"), "integer overflow in integer expression. in line 15: ->"},
        {replaced(msd, "d`p", "d[2/0]`p"), "division by zero in integer expression. in line 15: `p"},
        // A port's size is refused at the end of its line, in that line.
        {replaced(ports, "p_1\n", "p_1[2/0]\n") + "1j_5--p_1\n", "division by zero in integer expression. in line 3: <NL>"},
        {replaced(ports, "p_1\n", "p_1[-1]\n") + "1j_5--p_1\n", "dimension (-1) must be >= 0. in line 3: <NL>"},
        {replaced(ports, "p_1\n", "p_1[70000,70000]\n") + "1j_5--p_1\n",
         "port p_1[70000,70000] has 4900000000 elements, more than the 1048576 one quantity may have. in line 3: <NL>"},
    };
    const std::string path = models + "/d1.mg0";
    ASSERT_TRUE(platform::writeFileAtomically(path, cases[0].text));
    startWindow("-model d1");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::filesystem::remove(models + "/d1.sg0");
        ASSERT_TRUE(platform::writeFileAtomically(path, c.text));
        if (&c != &cases[0]) {
            sink.clear();
            openThroughTheChooser("d1");
        }
        const std::vector<std::string> refused{"The model file can not be read:", path, c.refusal,
                                               "The model is not opened."};
        EXPECT_EQ(sink.transcriptLines(), refused);
        EXPECT_NE(Editor().modelName, "d1");
        // Save has nothing of it to write, and the file is read again as it was.
        command(CM_SAVE)->trigger();
        EXPECT_EQ(testsupport::readText(path), c.text);
        EXPECT_FALSE(std::filesystem::exists(models + "/d1.sg0"));
        sink.clear();
        openThroughTheChooser("d1");
        EXPECT_EQ(sink.transcriptLines(), refused);
        sink.clear();
    }
}

// A submodel type whose file the editor refuses is told once when a model of two such submodels
// opens, where the reader and then the drawing of each submodel told it again; the model opens.
TEST_F(DamagedModelFiles, ASubmodelTypeThatCanNotBeReadIsToldOnceWhenTheModelOpens)
{
    const std::string type = dir.write("models/bad1.sg0", "bond graph bad version 1\ninterface\nports: p[2/0]\n"
                                                          "connections\n");
    ASSERT_TRUE(platform::writeFileAtomically(models + "/ub1.mg0", "bond graph ub version 1\nsubclasses\n"
                                                                   "  bad;1 a 40 40, b 40 80\n  r;1 d 80 80\n"
                                                                   "connections\n  a`p -> d`p\n"));
    const std::vector<std::string> told{"There are errors reading submodel bad1.",
                                        "division by zero in integer expression. in line 3: <NL>", type};
    startWindow("-model ub1");
    EXPECT_EQ(sink.transcriptLines(), told);
    EXPECT_EQ(Editor().modelName, "ub1");
    EXPECT_EQ(CurrentModel().submodels.size(), 3u);
    // Opened again, it is told again, once.
    sink.clear();
    openThroughTheChooser("ub1");
    EXPECT_EQ(sink.transcriptLines(), told);
}

} // namespace
