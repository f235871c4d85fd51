// How fresh profile reads are in a program with an event loop: one look at
// a file answers a turn or a batch, a change by another process between two
// turns is seen at the next one, and this process's own writes at once. The
// whole program counts as having an event loop (it begins turns).
#include <fcntl.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <cstring>

#include "kernel_test_support.h"

using namespace kerneltest;

namespace {

class ProfileFresh : public KernelTest {
protected:
    void SetUp() override {
        WriteText(WinDir("TEST.INI"), "[S]\nK=aaaaa\n");
        win16::ProfileNewTurn();
    }
    std::string Get(const char *section, const char *key, const char *file = "TEST.INI") {
        char buf[256];
        GetPrivateProfileString(section, key, "<missing>", buf, sizeof buf, file);
        return buf;
    }
    // Another process changes the file; this one sees nothing of it happen.
    void EditElsewhere(void (*edit)(const std::string &path)) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            edit(WinDir("TEST.INI"));
            _exit(0);
        }
        int status;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
    }
};

const auto kEdits = ::testing::ValuesIn(kForeignEdits);

class ProfileFreshEdit : public ProfileFresh, public ::testing::WithParamInterface<ForeignEdit> {};

TEST_P(ProfileFreshEdit, ChangeBetweenTwoTurnsIsSeenAtTheNextTurn) {
    ASSERT_EQ(Get("S", "K"), "aaaaa");
    EditElsewhere(GetParam().edit);
    win16::ProfileNewTurn();
    EXPECT_EQ(Get("S", "K"), GetParam().expected);
}

TEST_P(ProfileFreshEdit, BatchReadsOneVersionAndTheNextTurnSeesTheChange) {
    {
        win16::ProfileBatch batch;
        ASSERT_EQ(Get("S", "K"), "aaaaa");
        EditElsewhere(GetParam().edit);
        // A turn begun inside the batch (a message box) does not split it.
        win16::ProfileNewTurn();
        EXPECT_EQ(Get("S", "K"), "aaaaa");
    }
    win16::ProfileNewTurn();
    EXPECT_EQ(Get("S", "K"), GetParam().expected);
}

// A load begun while another waits (in its message box) reads afresh.
TEST_P(ProfileFreshEdit, BatchInsideABatchSeesTheChange) {
    win16::ProfileBatch outer;
    ASSERT_EQ(Get("S", "K"), "aaaaa");
    EditElsewhere(GetParam().edit);
    {
        win16::ProfileBatch inner;
        EXPECT_EQ(Get("S", "K"), GetParam().expected);
    }
}

// A turn that lasts (a long handler) still sees another process's change
// after a short while, without a new turn.
TEST_P(ProfileFreshEdit, ChangeWithinALongTurnIsSeenSoon) {
    ASSERT_EQ(Get("S", "K"), "aaaaa");
    EditElsewhere(GetParam().edit);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Get("S", "K") != GetParam().expected && std::chrono::steady_clock::now() < deadline) usleep(5000);
    EXPECT_EQ(Get("S", "K"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Edits, ProfileFreshEdit, kEdits, [](const auto &info) { return info.param.name; });

TEST_F(ProfileFresh, OwnWriteIsSeenAtOnceInsideATurnAndABatch) {
    ASSERT_EQ(Get("S", "K"), "aaaaa");
    ASSERT_TRUE(WritePrivateProfileString("S", "K", "written", "TEST.INI"));
    EXPECT_EQ(Get("S", "K"), "written");
    win16::ProfileBatch batch;
    ASSERT_EQ(Get("S", "K"), "written");
    ASSERT_TRUE(WritePrivateProfileString("S", "K", nullptr, "TEST.INI"));
    EXPECT_EQ(Get("S", "K"), "<missing>");
}

TEST_F(ProfileFresh, AnotherWindowsDirectoryIsReadAtOnce) {
    ASSERT_EQ(Get("S", "K"), "aaaaa");
    TempDir other;
    WriteText(other / "TEST.INI", "[S]\nK=elsewhere\n");
    ScopedEnv windir("WINDIR", other.path().c_str());
    win16::ProfileBatch batch;
    EXPECT_EQ(Get("S", "K"), "elsewhere");
}

TEST_F(ProfileFresh, FlushAsksForAFreshRead) {
    win16::ProfileBatch batch;
    ASSERT_EQ(Get("S", "K"), "aaaaa");
    EditElsewhere(InPlaceLonger);
    ASSERT_TRUE(WritePrivateProfileString(nullptr, nullptr, nullptr, "TEST.INI"));
    EXPECT_EQ(Get("S", "K"), "a much longer value");
}

// A copy whose file was replaced lets go of the old file: however many
// versions come and go, no descriptor is left holding one.
TEST_F(ProfileFresh, ReplacedVersionsAreLetGo) {
    auto openFiles = [] {
        int n = 0;
        for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
        return n;
    };
    Get("S", "K");
    int before = openFiles();
    for (int i = 0; i < 300; ++i) {
        std::string path = WinDir("TEST.INI");
        WriteText(path + ".new", "[S]\nK=" + std::to_string(i) + "\n");
        ASSERT_EQ(rename((path + ".new").c_str(), path.c_str()), 0);
        win16::ProfileNewTurn();
        ASSERT_EQ(Get("S", "K"), std::to_string(i));
    }
    EXPECT_LE(openFiles(), before + 1);
}

}  // namespace
