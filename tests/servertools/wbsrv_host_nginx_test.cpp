// The real nginx behind wbsrv-host on a private Xvfb: rollfile, NUDGEWEB and
// haltweb drive it as they would drive the original server. nginx listens on
// 127.0.0.1 on a free port; its prefix, logs and pid file live in a
// temporary directory.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>

#include "support.h"
#include "win16/x11.h"

namespace servertools_test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr char kNginx[] = "/usr/sbin/nginx";
constexpr auto kLong = 20s;  // generous: two busy cores

// A port nobody listens on now (the kernel's pick for an ephemeral bind).
int FreePort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = -1;
    if (bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr *>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(s);
    return port;
}

class Nginx : public ::testing::Test {
protected:
    // Xvfb starts afresh when its last client leaves, cutting off a client
    // that connects just then: this program stays connected throughout.
    static void SetUpTestSuite() { ASSERT_TRUE(win16::x11::Available()); }

    void SetUp() override {
        if (access(kNginx, X_OK) != 0) GTEST_SKIP() << kNginx << " is not installed (scripts/deps.sh installs it)";
        port_ = FreePort();
        ASSERT_GT(port_, 0);
        fs::create_directories(logs_);
        fs::create_directories(dir_ / "html");
        std::ofstream(dir_ / "html/index.html") << "hello\n";
        std::ofstream conf(dir_ / "nginx.conf");
        // As root nginx would hand its workers to an unprivileged user that
        // cannot reach this directory; it stays root here.
        if (geteuid() == 0) conf << "user root root;\n";
        conf << "worker_processes 1;\n"
             << "pid " << (dir_ / "nginx.pid").string() << ";\n"
             << "error_log " << (logs_ / "error.log").string() << " notice;\n"
             << "events { worker_connections 64; }\n"
             << "http {\n"
             << "  access_log " << access_ << ";\n";
        for (const char *temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
            conf << "  " << temp << "_temp_path " << (dir_ / temp).string() << ";\n";
        conf << "  server { listen 127.0.0.1:" << port_ << "; root " << (dir_ / "html").string() << "; }\n"
             << "}\n";
    }

    // Starts nginx under wbsrv-host (behind prefix, a program that execs the
    // rest) and waits until it answers.
    void StartHost(const std::vector<std::string> &prefix = {}) {
        std::vector<std::string> argv = prefix;
        for (const std::string &a :
             {std::string(WBSRV_HOST_PATH), std::string("--access-log"), access_, std::string("--error-log"),
              error_, std::string("--"), std::string(kNginx), std::string("-p"), dir_.string(), std::string("-e"),
              error_, std::string("-c"), (dir_ / "nginx.conf").string(), std::string("-g"),
              std::string("daemon off; master_process on;")})
            argv.push_back(a);
        host_ = std::make_unique<Host>(argv, dir_);
        ASSERT_GT(host_->pid(), 0);
        ASSERT_NE(host_->WaitForWindow("wbsrv nginx", kLong), 0u)
            << "host " << host_->pid() << ":\n" << host_->Err() << "windows:\n" << DescribeWindows();
        ASSERT_TRUE(WaitUntil([&] { return Get("/ready") == 0; }, kLong)) << host_->Err() << ReadFile(error_);
    }

    // curl's exit status for one request (0: an answer came, even a 404).
    int Get(const std::string &path) {
        const std::string url = "http://127.0.0.1:" + std::to_string(port_) + path;
        RunResult r = RunTool("/usr/bin/curl", "curl", {"-s", "-o", "/dev/null", "--max-time", "5", url}, dir_);
        return r.status;
    }

    bool Holds(const std::string &file, const std::string &text) {
        return ReadFile(file).find(text) != std::string::npos;
    }

    // A request that shows up in the active access log: a request made just
    // as nginx reopens may still land in the file that was moved.
    bool Logged(const std::string &path) {
        return WaitUntil([&] { return Get(path) == 0 && WaitUntil([&] { return Holds(access_, path + " "); }, 1s); },
                         kLong);
    }

    int Rollfile(const std::string &option) { return RunTool(ROLLFILE_PATH, "rollfile", {option}, dir_).status; }

    void Halt() {
        const pid_t master = pid_t(std::atoi(ReadFile(dir_ / "nginx.pid").c_str()));
        ASSERT_GT(master, 0);
        EXPECT_EQ(RunTool(HALTWEB_PATH, "haltweb", {}, dir_).status, 0);
        EXPECT_EQ(host_->WaitForStatus(kLong), 0) << host_->Err();
        EXPECT_TRUE(WaitUntil([&] { return !host_->HasWindow(); }, kLong));
        EXPECT_TRUE(kill(master, 0) != 0 && errno == ESRCH) << "nginx still runs";
        EXPECT_NE(Get("/after-halt"), 0) << "nginx still answers";
        EXPECT_NE(host_->Err().find("sent QUIT to process " + std::to_string(master) + " to stop"), std::string::npos);
    }

    testsupport::TempDir temp_{"wbsrv-nginx"};
    fs::path dir_ = temp_.path();
    fs::path logs_ = dir_ / "logs";
    std::string access_ = (logs_ / "access.log").string();
    std::string error_ = (logs_ / "error.log").string();
    int port_ = -1;
    std::unique_ptr<Host> host_;
};

std::string Numbered(const std::string &log, int n) {
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, ".%03d", n);
    return log + suffix;
}

TEST_F(Nginx, CyclesItsLogsAndStops) {
    ASSERT_NO_FATAL_FAILURE(StartHost());

    // rollfile -a: what was logged moves to .001, new requests go to a new log.
    ASSERT_TRUE(Logged("/first"));
    EXPECT_EQ(Rollfile("-a"), 0);
    ASSERT_TRUE(WaitUntil([&] { return Holds(Numbered(access_, 1), "/first "); }, kLong)) << host_->Err();
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(access_); }, kLong)) << "nginx did not reopen its access log";
    ASSERT_TRUE(Logged("/second"));
    EXPECT_FALSE(Holds(access_, "/first "));
    EXPECT_FALSE(Holds(Numbered(access_, 1), "/second "));

    // rollfile -e: the error log (nginx notes the signal in the log it is
    // about to close), and new errors go to a new error log.
    const std::string started = ReadFile(error_);
    EXPECT_EQ(Rollfile("-e"), 0);
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(Numbered(error_, 1)).rfind(started, 0) == 0; }, kLong));
    ASSERT_TRUE(WaitUntil([&] { return Holds(Numbered(error_, 1), "reopening logs") && fs::exists(error_); }, kLong))
        << host_->Err();
    ASSERT_TRUE(WaitUntil([&] { return Get("/missing-page") == 0 && Holds(error_, "missing-page"); }, kLong))
        << ReadFile(error_);
    EXPECT_FALSE(Holds(Numbered(error_, 1), "missing-page"));
    EXPECT_FALSE(fs::exists(Numbered(access_, 2)));

    // NUDGEWEB through the library, as another program would call it.
    void *library = dlopen(NUDGEWEB_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto nudge = reinterpret_cast<int16_t (*)(int16_t, int16_t)>(dlsym(library, "NUDGEWEB"));
    ASSERT_NE(nudge, nullptr);
    EXPECT_NE(nudge(1, 1), 0);
    ASSERT_TRUE(WaitUntil([&] { return Holds(Numbered(access_, 1), "/second "); }, kLong)) << host_->Err();
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(Numbered(error_, 2)) && fs::exists(error_); }, kLong));
    EXPECT_TRUE(Holds(Numbered(access_, 2), "/first "));
    dlclose(library);

    // 32 more cycles, each after a request of its own: 30 numbered logs stay,
    // .001 the newest, and the oldest ones are gone.
    for (int k = 1; k <= 32; ++k) {
        const std::string mark = "/cycle" + std::to_string(k);
        ASSERT_TRUE(Logged(mark)) << mark;
        EXPECT_EQ(Rollfile("-a"), 0);
        ASSERT_TRUE(WaitUntil([&] { return Holds(Numbered(access_, 1), mark + " ") && fs::exists(access_); }, kLong))
            << mark << "\n" << host_->Err();
    }
    int numbered = 0;
    for (const auto &e : fs::directory_iterator(logs_))
        if (e.path().filename().string().rfind("access.log.", 0) == 0) ++numbered;
    EXPECT_EQ(numbered, 30);
    EXPECT_TRUE(fs::exists(Numbered(access_, 30)));
    for (int n = 1; n <= 30; ++n)
        EXPECT_TRUE(Holds(Numbered(access_, n), "/cycle" + std::to_string(33 - n) + " ")) << n;
    for (const auto &e : fs::directory_iterator(logs_)) {
        if (e.path().filename().string().rfind("access.log", 0) != 0) continue;
        EXPECT_FALSE(Holds(e.path(), "/first ")) << e.path();
        EXPECT_FALSE(Holds(e.path(), "/cycle2 ")) << e.path();
    }

    ASSERT_NO_FATAL_FAILURE(Halt());
}

// nginx must not outlive a host killed outright: its port would stay taken
// and a new host on the same configuration could not start it.
TEST_F(Nginx, KilledHostLeavesThePortFree) {
    ASSERT_NO_FATAL_FAILURE(StartHost());
    const pid_t master = pid_t(std::atoi(ReadFile(dir_ / "nginx.pid").c_str()));
    ASSERT_GT(master, 0);
    kill(host_->pid(), SIGKILL);
    host_->WaitForStatus(kLong);
    EXPECT_TRUE(WaitUntil([&] { return Get("/after-kill") != 0; }, kLong)) << "nginx still answers";
    ASSERT_NO_FATAL_FAILURE(StartHost());
    EXPECT_TRUE(Logged("/again"));
    EXPECT_EQ(host_->Err().find("could not bind"), std::string::npos) << host_->Err();
    ASSERT_NO_FATAL_FAILURE(Halt());
}

// A log directory nobody may write to: the rename fails with the system's
// reason, every log keeps its name and content, and nginx is not asked to
// reopen. Root passes any permission check while it holds the capability to
// override them, so a root test run starts wbsrv-host (and nginx) through
// setpriv without it: the directory is then read-only for root as well.
TEST_F(Nginx, ReadOnlyLogDirectoryLosesNothing) {
    std::vector<std::string> prefix;
    if (geteuid() == 0) {
        if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv (util-linux) is needed as root";
        prefix = {"/usr/bin/setpriv", "--inh-caps=-dac_override,-dac_read_search",
                  "--bounding-set=-dac_override,-dac_read_search", "--"};
    }
    std::ofstream(Numbered(access_, 1)) << "older\n";
    ASSERT_NO_FATAL_FAILURE(StartHost(prefix));
    ASSERT_TRUE(Logged("/before"));
    fs::permissions(logs_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                               fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    EXPECT_EQ(Rollfile("-a"), 0);
    const std::string report = "cannot cycle " + access_ + ": cannot rename " + Numbered(access_, 1) + " to " +
                               Numbered(access_, 2) + ": Permission denied; nothing was renamed";
    EXPECT_TRUE(host_->WaitForText(report, kLong)) << host_->Err();
    fs::permissions(logs_, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(host_->Err().find("sent USR1"), std::string::npos) << host_->Err();
    EXPECT_EQ(ReadFile(Numbered(access_, 1)), "older\n");
    EXPECT_FALSE(fs::exists(Numbered(access_, 2)));
    ASSERT_TRUE(Logged("/after"));
    EXPECT_TRUE(Holds(access_, "/before "));

    // Writable again, the next cycle moves both logs on.
    EXPECT_EQ(Rollfile("-a"), 0);
    ASSERT_TRUE(WaitUntil([&] { return Holds(Numbered(access_, 1), "/after ") && fs::exists(access_); }, kLong))
        << host_->Err();
    EXPECT_TRUE(Holds(Numbered(access_, 1), "/before "));
    EXPECT_EQ(ReadFile(Numbered(access_, 2)), "older\n");
    ASSERT_NO_FATAL_FAILURE(Halt());
}

}  // namespace
}  // namespace servertools_test
