/*
 * Each scheduler test gets its own temporary Windows directory holding WIN.INI and both help
 * files. The scheduler's program-wide options and run state are reset to known values, its clock
 * reads the fixture's `now`, and every message box is recorded in `boxes` and answered with
 * `answer`. A global environment sets the time zone to UTC and starts the win16 application once,
 * before any test runs. TearDown removes the hooks and drops the directory. MainWindowTest adds a
 * main window, dialogs driven through the dialog-shown hook, and readers for TIKORA.INI values and
 * control texts.
 */
#include "fixture.h"

#include <fstream>
#include <sstream>
#include <filesystem>
#include "win16/testing.h"

namespace {

// Registered once for the whole test program, so its SetUp runs before the first test and not
// again for each test.
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // tzset makes the C library read TZ again at once; with local time equal to UTC, the
        // seconds that SetTime builds with timegm match what the scheduler prints as local time.
        setenv("TZ", "UTC", 1);
        tzset();
        // Static, because InitApplication receives pointers into argv that must still be valid
        // after SetUp returns; argv ends with a null entry, as main's does.
        static char name[] = "scheduler_test";
        static char *argv[] = {name, nullptr};
        win16::InitApplication(1, argv);
    }
};
// The pointer is kept only so that registration happens during static initialisation; gtest owns
// the environment from then on.
const auto *environment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

void SchedulerTest::SetUp() {
    // emplace destroys any previous directory before making the new one, so the tests that call
    // TearDown and SetUp again for each row also start clean.
    windir_.emplace("tikora-test");
    dir_ = windir_->path();
    // WIN.INI known to the tests: programs, one association.
    WriteFile("WIN.INI", "[windows]\nprograms=exe com bat pif sh py pl\n"
                         "[extensions]\ntxt=notepad.exe ^.txt\n");
    // Both help files, as an installation has them, so that window creation
    // finds its help without a message.
    for (const char *help : {"TIKORA31.HLP", "TIKORA30.HLP"}) {
        std::error_code ec;
        std::filesystem::copy_file(std::string(TIKORA_SOURCE_DIR) + "/scheduler/resources/" + help,
                                   Path(help), ec);
        // A missing help file fails the test but does not stop SetUp, so the rest of the state is
        // still reset.
        if (ec) ADD_FAILURE() << "cannot copy " << help << ": " << ec.message();
    }

    // Options reset on every SetUp, so no test inherits what an earlier test changed.
    Logging = 1;
    LogFileName = "tikora.log";
    ErrorLevel = 1;
    DefPeriod = PERIOD_HOURLY;
    Warning = 1;
    SysLogging = 0;
    Enable = 1;
    CatchUp = 0;
    // What the scheduler keeps of its runs stays with the test.
    setenv("XDG_STATE_HOME", Path("state").c_str(), 1);
    // Run state cleared as well, including the table of started instances and any log text not yet
    // written.
    FlashFlag = 0;
    ScanBusy = 0;
    LogChanged = false;
    LogViewerWindow = nullptr;
    CurrentTasks.reset();
    TaskCount = 0;
    PreviousMinute = -1;
    ClearInstances();
    ForgetUnwrittenLog();

    // A fixed start so that time texts are repeatable; the clock lambda reads `now` on every call,
    // so a later SetTime moves the scheduler's time without installing a new source.
    SetTime(2026, 12, 16, 8, 0);
    SetClockSource([this] { return now; });
    // Nothing is shown: each box is only appended to `boxes`, and the scheduler receives `answer`
    // as the user's choice.
    win16::SetMessageBoxHook([this](HWND, const std::string &text, const std::string &caption,
                                    UINT style) {
        boxes.push_back({text, caption, style});
        return answer;
    });
}

// Hooks and clock go before the directory, so that nothing called during cleanup reaches state
// that is being destroyed.
void SchedulerTest::TearDown() {
    ClearInstances();
    win16::SetProcessEndHook(nullptr);
    win16::SetMessageBoxHook(nullptr);
    SetClockSource(nullptr);
    CurrentTasks.reset();
    windir_.reset();
}

// timegm reads the fields as UTC; for example month 12 becomes tm_mon 11 and year 2026 becomes
// tm_year 126. Fields that are out of range are normalised rather than rejected.
void SchedulerTest::SetTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    now = timegm(&t);
}

void SchedulerTest::WriteFile(const std::string &name, const std::string &text) const {
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before ProfileNewTurn.
    std::ofstream(Path(name), std::ios::binary) << text;
    // Stands for another program's edit, which the scheduler sees at its
    // next turn of the message loop.
    win16::ProfileNewTurn();
}

std::string SchedulerTest::ReadFile(const std::string &name) const {
    std::ifstream in(Path(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> SchedulerTest::LogMessages() const {
    std::vector<std::string> out;
    std::string text = ReadFile(LogFileName);
    size_t start = 0;
    while (start < text.size()) {
        // A last line without CRLF runs to the end of the text; a trailing CRLF moves start to
        // text.size(), so no empty entry is added.
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // An entry begins with the 24-character time text and ": ".
        out.push_back(line.size() >= 26 && line[24] == ':' ? line.substr(26) : line);
        start = end + 2;
    }
    return out;
}

// The dialog hook is cleared first, so that destroying the window cannot run a test action. Queued
// messages are then removed without being dispatched, so none of them reaches the next test.
void MainWindowTest::TearDown() {
    win16::test::OnDialogShown(nullptr);
    if (w && IsWindow(w)) DestroyWindow(w);
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    SchedulerTest::TearDown();
}

void MainWindowTest::Start(const std::string &ini) {
    WriteFile("TIKORA.INI", ini);
    w = CreateMainWindow(instance);
    // ASSERT_TRUE returns only from Start; the calling test goes on with w null unless it checks w
    // itself.
    ASSERT_TRUE(w);
}

bool MainWindowTest::WithDialog(const std::function<void(HWND)> &action,
                                const std::function<void()> &open, bool mustEnd) {
    bool shown = false;
    // The hook runs inside open()'s modal loop once the dialog is shown. It stays installed after
    // open() returns, until the next WithDialog or TearDown.
    win16::test::OnDialogShown([&](HWND d) {
        shown = true;
        action(d);
        if (win16::test::DialogRunning(d)) {
            if (mustEnd) ADD_FAILURE() << "the dialog was left running";
            // -2 is the result the dialog returns when the fixture had to end it.
            EndDialog(d, -2);
        }
    });
    open();
    return shown;
}

int MainWindowTest::RunDialog(LPCSTR name, DLGPROC procedure, LPARAM param) {
    // The thunk must outlive the modal dialog, so it is freed only after DialogBoxParam returns.
    FARPROC proc = MakeProcInstance(reinterpret_cast<FARPROC>(procedure), AppInstance);
    int r = DialogBoxParam(AppInstance, name, w, reinterpret_cast<DLGPROC>(proc), param);
    FreeProcInstance(proc);
    return r;
}

std::string MainWindowTest::Option(const char *key) const {
    char buffer[300] = {};
    GetPrivateProfileString("Options", key, "<none>", buffer, sizeof buffer, "TIKORA.INI");
    return buffer;
}

std::string MainWindowTest::ItemText(HWND dialog, int id) {
    char buffer[300] = {};
    GetDlgItemText(dialog, id, buffer, sizeof buffer);
    return buffer;
}
