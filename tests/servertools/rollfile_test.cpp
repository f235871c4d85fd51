// rollfile against a stand-in server: what it posts, prints and answers, one
// named row per case, read from expected/rollfile_cases.txt.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>

#include "support.h"

namespace servertools_test {
namespace {

// Holds the case table and the expected output files named in it.
const std::filesystem::path kExpected = std::filesystem::path(TIKORA_SOURCE_DIR) / "tests/servertools/expected";
constexpr unsigned kWmCycleLogs = 0x40D;

enum class Server { StandIn, None, NoDisplay, BadDisplay };

struct Case {
    std::string name;                // row name
    Server server = Server::None;    // what is on the display
    std::vector<std::string> args;   // arguments after argv[0]
    std::optional<unsigned> posted;  // wParam the server receives, none if nothing
    std::string stdoutFile;          // expected standard output
    std::string stderrFile;          // expected standard error
    int status = 0;                  // expected exit status
    std::string malformed;           // the row as written when it could not be read
};

// A row without exactly 7 fields becomes a case carrying its text, numbered by its position. For
// example, a bad third row is MalformedRow3, so it fails as its own test.
std::vector<Case> LoadCases() {
    std::vector<Case> cases;
    for (const TableRow &row : ReadTable(kExpected / "rollfile_cases.txt")) {
        const std::vector<std::string> &f = row.fields;
        if (f.size() != 7) {
            Case bad;
            bad.name = "MalformedRow" + std::to_string(cases.size() + 1);
            bad.malformed = row.line;
            cases.push_back(bad);
            continue;
        }
        Case c;
        c.name = f[0];
        // Any word not listed, "none" included, means no server.
        c.server = f[1] == "standin"      ? Server::StandIn
                   : f[1] == "nodisplay"  ? Server::NoDisplay
                   : f[1] == "baddisplay" ? Server::BadDisplay
                                          : Server::None;
        c.args = SplitWords(f[2]);
        // "-" means nothing is posted. A field that is not a number makes stoul or stoi throw
        // while the cases load.
        if (f[3] != "-") c.posted = unsigned(std::stoul(f[3]));
        c.stdoutFile = f[4];
        c.stderrFile = f[5];
        c.status = std::stoi(f[6]);
        cases.push_back(c);
    }
    return cases;
}

class RollfileRun : public ::testing::TestWithParam<Case> {
protected:
    TempWindowsDir windir_;
};

TEST_P(RollfileRun, PostsPrintsAndAnswersAsListed) {
    const Case &c = GetParam();
    // A malformed row fails here, showing its text.
    ASSERT_TRUE(c.malformed.empty()) << "row needs 7 fields: " << c.malformed;
    std::optional<StandIn> server;
    if (c.server == Server::StandIn) {
        // The title starts with "wbsrv", so the tool chooses this window.
        server.emplace("wbsrv test server", windir_.path(), "server");
        ASSERT_TRUE(server->ready());
        ASSERT_NE(server->window(), 0u);
    }
    // NoDisplay removes DISPLAY through RunTool's last argument. BadDisplay points DISPLAY at a
    // display with no server.
    RunResult r = c.server == Server::BadDisplay
                      ? RunWithUnreachableDisplay(ROLLFILE_PATH, "rollfile", c.args, windir_.path())
                      : RunTool(ROLLFILE_PATH, "rollfile", c.args, windir_.path(), c.server == Server::NoDisplay);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, ReadFile(kExpected / c.stdoutFile));
    EXPECT_EQ(r.err, ReadFile(kExpected / c.stderrFile));
    if (server) {
        std::vector<std::string> expected;
        if (c.posted) expected.push_back(MessageLine(kWmCycleLogs, *c.posted, 0));
        EXPECT_EQ(server->Received(), expected);
    }
}

// ValuesIn evaluates LoadCases when the program starts, and each row name becomes a test name.
INSTANTIATE_TEST_SUITE_P(Cases, RollfileRun, ::testing::ValuesIn(LoadCases()),
                         [](const auto &info) { return info.param.name; });

// The stand-in's own cycling shows the request's bits reach a server that acts on them.
TEST(RollfileCycling, ServerRotatesTheLogsTheBitsName) {
    // With -a (wParam 1) only access logs shift. access.log becomes .001 and the old .001 becomes
    // .002, while error.log is untouched.
    TempWindowsDir windir;
    std::filesystem::path logs = windir / "logs";
    std::filesystem::create_directory(logs);
    std::ofstream(logs / "access.log") << "new access\n";
    std::ofstream(logs / "access.log.001") << "old access\n";
    std::ofstream(logs / "error.log") << "new error\n";
    StandIn server("wbsrv", windir.path(), "server", logs);
    ASSERT_TRUE(server.ready());
    ASSERT_EQ(RunTool(ROLLFILE_PATH, "rollfile", {"-a"}, windir.path()).status, 0);
    ASSERT_EQ(server.Received(), std::vector<std::string>{MessageLine(kWmCycleLogs, 1, 0)});
    EXPECT_EQ(ReadFile(logs / "access.log.001"), "new access\n");
    EXPECT_EQ(ReadFile(logs / "access.log.002"), "old access\n");
    EXPECT_FALSE(std::filesystem::exists(logs / "access.log"));
    EXPECT_EQ(ReadFile(logs / "error.log"), "new error\n");
}

}  // namespace
}  // namespace servertools_test
