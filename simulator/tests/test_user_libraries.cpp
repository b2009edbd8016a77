// User function libraries: a test library's gain called through hlg, flk and dll,
// its four life-cycle entries, and the messages of a failing call.
#include "model_test_support.h"

#include "common/startup.h"
#include "platform/core/message_sink.h"
#include "platform/testing/temp_dir.h"
#include "simulator/user_libraries.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

using modeltest::cell;
using modeltest::codeFile;

namespace {

namespace fs = std::filesystem;

/// The directory the test libraries are built in, which stands for the model's.
std::string libraryDirectory()
{
    return fs::path(TEST_USER_LIBRARY).parent_path().string();
}

/// A test library's bare file name.
std::string bareName(const char* library)
{
    return fs::path(library).filename().string();
}

/// The box of a function the test library does not give, with the reason that follows the name.
std::vector<std::string> functionNotFound(const std::string& function, const char* library, const std::string& why)
{
    return {"Function \"" + function + "\" could not be found in dll.",
            "Library '" + fs::canonical(library).string() + "' " + why + "."};
}

/// v2..v3 = gain(v0..v1) with p2 inputs and p3 outputs.
const std::string GainModel = codeFile({"#DParam \t4", "\t#string\tlibrary", "\t#string\tfunction", "\t#int\tn_in",
                                        "\t#int\tn_out", "#DVariable\t5", "\t#real\tu1", "\t#real\tu2", "\t#real\ty1",
                                        "\t#real\ty2", "\t#real\tdummy", "#Edynamic\t4", "\thlg\tV4\tV0\tP2",
                                        "\tflk\tV2\tP3", "\tdll\tV4\tP0\tP1", "\tmov\tV4\t1"});

class UserLibraries : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Our own handle keeps the library, and so its call counts, alive across unloads.
        m_handle = dlopen(TEST_USER_LIBRARY, RTLD_NOW);
        ASSERT_NE(m_handle, nullptr) << dlerror();
        auto calls = reinterpret_cast<const int* (*)()>(dlsym(m_handle, "LifeCycleCalls"));
        ASSERT_NE(calls, nullptr);
        m_calls = calls();
        platform::setMessageSink(&m_sink);
        modeltest::loadClean(GainModel);
        SetUserDllModelDirectory(libraryDirectory());
        SetStringValue(cell('P', 0), bareName(TEST_USER_LIBRARY));
        SetStringValue(cell('P', 1), "gain");
        cell('P', 2) = 2;
        cell('P', 3) = 2;
        cell('V', 0) = 1.5;
        cell('V', 1) = -4.0;
    }
    void TearDown() override
    {
        TerminateUserDlls();
        SetMultipleRunActive(false);
        SetUserDllModelDirectory("");
        ResetStartup();
        platform::setMessageSink(nullptr);
        if (m_handle)
            dlclose(m_handle);
    }

    std::vector<int> calls() const { return {m_calls[0], m_calls[1], m_calls[2], m_calls[3]}; }

    /// Evaluates the model once calling the function of the library, which must stop the run
    /// with one box; that box's lines.
    std::vector<std::string> boxOfRefusedCall(const std::string& library, const std::string& function)
    {
        m_sink.clear();
        RunStopFlag = 0;
        SetStringValue(cell('P', 0), library);
        SetStringValue(cell('P', 1), function);
        EvaluateModel(0.0);
        EXPECT_EQ(RunStopFlag, 1);
        EXPECT_EQ(m_sink.transcript().size(), 1u);
        return m_sink.transcript().empty() ? std::vector<std::string>{} : m_sink.transcript().back().lines;
    }

    void* m_handle = nullptr;
    const int* m_calls = nullptr;
    platform::ScriptedMessageSink m_sink;
};

} // namespace

TEST_F(UserLibraries, GainIsCalledWithTheRegistersOfHlgAndFlk)
{
    const std::vector<int> before = calls();
    EvaluateModel(0.0);
    EXPECT_EQ(RunStopFlag, 0);
    EXPECT_EQ(cell('V', 2), 3.0);
    EXPECT_EQ(cell('V', 3), -8.0);
    EXPECT_EQ(cell('V', 4), 1.0);
    EXPECT_EQ(UserDllCount(), 1);
    cell('V', 0) = 10.0;
    EvaluateModel(0.1); // the second call finds the library registered
    EXPECT_EQ(cell('V', 2), 20.0);
    EXPECT_EQ(calls()[0], before[0] + 1); // Initialize once
    EXPECT_TRUE(m_sink.transcript().empty());

    TerminateUserDlls();
    EXPECT_EQ(calls()[3], before[3] + 1);
    EXPECT_EQ(UserDllCount(), 0);
    EvaluateModel(0.2); // loads again, though the instruction had found the function before
    EXPECT_EQ(calls()[0], before[0] + 2);
    EXPECT_EQ(cell('V', 2), 20.0);

    SetStringValue(cell('P', 1), "gainx"); // a changed name is looked up again
    EvaluateModel(0.3);
    EXPECT_EQ(RunStopFlag, 1);
    EXPECT_EQ(m_sink.transcriptLines(), functionNotFound("gainx", TEST_USER_LIBRARY, "has no entry 'gainx'"));
}

TEST_F(UserLibraries, RunEntriesFrameEachRunOfASeries)
{
    const std::vector<int> before = calls();
    SetMultipleRunActive(true);
    EvaluateModel(0.0); // loaded during a series: Initialize and InitializeRun
    EXPECT_EQ(calls()[1], before[1] + 1);
    TerminateUserDllRun();
    InitializeUserDllRun();
    TerminateUserDllRun();
    EXPECT_EQ(calls(), (std::vector<int>{before[0] + 1, before[1] + 2, before[2] + 2, before[3]}));
}

TEST_F(UserLibraries, LibraryWithoutLifeCycleEntriesRuns)
{
    SetMultipleRunActive(true);
    SetStringValue(cell('P', 0), bareName(TEST_BARE_LIBRARY));
    SetStringValue(cell('P', 1), "total");
    cell('P', 3) = 1;
    EvaluateModel(0.0);
    InitializeUserDllRun();
    TerminateUserDllRun();
    TerminateUserDlls();
    EXPECT_EQ(RunStopFlag, 0);
    EXPECT_EQ(cell('V', 2), -2.5);
    EXPECT_TRUE(m_sink.transcript().empty());
}

TEST_F(UserLibraries, FailuresShowTheirMessageAndStopTheRun)
{
    struct FailureCase {
        const char* what;
        const char* library;
        const char* function;
        double inputs, outputs;
        std::vector<std::string> message;
    };
    std::string where;
    for (const std::string& directory : UserDllDirectories())
        where += (where.empty() ? "" : "; ") + directory;
    const std::string gain = bareName(TEST_USER_LIBRARY);
    const std::vector<FailureCase> cases = {
        {"no library", "libnone.so", "gain", 2, 2,
         {"dll \"libnone.so\" could not be found, or could not be initialized.",
          "There is no file libnone.so in " + where + "."}},
        {"no function", gain.c_str(), "gainx", 2, 2, functionNotFound("gainx", TEST_USER_LIBRARY, "has no entry 'gainx'")},
        {"no function named", gain.c_str(), "", 2, 2,
         {"Function \"\" could not be found in dll.", "No function is named."}},
        {"function fails", gain.c_str(), "gain", 0, 2, {"Error occurred in user dll-function \"gain\"."}},
        {"outputs beyond the array", gain.c_str(), "gain", 2, 4,
         {"Error during simulation:", "Array index out of bounds", "index is 4, and should be between 0 and 3"}},
        {"inputs beyond the array", gain.c_str(), "gain", 6, 2,
         {"Error during simulation:", "Array index out of bounds", "index is 6, and should be between 0 and 5"}},
    };
    for (const FailureCase& c : cases) {
        m_sink.clear();
        RunStopFlag = 0;
        SetStringValue(cell('P', 0), c.library);
        SetStringValue(cell('P', 1), c.function);
        cell('P', 2) = c.inputs;
        cell('P', 3) = c.outputs;
        EvaluateModel(0.0);
        EXPECT_EQ(RunStopFlag, 1) << c.what;
        ASSERT_EQ(m_sink.transcript().size(), 1u) << c.what;
        EXPECT_EQ(m_sink.transcript()[0].lines, c.message) << c.what;
    }
}

// A library is named by its bare file name and looked for in the model's directory, the
// working directory and the program's directory, by absolute path; the system's library
// path is never searched, so a system library of that name is not taken for it.
TEST_F(UserLibraries, ANameWithoutADirectoryIsLookedForOnlyBesideTheModelAndTheProgram)
{
    testsupport::TempDir dir;
    const std::string model = dir.mkdir("model"), work = dir.mkdir("work"), program = dir.mkdir("program");
    fs::copy_file(TEST_USER_LIBRARY, model + "/testgain.so");
    fs::create_directories(model + "/lib");
    fs::copy_file(TEST_USER_LIBRARY, model + "/lib/libgain.so");
    // The working directory holds a library of the same name without the function.
    fs::copy_file(TEST_BARE_LIBRARY, work + "/testgain.so");
    fs::copy_file(TEST_BARE_LIBRARY, program + "/bare.so");
    Startup().WorkingDirectory = work;
    Startup().StartupDirectory = program;
    SetUserDllModelDirectory(model);
    EXPECT_EQ(UserDllDirectories(), (std::vector<std::string>{model, work, program}));

    struct Lookup {
        const char* name;
        std::optional<std::string> path;
    };
    const std::vector<Lookup> lookups = {
        {"testgain.so", model + "/testgain.so"},  // the model's directory comes first
        {"testgain", model + "/testgain.so"},     // no extension: ".so" is tried too
        {"lib/libgain.so", std::nullopt},         // a name with a directory is no library's
        {"bare", program + "/bare.so"},           // the program's directory last
        {"libm.so.6", std::nullopt},              // on the system's path only
        {"testgain.so/", std::nullopt},
        {"../model/testgain.so", std::nullopt},
        {"", std::nullopt},
    };
    for (const Lookup& l : lookups)
        EXPECT_EQ(FindUserDllFile(l.name), l.path) << l.name;
    EXPECT_EQ(FindUserDllFile(model + "/testgain.so"), std::nullopt) << "an absolute name is no library's";
    {
        // A model directory given relative to the current one, as the settings may give it.
        testsupport::ScopedCurrentDirectory here(model);
        SetUserDllModelDirectory(".");
        EXPECT_EQ(fs::path(UserDllDirectories().front()), fs::canonical(model));
        EXPECT_EQ(FindUserDllFile("testgain"), (fs::canonical(model) / "testgain.so").string());
        SetUserDllModelDirectory(model);
    }

    // The model calls the library beside it by its bare name.
    SetStringValue(cell('P', 0), "testgain");
    EvaluateModel(0.0);
    EXPECT_EQ(RunStopFlag, 0);
    EXPECT_EQ(cell('V', 2), 3.0);
    EXPECT_TRUE(m_sink.transcript().empty());

    // A system library's bare name is refused with the places looked in.
    SetStringValue(cell('P', 0), "libm.so.6");
    SetStringValue(cell('P', 1), "sin");
    EvaluateModel(0.1);
    EXPECT_EQ(RunStopFlag, 1);
    ASSERT_EQ(m_sink.transcript().size(), 1u);
    EXPECT_EQ(m_sink.transcript()[0].lines,
              (std::vector<std::string>{"dll \"libm.so.6\" could not be found, or could not be initialized.",
                                        "There is no file libm.so.6 in " + model + "; " + work + "; " + program + "."}));
    EXPECT_EQ(UserDllCount(), 1) << "only the library beside the model was loaded";
}

// An experiment that names a library by a path, absolute or relative, has it refused with a
// message that names it: the library is neither loaded nor its "Initialize" run, so that a
// model and its experiment run no code from outside the model's, the working and the
// program's directories.
TEST_F(UserLibraries, ALibraryNamedWithAPathIsRefusedAndNeverInitialized)
{
    testsupport::TempDir dir;
    const std::string model = dir.mkdir("model"), elsewhere = dir.mkdir("elsewhere");
    fs::copy_file(TEST_USER_LIBRARY, elsewhere + "/testgain.so");
    SetUserDllModelDirectory(model);
    Startup().StartupDirectory = model;
    const std::string where = model;
    const std::vector<int> before = calls();
    for (const std::string& name : {std::string(TEST_USER_LIBRARY), elsewhere + "/testgain.so",
                                    std::string("../elsewhere/testgain.so"), std::string("../elsewhere/testgain")}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(boxOfRefusedCall(name, "gain"),
                  (std::vector<std::string>{"dll \"" + name + "\" could not be found, or could not be initialized.",
                                            "The library " + name + " is not named by its file name alone; it is "
                                            "looked for only in " + where + "."}));
        EXPECT_EQ(UserDllCount(), 0);
        EXPECT_EQ(calls(), before) << "no Initialize ran";
    }
}

// The libraries the program ships (the code generator's module, the shared libraries of the
// programs) lie in the program's directory, where user libraries are looked for last; a model
// that named one had it loaded and called the C library's functions through it. They are
// refused before they are loaded, by the file a name leads to, whatever the name.
TEST_F(UserLibraries, TheProgramsOwnLibrariesAreRefusedBeforeTheyAreLoaded)
{
    testsupport::TempDir dir;
    const std::string model = dir.mkdir("model"), program = dir.mkdir("program");
    fs::copy_file(TEST_BARE_LIBRARY, program + "/orvantacod.so");
    fs::copy_file(TEST_BARE_LIBRARY, program + "/liborvanta_common.so");
    fs::create_symlink(program + "/orvantacod.so", model + "/mine.so");
    Startup().StartupDirectory = program;
    SetUserDllModelDirectory(model);
    const std::string real = fs::canonical(program).string();
    for (const auto& [name, file] : {std::pair{"orvantacod", real + "/orvantacod.so"},
                                     {"orvantacod.so", real + "/orvantacod.so"},
                                     {"liborvanta_common", real + "/liborvanta_common.so"},
                                     {"mine", real + "/orvantacod.so"}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(boxOfRefusedCall(name, "total"),
                  (std::vector<std::string>{"dll \"" + std::string(name) +
                                                "\" could not be found, or could not be initialized.",
                                            file + " is one of the program's own libraries, not a user "
                                                   "function library."}));
        EXPECT_EQ(UserDllCount(), 0);
        EXPECT_EQ(dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "it was never loaded";
    }
    // The same file under a name of its own is the user's library.
    fs::copy_file(TEST_BARE_LIBRARY, model + "/total.so");
    SetStringValue(cell('P', 0), "total");
    RunStopFlag = 0;
    EvaluateModel(0.1);
    EXPECT_EQ(RunStopFlag, 0);
    EXPECT_EQ(cell('V', 2), -2.5);
}

// A library beside the model calls the C library. A model named the C library's `system` as
// the library's function and the loader found it through the library's dependencies: the
// command spelt by the model's numbers ran. Only the library's own functions are called.
TEST_F(UserLibraries, OnlyFunctionsTheLibraryDefinesItselfAreCalled)
{
    testsupport::TempDir dir;
    testsupport::ScopedCurrentDirectory here(dir.path());
    const std::string shell = bareName(TEST_SHELL_LIBRARY);
    const char command[8] = {'t', 'o', 'u', 'c', 'h', ' ', 'P', 'W'};
    std::memcpy(&cell('V', 0), command, sizeof command);
    cell('V', 1) = 0.0; // the end of the text
    // Each is refused with the reason: the C library's, data, or hidden from the loader.
    for (const auto& [function, why] : {std::pair{"system", "does not define 'system' itself"},
                                        {"puts", "does not define 'puts' itself"},
                                        {"getenv", "does not define 'getenv' itself"},
                                        {"counter", "exports no function 'counter'"},
                                        {"greeting", "exports no function 'greeting'"},
                                        {"inner", "has no entry 'inner'"}}) {
        SCOPED_TRACE(function);
        EXPECT_EQ(boxOfRefusedCall(shell, function), functionNotFound(function, TEST_SHELL_LIBRARY, why));
    }
    EXPECT_FALSE(fs::exists(dir.file("PW"))) << "the command did not run";
    EXPECT_EQ(UserDllCount(), 1);
    SetStringValue(cell('P', 1), "halve");
    RunStopFlag = 0;
    cell('V', 0) = 1.5;
    cell('V', 1) = -4.0;
    EvaluateModel(0.1);
    EXPECT_EQ(RunStopFlag, 0);
    EXPECT_EQ(cell('V', 2), 0.75);
    EXPECT_EQ(cell('V', 3), -2.0);
}

// A link at a library's name leads to a file in the model's, the working or the program's
// folder, each taken by its real path. A link to a system library, or to a file in another
// folder, had the model call whatever that library exports, the C library's `system` among
// them: it is refused with the link and the file it leads to, and that file is not loaded.
TEST_F(UserLibraries, ALinkIsFollowedOnlyToAFileInTheFoldersLibrariesAreLookedIn)
{
    testsupport::TempDir dir;
    const std::string model = dir.mkdir("model"), work = dir.mkdir("work"), program = dir.mkdir("program");
    const std::string far = dir.mkdir("elsewhere") + "/fargain.so", below = dir.mkdir("model/sub") + "/subgain.so";
    for (const std::string& file : {model + "/testgain.so", work + "/workgain.so", far, below})
        fs::copy_file(TEST_USER_LIBRARY, file);
    Dl_info c{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&std::system), &c), 0);
    const std::pair<const char*, std::string> links[] = {
        {"system.so", c.dli_fname}, {"far.so", far}, {"below.so", "sub/subgain.so"},
        {"here.so", "testgain.so"}, {"chain.so", "here.so"}, {"fromwork.so", "../work/workgain.so"},
    };
    for (const auto& [name, target] : links)
        fs::create_symlink(target, model + "/" + name);
    Startup().WorkingDirectory = work;
    Startup().StartupDirectory = program;

    // The model's folder as given, through a link and with "..": the folder it leads to.
    fs::create_symlink(model, dir.file("linked"));
    for (const std::string& given : {model, dir.file("linked"), dir.file("linked/../model")}) {
        SCOPED_TRACE(given);
        TerminateUserDlls();
        SetUserDllModelDirectory(given);
        const std::string shown = UserDllDirectories().front();
        for (const auto& [name, target] : {std::pair{"system", fs::canonical(c.dli_fname).string()},
                                           {"far", fs::canonical(far).string()},
                                           {"below", fs::canonical(below).string()}}) {
            SCOPED_TRACE(name);
            EXPECT_EQ(boxOfRefusedCall(name, "gain"),
                      (std::vector<std::string>{"dll \"" + std::string(name) +
                                                    "\" could not be found, or could not be initialized.",
                                                "The library " + shown + "/" + name + ".so is a link to " + target +
                                                    ", outside the folders a user library is looked for in: " +
                                                    shown + "; " + work + "; " + program + "."}));
        }
        EXPECT_EQ(UserDllCount(), 0);
        for (const std::string& file : {far, below})
            EXPECT_EQ(dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << file << " was never loaded";

        // Links to a file in these folders lead to the user's library.
        for (const char* name : {"here", "chain", "fromwork"}) {
            SCOPED_TRACE(name);
            m_sink.clear();
            RunStopFlag = 0;
            cell('V', 2) = 0.0;
            SetStringValue(cell('P', 0), name);
            SetStringValue(cell('P', 1), "gain");
            EvaluateModel(0.0);
            EXPECT_EQ(RunStopFlag, 0) << testing::PrintToString(m_sink.transcriptLines());
            EXPECT_EQ(cell('V', 2), 3.0);
        }
    }
}

// The loader and the file system read a name only up to a NUL: a function or library name that
// holds one was cut there, and the model called another function than the one it named.
TEST_F(UserLibraries, ANameHoldingANulIsRefusedNotCutShort)
{
    const std::string library = bareName(TEST_USER_LIBRARY);
    EXPECT_EQ(boxOfRefusedCall(library, std::string("gain\0x", 6)),
              functionNotFound("gain<0x00>x", TEST_USER_LIBRARY, "has no entry 'gain<0x00>x': a name holds no NUL byte"));
    TerminateUserDlls();
    const std::string cut = library + std::string("\0x", 2);
    EXPECT_EQ(boxOfRefusedCall(cut, "gain"),
              (std::vector<std::string>{"dll \"" + library + "<0x00>x\" could not be found, or could not be initialized.",
                                        "The library's name " + library + "<0x00>x holds a NUL byte."}));
    EXPECT_EQ(UserDllCount(), 0);
}
