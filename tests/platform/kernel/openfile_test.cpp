// OpenFile: the search for a bare name, existence tests and deletion.
#include <cstring>

#include "kernel_test_support.h"

using namespace kerneltest;

namespace {

// Four places a bare name can be found, in the order they are searched:
// the current directory, the Windows directory, the program's directory
// (not writable here, so not placed) and the PATH directories.
class OpenFileSearch : public KernelTest {
protected:
    // The temporary directories are declared before cwdBefore_ and path_, so they already exist
    // when PATH is built from them. The old current directory is saved before the test moves into
    // cwd_.
    OpenFileSearch()
        : cwdBefore_(std::filesystem::current_path()),
          path_("PATH", (pathA_.path() + ":" + pathB_.path()).c_str()) {
        std::filesystem::current_path(cwd_.path());
    }
    // The old directory is restored in the destructor body, which runs before the members, cwd_
    // among them, are destroyed.
    ~OpenFileSearch() override { std::filesystem::current_path(cwdBefore_); }

    // Runs an OF_EXIST search. It returns the full path found or "error N" taken from nErrCode, so
    // each test compares a single string; the raw HFILE is given back only on request.
    std::string Found(const char *name, HFILE *result = nullptr) {
        OFSTRUCT of;
        HFILE r = OpenFile(name, &of, OF_EXIST);
        if (result) *result = r;
        return r == HFILE_ERROR ? "error " + std::to_string(of.nErrCode) : std::string(of.szPathName);
    }

    TempDir cwd_, pathA_, pathB_;

private:
    std::filesystem::path cwdBefore_;
    ScopedEnv path_;
};

TEST_F(OpenFileSearch, CurrentDirectoryComesFirst) {
    WriteText(cwd_ / "HELP.HLP", "x");
    WriteText(WinDir("HELP.HLP"), "x");
    WriteText(pathA_ / "HELP.HLP", "x");
    HFILE r;
    // All three places hold the file and the current directory wins; the existence test also
    // returns a positive value.
    EXPECT_EQ(Found("HELP.HLP", &r), cwd_ / "HELP.HLP");
    EXPECT_GT(r, 0);
}

TEST_F(OpenFileSearch, WindowsDirectoryBeforePath) {
    WriteText(WinDir("HELP.HLP"), "x");
    WriteText(pathA_ / "HELP.HLP", "x");
    EXPECT_EQ(Found("HELP.HLP"), WinDir("HELP.HLP"));
}

// At first only the second PATH entry has the file. Once the first entry has it too, the first
// entry wins.
TEST_F(OpenFileSearch, PathDirectoriesInOrder) {
    WriteText(pathB_ / "HELP.HLP", "x");
    EXPECT_EQ(Found("HELP.HLP"), pathB_ / "HELP.HLP");
    WriteText(pathA_ / "HELP.HLP", "x");
    EXPECT_EQ(Found("HELP.HLP"), pathA_ / "HELP.HLP");
}

TEST_F(OpenFileSearch, ProgramDirectoryIsSearched) {
    // The test program's own directory holds the test program.
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(Found(self.filename().c_str()), self.string());
}

TEST_F(OpenFileSearch, DirectoryOfThatNameIsPassedOver) {
    // A directory named like the file, in the current directory, is skipped and the search goes on
    // to PATH.
    std::filesystem::create_directory(cwd_ / "HELP.HLP");
    WriteText(pathA_ / "HELP.HLP", "x");
    EXPECT_EQ(Found("HELP.HLP"), pathA_ / "HELP.HLP");
}

TEST_F(OpenFileSearch, NameWithDirectoryPartIsNotSearched) {
    WriteText(pathA_ / "HELP.HLP", "x");
    // "./" gives the name a directory part, so it is taken only relative to the current directory,
    // and the copy on PATH is not found.
    EXPECT_EQ(Found("./HELP.HLP"), "error 2");
    std::filesystem::create_directory(cwd_ / "sub");
    WriteText(cwd_ / "sub/HELP.HLP", "x");
    EXPECT_EQ(Found("./sub/HELP.HLP"), cwd_ / "sub/HELP.HLP");
    EXPECT_EQ(Found((pathA_ / "HELP.HLP").c_str()), pathA_ / "HELP.HLP");
}

TEST_F(OpenFileSearch, MissingFileAndMissingDirectory) {
    EXPECT_EQ(Found("NOWHERE.HLP"), "error 2");
    // A missing file gives 2, a missing directory 3, and an empty name 2.
    EXPECT_EQ(Found((cwd_ / "nodir/NOWHERE.HLP").c_str()), "error 3");
    EXPECT_EQ(Found(""), "error 2");
}

TEST_F(OpenFileSearch, DeleteRemovesTheFileFoundBySearch) {
    WriteText(WinDir("tikora.log"), "log");
    WriteText(pathA_ / "tikora.log", "log");
    OFSTRUCT of;
    // OF_DELETE deletes the first match of the search, here the one in the Windows directory, and
    // leaves the PATH copy in place; szPathName names the deleted file.
    EXPECT_GE(OpenFile("tikora.log", &of, OF_DELETE), 0);
    EXPECT_STREQ(of.szPathName, WinDir("tikora.log").c_str());
    EXPECT_FALSE(Exists(WinDir("tikora.log")));
    EXPECT_TRUE(Exists(pathA_ / "tikora.log"));
}

TEST_F(OpenFileSearch, DeleteOfMissingFileFails) {
    OFSTRUCT of;
    // Deleting a file that does not exist gives HFILE_ERROR with code 2.
    EXPECT_EQ(OpenFile((cwd_ / "tikora.log").c_str(), &of, OF_DELETE), HFILE_ERROR);
    EXPECT_EQ(of.nErrCode, 2);
}

TEST_F(OpenFileSearch, ExistenceTestLeavesNoDescriptorOpen) {
    WriteText(cwd_ / "HELP.HLP", "x");
    // The counts come from /proc/self/fd. The iterator's own descriptor is present in both counts,
    // so equal counts mean OF_EXIST closes whatever it opens.
    size_t before = std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {});
    for (int i = 0; i < 20; ++i) Found("HELP.HLP");
    size_t after = std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {});
    EXPECT_EQ(after, before);
}

TEST_F(OpenFileSearch, PlainOpenAnswersAReadableDescriptor) {
    WriteText(cwd_ / "DATA.TXT", "contents");
    OFSTRUCT of;
    // OF_READ returns a plain descriptor that read can use; the file holds the eight bytes
    // "contents".
    HFILE fd = OpenFile("DATA.TXT", &of, OF_READ);
    ASSERT_GE(fd, 0);
    char buf[16] = {};
    EXPECT_EQ(read(fd, buf, sizeof buf - 1), 8);
    EXPECT_STREQ(buf, "contents");
    close(fd);
}

}  // namespace
