// Modules: LoadLibrary by module name, procedures by name and by ordinal.
#include <cstring>

#include "kernel_test_support.h"

using namespace kerneltest;

namespace {

// Signatures of the test module's exports: one takes nothing, the other takes one int.
typedef int (*IntProc)();
typedef int (*IntIntProc)(int);

class Module : public KernelTest {};

// The name has neither extension nor directory and is written in upper case, yet it must resolve
// to the library.
TEST_F(Module, BareModuleNameIsFoundBesideTheProgram) {
    // The test library is built beside this test program.
    HINSTANCE m = LoadLibrary("KERNELTESTMOD");
    // On failure, LoadLibraryError's text is printed beside the assertion.
    ASSERT_GE(reinterpret_cast<UINT_PTR>(m), 32u) << win16::LoadLibraryError();
    auto answer = reinterpret_cast<IntProc>(GetProcAddress(m, "TestModuleAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    FreeLibrary(m);
}

TEST_F(Module, OrdinalReachesTheSameProcedureAsTheName) {
    HINSTANCE m = LoadLibrary("kerneltestmod.dll");
    ASSERT_GE(reinterpret_cast<UINT_PTR>(m), 32u) << win16::LoadLibraryError();
    // Ordinal 2 is TestModuleAnswer, 3 doubles its argument and 1 is TestModuleExit. Ordinals 4
    // and 0 name nothing and give null, as does an unknown name.
    EXPECT_EQ(GetProcAddress(m, MAKEINTRESOURCE(2)), GetProcAddress(m, "TestModuleAnswer"));
    auto twice = reinterpret_cast<IntIntProc>(GetProcAddress(m, MAKEINTRESOURCE(3)));
    ASSERT_NE(twice, nullptr);
    EXPECT_EQ(twice(21), 42);
    EXPECT_EQ(GetProcAddress(m, MAKEINTRESOURCE(1)), GetProcAddress(m, "TestModuleExit"));
    EXPECT_EQ(GetProcAddress(m, MAKEINTRESOURCE(4)), nullptr);
    EXPECT_EQ(GetProcAddress(m, MAKEINTRESOURCE(0)), nullptr);
    EXPECT_EQ(GetProcAddress(m, "NoSuchProcedure"), nullptr);
    FreeLibrary(m);
}

TEST_F(Module, LibraryPathDirectoriesAreSearched) {
    TempDir dir;
    // The copy is named libothermod.so, and loading "OTHERMOD" must find it, so a bare name maps
    // to lib plus the lowercased name plus .so. It is found in the second LD_LIBRARY_PATH entry
    // after the missing first one is skipped.
    std::filesystem::copy_file(TEST_MODULE_PATH, dir / "libothermod.so");
    ScopedEnv ld("LD_LIBRARY_PATH", ("/nonexistent:" + dir.path()).c_str());
    HINSTANCE m = LoadLibrary("OTHERMOD");
    ASSERT_GE(reinterpret_cast<UINT_PTR>(m), 32u) << win16::LoadLibraryError();
    EXPECT_NE(GetProcAddress(m, MAKEINTRESOURCE(2)), nullptr);
    FreeLibrary(m);
}

// The bare name and the full path give one handle whose uses are counted: after one FreeLibrary
// lookups still work, and after the second they give null.
TEST_F(Module, SameModuleTwiceIsOneHandleUntilFreedTwice) {
    HINSTANCE a = LoadLibrary("KERNELTESTMOD");
    HINSTANCE b = LoadLibrary(TEST_MODULE_PATH);
    ASSERT_GE(reinterpret_cast<UINT_PTR>(a), 32u);
    EXPECT_EQ(a, b);
    FreeLibrary(a);
    EXPECT_NE(GetProcAddress(b, "TestModuleAnswer"), nullptr);
    FreeLibrary(b);
    EXPECT_EQ(GetProcAddress(b, "TestModuleAnswer"), nullptr);
}

TEST_F(Module, MissingModuleIsFileNotFound) {
    // A module found nowhere and an empty name both give 2.
    EXPECT_EQ(reinterpret_cast<UINT_PTR>(LoadLibrary("NOSUCHMODULE")), 2u);
    EXPECT_STRNE(win16::LoadLibraryError(), "");
    EXPECT_EQ(reinterpret_cast<UINT_PTR>(LoadLibrary("")), 2u);
}

TEST_F(Module, FileThatIsNoLibraryIsInvalid) {
    TempDir dir;
    WriteText(dir / "libbogus.so", "this is not a shared object\n");
    ScopedEnv ld("LD_LIBRARY_PATH", dir.path().c_str());
    // The file exists under the expected name but is not a shared object, which gives 11 and an
    // error text.
    EXPECT_EQ(reinterpret_cast<UINT_PTR>(LoadLibrary("BOGUS")), 11u);
    EXPECT_STRNE(win16::LoadLibraryError(), "");
}

TEST(ProcInstance, IsTheProcedureItself) {
    // MakeProcInstance hands back the procedure unchanged, and FreeProcInstance accepts it.
    FARPROC proc = reinterpret_cast<FARPROC>(&getpid);
    EXPECT_EQ(MakeProcInstance(proc, nullptr), proc);
    FreeProcInstance(proc);
}

}  // namespace
