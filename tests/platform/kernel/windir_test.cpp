// The Windows directory: where it is, its creation, the default WIN.INI.
#include <cstring>

#include "kernel_test_support.h"

using namespace kerneltest;

namespace {

// Returns what GetWindowsDirectory wrote and checks that its answer is the length of that text,
// not counting the terminator.
std::string WindowsDirectory() {
    char buf[4096];
    UINT n = GetWindowsDirectory(buf, sizeof buf);
    EXPECT_EQ(n, strlen(buf));
    return buf;
}

TEST(WindowsDirectory, DefaultLiesUnderXdgConfigHomeAndIsCreated) {
    TempDir config;
    ScopedEnv windir("WINDIR", nullptr);
    // The deep/er part does not exist yet, so the call must create the missing parents as well as
    // the tikora directory itself.
    ScopedEnv xdg("XDG_CONFIG_HOME", (config / "deep/er").c_str());
    EXPECT_EQ(WindowsDirectory(), config / "deep/er/tikora");
    struct stat st;
    ASSERT_EQ(stat((config / "deep/er/tikora").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST(WindowsDirectory, WithoutXdgConfigHomeItIsInHome) {
    TempDir home;
    ScopedEnv windir("WINDIR", nullptr);
    ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
    ScopedEnv homeEnv("HOME", home.path().c_str());
    EXPECT_EQ(WindowsDirectory(), home / ".config/tikora");
    // Only asking for the directory is enough to have the default WIN.INI written into it.
    EXPECT_TRUE(Exists(home / ".config/tikora/WIN.INI"));
}

TEST(WindowsDirectory, WindirWinsAndLosesItsTrailingSlash) {
    TempDir dir;
    // Both trailing slashes go: "<dir>/sub//" is answered as "<dir>/sub".
    ScopedEnv windir("WINDIR", (dir.path() + "/sub//").c_str());
    EXPECT_EQ(WindowsDirectory(), dir / "sub");
}

TEST(WindowsDirectory, SmallBufferGetsTheNeededSize) {
    TempDir dir;
    ScopedEnv windir("WINDIR", dir.path().c_str());
    UINT len = UINT(dir.path().size());
    std::vector<char> buf(len + 1, 'X');
    // A buffer one byte short of path plus terminator gets back the size needed, len + 1, and a
    // large enough one gets the length written, len.
    EXPECT_EQ(GetWindowsDirectory(buf.data(), len), len + 1);
    EXPECT_EQ(GetWindowsDirectory(buf.data(), len + 1), len);
    EXPECT_EQ(std::string(buf.data()), dir.path());
}

class DefaultWinIni : public KernelTest {};

TEST_F(DefaultWinIni, IsWrittenOnFirstUse) {
    char buf[256];
    GetProfileString("windows", "programs", "", buf, sizeof buf);
    EXPECT_STREQ(buf, "exe com bat pif sh py pl");
    for (const char *ext : {"txt", "pdf", "html", "png", "bmp"}) {
        GetProfileString("extensions", ext, "", buf, sizeof buf);
        EXPECT_EQ(std::string(buf), std::string("xdg-open ^.") + ext);
    }
    EXPECT_TRUE(Exists(WinDir("WIN.INI")));
}

// A WIN.INI already in WINDIR is read as it stands and is not replaced by the default: its text
// stays the same byte for byte.
TEST(DefaultWinIniKept, AnExistingWinIniIsLeftAlone) {
    TempDir dir;
    WriteText(dir / "WIN.INI", "[windows]\nprograms=exe\n");
    ScopedEnv windir("WINDIR", dir.path().c_str());
    char buf[64];
    GetProfileString("windows", "programs", "", buf, sizeof buf);
    EXPECT_STREQ(buf, "exe");
    EXPECT_EQ(ReadText(dir / "WIN.INI"), "[windows]\nprograms=exe\n");
}

}  // namespace
