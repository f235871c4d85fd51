// NUDGEWEB loaded as other programs load it: by name through the dynamic
// loader, and by ordinal through the layer's LoadLibrary/GetProcAddress.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "nudgeweb.h"
#include "support.h"
#include "win16/kernel.h"

namespace servertools_test {
namespace {

// The message NUDGEWEB posts, used to build the expected log lines.
constexpr unsigned kWmCycleLogs = 0x40D;

using NudgeProc = int16_t (*)(int16_t, int16_t);
using WepProc = int16_t (*)(int16_t);
using CatcherProc = int16_t (*)(HWND, LPARAM);

class Nudgeweb : public ::testing::Test {
protected:
    // RTLD_NOW makes an unresolved symbol fail here, and RTLD_LOCAL keeps the library's symbols
    // from binding later loads. A failed ASSERT in SetUp ends the test before its body runs.
    void SetUp() override {
        library_ = dlopen(NUDGEWEB_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library_, nullptr) << dlerror();
        nudge_ = reinterpret_cast<NudgeProc>(dlsym(library_, "NUDGEWEB"));
        wep_ = reinterpret_cast<WepProc>(dlsym(library_, "WEP"));
        catcher_ = reinterpret_cast<CatcherProc>(dlsym(library_, "WINDCATCHER"));
        ASSERT_NE(nudge_, nullptr);
        ASSERT_NE(wep_, nullptr);
        ASSERT_NE(catcher_, nullptr);
    }
    // Closed only if dlopen succeeded.
    void TearDown() override {
        if (library_) dlclose(library_);
    }
    TempWindowsDir windir_;
    void *library_ = nullptr;
    NudgeProc nudge_ = nullptr;
    WepProc wep_ = nullptr;
    CatcherProc catcher_ = nullptr;
};

// One row of the NUDGEWEB table; posted is the wParam expected for the two arguments.
struct NudgeCase {
    const char *name;  // row name
    int16_t access;    // first argument
    int16_t error;     // second argument
    unsigned posted;   // wParam the server receives
};

class NudgewebBits : public Nudgeweb, public ::testing::WithParamInterface<NudgeCase> {};

// Each nonzero argument sets one bit of wParam: access gives 1 and error gives 2. The row 5, -1
// gives 1 | 2 = 3, and 0, 0 still posts 0.
TEST_P(NudgewebBits, PostsTheBitsOfItsArgumentsAndAnswersNonzero) {
    StandIn server("wbsrv", windir_.path(), "server");
    ASSERT_TRUE(server.ready());
    EXPECT_NE(nudge_(GetParam().access, GetParam().error), 0);
    EXPECT_EQ(server.Received(), std::vector<std::string>{MessageLine(kWmCycleLogs, GetParam().posted, 0)});
}

INSTANTIATE_TEST_SUITE_P(Rows, NudgewebBits,
                         ::testing::Values(NudgeCase{"AccessOnly", 1, 0, 1}, NudgeCase{"ErrorOnly", 0, 1, 2},
                                           NudgeCase{"Both", 1, 1, 3}, NudgeCase{"NeitherStillPosts", 0, 0, 0},
                                           NudgeCase{"AnyNonzeroIsTrue", 5, -1, 3}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Nudgeweb, AnswersZeroWithoutServer) {
    // "wbs" is not a match, so NUDGEWEB answers 0 for any arguments and posts nothing.
    StandIn other("wbs", windir_.path(), "other");
    ASSERT_TRUE(other.ready());
    EXPECT_EQ(nudge_(1, 1), 0);
    EXPECT_EQ(nudge_(0, 0), 0);
    EXPECT_EQ(other.Received(), std::vector<std::string>{});
}

TEST_F(Nudgeweb, CatcherStopsAtTheServerOnly) {
    StandIn server("wbsrv", windir_.path(), "server");
    StandIn other("wbsr-other", windir_.path(), "other");
    ASSERT_TRUE(server.ready() && other.ready());
    // The answers follow the EnumWindows convention: 0 stops the enumeration at the server and 1
    // lets it continue past the other window.
    EXPECT_EQ(catcher_(win16::WindowFromXid(server.window()), 0), 0);
    EXPECT_EQ(catcher_(win16::WindowFromXid(other.window()), 0), 1);
}

// WEP answers 1 for both arguments, and NUDGEWEB must still post afterwards.
TEST_F(Nudgeweb, WepAnswersOneAndTheLibraryStillWorksAfter) {
    EXPECT_EQ(wep_(1), 1);
    EXPECT_EQ(wep_(0), 1);
    StandIn server("wbsrv", windir_.path(), "server");
    ASSERT_TRUE(server.ready());
    EXPECT_NE(nudge_(0, 1), 0);
    EXPECT_EQ(server.Received(), std::vector<std::string>{MessageLine(kWmCycleLogs, 2, 0)});
}

// Ordinals 1 to 3 must resolve to the same addresses dlsym gave for WEP, NUDGEWEB and WINDCATCHER,
// and lookup by name must agree.
TEST_F(Nudgeweb, OrdinalsReachTheFunctionsOfTheirNames) {
    HINSTANCE module = LoadLibrary(NUDGEWEB_PATH);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCE(1)), reinterpret_cast<FARPROC>(wep_));
    EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCE(2)), reinterpret_cast<FARPROC>(nudge_));
    EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCE(3)), reinterpret_cast<FARPROC>(catcher_));
    EXPECT_EQ(GetProcAddress(module, "NUDGEWEB"), reinterpret_cast<FARPROC>(nudge_));
    StandIn server("wbsrv", windir_.path(), "server");
    ASSERT_TRUE(server.ready());
    auto byOrdinal = reinterpret_cast<NudgeProc>(GetProcAddress(module, MAKEINTRESOURCE(2)));
    ASSERT_NE(byOrdinal, nullptr);
    EXPECT_NE(byOrdinal(1, 1), 0);
    EXPECT_EQ(server.Received(), std::vector<std::string>{MessageLine(kWmCycleLogs, 3, 0)});
    FreeLibrary(module);
}

// The layer the library carries stays private: a program loading it next to
// its own copy of the layer must not have its calls bound to the library's.
TEST_F(Nudgeweb, ExportsItsFourNamesOnly) {
    std::set<std::string> names;
    // NUDGEWEB_PATH is pasted into a string literal, so it must itself be a string literal.
    FILE *p = popen("nm -D --defined-only '" NUDGEWEB_PATH "'", "r");
    ASSERT_NE(p, nullptr);
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        char type = 0;
        char name[400] = {};
        // Skips the address, then reads the type letter and the name; lines without both are
        // ignored.
        if (std::sscanf(line, "%*s %c %399s", &type, name) == 2) names.insert(name);
    }
    pclose(p);
    // The set must match exactly, so any extra exported symbol fails the test.
    EXPECT_EQ(names, (std::set<std::string>{"NUDGEWEB", "WEP", "WINDCATCHER", "win16_ordinal_table"}));
}

}  // namespace
}  // namespace servertools_test
