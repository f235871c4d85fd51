// Soft error reports where the session has no bus: the icon flashes as
// always, the report is logged, and nothing waits or fails.
#include "fixture.h"
#include "win16/testing.h"

namespace {

class NoBusTest : public MainWindowTest {};

TEST_F(NoBusTest, ABusThatIsNotThereChangesNothing) {
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + Path("no-bus-here")).c_str(), 1);
    Start();
    ReportError("Ignoring bogus task Tea.", MB_ICONEXCLAMATION);
    ReportError("and again", MB_ICONEXCLAMATION);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(LogMessages(), (std::vector<std::string>{"* Tikora started. *", "Ignoring bogus task Tea.",
                                                        "and again"}));
    SendMessage(w, WM_TIMER, 2, 0);
    EXPECT_TRUE(win16::IsFlashed(w)) << "the icon flashes";
}

TEST_F(NoBusTest, NoBusNamedAtAll) {
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    Start();
    ReportError("Ignoring bogus task Tea.", MB_ICONEXCLAMATION);
    SendMessage(w, WM_TIMER, 2, 0);
    EXPECT_TRUE(win16::IsFlashed(w));
}

}  // namespace
