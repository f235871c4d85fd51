// Soft error reports on the desktop: a private session bus with a stand-in
// notification server that records what it is sent. The bus lives as long
// as this test program, since a program connects to its session bus once.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "fixture.h"

namespace {

std::string ReadAll(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> Lines(const std::string &path) {
    std::vector<std::string> lines;
    std::istringstream in(ReadAll(path));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A session bus of our own, on which nothing is started on demand.
class PrivateBus {
public:
    PrivateBus() {
        std::ofstream(dir_ / "bus.conf")
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:path="
            << dir_ / "bus"
            << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
               "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
               "<allow own=\"*\"/></policy></busconfig>\n";
        std::string command = "dbus-daemon --config-file=" + (dir_ / "bus.conf") +
                              " --fork --print-address=1 --print-pid=1";
        FILE *p = popen(command.c_str(), "r");
        char address[512] = {}, pid[64] = {};
        if (p && std::fgets(address, sizeof address, p) && std::fgets(pid, sizeof pid, p)) {
            address_ = address;
            address_.erase(address_.find_last_not_of('\n') + 1);
            pid_ = std::atoi(pid);
        }
        if (p) pclose(p);
    }
    ~PrivateBus() {
        if (pid_ > 0) kill(pid_, SIGTERM);
    }
    const std::string &address() const { return address_; }

private:
    testsupport::TempDir dir_{"tikora-bus"};
    std::string address_;
    pid_t pid_ = -1;
};

// The stand-in server, answering with the capabilities given.
class StandIn {
public:
    StandIn(const std::string &record, const std::string &capabilities) {
        std::string command = std::string(NOTIFICATION_STANDIN) + " '" + record + "' " + capabilities;
        pipe_ = popen(command.c_str(), "r");
        char line[128] = {};
        if (pipe_ && std::fgets(line, sizeof line, pipe_) && std::sscanf(line, "ready %d", &pid_) == 1) return;
        ADD_FAILURE() << "the stand-in notification server did not start";
    }
    ~StandIn() {
        if (pid_ > 0) kill(pid_, SIGTERM);
        if (pipe_) pclose(pipe_);
    }

private:
    FILE *pipe_ = nullptr;
    int pid_ = -1;
};

PrivateBus *bus = nullptr;

class NotifyTest : public SchedulerTest {
protected:
    static void SetUpTestSuite() {
        bus = new PrivateBus;
        setenv("DBUS_SESSION_BUS_ADDRESS", bus->address().c_str(), 1);
    }
    static void TearDownTestSuite() {
        delete bus;
        bus = nullptr;
    }
    void SetUp() override {
        SchedulerTest::SetUp();
        if (bus->address().empty()) GTEST_SKIP() << "dbus-daemon could not start a private bus";
        record = Path("notifications");
    }
    // The calls recorded once count of them have arrived (messages are
    // handled meanwhile, so the answers reach the program).
    std::vector<std::string> WaitForCalls(size_t count) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (Lines(record).size() < count && std::chrono::steady_clock::now() < end) {
            MSG msg;
            while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return Lines(record);
    }
    std::string record;
};

// The call's signature, then its arguments: application, replaced id, icon,
// summary, body, actions, hints, timeout.
std::string Call(const std::string &body) {
    return "susssasa{sv}i|Tikora|0|tikora|Tikora|" + body + "|||-1";
}

TEST_F(NotifyTest, SoftReportFlashesLogsAndNotifiesEscapedForMarkup) {
    StandIn server(record, "body,body-markup");
    ReportError("Ignoring bogus task <b>Tom & Jerry</b>.", MB_ICONEXCLAMATION);
    EXPECT_EQ(FlashFlag, 1);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(LogMessages(), std::vector<std::string>{"Ignoring bogus task <b>Tom & Jerry</b>."});
    EXPECT_EQ(WaitForCalls(1),
              std::vector<std::string>{Call("Ignoring bogus task &lt;b&gt;Tom &amp; Jerry&lt;/b&gt;.")});
}

TEST_F(NotifyTest, AServerWithoutMarkupGetsTheTextAsItIs) {
    StandIn server(record, "body");
    ReportError("Ignoring bogus task <b>.", MB_ICONEXCLAMATION);
    EXPECT_EQ(WaitForCalls(1), std::vector<std::string>{Call("Ignoring bogus task <b>.")});
}

TEST_F(NotifyTest, LoudOffAndAlwaysShownReportsSendNothing) {
    StandIn server(record, "body");
    ErrorLevel = 0;
    ReportError("loud", MB_ICONEXCLAMATION);
    ErrorLevel = 2;
    ReportError("off", MB_ICONEXCLAMATION);
    ErrorLevel = 1;
    ReportError("always shown", MB_ICONHAND);
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_EQ(FlashFlag, 0);
    ReportError("soft", MB_ICONEXCLAMATION);
    EXPECT_EQ(WaitForCalls(1), std::vector<std::string>{Call("soft")}) << "only the soft report";
}

TEST_F(NotifyTest, NoServerOnTheBusTheIconStillFlashes) {
    ReportError("nobody listens", MB_ICONEXCLAMATION);
    EXPECT_EQ(FlashFlag, 1);
    EXPECT_EQ(LogMessages(), std::vector<std::string>{"nobody listens"});
    // A server that comes later gets what is reported from then on, and
    // nothing of before.
    StandIn server(record, "body");
    ReportError("now someone does", MB_ICONEXCLAMATION);
    EXPECT_EQ(WaitForCalls(1), std::vector<std::string>{Call("now someone does")});
}

TEST_F(NotifyTest, AFailedTaskUnderSoftReportsGoesToTheDesktop) {
    StandIn server(record, "body");
    win16::SetProcessEndHook(TaskProcessEnded);
    Task task;
    task.title = "Backup";
    task.command = "sh -c \"echo disk is full >&2; exit 3\"";
    task.time = 600;
    RunTask(nullptr, task);
    // The end is reported when the message loop (turned while waiting)
    // hears of it.
    EXPECT_EQ(WaitForCalls(1), std::vector<std::string>{Call("Task `Backup' failed with exit status 3: disk is full.")});
    EXPECT_EQ(FlashFlag, 1);
    EXPECT_TRUE(boxes.empty());
}

}  // namespace
