// Cycling a log in a real directory: the numbering, the oldest dropped, and
// that a failure anywhere leaves every log where it was (failures are made
// by a file-operations wrapper that refuses one chosen step).
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <map>

#include "logcycle.h"
#include "support.h"

namespace servertools_test {
namespace {

using wbsrv_host::CycleLog;
using wbsrv_host::CycleOutcome;
using wbsrv_host::FileOps;
using wbsrv_host::NumberedName;
using wbsrv_host::SystemFileOps;

using Files = std::map<std::string, std::string>;  // name in the directory -> content

void Write(const std::filesystem::path &path, const std::string &content) { std::ofstream(path) << content; }

Files Contents(const std::filesystem::path &dir) {
    Files files;
    for (const auto &e : std::filesystem::directory_iterator(dir))
        files[e.path().filename().string()] = ReadFile(e.path());
    return files;
}

std::string Joined(const std::vector<std::string> &lines) {
    std::string all;
    for (const std::string &l : lines) all += l + "\n";
    return all;
}

// The real file system, except that a chosen rename fails with EACCES and
// deleting can be made to fail with EBUSY.
class Refusing : public FileOps {
public:
    std::string refuseFrom;  // a rename from a name ending so ...
    std::string refuseTo;    // ... to a name holding this fails
    bool refuseRemove = false;

    int Probe(const std::string &p) override { return SystemFileOps().Probe(p); }
    int Size(const std::string &p, unsigned long long *bytes) override { return SystemFileOps().Size(p, bytes); }
    int Rename(const std::string &from, const std::string &to) override {
        if (!refuseFrom.empty() && from.ends_with(refuseFrom) && to.find(refuseTo) != std::string::npos)
            return EACCES;
        return SystemFileOps().Rename(from, to);
    }
    int Remove(const std::string &p) override { return refuseRemove ? EBUSY : SystemFileOps().Remove(p); }
};

class LogCycle : public ::testing::Test {
protected:
    testsupport::TempDir dir_{"wbsrv-cycle"};
    std::string log_ = dir_ / "access.log";
};

TEST_F(LogCycle, NumberedNamesHaveThreeDigits) {
    EXPECT_EQ(NumberedName("/l/a.log", 1), "/l/a.log.001");
    EXPECT_EQ(NumberedName("/l/a.log", 30), "/l/a.log.030");
    EXPECT_EQ(NumberedName("/l/a.log", 999), "/l/a.log.999");
}

TEST_F(LogCycle, FirstCycleMovesTheLogToOne) {
    Write(log_, "now");
    CycleOutcome r = CycleLog(log_, 30);
    EXPECT_TRUE(r.cycled);
    EXPECT_EQ(Contents(dir_.path()), (Files{{"access.log.001", "now"}}));
    EXPECT_EQ(Joined(r.lines), "cycled " + log_ + " to " + log_ + ".001\n");
}

// 32 cycles with keep 30: .001 is the newest, .030 the oldest kept, and the
// first two logs are gone without a trace.
TEST_F(LogCycle, KeepsExactlyKeepLogsAndDropsTheOldest) {
    for (int k = 1; k <= 32; ++k) {
        Write(log_, "log " + std::to_string(k));
        ASSERT_TRUE(CycleLog(log_, 30).cycled) << "cycle " << k;
    }
    Files expected;
    for (int n = 1; n <= 30; ++n) expected["access.log." + std::string(n < 10 ? "00" : "0") + std::to_string(n)] =
        "log " + std::to_string(33 - n);
    EXPECT_EQ(Contents(dir_.path()), expected);
}

TEST_F(LogCycle, GapsMoveUpWithTheRest) {
    Write(log_, "now");
    Write(log_ + ".001", "one");
    Write(log_ + ".003", "three");
    ASSERT_TRUE(CycleLog(log_, 5).cycled);
    EXPECT_EQ(Contents(dir_.path()),
              (Files{{"access.log.001", "now"}, {"access.log.002", "one"}, {"access.log.004", "three"}}));
}

TEST_F(LogCycle, MissingLogRenamesNothing) {
    Write(log_ + ".001", "one");
    CycleOutcome r = CycleLog(log_, 30);
    EXPECT_FALSE(r.cycled);
    EXPECT_EQ(Contents(dir_.path()), (Files{{"access.log.001", "one"}}));
    EXPECT_EQ(Joined(r.lines), "cannot cycle " + log_ + ": No such file or directory; nothing was renamed\n");
}

// A burst of requests must not push the history out with empty files: an
// empty log stays, and so does every numbered one, also the oldest.
TEST_F(LogCycle, EmptyLogIsLeftAlone) {
    const Files before{{"access.log", ""}, {"access.log.001", "one"}, {"access.log.002", "two"}};
    for (const auto &[name, content] : before) Write(dir_ / name, content);
    for (int k = 0; k < 3; ++k) {
        CycleOutcome r = CycleLog(log_, 2);
        EXPECT_FALSE(r.cycled);
        EXPECT_EQ(Joined(r.lines), "did not cycle " + log_ + ": it is empty; nothing was renamed\n");
    }
    EXPECT_EQ(Contents(dir_.path()), before);
    Write(log_, "x");
    EXPECT_TRUE(CycleLog(log_, 2).cycled);
    EXPECT_EQ(Contents(dir_.path()), (Files{{"access.log.001", "x"}, {"access.log.002", "one"}}));
}

struct FailureCase {
    const char *name;    // row name
    const char *from;    // the rename from a name ending so ...
    const char *to;      // ... to a name holding this fails
    const char *failedFrom, *failedTo;  // the rename the report names, in the directory
};

class LogCycleFailure : public LogCycle, public ::testing::WithParamInterface<FailureCase> {};

// A full directory (keep 3): the oldest must step aside, two logs move up and
// the active one becomes .001; whichever step fails, every log is back under
// its own name and the report names the step and the system's reason.
TEST_P(LogCycleFailure, PutsEveryLogBack) {
    const FailureCase &c = GetParam();
    const Files before{{"access.log", "now"}, {"access.log.001", "one"}, {"access.log.002", "two"},
                       {"access.log.003", "three"}};
    for (const auto &[name, content] : before) Write(dir_ / name, content);
    Refusing ops;
    ops.refuseFrom = c.from;
    ops.refuseTo = c.to;
    CycleOutcome r = CycleLog(log_, 3, ops);
    EXPECT_FALSE(r.cycled);
    EXPECT_EQ(Contents(dir_.path()), before);
    const std::string report = Joined(r.lines);
    EXPECT_EQ(report.rfind("cannot cycle " + log_ + ": cannot rename " + dir_.path() + "/" + c.failedFrom + " to " +
                           dir_.path() + "/" + c.failedTo,
                       0),
              0u)
        << report;
    EXPECT_TRUE(report.ends_with(": Permission denied; nothing was renamed\n")) << report;
    EXPECT_EQ(r.lines.size(), 1u) << report;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LogCycleFailure,
    ::testing::Values(FailureCase{"OldestCannotStepAside", "log.003", "dropping",
                                  "access.log.003", "access.log.003.dropping-"},
                      FailureCase{"MiddleMoveFails", "log.001", "log.002", "access.log.001", "access.log.002"},
                      FailureCase{"ActiveLogFails", "access.log", "log.001", "access.log", "access.log.001"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(LogCycle, AnUndoThatFailsSaysWhereTheLogIs) {
    const Files before{{"access.log", "now"}, {"access.log.001", "one"}, {"access.log.002", "two"}};
    for (const auto &[name, content] : before) Write(dir_ / name, content);
    // .002 -> .003 and .001 -> .002 succeed, the active log cannot move, and
    // .003 cannot go back to .002.
    class UndoRefused : public FileOps {
    public:
        int Probe(const std::string &p) override { return SystemFileOps().Probe(p); }
        int Size(const std::string &p, unsigned long long *bytes) override { return SystemFileOps().Size(p, bytes); }
        int Remove(const std::string &p) override { return SystemFileOps().Remove(p); }
        int Rename(const std::string &from, const std::string &to) override {
            if (to.ends_with("access.log.001") && !from.ends_with(".002")) return EACCES;
            if (from.ends_with("access.log.003")) return EACCES;
            return SystemFileOps().Rename(from, to);
        }
    } ops;
    CycleOutcome r = CycleLog(log_, 5, ops);
    EXPECT_FALSE(r.cycled);
    const Files after{{"access.log", "now"}, {"access.log.001", "one"}, {"access.log.003", "two"}};
    EXPECT_EQ(Contents(dir_.path()), after);
    EXPECT_EQ(Joined(r.lines),
              "cannot cycle " + log_ + ": cannot rename " + log_ + " to " + log_ + ".001: Permission denied\n" +
                  "could not rename " + log_ + ".003 back to " + log_ +
                  ".002 (Permission denied): that log is kept as " + log_ + ".003\n");
}

TEST_F(LogCycle, OldestThatCannotBeDeletedStaysUnderItsDroppingName) {
    Write(log_, "now");
    Write(log_ + ".001", "one");
    Refusing ops;
    ops.refuseRemove = true;
    CycleOutcome r = CycleLog(log_, 1, ops);
    EXPECT_TRUE(r.cycled);
    Files after = Contents(dir_.path());
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after["access.log.001"], "now");
    const std::string dropping = "access.log.001.dropping-" + std::to_string(getpid());
    EXPECT_EQ(after[dropping], "one");
    EXPECT_NE(Joined(r.lines).find("could not be deleted (Device or resource busy) and is kept as " + dir_.path() +
                                   "/" + dropping),
              std::string::npos)
        << Joined(r.lines);
}

// A leftover of an earlier run under the dropping name is not overwritten.
TEST_F(LogCycle, LeftoverDroppingNameIsNotReplaced) {
    Write(log_, "now");
    Write(log_ + ".001", "one");
    const std::string leftover = log_ + ".001.dropping-" + std::to_string(getpid());
    Write(leftover, "leftover");
    ASSERT_TRUE(CycleLog(log_, 1).cycled);
    EXPECT_EQ(Contents(dir_.path()), (Files{{"access.log.001", "now"},
                                            {"access.log.001.dropping-" + std::to_string(getpid()), "leftover"}}));
}

// Renames never replace: a name that appears in the way stops the cycle.
TEST_F(LogCycle, SystemRenameNeverReplaces) {
    Write(log_, "now");
    Write(log_ + ".001", "one");
    EXPECT_EQ(SystemFileOps().Rename(log_, log_ + ".001"), EEXIST);
    EXPECT_EQ(Contents(dir_.path()), (Files{{"access.log", "now"}, {"access.log.001", "one"}}));
}

}  // namespace
}  // namespace servertools_test
