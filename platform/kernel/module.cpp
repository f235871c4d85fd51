// Modules: shared libraries loaded by module name, and their procedures by
// name or by ordinal; the procedure-instance calls kept for the code's shape.
#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "searchpath.h"
#include "text.h"
#include "win16/kernel.h"

namespace win16::kernel {

namespace {

// Module handles lie above the 16-bit instance handles of WinExec, so the
// two can never name each other.
constexpr UINT_PTR kFirstModule = 0x10000;
constexpr unsigned kFileNotFound = 2;
constexpr unsigned kInvalidImage = 11;

struct Module {
    void *library;      // what dlopen answered
    unsigned loads;     // LoadLibrary calls not yet matched by FreeLibrary
};

std::mutex mutex;
std::map<UINT_PTR, Module> modules;
UINT_PTR nextModule = kFirstModule;
thread_local std::string lastError;

bool IsFile(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool EndsWithFolded(const std::string &s, const char *suffix) {
    size_t n = strlen(suffix);
    return s.size() >= n && EqualFolded(std::string_view(s).substr(s.size() - n), suffix);
}

// "NUDGEWEB" or "NUDGEWEB.DLL" is the library file libnudgeweb.so; a name
// with a slash or a ".so" is a file name already.
std::vector<std::string> Candidates(const std::string &name) {
    if (name.find('/') != std::string::npos || name.find(".so") != std::string::npos) return {name};
    std::string base = name;
    if (EndsWithFolded(base, ".dll")) base.resize(base.size() - 4);
    std::string file = "lib" + Fold(base) + ".so";
    std::vector<std::string> out;
    if (std::string dir = ProgramDirectory(); !dir.empty()) out.push_back(JoinPath(dir, file));
    if (const char *ld = getenv("LD_LIBRARY_PATH")) {
        std::string all(ld);
        for (size_t start = 0;;) {
            size_t colon = all.find(':', start);
            std::string dir = all.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
            if (!dir.empty()) out.push_back(JoinPath(dir, file));
            if (colon == std::string::npos) break;
            start = colon + 1;
        }
    }
    out.push_back(file);  // the loader's own search last
    return out;
}

HINSTANCE Handle(UINT_PTR v) { return reinterpret_cast<HINSTANCE>(v); }

}  // namespace

}  // namespace win16::kernel

using namespace win16::kernel;

FARPROC MakeProcInstance(FARPROC proc, HINSTANCE) { return proc; }

void FreeProcInstance(FARPROC) {}

HINSTANCE LoadLibrary(LPCSTR name) {
    if (name == nullptr || *name == '\0') {
        lastError = "no module name given";
        return Handle(kFileNotFound);
    }
    void *library = nullptr;
    bool seen = false;
    std::string why;
    for (const std::string &candidate : Candidates(name)) {
        bool bare = candidate.find('/') == std::string::npos;
        if (!bare && !IsFile(candidate)) continue;
        library = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library) break;
        const char *e = dlerror();
        // A bare name the loader could not find is simply absent; anything
        // else means a file was there and was no usable library.
        if (!bare) {
            seen = true;
            why = e ? e : "";
        } else if (!seen) {
            why = e ? e : "";
        }
    }
    if (!library) {
        lastError = why.empty() ? std::string("module ") + name + " not found" : why;
        return Handle(seen ? kInvalidImage : kFileNotFound);
    }
    lastError.clear();
    std::lock_guard lock(mutex);
    for (auto &[handle, module] : modules) {
        if (module.library == library) {
            ++module.loads;
            dlclose(library);  // the map keeps one loader reference per handle
            return Handle(handle);
        }
    }
    UINT_PTR handle = nextModule++;
    modules[handle] = Module{library, 1};
    return Handle(handle);
}

void FreeLibrary(HINSTANCE module) {
    std::lock_guard lock(mutex);
    auto it = modules.find(reinterpret_cast<UINT_PTR>(module));
    if (it == modules.end()) return;
    if (--it->second.loads == 0) {
        dlclose(it->second.library);
        modules.erase(it);
    }
}

FARPROC GetProcAddress(HINSTANCE module, LPCSTR name) {
    if (name == nullptr) return nullptr;
    void *library = nullptr;
    {
        std::lock_guard lock(mutex);
        auto it = modules.find(reinterpret_cast<UINT_PTR>(module));
        if (it != modules.end()) library = it->second.library;
    }
    if (library == nullptr) return nullptr;
    UINT_PTR value = reinterpret_cast<UINT_PTR>(name);
    if (value < 0x10000) {
        auto *table = static_cast<const win16::OrdinalEntry *>(dlsym(library, "win16_ordinal_table"));
        if (table == nullptr || value == 0) return nullptr;
        for (; table->ordinal != 0 || table->proc != nullptr; ++table)
            if (table->ordinal == value) return table->proc;
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(dlsym(library, name));
}

const char *win16::LoadLibraryError() { return lastError.c_str(); }
