// The program's command line, run as a user runs it: the built program with
// no display (any attempt to bring the toolkit up would fail), its output
// compared with expected files. The Windows directory is left exactly as it
// was: no lock, no log, no write.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tempdir.h"

extern char **environ;

namespace {

namespace fs = std::filesystem;
// Directory holding the case table, the fixtures, the state and the expected outputs.
const fs::path kExpected = fs::path(TIKORA_SOURCE_DIR) / "tests/scheduler/expected";

std::string ReadFile(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const fs::path &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The search resumes after the inserted text, so a replacement that contains the searched text is
// not scanned again.
std::string Replace(std::string text, const std::string &from, const std::string &to) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

// Only blanks and tabs are trimmed; an all-blank string yields an empty one.
std::string Trim(const std::string &s) {
    size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Splits on whitespace without quoting, so a case's argument cannot hold a blank.
std::vector<std::string> Words(const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

struct RunResult {
    int status = -1;
    std::string out, err;
};

// Runs argv with exactly the environment given, output captured in dir.
RunResult RunProgram(const std::vector<std::string> &argv, const std::map<std::string, std::string> &env,
               const fs::path &dir) {
    // stdout and stderr go to files in dir, truncated on each run; stdin reads /dev/null.
    std::string outPath = dir / "stdout", errPath = dir / "stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char *> args, envp;
    for (const auto &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> envText;
    for (const auto &[k, v] : env) envText.push_back(k + "=" + v);
    // envp points into envText, which stays alive until the spawn has used it.
    for (auto &e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid;
    RunResult r;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) {
        ADD_FAILURE() << "cannot start " << argv[0];
        posix_spawn_file_actions_destroy(&actions);
        return r;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
    // A run that did not exit normally, like one that could not start, reports status -1.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadFile(outPath);
    r.err = ReadFile(errPath);
    return r;
}

// Everything under a directory, names and contents.
std::map<std::string, std::string> Snapshot(const fs::path &dir) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    if (!fs::exists(dir, ec)) return files;
    for (const auto &e : fs::recursive_directory_iterator(dir))
        files[fs::relative(e.path(), dir).string()] = e.is_regular_file() ? ReadFile(e.path()) : "<dir>";
    return files;
}

// Asks the shell whether the program is on its search path.
bool Installed(const char *program) {
    std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// A user's session without a display: nothing from the test's own environment.
std::map<std::string, std::string> BaseEnvironment(const testsupport::TempDir &home) {
    return {{"PATH", "/usr/local/bin:/usr/bin:/bin"},
            {"HOME", home / "home"},
            {"XDG_CONFIG_HOME", home / "config"},
            {"XDG_STATE_HOME", home / "state"},
            {"TZ", "UTC"},
            {"LANG", "C.UTF-8"},
            {"QT_QPA_PLATFORM", "xcb"},
            {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (home / "no-bus")}};
}

// The directory of the state directory that holds a task file's state:
// its path without the first slash, the other slashes as dashes, and the
// bytes that do not belong in a file name (a dash among them) as %XX.
std::string StateDirName(const fs::path &taskFile) {
    std::string name;
    for (unsigned char c : taskFile.string().substr(1)) {
        if (c == '/')
            name += '-';
        else if (std::isalnum(c) || c == '_' || c == '.')
            name += char(c);
        else
            name += "%" + std::string(1, "0123456789ABCDEF"[c >> 4]) + "0123456789ABCDEF"[c & 15];
    }
    return name;
}

// fixture "-" means no TIKORA.INI and "nodir" no Windows directory; clock "-" runs without
// faketime.
struct Case {
    std::string name, fixture, args, clock, out, err;
    int status = 0;
};

std::vector<Case> LoadCases() {
    std::vector<Case> cases;
    std::ifstream in(kExpected / "cmdline_cases.txt");
    for (std::string line; std::getline(in, line);) {
        // Comment rows must start with # in their first column, since the untrimmed line is
        // checked.
        if (Trim(line).empty() || line[0] == '#') continue;
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string part; std::getline(fields, part, '|');) f.push_back(Trim(part));
        Case c;
        // A row without exactly seven fields becomes a case marked -100, so it fails under its own
        // name instead of being dropped.
        if (f.size() != 7) {
            c.name = "malformed_row_" + std::to_string(cases.size() + 1);
            c.status = -100;
            c.args = line;
        } else {
            c = {f[0], f[1], f[2], f[3], f[4], f[5], std::stoi(f[6])};
        }
        cases.push_back(c);
    }
    return cases;
}

class CommandLine : public ::testing::TestWithParam<Case> {};

TEST_P(CommandLine, AnswersOnTheTerminalAndTouchesNothing) {
    const Case &c = GetParam();
    ASSERT_NE(c.status, -100) << "row needs 7 fields: " << c.args;
    testsupport::TempDir temp("tikora-cmdline");
    // For "nodir" WINDIR names a directory that is never created.
    fs::path windir = fs::path(temp.path()) / (c.fixture == "nodir" ? "missing" : "windows");
    if (c.fixture != "nodir") {
        fs::create_directories(windir);
        WriteFile(windir / "WIN.INI", ReadFile(kExpected / "win.ini"));
        if (c.fixture != "-") WriteFile(windir / "TIKORA.INI", ReadFile(kExpected / c.fixture));
    }
    // weakly_canonical works even when the directory is missing; the state is copied under the
    // name the program derives from this path.
    fs::path taskFile = fs::weakly_canonical(windir) / "TIKORA.INI";
    fs::create_directories(fs::path(temp.path()) / "state/tikora");
    fs::copy(kExpected / "state", fs::path(temp.path()) / "state/tikora" / StateDirName(taskFile));
    // Taken after all setup, so any file the run writes, changes or removes shows up.
    auto before = Snapshot(temp.path());

    auto env = BaseEnvironment(temp);
    env["WINDIR"] = windir.string();
    std::vector<std::string> argv;
    if (c.clock != "-") {
        if (!Installed("faketime")) GTEST_SKIP() << "faketime is not installed";
        argv = {"faketime", c.clock};
    }
    argv.push_back(TIKORA_PROGRAM);
    for (const auto &w : Words(c.args)) argv.push_back(w);
    // Output files land in the binary directory, outside the snapshot.
    RunResult r = RunProgram(argv, env, fs::path(TIKORA_BINARY_DIR));

    auto expected = [&](const std::string &file) {
        // Expected files write @WINDIR@ where the run prints this case's Windows directory.
        return Replace(ReadFile(kExpected / file), "@WINDIR@", windir.string());
    };
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, expected(c.out));
    EXPECT_EQ(r.err, expected(c.err));
    EXPECT_EQ(Snapshot(temp.path()), before) << "the run changed files";
}

// Each case's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(Rows, CommandLine, ::testing::ValuesIn(LoadCases()),
                         [](const ::testing::TestParamInfo<Case> &info) { return info.param.name; });

// What an earlier version kept in the state directory itself is read there
// until a scheduler moves it, and reading moves nothing.
TEST(EarlierState, IsReadWhereItLiesAndLeftThere) {
    testsupport::TempDir temp("tikora-earlier");
    fs::path windir = fs::path(temp.path()) / "windows";
    fs::create_directories(windir);
    WriteFile(windir / "WIN.INI", ReadFile(kExpected / "win.ini"));
    WriteFile(windir / "TIKORA.INI", ReadFile(kExpected / "tasks.ini"));
    fs::create_directories(fs::path(temp.path()) / "state");
    // The state lies directly in state/tikora, not in a per-task-file subdirectory.
    fs::copy(kExpected / "state", fs::path(temp.path()) / "state/tikora");
    auto before = Snapshot(temp.path());
    auto env = BaseEnvironment(temp);
    env["WINDIR"] = windir.string();
    RunResult output = RunProgram({TIKORA_PROGRAM, "--output", "Backup"}, env, fs::path(TIKORA_BINARY_DIR));
    EXPECT_EQ(output.status, 0) << output.err;
    EXPECT_EQ(output.out, ReadFile(kExpected / "output_backup.txt"));
    if (Installed("faketime")) {
        // The list depends on the clock, so it runs only when faketime is there.
        RunResult list = RunProgram({"faketime", "2026-12-16 10:30:20", TIKORA_PROGRAM, "--list"}, env,
                                    fs::path(TIKORA_BINARY_DIR));
        EXPECT_EQ(list.out, ReadFile(kExpected / "list.txt"));
    }
    EXPECT_EQ(Snapshot(temp.path()), before) << "the run changed files";
}

// The session's autostart entry: written where the session looks, naming
// the program so the session can start it, valid as a desktop entry, and
// removed again.
class Autostart : public ::testing::Test {
protected:
    RunResult Tikora(const std::string &value, const std::string &program = TIKORA_PROGRAM) {
        // Runs in the temp directory, so its stdout and stderr files land there.
        return RunProgram({program, "--autostart", value}, env, fs::path(temp.path()));
    }
    std::string Exec(const fs::path &entry) {
        std::istringstream in(ReadFile(entry));
        for (std::string line; std::getline(in, line);)
            if (line.rfind("Exec=", 0) == 0) return line.substr(5);
        return "<none>";
    }
    void ExpectValid(const fs::path &entry) {
        // Without the validator the check is skipped; with it, both a zero exit and no output at
        // all are required.
        if (!Installed("desktop-file-validate")) return;
        std::string command = "desktop-file-validate '" + entry.string() + "' 2>&1";
        FILE *p = popen(command.c_str(), "r");
        std::string output;
        char buf[512];
        while (p && fgets(buf, sizeof buf, p)) output += buf;
        int status = p ? pclose(p) : -1;
        EXPECT_EQ(status, 0) << output;
        EXPECT_EQ(output, "") << "warnings from desktop-file-validate";
    }

    testsupport::TempDir temp{"tikora-autostart"};
    std::map<std::string, std::string> env = BaseEnvironment(temp);
    fs::path entry = fs::path(temp.path()) / "config/autostart/tikora.desktop";
};

TEST_F(Autostart, OnWritesTheEntryOffRemovesIt) {
    // The test PATH does not hold the program, so the entry must name its canonical absolute path.
    std::string program = fs::canonical(TIKORA_PROGRAM).string();
    RunResult on = Tikora("on");
    EXPECT_EQ(on.status, 0) << on.err;
    EXPECT_EQ(on.out, "Autostart on: wrote " + entry.string() + " (Exec=" + program + ").\n");
    EXPECT_EQ(Exec(entry), program) << "not on the search path: the absolute path";
    ExpectValid(entry);

    RunResult off = Tikora("off");
    EXPECT_EQ(off.status, 0) << off.err;
    EXPECT_EQ(off.out, "Autostart off: removed " + entry.string() + ".\n");
    EXPECT_FALSE(fs::exists(entry));
    // Removing again reports that autostart was already off.
    EXPECT_EQ(Tikora("off").out, "Autostart was already off: " + entry.string() + " does not exist.\n");
    EXPECT_EQ(Snapshot(temp.path() + "/config/autostart"), (std::map<std::string, std::string>{}))
        << "nothing left behind";
}

TEST_F(Autostart, OnTheSearchPathTheEntryNamesTheProgram) {
    fs::create_directories(temp / "bin");
    // With the program reachable on PATH, the entry names it by its bare name.
    fs::create_symlink(fs::canonical(TIKORA_PROGRAM), temp / "bin/tikora");
    env["PATH"] = temp / "bin" + ":/usr/bin:/bin";
    EXPECT_EQ(Tikora("on").status, 0);
    EXPECT_EQ(Exec(entry), "tikora");
    ExpectValid(entry);
}

TEST_F(Autostart, APathWithBlanksIsQuotedAndWithoutXdgConfigHomeItGoesUnderHome) {
    fs::create_directories(temp / "my apps");
    // The name holds a %, which a desktop entry must double; the blank in the folder makes the
    // path quoted.
    fs::path copy = fs::path(temp / "my apps") / "tikora%1";
    fs::copy_file(TIKORA_PROGRAM, copy);
    env.erase("XDG_CONFIG_HOME");
    // Without XDG_CONFIG_HOME the entry goes under HOME's .config.
    fs::path home = fs::path(temp / "home/.config/autostart/tikora.desktop");
    RunResult on = Tikora("on", copy.string());
    EXPECT_EQ(on.status, 0) << on.err;
    EXPECT_EQ(Exec(home), "\"" + copy.parent_path().string() + "/tikora%%1\"");
    ExpectValid(home);
}

TEST_F(Autostart, AnUnwritableDirectoryIsReported) {
    fs::create_directories(temp / "config");
    // A file where the autostart directory should be makes creating it fail: exit 1, nothing on
    // stdout, the reason on stderr.
    WriteFile(temp / "config/autostart", "a file where the directory should be");
    RunResult on = Tikora("on");
    EXPECT_EQ(on.status, 1);
    EXPECT_EQ(on.out, "");
    EXPECT_EQ(on.err.rfind("tikora: cannot create " + (temp / "config/autostart") + ": ", 0), 0u) << on.err;
}

// Catch-up is set in TIKORA.INI without a display, the rest of the file kept.
TEST(CatchUpOption, OnAndOffSetTheOptionAndKeepTheRest) {
    testsupport::TempDir temp("tikora-catchup");
    fs::path windir = fs::path(temp.path()) / "windows";
    fs::create_directories(windir);
    const std::string tasks = "[Tasks]\nBackup=0xfff,0x3e,07:30,00,0,7,0,/usr/bin/backup --all\n";
    // CatchUp is added at the end of [Options], before its blank line, with the task section
    // untouched.
    WriteFile(windir / "TIKORA.INI", "[Options]\nErrorLevel=2\n\n" + tasks);
    auto env = BaseEnvironment(temp);
    env["WINDIR"] = windir.string();
    RunResult on = RunProgram({TIKORA_PROGRAM, "--catch-up", "on"}, env, fs::path(temp.path()));
    EXPECT_EQ(on.status, 0) << on.err;
    EXPECT_EQ(on.out, "Catch-up on: a run missed while no scheduler ran (in the last 7 days) starts once, late, "
                      "when Tikora starts.\n");
    EXPECT_EQ(ReadFile(windir / "TIKORA.INI"), "[Options]\nErrorLevel=2\nCatchUp=1\n\n" + tasks);
    // The option is accepted both as a separate word and joined with "=".
    RunResult off = RunProgram({TIKORA_PROGRAM, "--catch-up=off"}, env, fs::path(temp.path()));
    EXPECT_EQ(off.status, 0) << off.err;
    EXPECT_EQ(off.out, "Catch-up off: runs missed while no scheduler ran are not started.\n");
    EXPECT_EQ(ReadFile(windir / "TIKORA.INI"), "[Options]\nErrorLevel=2\nCatchUp=0\n\n" + tasks);
}

}  // namespace
