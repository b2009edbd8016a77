// Loadable libraries: opened by absolute path only, symbols looked up and
// called, and a text for each way it can fail.
#include "platform/core/dynamic_library.h"

#include "platform/testing/temp_dir.h"

#include <gtest/gtest.h>

using platform::DynamicLibrary;

TEST(DynamicLibrary, LoadsALibraryByAbsolutePathAndCallsItsEntries)
{
    DynamicLibrary library;
    ASSERT_TRUE(library.open(TEST_USER_LIBRARY)) << library.error();
    EXPECT_TRUE(library.isOpen());
    EXPECT_TRUE(library.error().empty());
    using Gain = int (*)(double*, int, double*, int);
    auto gain = library.function<Gain>("gain");
    ASSERT_NE(gain, nullptr) << library.error();
    double in[2] = {1.5, -4.0}, out[2] = {0, 0};
    EXPECT_EQ(gain(in, 2, out, 2), 0);
    EXPECT_DOUBLE_EQ(out[0], 3.0);
    EXPECT_DOUBLE_EQ(out[1], -8.0);

    // A moved library stays open in its new owner only.
    DynamicLibrary moved = std::move(library);
    EXPECT_FALSE(library.isOpen());
    EXPECT_NE(moved.symbol("LifeCycleCalls"), nullptr);
    moved.close();
    EXPECT_FALSE(moved.isOpen());
    moved.close();
}

TEST(DynamicLibrary, EachFailureHasItsText)
{
    testsupport::TempDir dir;
    std::string text = dir.write("notes.so", "this is no library\n");
    std::string missing = dir.file("gone.so");
    struct Case {
        std::string path;
        std::string error;
    };
    // A pipe is refused before the loader waits on it for a writer; the releaser lets such a
    // wait go, so that the test fails instead of hanging.
    const testsupport::PipeReleaser pipe(dir.file("pipe.so"));
    for (const Case& c : {Case{missing, "Could not load '" + missing + "': No such file or directory"},
                          Case{"testgain.so", "Could not load 'testgain.so': not an absolute path"},
                          Case{"", "Could not load '': not an absolute path"},
                          Case{dir.path(), "Could not load '" + dir.path() + "': it is a directory"},
                          Case{pipe.path(), "Could not load '" + pipe.path() + "': it is not a regular file"},
                          Case{"/dev/null", "Could not load '/dev/null': it is not a regular file"}}) {
        DynamicLibrary library;
        EXPECT_FALSE(library.open(c.path));
        EXPECT_EQ(library.error(), c.error);
        EXPECT_FALSE(library.isOpen());
    }
    // The loader's own words for a file that is not a library, after the path.
    DynamicLibrary library;
    EXPECT_FALSE(library.open(text));
    EXPECT_EQ(library.error().rfind("Could not load '" + text + "': ", 0), 0u) << library.error();
    EXPECT_GT(library.error().size(), text.size() + 20);

    ASSERT_TRUE(library.open(TEST_USER_LIBRARY));
    EXPECT_EQ(library.symbol("NoSuchEntry"), nullptr);
    EXPECT_EQ(library.error(), std::string("Library '") + TEST_USER_LIBRARY + "' has no entry 'NoSuchEntry'");
    // The loader would read a name only up to a NUL and find the entry of that shorter name.
    EXPECT_EQ(library.symbol(std::string("gain\0x", 6)), nullptr);
    EXPECT_EQ(library.error(), std::string("Library '") + TEST_USER_LIBRARY + "' has no entry '" +
                                   std::string("gain\0x", 6) + "': a name holds no NUL byte");
    EXPECT_NE(library.symbol("gain"), nullptr);
    EXPECT_TRUE(library.error().empty()) << "a success clears the last failure";
    library.close();
    EXPECT_EQ(library.symbol("gain"), nullptr);
    EXPECT_EQ(library.error(), "No library is open to look up 'gain'");
}

// The loader finds a name in the library and then in those it depends on: through a library
// that calls the C library, `symbol` reaches the C library's `system`. A function of the
// library's own is only one it defines and exports itself: the C library's functions and
// data, its own data and its hidden functions are none.
TEST(DynamicLibrary, OwnFunctionsAreThoseTheLibraryDefinesAndExports)
{
    DynamicLibrary library;
    ASSERT_TRUE(library.open(TEST_SHELL_LIBRARY)) << library.error();
    ASSERT_NE(library.symbol("system"), nullptr) << "the C library is reached through the library";
    const std::string path = TEST_SHELL_LIBRARY;
    for (const char* name : {"system", "exit", "abort", "popen", "environ", "malloc"}) {
        EXPECT_EQ(library.ownFunctionAddress(name), nullptr) << name;
        EXPECT_EQ(library.error(), "Library '" + path + "' does not define '" + name + "' itself");
    }
    for (const char* name : {"counter", "greeting"}) { // data
        EXPECT_NE(library.symbol(name), nullptr) << name;
        EXPECT_EQ(library.ownFunctionAddress(name), nullptr) << name;
        EXPECT_EQ(library.error(), "Library '" + path + "' exports no function '" + name + "'");
    }
    EXPECT_EQ(library.ownFunctionAddress("inner"), nullptr);
    EXPECT_EQ(library.ownFunctionAddress(""), nullptr);

    using Function = int (*)(int);
    for (const auto& [name, result] : {std::pair{"twice", 10}, {"spare", 6}, {"kept", 4}, {"square", 25}}) {
        auto own = library.ownFunction<Function>(name);
        ASSERT_NE(own, nullptr) << name << ": " << library.error();
        EXPECT_TRUE(library.error().empty());
        EXPECT_EQ(reinterpret_cast<void*>(own), library.symbol(name));
        EXPECT_EQ(own(5), result) << name;
    }
    EXPECT_NE(library.ownFunctionAddress("shell"), nullptr) << "a function that calls the C library is its own";
    library.close();
    EXPECT_EQ(library.ownFunctionAddress("twice"), nullptr);
}
