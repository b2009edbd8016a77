// Loadable libraries over dlopen, with texts for each failure.
#include "platform/core/dynamic_library.h"

#include "platform/core/file_system.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <utility>

namespace platform {

DynamicLibrary::~DynamicLibrary()
{
    close();
}

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)), m_path(std::move(other.m_path)),
      m_error(std::move(other.m_error))
{
}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept
{
    if (this != &other) {
        close();
        m_handle = std::exchange(other.m_handle, nullptr);
        m_path = std::move(other.m_path);
        m_error = std::move(other.m_error);
    }
    return *this;
}

bool DynamicLibrary::open(const std::string& path)
{
    close();
    m_path = path;
    m_error.clear();
    if (path.empty() || path.front() != '/') {
        // dlopen would search the library path for a bare name.
        m_error = "Could not load '" + path + "': not an absolute path";
        return false;
    }
    // The loader opens the file for reading and would wait there for a pipe's writer, for
    // ever: only a regular file is handed to it. Its status is all that is read; even opened
    // without waiting, a device may act on being opened. A file changed into another between
    // the two is the doing of a program running beside, which could run anything itself.
    if (const int refusal = regularFileRefusal(path); refusal != 0) {
        m_error = "Could not load '" + path + "': " + fileErrorText(refusal);
        return false;
    }
    ::dlerror();
    m_handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char* why = ::dlerror();
        m_error = "Could not load '" + path + "': " + (why ? why : "the loader refused it");
        return false;
    }
    return true;
}

void* DynamicLibrary::symbol(const std::string& name)
{
    if (!m_handle) {
        m_error = "No library is open to look up '" + name + "'";
        return nullptr;
    }
    // The loader reads the name up to its first NUL: the entry of that shorter name is no
    // entry of this one.
    if (name.find('\0') != std::string::npos) {
        m_error = "Library '" + m_path + "' has no entry '" + name + "': a name holds no NUL byte";
        return nullptr;
    }
    ::dlerror();
    void* address = ::dlsym(m_handle, name.c_str());
    // An exported symbol at address 0 is of no use to a caller either.
    if (::dlerror() != nullptr || address == nullptr) {
        m_error = "Library '" + m_path + "' has no entry '" + name + "'";
        return nullptr;
    }
    m_error.clear();
    return address;
}

void* DynamicLibrary::ownFunctionAddress(const std::string& name)
{
    void* address = symbol(name);
    if (!address)
        return nullptr;
    // The loader looks a name up in the library and then in the libraries it depends on:
    // the address must lie in the library's own object, at the start of a symbol of its
    // own export table, defined there as a function.
    struct link_map* own = nullptr;
    struct link_map* holder = nullptr;
    Dl_info where{};
    if (::dlinfo(m_handle, RTLD_DI_LINKMAP, &own) != 0 || !own ||
        !::dladdr1(address, &where, reinterpret_cast<void**>(&holder), RTLD_DL_LINKMAP) || holder != own) {
        m_error = "Library '" + m_path + "' does not define '" + name + "' itself";
        return nullptr;
    }
    ElfW(Sym)* entry = nullptr;
    where = {};
    const bool found = ::dladdr1(address, &where, reinterpret_cast<void**>(&entry), RTLD_DL_SYMENT) && entry &&
                       where.dli_saddr == address && entry->st_shndx != SHN_UNDEF;
    // The type, binding and visibility fields lie alike in 32- and 64-bit symbols.
    const unsigned type = found ? ELF64_ST_TYPE(entry->st_info) : STT_NOTYPE;
    const unsigned binding = found ? ELF64_ST_BIND(entry->st_info) : STB_LOCAL;
    const unsigned visibility = found ? ELF64_ST_VISIBILITY(entry->st_other) : STV_HIDDEN;
    if ((type != STT_FUNC && type != STT_GNU_IFUNC) || (binding != STB_GLOBAL && binding != STB_WEAK) ||
        (visibility != STV_DEFAULT && visibility != STV_PROTECTED)) {
        m_error = "Library '" + m_path + "' exports no function '" + name + "'";
        return nullptr;
    }
    return address;
}

void DynamicLibrary::close()
{
    if (m_handle) {
        ::dlclose(m_handle);
        m_handle = nullptr;
    }
}

} // namespace platform
