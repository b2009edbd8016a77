// Submodel extraction: which quantities and equations a submodel takes, how its
// references are renumbered, which boundary quantities become inputs and outputs,
// and the submodels that cannot become a block of their own.
#include "codegen/equation_file_reader.h"
#include "codegen/equation_translator.h"
#include "codegen/submodel_extraction.h"

#include "platform/core/message_sink.h"
#include "platform/testing/temp_dir.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Collects each equation's text in list order, so that a whole equation list can be compared with
// a single EXPECT_EQ.
std::vector<std::string> texts(const EquationList& equations)
{
    std::vector<std::string> out;
    for (const auto& equation : equations)
        out.push_back(equation->text);
    return out;
}

// Takes the first name of each record, keeping order; this overload serves lists of raw record
// pointers such as inputs, outputs and candidates.
std::vector<std::string> firstNames(const std::vector<VariableRecord*>& records)
{
    std::vector<std::string> out;
    for (const VariableRecord* record : records)
        out.push_back(record->firstName());
    return out;
}

// Same result as the pointer overload, for a model's own record lists such as parameters and
// variables.
std::vector<std::string> firstNames(const VariableList& records)
{
    std::vector<std::string> out;
    for (const auto& record : records)
        out.push_back(record->firstName());
    return out;
}

// Each test reads its source model into `source` with ReadEquationFile, writing files under `dir`;
// while the fixture lives, messages go to `sink` through `scoped`.
class ExtractionTest : public ::testing::Test {
protected:
    /// Reads an equation file of the given declaration sections and dynamic section, its other
    /// equation sections empty.
    void read(std::string sections)
    {
        // Puts the empty initial and inputs sections just before the dynamic section, so
        // `sections` must contain "#Edynamic"; otherwise find gives npos and std::string::insert
        // throws out_of_range.
        sections.insert(sections.find("#Edynamic"), "#EInitial\t0\n\n#Einputs\t0\n\n");
        // The class and version header goes before the sections, and an empty outputs section goes
        // after the dynamic one.
        const std::string file =
            dir.write("model1.e", "#Hclass\tmodel\n#Hversion\t1\n\n" + sections + "\n#Eoutputs\t0\n");
        ASSERT_TRUE(ReadEquationFile(source, file)) << sink.transcriptLines().front();
    }

    std::string firstMessage() const
    {
        std::vector<std::string> lines = sink.transcriptLines();
        // Gives an empty string when nothing was reported, so a failure message can always be
        // streamed.
        return lines.empty() ? std::string() : lines.front();
    }

    testsupport::TempDir dir;
    GeneratorModel source;
    platform::ScriptedMessageSink sink;
    // Declared after `sink`, so `sink` is built before it and destroyed after it.
    platform::ScopedMessageSink scoped{sink};
};

// A path must match whole backtick-separated levels at the start of a name. "p" itself is not
// inside "p", and "p`q.e" is inside "p" because its last level only carries a dot suffix. The
// empty path holds every name.
TEST(SubmodelMembership, APathHoldsTheNamesOfWholeLevelsBelowIt)
{
    struct Case {
        const char* name;
        const char* path;
        bool inside;
    } cases[] = {
        {"p`x", "p", true},          {"pump`x", "p", false},    {"amp`x", "p", false},
        {"top`p`x", "p", false},     {"p", "p", false},         {"p`q`x", "p`q", true},
        {"p`qr`x", "p`q", false},    {"p`q.e", "p", true},      {"anything", "", true},
        {"drive`la`p.e", "drive`la", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InSubmodel(c.name, c.path), c.inside) << c.name << " in " << c.path;
}

// The crank inside its test rig: the port that copies the motor's output dissolves,
// the crank's equations and quantities are renumbered from 0, the angle it computes
// is the output and the motor's output it reads is the input.
TEST_F(ExtractionTest, CrankOfTheRigBecomesABlockWithOneInputAndOneOutput)
{
    // Reads the rig fixture from the CODEGEN_FIXTURES folder.
    ASSERT_TRUE(ReadEquationFile(source, std::string(CODEGEN_FIXTURES) + "/crankrg1.e"));
    source.startTime = 0.5;
    source.stepSize = 0.02;
    source.integrationMethod = "RungeKutta4";
    std::unique_ptr<GeneratorModel> crank = ExtractSubmodel(source, "crank");
    ASSERT_TRUE(crank);
    EXPECT_TRUE(sink.transcript().empty());

    // The states s[0] and s[1] feed V[0] and R[0], then the crank's chain follows. V[1] is read in
    // V[6] but assigned by none of these equations, which matches the single input below.
    EXPECT_EQ(texts(crank->dynamicEquations),
              (std::vector<std::string>{"V[0] = s[0];", "R[0] = s[1];", "V[2] = sin (V[0]);", "V[3] = V[2] * P[0];",
                                        "V[4] = P[1] * R[0];", "V[5] = V[3] * P[2];", "V[6] = V[1] - V[5];",
                                        "R[1] = V[6] - V[4];"}));
    EXPECT_TRUE(crank->inputEquations.empty()) << "the motor's source stays outside";
    EXPECT_TRUE(crank->outputEquations.empty()) << "the copy equation is dissolved";
    EXPECT_EQ(firstNames(crank->parameters), (std::vector<std::string>{"crank`g", "crank`d", "crank`k"}));
    EXPECT_EQ(crank->variables.size(), 7u);
    EXPECT_EQ(crank->independentStates.size(), 2u);
    EXPECT_EQ(crank->independentRates.size(), 2u);
    EXPECT_EQ(crank->initialConditions.size(), 2u);
    // Every record of each list has an ordinal equal to its index, so renumbering starts at 0 and
    // leaves no gaps.
    for (char kind : {'P', 'V', 's', 'R', 'Z'})
        for (std::size_t i = 0; i < crank->list(kind)->size(); ++i)
            EXPECT_EQ((*crank->list(kind))[i]->ordinal, static_cast<std::int32_t>(i)) << kind;
    // The last equation targets the extracted model's second rate record, so targets point into
    // the new lists and not into the source's.
    EXPECT_EQ(crank->dynamicEquations[7]->target, crank->independentRates[1].get());

    EXPECT_EQ(firstNames(crank->outputs), (std::vector<std::string>{"crank`angle"}));
    EXPECT_EQ(firstNames(crank->inputs), (std::vector<std::string>{"motor`out"}));
    // The input keeps the motor's output name followed by the torque name it carried inside the
    // crank.
    EXPECT_EQ(crank->inputs[0]->names, (std::vector<std::string>{"motor`out", "crank`torque"}));
    EXPECT_EQ(crank->startTime, 0.5);
    EXPECT_EQ(crank->stepSize, 0.02);
    EXPECT_EQ(crank->integrationMethod, "RungeKutta4");
    // The model name comes from the fixture's file name.
    EXPECT_EQ(crank->modelName, "crankrg1");

    // the source lost its copy equation and the port's name; a second extraction
    // sees the same block
    EXPECT_TRUE(source.outputEquations.empty());
    EXPECT_EQ(source.variables[8]->names, std::vector<std::string>{});
    std::unique_ptr<GeneratorModel> again = ExtractSubmodel(source, "crank");
    ASSERT_TRUE(again);
    EXPECT_EQ(texts(again->dynamicEquations), texts(crank->dynamicEquations));
    EXPECT_EQ(firstNames(again->inputs), firstNames(crank->inputs));
}

// Thousands of cells taken in turn by two submodels: each port that copies a quantity of the
// other dissolves, the first submodel's references are renumbered to its own lists, what it
// computes for outside is an output and what the other computes for it an input, all in order.
TEST_F(ExtractionTest, ALargeSubmodelIsTakenOutWhole)
{
    // Even cells belong to submodel a and odd cells to b, through `in`.
    constexpr int n = 2000;
    const auto number = [](int i) { return std::to_string(i); };
    const auto in = [&](int c) { return std::string(c % 2 ? "b`" : "a`"); };
    std::string sections[5];
    std::string dynamic, outputs, copies;
    for (int c = 0; c < n; ++c) {
        sections[0] += "\t#real\t" + in(c) + "k" + number(c) + "\n";
        sections[1] += "\t#real\t" + in(c) + "x" + number(c) + "\n";
        // Only even cells get the second name top`y<c>.
        sections[2] += "\t#real\t" + in(c) + "y" + number(c) + (c % 2 ? "" : "\ttop`y" + number(c)) + "\n";
        sections[3] += "\t#real\t" + in(c) + "x" + number(c) + "\n";
        sections[4] += "\t#real\t" + in(c) + "dx" + number(c) + "\n";
        // a cell of a reads the next cell's variable through its port
        dynamic += "    R" + number(c) + " = " + (c % 2 ? "" : "V" + number(c + 1) + " ") + "-P" + number(c) + " * s" +
                   number(c) + "\n";
        // Each output equation copies a cell's state into its variable, giving n equations.
        outputs += "    V" + number(c) + " = s" + number(c) + "\n";
    }
    // Each a`in<2j+1> is a port of a copying the odd cell's variable of b; these n/2 copy
    // equations are the ones that dissolve.
    for (int j = 0; j < n / 2; ++j) {
        sections[2] += "\t#real\ta`in" + number(2 * j + 1) + "\n";
        copies += "    V" + number(n + j) + " = V" + number(2 * j + 1) + "\n";
    }
    // The dynamic header carries the instruction count, summed as the `least` count of each
    // dynamic line. The loop runs once, over the single string `dynamic`.
    long instructions = 0;
    for (const std::string& line : {dynamic}) {
        std::istringstream equations(line);
        for (std::string equation; std::getline(equations, equation);)
            instructions += CountInstructions(equation).value().least;
    }
    // The size for the sections with n entries; the variable section has n + n/2.
    const std::string count = "\t" + number(n) + "\n";
    ASSERT_TRUE(ReadEquationFile(
        source, dir.write("cells1.e", "#Hclass\tcells\n#Hversion\t1\n\n#DParam " + count + sections[0] +
                                          "\n#DIncond" + count + sections[1] + "\n#DVariable\t" + number(n + n / 2) +
                                          "\n" + sections[2] + "\n#Dstate_ind" + count + sections[3] +
                                          "\n#DRate_ind" + count + sections[4] + "\n#Edynamic\t" +
                                          std::to_string(instructions) + "\n" + dynamic + "\n#Eoutputs\t" +
                                          number(n + n / 2) + "\n" + outputs + copies)))
        << firstMessage();

    std::unique_ptr<GeneratorModel> a = ExtractSubmodel(source, "a");
    ASSERT_TRUE(a) << firstMessage();
    // The n/2 copy equations leave the source, and the n state-to-variable equations stay.
    EXPECT_EQ(source.outputEquations.size(), std::size_t(n)) << "every copy equation is dissolved";
    std::vector<std::string> equations, computed, inputs, outputNames, variables;
    // Odd cells give a's inputs and keep b`y<c> merged with the dissolved port's name. An even
    // cell c gives m = c/2: for c = 4 that is "R[2] = V[5] -P[2] * s[2];" and "V[4] = s[2];". V
    // keeps c's index because a's variable list holds all n variables.
    for (int c = 0; c < n; ++c) {
        variables.push_back(in(c) + "y" + number(c));
        if (c % 2) {
            inputs.push_back("b`y" + number(c));
            EXPECT_EQ(source.variables[std::size_t(c)]->names,
                      (std::vector<std::string>{"b`y" + number(c), "a`in" + number(c)}));
            continue;
        }
        const std::string m = number(c / 2);
        equations.push_back("R[" + m + "] = V[" + number(c + 1) + "] -P[" + m + "] * s[" + m + "];");
        computed.push_back("V[" + number(c) + "] = s[" + m + "];");
        outputNames.push_back("a`y" + number(c));
    }
    EXPECT_EQ(texts(a->dynamicEquations), equations);
    EXPECT_EQ(texts(a->outputEquations), computed);
    // a's variables are all n cell variables in order, its inputs included.
    EXPECT_EQ(firstNames(a->variables), variables);
    EXPECT_EQ(firstNames(a->inputs), inputs);
    EXPECT_EQ(firstNames(a->outputs), outputNames);
    // Each of these lists holds exactly a's n/2 records.
    for (char kind : {'P', 'Z', 's', 'R'})
        EXPECT_EQ(a->list(kind)->size(), std::size_t(n / 2)) << kind;
    // Dynamic equation i targets rate i of the extracted model.
    for (std::size_t i = 0; i < a->dynamicEquations.size(); ++i)
        ASSERT_EQ(a->dynamicEquations[i]->target, a->independentRates[i].get());
}

// "p" is not "pump" or "amp": each takes only its own quantities and equations.
TEST_F(ExtractionTest, SubmodelsWithSharedLettersKeepApart)
{
    // The three submodels form a chain: p`x is also pump`in and pump`y is also amp`in, so pump
    // reads p's result and amp reads pump's.
    read("#DParam \t3\n\t#real\tp`k\n\t#real\tpump`k\n\t#real\tamp`k\n\n"
         "#DVariable\t3\n\t#real\tp`x\tpump`in\n\t#real\tpump`y\tamp`in\n\t#real\tamp`z\n\n"
         "#Edynamic\t3\n    V0 = P0\n    V1 = V0 * P1\n    V2 = V1 * P2\n");
    struct Case {
        const char* path;
        std::vector<std::string> parameters;
        std::vector<std::string> equations;
        std::vector<std::string> inputs;
        std::vector<std::string> outputs;
    } cases[] = {
        {"p", {"p`k"}, {"V[0] = P[0];"}, {}, {"p`x"}},
        {"pump", {"pump`k"}, {"V[1] = V[0] * P[0];"}, {"p`x"}, {"pump`y"}},
        {"amp", {"amp`k"}, {"V[1] = V[0] * P[0];"}, {"pump`y"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The same source is extracted three times in a row. Each case expects the earlier
        // extractions to have left it usable.
        std::unique_ptr<GeneratorModel> part = ExtractSubmodel(source, c.path);
        ASSERT_TRUE(part) << firstMessage();
        EXPECT_EQ(firstNames(part->parameters), c.parameters);
        EXPECT_EQ(texts(part->dynamicEquations), c.equations);
        EXPECT_EQ(firstNames(part->inputs), c.inputs);
        EXPECT_EQ(firstNames(part->outputs), c.outputs);
    }
}

// A boundary state is an output unless it is the hidden state of a port; an empty path
// holds everything and has no boundary; a path no name has holds nothing.
TEST_F(ExtractionTest, BoundaryStatesEmptyPathsAndUnknownPaths)
{
    // m`x is also named shaft`angle, and m`p_indep_state is also named load`p_indep_state. Both
    // are boundary candidates, but only m`x becomes an output.
    read("#DParam \t1\n\t#real\tm`k\n\n"
         "#DIncond\t2\n\t#real\tm`x\n\t#real\tm`p_indep_state\n\n"
         "#DVariable\t1\n\t#real\tm`y\n\n"
         "#Dstate_ind\t2\n\t#real\tm`x\tshaft`angle\n\t#real\tm`p_indep_state\tload`p_indep_state\n\n"
         "#DRate_ind\t2\n\t#real\tm`dx\n\t#real\tm`dp\n\n"
         "#Edynamic\t3\n    V0 = s0 * P0\n    R0 = s1\n    R1 = -V0\n");
    std::unique_ptr<GeneratorModel> m = ExtractSubmodel(source, "m");
    ASSERT_TRUE(m);
    EXPECT_EQ(firstNames(m->candidates), (std::vector<std::string>{"m`x", "m`p_indep_state"}));
    EXPECT_EQ(firstNames(m->outputs), (std::vector<std::string>{"m`x"}));
    EXPECT_TRUE(m->inputs.empty());

    // The empty path takes every equation, and with nothing outside it has no boundary candidates.
    std::unique_ptr<GeneratorModel> all = ExtractSubmodel(source, "");
    ASSERT_TRUE(all);
    EXPECT_EQ(texts(all->dynamicEquations), texts(source.dynamicEquations));
    EXPECT_EQ(all->variables.size(), 1u);
    EXPECT_TRUE(all->candidates.empty());

    // An unknown path gives an empty model and no null and no message.
    std::unique_ptr<GeneratorModel> none = ExtractSubmodel(source, "nowhere");
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->dynamicEquations.empty());
    EXPECT_TRUE(none->parameters.empty());
    EXPECT_TRUE(none->inputs.empty() && none->outputs.empty());
    EXPECT_TRUE(sink.transcript().empty());
}

// What would write wrong code is refused with a message and no model.
TEST_F(ExtractionTest, SubmodelsThatCannotBeBlocksAreRefused)
{
    struct Case {
        const char* what;
        std::string sections;
        std::string message;
        std::string detail;
    } cases[] = {
        {"a state whose rate is outside",
         "#DIncond\t1\n\t#real\ta`x\n\n#Dstate_ind\t1\n\t#real\ta`x\n\n#DRate_ind\t1\n\t#real\tb`dx\n\n"
         "#Edynamic\t1\n    R0 = -s0\n",
         "The states, rates and initial conditions of the submodel do not pair up", "unpaired: a`x"},
        {"a state whose initial condition is outside",
         "#DIncond\t2\n\t#real\ta`x\n\t#real\tb`y\n\n#Dstate_ind\t2\n\t#real\ta`x\n\t#real\tb`y\ta`y\n\n"
         "#DRate_ind\t2\n\t#real\ta`dx\n\t#real\ta`dy\n\n#Edynamic\t2\n    R0 = -s0\n    R1 = -s1\n",
         "The states, rates and initial conditions of the submodel do not pair up", "unpaired: b`y"},
        {"a quantity only an outside equation computes",
         "#DParam \t1\n\t#real\tb`k\n\n#DVariable\t2\n\t#real\ta`y\n\t#real\ta`z\n\n"
         "#Edynamic\t2\n    V0 = P0\n    V1 = V0 * 2\n",
         "The submodel a uses quantities outside it", "in equation: a`y = b`k"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The sink is cleared before each case, so the first and last lines belong to this case's
        // extraction.
        sink.clear();
        read(c.sections);
        std::unique_ptr<GeneratorModel> part = ExtractSubmodel(source, "a");
        EXPECT_FALSE(part);
        std::vector<std::string> lines = sink.transcriptLines();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines.front(), c.message);
        // rfind(detail, 0) == 0 checks that the last line starts with the detail.
        EXPECT_EQ(lines.back().rfind(c.detail, 0), 0u) << lines.back();
    }
}

// A reference that finds no quantity of its number would write index -1: the
// extraction ends instead.
TEST_F(ExtractionTest, AReferenceWithoutItsQuantityEndsTheExtraction)
{
    read("#DParam \t1\n\t#real\ta`k\n\n#DVariable\t1\n\t#real\ta`y\tb`y\n\n#Edynamic\t1\n    V0 = P0 * 2\n");
    // After the change, the lookup of P0 finds no record, so the reference cannot be renumbered.
    source.parameters[0]->ordinal = 4; // a record that is not where its number says
    EXPECT_FALSE(ExtractSubmodel(source, "a"));
    std::vector<std::string> lines = sink.transcriptLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "There is an error in the determination of the submodel variables");
    // The detail names the missing reference and prints the equation with source names and a
    // trailing semicolon.
    EXPECT_EQ(lines[1], "no quantity P[0] in: a`y = a`k * 2;");
}

} // namespace
