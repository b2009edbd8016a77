// The registry of user function libraries. A library is named by its bare file name and
// opened only by an absolute path: the name is looked for in the model's, the working and
// the program's directories, never on the system's library path, where another file of that
// name could stand in for it. A name with a directory is refused: an experiment could
// otherwise have a library from anywhere loaded, and its "Initialize" run, at the next run.
// A link at the name may lead only to a file in one of those directories: a link to a system
// library would make a model and its experiment call any function of it. The program's own
// libraries are no user libraries, and a function is taken only from those a library defines
// itself, never from a library it depends on, such as the C library.
#include "simulator/user_libraries.h"

#include "common/code_generator_module.h"
#include "common/startup.h"
#include "platform/core/dynamic_library.h"
#include "platform/core/file_system.h"

#include <algorithm>
#include <filesystem>
#include <memory>

namespace {

struct UserDll {
    std::string name;
    std::unique_ptr<platform::DynamicLibrary> library;
};

std::vector<UserDll> g_registry;
std::uint64_t g_generation = 1;
bool g_multipleRun = false;
std::string g_modelDirectory;
std::string g_error;

using LifeCycleCall = void (*)();

void callExport(platform::DynamicLibrary& library, const char* name)
{
    if (auto entry = library.ownFunction<LifeCycleCall>(name))
        entry();
}

bool isFile(const std::string& path) { return platform::fileExists(path) && !platform::isDirectory(path); }

/// A file name without a directory.
bool isBareName(const std::string& name)
{
    return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

/// Whether the file (by its real path) is one of the libraries the program ships beside itself:
/// the code generator's module or a shared library of the programs (liborvanta_NAME.so).
/// Loading one would run its initialisation, and its functions are no model's to call.
bool isProgramLibrary(const std::string& realPath)
{
    const std::string file = std::filesystem::path(realPath).filename().string();
    return file == CodeGeneratorModuleFile || file.rfind("liborvanta_", 0) == 0;
}

/// Whether the file, by its real path, lies in one of the directories libraries are looked for
/// in, each of them by its real path too: a link in the path of either leads where it leads.
bool liesInALibraryDirectory(const std::filesystem::path& real)
{
    for (const std::string& directory : UserDllDirectories()) {
        std::error_code failure;
        const std::filesystem::path folder = std::filesystem::canonical(directory, failure);
        if (!failure && folder == real.parent_path())
            return true;
    }
    return false;
}

/// The directories looked in, as a message names them.
std::string directoryList()
{
    std::string where;
    for (const std::string& directory : UserDllDirectories())
        where += (where.empty() ? "" : "; ") + directory;
    return where.empty() ? std::string("no directory") : where;
}

/// The names a library file may have: as given, and with ".so" when it has no extension.
std::vector<std::string> fileNames(const std::string& name)
{
    std::vector<std::string> names{name};
    const std::size_t slash = name.rfind('/');
    if (name.find('.', slash == std::string::npos ? 0 : slash + 1) == std::string::npos)
        names.push_back(name + ".so");
    return names;
}

} // namespace

void SetUserDllModelDirectory(const std::string& directory) { g_modelDirectory = directory; }

std::vector<std::string> UserDllDirectories()
{
    std::string program = Startup().StartupDirectory;
    if (program.empty())
        program = platform::executableDirectory();
    std::vector<std::string> directories;
    for (const std::string& given : {g_modelDirectory, Startup().WorkingDirectory, program}) {
        if (given.empty())
            continue;
        // A directory of the settings given relative is relative to the current one.
        std::error_code error;
        const std::string d = std::filesystem::absolute(given, error).lexically_normal().string();
        if (error)
            continue;
        const std::string bare = d.size() > 1 && d.back() == '/' ? d.substr(0, d.size() - 1) : d;
        if (std::find(directories.begin(), directories.end(), bare) == directories.end())
            directories.push_back(bare);
    }
    return directories;
}

std::optional<std::string> FindUserDllFile(const std::string& name)
{
    if (!isBareName(name))
        return std::nullopt;
    for (const std::string& directory : UserDllDirectories())
        for (const std::string& candidate : fileNames(name)) {
            const std::string path = platform::joinPath(directory, candidate);
            if (isFile(path))
                return path;
        }
    return std::nullopt;
}

const std::string& UserDllError() { return g_error; }

void* LoadUserDll(const std::string& name)
{
    for (const UserDll& dll : g_registry)
        if (dll.name == name)
            return dll.library.get();
    g_error.clear();
    if (name.empty()) {
        g_error = "No library is named.";
        return nullptr;
    }
    if (name.find('\0') != std::string::npos) {
        g_error = "The library's name " + name + " holds a NUL byte.";
        return nullptr;
    }
    if (!isBareName(name)) {
        g_error = "The library " + name + " is not named by its file name alone; it is looked for only in " +
                  directoryList() + ".";
        return nullptr;
    }
    const std::optional<std::string> path = FindUserDllFile(name);
    if (!path) {
        g_error = "There is no file " + name + " in " + directoryList() + ".";
        return nullptr;
    }
    // The file itself is judged and opened, wherever a link at the name points.
    std::error_code failure;
    const std::string real = std::filesystem::canonical(*path, failure).string();
    if (failure) {
        g_error = "The library " + *path + " could not be followed to its file: " + failure.message() + ".";
        return nullptr;
    }
    if (!liesInALibraryDirectory(real)) {
        g_error = "The library " + *path + " is a link to " + real +
                  ", outside the folders a user library is looked for in: " + directoryList() + ".";
        return nullptr;
    }
    if (isProgramLibrary(real)) {
        g_error = real + " is one of the program's own libraries, not a user function library.";
        return nullptr;
    }
    auto library = std::make_unique<platform::DynamicLibrary>();
    if (!library->open(real)) {
        g_error = library->error() + ".";
        return nullptr;
    }
    callExport(*library, "Initialize");
    g_registry.push_back({name, std::move(library)});
    if (g_multipleRun)
        callExport(*g_registry.back().library, "InitializeRun");
    return g_registry.back().library.get();
}

void InitializeUserDllRun()
{
    for (UserDll& dll : g_registry)
        callExport(*dll.library, "InitializeRun");
}

void TerminateUserDllRun()
{
    for (UserDll& dll : g_registry)
        callExport(*dll.library, "TerminateRun");
}

void TerminateUserDlls()
{
    for (UserDll& dll : g_registry) {
        callExport(*dll.library, "Terminate");
        dll.library->close();
    }
    g_registry.clear();
    ++g_generation;
}

int UserDllCount() { return int(g_registry.size()); }

std::uint64_t UserDllGeneration() { return g_generation; }

void SetMultipleRunActive(bool active) { g_multipleRun = active; }
bool MultipleRunActive() { return g_multipleRun; }

int FindUserFunction(const std::string& library, const std::string& function, UserFunction& out)
{
    auto* module = static_cast<platform::DynamicLibrary*>(LoadUserDll(library));
    if (!module)
        return 1;
    UserFunction entry = function.empty() ? nullptr : module->ownFunction<UserFunction>(function);
    if (!entry) {
        g_error = function.empty() ? "No function is named." : module->error() + ".";
        return 2;
    }
    out = entry;
    return 0;
}
