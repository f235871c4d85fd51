// Writing profile files: edits that keep the rest of the file, refused
// input, atomic replacement, concurrent writers and the cache.
#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>

#include <csignal>
#include <cstring>
#include <random>
#include <thread>

#include "kernel_test_support.h"

using namespace kerneltest;

namespace {

// Fixture for every test below, built on KernelTest. Its helpers read one value back through the
// profile API and list the windows directory, so each test can check both what the API returns and
// what lies on disk.
class ProfileWrite : public KernelTest {
protected:
    // The default "<missing>" lets a test tell an absent key from a key with an empty value. A
    // bare file name such as "TEST.INI" is resolved by the API itself, which the tests below
    // expect to place in the windows directory.
    std::string Get(const char *section, const char *key, const char *file = "TEST.INI") {
        char buf[512];
        GetPrivateProfileString(section, key, "<missing>", buf, sizeof buf, file);
        return buf;
    }
    // Sorting makes the result independent of readdir order, so it can be compared with a literal
    // vector. Names starting with '.', such as ".TEST.INI.lock", sort before "TEST.INI" because
    // '.' comes below the letters in ASCII.
    std::vector<std::string> DirectoryNames() {
        std::vector<std::string> out;
        DIR *d = opendir(windir_.path().c_str());
        while (const dirent *e = readdir(d))
            if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) out.push_back(e->d_name);
        closedir(d);
        std::sort(out.begin(), out.end());
        return out;
    }
};

// A file with CRLF endings, comment lines, a ';' inside a value, blank lines, and "tea" repeating
// "Tea" in another case. The tests expect rewritten files to come back with plain LF endings.
const char kHandEdited[] =
    "; settings, edited by hand\r\n"
    "[Options]\r\n"
    "Logging=1   ; not a comment, part of the value\r\n"
    "\r\n"
    "[Tasks]\r\n"
    "Backup=0x01,0x3e,07:30,00,0,7,0,backup.sh\r\n"
    "Tea=0xfff,0x7f,9:5,0,0,7,0,kettle\r\n"
    "tea=shadowed duplicate\r\n"
    "\r\n"
    "; the next section\r\n"
    "[Other]\r\n"
    "Keep=me\r\n";

// A bare name with no existing file creates it in the windows directory. A second section is
// appended after one blank separator line.
TEST_F(ProfileWrite, CreatesFileAndSectionInTheWindowsDirectory) {
    ASSERT_TRUE(WritePrivateProfileString("Tasks", "Backup", "0x01,backup.sh", "TEST.INI"));
    EXPECT_EQ(ReadText(WinDir("TEST.INI")), "[Tasks]\nBackup=0x01,backup.sh\n");
    ASSERT_TRUE(WritePrivateProfileString("Options", "Logging", "1", "TEST.INI"));
    EXPECT_EQ(ReadText(WinDir("TEST.INI")), "[Tasks]\nBackup=0x01,backup.sh\n\n[Options]\nLogging=1\n");
}

// Section and key match without regard to case. Only the matched line changes, and it takes the
// caller's spelling "BACKUP". Comments, blank lines and the shadowed "tea" stay, but every CRLF
// becomes LF.
TEST_F(ProfileWrite, ReplacingValueKeepsEveryOtherLineInOrder) {
    WriteText(WinDir("TEST.INI"), kHandEdited);
    ASSERT_TRUE(WritePrivateProfileString("tasks", "BACKUP", "new", "TEST.INI"));
    EXPECT_EQ(ReadText(WinDir("TEST.INI")),
              "; settings, edited by hand\n"
              "[Options]\n"
              "Logging=1   ; not a comment, part of the value\n"
              "\n"
              "[Tasks]\n"
              "BACKUP=new\n"
              "Tea=0xfff,0x7f,9:5,0,0,7,0,kettle\n"
              "tea=shadowed duplicate\n"
              "\n"
              "; the next section\n"
              "[Other]\n"
              "Keep=me\n");
}

// The new key goes right after the section's last entry. The blank line and the comment that
// precede "[Other]" stay after it.
TEST_F(ProfileWrite, NewKeyFollowsTheSectionsLastEntry) {
    WriteText(WinDir("TEST.INI"), kHandEdited);
    ASSERT_TRUE(WritePrivateProfileString("Tasks", "Lunch", "noon", "TEST.INI"));
    std::string text = ReadText(WinDir("TEST.INI"));
    EXPECT_NE(text.find("tea=shadowed duplicate\nLunch=noon\n\n; the next section\n[Other]\n"), std::string::npos)
        << text;
}

// A null value removes both "Tea" and the case-differing "tea". Searching for "ea=" catches either
// spelling, and the reads confirm the neighbouring entries survive.
TEST_F(ProfileWrite, NullValueDeletesKeyAndItsDuplicates) {
    WriteText(WinDir("TEST.INI"), kHandEdited);
    ASSERT_TRUE(WritePrivateProfileString("Tasks", "TEA", nullptr, "TEST.INI"));
    std::string text = ReadText(WinDir("TEST.INI"));
    EXPECT_EQ(text.find("ea="), std::string::npos) << text;
    EXPECT_EQ(Get("Tasks", "Tea"), "<missing>");
    EXPECT_EQ(Get("Tasks", "Backup"), "0x01,0x3e,07:30,00,0,7,0,backup.sh");
    EXPECT_EQ(Get("Other", "Keep"), "me");
}

// Besides the header and its entries, the blank line and the "; the next section" comment before
// "[Other]" disappear too. The blank line before the removed header stays.
TEST_F(ProfileWrite, NullKeyDeletesTheWholeSection) {
    WriteText(WinDir("TEST.INI"), kHandEdited);
    ASSERT_TRUE(WritePrivateProfileString("TASKS", nullptr, nullptr, "TEST.INI"));
    EXPECT_EQ(ReadText(WinDir("TEST.INI")),
              "; settings, edited by hand\n"
              "[Options]\n"
              "Logging=1   ; not a comment, part of the value\n"
              "\n"
              "[Other]\n"
              "Keep=me\n");
    char buf[64];
    // With null section and key, the names of all sections come back as consecutive NUL-terminated
    // strings.
    GetPrivateProfileString(nullptr, nullptr, "", buf, sizeof buf, "TEST.INI");
    EXPECT_STREQ(buf, "Options");
    // "Options" is 7 characters plus its terminator, so the next name starts at offset 8.
    EXPECT_STREQ(buf + 8, "Other");
}

// A delete with nothing to delete neither creates a missing file nor touches an existing one.
TEST_F(ProfileWrite, DeletingWhatIsNotThereWritesNothing) {
    ASSERT_TRUE(WritePrivateProfileString("Tasks", "Nothing", nullptr, "TEST.INI"));
    EXPECT_FALSE(Exists(WinDir("TEST.INI")));
    WriteText(WinDir("TEST.INI"), kHandEdited);
    struct stat before, after;
    stat(WinDir("TEST.INI").c_str(), &before);
    ASSERT_TRUE(WritePrivateProfileString("Nowhere", nullptr, nullptr, "TEST.INI"));
    stat(WinDir("TEST.INI").c_str(), &after);
    // Replacing the file would give it a new inode, so an equal st_ino shows the file was not
    // rewritten. Equal text shows the CRLF endings were kept byte for byte.
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(ReadText(WinDir("TEST.INI")), kHandEdited);
}

class ProfileValueRoundTrip : public ProfileWrite, public ::testing::WithParamInterface<const char *> {};

TEST_P(ProfileValueRoundTrip, ReadsBackWhatWasWritten) {
    ASSERT_TRUE(WritePrivateProfileString("S", "K", GetParam(), "TEST.INI"));
    EXPECT_EQ(Get("S", "K"), GetParam());
    // And from the file itself, not only from the copy in memory.
    ASSERT_TRUE(WritePrivateProfileString(nullptr, nullptr, nullptr, "TEST.INI"));
    EXPECT_EQ(Get("S", "K"), GetParam());
}

// Values that look like INI syntax: edge blanks, quotes, a lone quote, '=', a leading ';' and
// brackets. Each one must read back unchanged.
INSTANTIATE_TEST_SUITE_P(Values, ProfileValueRoundTrip,
                         ::testing::Values("plain", "", " leading blank", "trailing blank ", "\"in quotes\"",
                                           "'in single quotes'", "\"", "a=b=c", "; not a comment", "[not a section]",
                                           "copy a,b"));

// One refused call. name becomes the test's suffix through the instantiation's name generator.
struct BadWrite {
    const char *name;
    const char *section;
    const char *key;
    const char *value;
};

class ProfileBadWrite : public ProfileWrite, public ::testing::WithParamInterface<BadWrite> {};

// A refused call returns false, leaves a non-empty reason, and creates no file. The next good call
// resets the reason to "", so the reason describes only the last call.
TEST_P(ProfileBadWrite, IsRefusedWithAReason) {
    const BadWrite &c = GetParam();
    EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, c.value, "TEST.INI"));
    EXPECT_STRNE(win16::ProfileWriteError(), "");
    EXPECT_FALSE(Exists(WinDir("TEST.INI")));
    ASSERT_TRUE(WritePrivateProfileString("S", "K", "V", "TEST.INI"));
    EXPECT_STREQ(win16::ProfileWriteError(), "");
}

// A blank-only section counts as empty. Keys starting with ';' or '[' are refused because they
// would read back as a comment or a header. A value containing either CR or LF is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileBadWrite,
    ::testing::Values(BadWrite{"NoSection", nullptr, "K", "V"}, BadWrite{"EmptySection", "  ", "K", "V"},
                      BadWrite{"BracketInSection", "a]b", "K", "V"}, BadWrite{"LineBreakInSection", "a\nb", "K", "V"},
                      BadWrite{"EmptyKey", "S", "", "V"}, BadWrite{"EqualsInKey", "S", "a=b", "V"},
                      BadWrite{"KeyLooksLikeComment", "S", ";k", "V"},
                      BadWrite{"KeyLooksLikeSection", "S", "[k", "V"},
                      BadWrite{"LineBreakInValue", "S", "K", "one\ntwo"},
                      BadWrite{"CarriageReturnInValue", "S", "K", "one\rtwo"}),
    [](const auto &info) { return info.param.name; });

TEST_F(ProfileWrite, MissingDirectoryFailsWithAReason) {
    EXPECT_FALSE(WritePrivateProfileString("S", "K", "V", WinDir("no/such/dir/X.INI").c_str()));
    // The reason carries the system's message for the missing directory.
    EXPECT_NE(std::string(win16::ProfileWriteError()).find("No such file"), std::string::npos)
        << win16::ProfileWriteError();
}

// A name that matches an existing file in another case uses that file. The lock is named after the
// file's real spelling, and no upper-case twin is created. A name with no match keeps the caller's
// spelling.
TEST_F(ProfileWrite, FileNameMatchesExistingFileWhateverItsCase) {
    WriteText(WinDir("tikora.ini"), "[Tasks]\nTea=kettle\n");
    EXPECT_EQ(win16::ProfilePath("TIKORA.INI"), WinDir("tikora.ini"));
    EXPECT_EQ(Get("Tasks", "Tea", "TIKORA.INI"), "kettle");
    ASSERT_TRUE(WritePrivateProfileString("Tasks", "Tea", "pot", "TIKORA.INI"));
    EXPECT_EQ(DirectoryNames(), (std::vector<std::string>{".WIN.INI.lock", ".tikora.ini.lock", "WIN.INI", "tikora.ini"}));
    EXPECT_EQ(ReadText(WinDir("tikora.ini")), "[Tasks]\nTea=pot\n");
    EXPECT_EQ(win16::ProfilePath("NEW.INI"), WinDir("NEW.INI"));
}

// A name containing a directory part is used as a path and is not moved into the windows
// directory.
TEST_F(ProfileWrite, NameWithDirectoryPartIsUsedAsGiven) {
    TempDir other;
    std::string path = other / "ELSEWHERE.INI";
    ASSERT_TRUE(WritePrivateProfileString("S", "K", "V", path.c_str()));
    EXPECT_EQ(ReadText(path), "[S]\nK=V\n");
    EXPECT_FALSE(Exists(WinDir("ELSEWHERE.INI")));
}

// Writing through a symlink leaves the link in place. The target gets the new text and keeps its
// 0600 mode.
TEST_F(ProfileWrite, RewriteKeepsModeAndFollowsLinks) {
    TempDir other;
    std::string real = other / "real.ini";
    WriteText(real, "[S]\nK=old\n", 0600);
    ASSERT_EQ(symlink(real.c_str(), WinDir("LINK.INI").c_str()), 0);
    ASSERT_TRUE(WritePrivateProfileString("S", "K", "new", "LINK.INI"));
    struct stat st;
    ASSERT_EQ(lstat(WinDir("LINK.INI").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadText(real), "[S]\nK=new\n");
}

// The 2000 entries make a file far longer than the 8 bytes read before the write.
TEST_F(ProfileWrite, ReaderOfTheOldFileSeesItWhole) {
    std::string old = "[Tasks]\n";
    for (int i = 0; i < 2000; ++i) old += "Key" + std::to_string(i) + "=value " + std::to_string(i) + "\n";
    WriteText(WinDir("TEST.INI"), old);
    std::ifstream reader(WinDir("TEST.INI"), std::ios::binary);
    char first[8];
    reader.read(first, sizeof first);
    ASSERT_TRUE(WritePrivateProfileString("Tasks", "Key0", "changed", "TEST.INI"));
    std::stringstream rest;
    rest << reader.rdbuf();
    // The reader opened before the write still gets the complete old text. So the new text arrives
    // as a separate file put in place, not by rewriting the old one where it stands.
    EXPECT_EQ(std::string(first, sizeof first) + rest.str(), old);
    EXPECT_EQ(Get("Tasks", "Key0"), "changed");
    // Nothing of the replacement is left behind but the lock file.
    EXPECT_EQ(DirectoryNames(), (std::vector<std::string>{".TEST.INI.lock", ".WIN.INI.lock", "TEST.INI", "WIN.INI"}));
}

// Each writer reads, changes and rewrites the whole file. Without exclusion between processes, one
// writer's rewrite could drop another's keys. The test checks all 3 × 40 = 120 keys plus "Before".
TEST_F(ProfileWrite, ConcurrentWritersLoseNoEntry) {
    ASSERT_TRUE(WritePrivateProfileString("Tasks", "Before", "1", "TEST.INI"));
    constexpr int kWriters = 3, kKeys = 40;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        // The child leaves through _exit, so it never returns into the test framework. Its exit
        // code reports whether any write failed.
        if (pid == 0) {
            bool ok = true;
            for (int k = 0; k < kKeys; ++k) {
                std::string key = "W" + std::to_string(w) + "K" + std::to_string(k);
                // Odd k goes to "Tasks" and even k to "Other", so both sections grow at once.
                ok &= WritePrivateProfileString(k % 2 ? "Tasks" : "Other", key.c_str(), key.c_str(), "TEST.INI") != 0;
            }
            _exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(Get("Tasks", "Before"), "1");
    for (int w = 0; w < kWriters; ++w)
        for (int k = 0; k < kKeys; ++k) {
            std::string key = "W" + std::to_string(w) + "K" + std::to_string(k);
            EXPECT_EQ(Get(k % 2 ? "Tasks" : "Other", key.c_str()), key);
        }
}

// Another process changes the file after this one has read (and cached) it.
class ProfileForeignEdit : public ProfileWrite, public ::testing::WithParamInterface<ForeignEdit> {};

// The parent's first Get caches the file. The forked child then changes it through the parameter's
// edit, and the next Get must return the parameter's expected value rather than the cached one.
TEST_P(ProfileForeignEdit, IsSeenByTheNextRead) {
    WriteText(WinDir("TEST.INI"), "[S]\nK=aaaaa\n");
    ASSERT_EQ(Get("S", "K"), "aaaaa");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        GetParam().edit(WinDir("TEST.INI"));
        _exit(0);
    }
    int status;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(Get("S", "K"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Edits, ProfileForeignEdit,
                         ::testing::ValuesIn(kForeignEdits),
                         [](const auto &info) { return info.param.name; });

// An all-null call returns true. A null section with a key and value is refused like any other bad
// write.
TEST_F(ProfileWrite, AllNullAsksForFreshReadsAndSucceeds) {
    EXPECT_TRUE(WritePrivateProfileString(nullptr, nullptr, nullptr, "TEST.INI"));
    EXPECT_FALSE(WritePrivateProfileString(nullptr, "K", "V", "TEST.INI"));
}

TEST_F(ProfileWrite, WinIniCallsUseWinIniInTheWindowsDirectory) {
    ASSERT_TRUE(WriteProfileString("windows", "device", "PDF,pdf,/tmp/out.pdf"));
    char buf[64];
    // 20 is the length of "PDF,pdf,/tmp/out.pdf": 3 + 1 + 3 + 1 + 12.
    EXPECT_EQ(GetProfileString("WINDOWS", "Device", "", buf, sizeof buf), 20);
    EXPECT_STREQ(buf, "PDF,pdf,/tmp/out.pdf");
    // "win.ini" in lower case names the same file as the WIN.INI calls.
    EXPECT_EQ(GetPrivateProfileString("windows", "device", "", buf, sizeof buf, "win.ini"), 20);
    ASSERT_TRUE(WriteProfileString("windows", "Beep", "-3"));
    // "-3" parses as a negative number and returns wrapped to unsigned.
    EXPECT_EQ(GetProfileInt("windows", "beep", 0), UINT(-3));
}

// Debris a dead writer may have left beside the file: its temporary file,
// writable or not.
struct StaleTemp {
    const char *name;
    // Returns the name of the leftover temporary file, relative to the windows directory.
    std::string (*file)();
    mode_t mode;
};

class ProfileStaleTemp : public ProfileWrite, public ::testing::WithParamInterface<StaleTemp> {};

// A leftover with the writer's own temporary name, even a read-only one, must not stop the write
// and must be gone afterwards. ".TEST.INI.notes.tmp" only looks alike and must stay.
TEST_P(ProfileStaleTemp, NeitherBlocksTheWriteNorSurvivesIt) {
    WriteText(WinDir("TEST.INI"), "[S]\nK=old\n");
    WriteText(WinDir(GetParam().file()), "[S]\nK=half a write", GetParam().mode);
    // A file of another program that merely looks alike stays.
    WriteText(WinDir(".TEST.INI.notes.tmp"), "mine");
    ASSERT_TRUE(WritePrivateProfileString("S", "K", "new", "TEST.INI")) << win16::ProfileWriteError();
    EXPECT_EQ(ReadText(WinDir("TEST.INI")), "[S]\nK=new\n");
    EXPECT_EQ(DirectoryNames(), (std::vector<std::string>{".TEST.INI.lock", ".TEST.INI.notes.tmp", ".WIN.INI.lock",
                                                          "TEST.INI", "WIN.INI"}));
}

INSTANTIATE_TEST_SUITE_P(
    Names, ProfileStaleTemp,
    ::testing::Values(StaleTemp{"CurrentName", [] { return std::string(".TEST.INI.tmp"); }, 0644},
                      StaleTemp{"CurrentNameReadOnly", [] { return std::string(".TEST.INI.tmp"); }, 0444}),
    [](const auto &info) { return info.param.name; });

// A file the user made read-only refuses every kind of write, for root
// too, and stays byte for byte as it was; errno tells the caller why.
struct ReadOnlyEdit {
    const char *name;
    const char *section, *key, *value;
};

class ProfileReadOnly : public ProfileWrite, public ::testing::WithParamInterface<ReadOnlyEdit> {};

// Each case, including "SameValue", which would change nothing, must fail with errno EACCES and a
// reason naming "read-only". The text, the 0444 mode and the directory must be unchanged, and
// reads must still return the old values.
TEST_P(ProfileReadOnly, RefusesTheWriteAndLeavesTheFile) {
    WriteText(WinDir("TEST.INI"), kHandEdited, 0444);
    const ReadOnlyEdit &c = GetParam();
    errno = 0;
    EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, c.value, "TEST.INI"));
    EXPECT_EQ(errno, EACCES);
    EXPECT_NE(std::string(win16::ProfileWriteError()).find("read-only"), std::string::npos)
        << win16::ProfileWriteError();
    EXPECT_EQ(ReadText(WinDir("TEST.INI")), kHandEdited);
    struct stat st;
    ASSERT_EQ(stat(WinDir("TEST.INI").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    EXPECT_EQ(DirectoryNames(), (std::vector<std::string>{".TEST.INI.lock", ".WIN.INI.lock", "TEST.INI", "WIN.INI"}));
    EXPECT_EQ(Get("Tasks", "Tea"), "0xfff,0x7f,9:5,0,0,7,0,kettle");
}

INSTANTIATE_TEST_SUITE_P(Edits, ProfileReadOnly,
                         ::testing::Values(ReadOnlyEdit{"NewKey", "Tasks", "Lunch", "noon"},
                                           ReadOnlyEdit{"ChangedValue", "Tasks", "Tea", "cold"},
                                           ReadOnlyEdit{"SameValue", "Other", "Keep", "me"},
                                           ReadOnlyEdit{"DeletedKey", "Tasks", "Tea", nullptr},
                                           ReadOnlyEdit{"DeletedSection", "Other", nullptr, nullptr}),
                         [](const auto &info) { return info.param.name; });

// A writer killed at any moment: every write it acknowledged is in the file,
// and the next write leaves nothing but the file and its lock behind.
TEST_F(ProfileWrite, KilledWriterLosesNoAcknowledgedKeyAndLeavesNoDebris) {
    // Each round forks a child that writes up to 1000 keys and sends k down the pipe after each
    // write succeeds, then kills it at a random moment.
    constexpr int kRounds = 20, kKeys = 1000;
    std::mt19937 random(std::random_device{}());
    for (int round = 0; round < kRounds; ++round) {
        int acks[2];
        ASSERT_EQ(pipe(acks), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(acks[0]);
            for (int k = 0; k < kKeys; ++k) {
                std::string key = "R" + std::to_string(round) + "K" + std::to_string(k);
                if (!WritePrivateProfileString("Tasks", key.c_str(), key.c_str(), "TEST.INI")) _exit(1);
                if (write(acks[1], &k, sizeof k) != sizeof k) _exit(1);
            }
            _exit(0);
        }
        // The parent closes its write end, so once the child is dead, read returns 0 and the
        // draining loop below ends.
        close(acks[1]);
        // Let it acknowledge a few writes, then kill it somewhere inside the next.
        int wanted = int(random() % 8), got = 0, k;
        while (got < wanted && read(acks[0], &k, sizeof k) == sizeof k) ++got;
        usleep(useconds_t(random() % 3000));
        kill(pid, SIGKILL);
        int status;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // The child sends 0, 1, 2 and so on in order, so the last value read plus one counts the
        // acknowledged writes. If 0 to 4 arrive, acknowledged is 5.
        int acknowledged = got;
        while (read(acks[0], &k, sizeof k) == sizeof k) acknowledged = k + 1;
        close(acks[0]);

        // This write must succeed despite any lock or temporary file the killed child held. The
        // listing afterwards may hold only the files and their locks.
        ASSERT_TRUE(WritePrivateProfileString("Rounds", "Last", std::to_string(round).c_str(), "TEST.INI"))
            << win16::ProfileWriteError();
        EXPECT_EQ(DirectoryNames(),
                  (std::vector<std::string>{".TEST.INI.lock", ".WIN.INI.lock", "TEST.INI", "WIN.INI"}))
            << "round " << round;
        // Every acknowledged key must be in the file. Keys written but not yet acknowledged may or
        // may not be.
        for (int i = 0; i < acknowledged; ++i) {
            std::string key = "R" + std::to_string(round) + "K" + std::to_string(i);
            ASSERT_EQ(Get("Tasks", key.c_str()), key) << "round " << round;
        }
    }
}


}  // namespace
