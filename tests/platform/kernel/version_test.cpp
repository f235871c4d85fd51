// GetVersion and GetTickCount.
#include <time.h>

#include <fstream>

#include "kernel_test_support.h"

using namespace kerneltest;

namespace {

// One row of the table: the gtest name, the value WIN16_VERSION is set to, and the minor version
// GetVersion must report with it.
struct VersionCase {
    const char *name;
    const char *env;  // WIN16_VERSION, or null for unset
    int minor;
};

class Version : public KernelTest, public ::testing::WithParamInterface<VersionCase> {};

// The low word of the result holds the major version in its low byte and the minor in its high
// byte, so "3.10" must give a low word of 0x0A03.
TEST_P(Version, ReportsMajorThreeAndTheMinor) {
    ScopedEnv version("WIN16_VERSION", GetParam().env);
    DWORD v = GetVersion();
    EXPECT_EQ(LOBYTE(LOWORD(v)), 3);
    EXPECT_EQ(HIBYTE(LOWORD(v)), GetParam().minor);
}

// The last row shows that a value the layer does not know reports 3.10, the same as an unset
// variable.
INSTANTIATE_TEST_SUITE_P(Cases, Version,
                         ::testing::Values(VersionCase{"Unset", nullptr, 10}, VersionCase{"ThreeZero", "3.0", 0},
                                           VersionCase{"ThreeOne", "3.1", 10}, VersionCase{"ThreeTen", "3.10", 10},
                                           VersionCase{"UnknownFallsBackToThreeTen", "95", 10}),
                         [](const auto &info) { return info.param.name; });

TEST(TickCount, CountsMillisecondsSinceBoot) {
    // /proc/uptime counts from boot too, in hundredths, including suspend.
    double uptime = 0;
    std::ifstream("/proc/uptime") >> uptime;
    DWORD ticks = GetTickCount();
    // The uptime is read before GetTickCount, so the count is normally a little above it. The
    // difference is taken as a DWORD, so a count below the expectation wraps to a huge number and
    // fails. For 123.45 s the expectation is 123450 ms.
    DWORD expected = DWORD((unsigned long long)(uptime * 1000.0));
    EXPECT_LT(DWORD(ticks - expected), 1000u) << ticks << " vs " << expected;
    usleep(50000);
    DWORD later = GetTickCount();
    // usleep(50000) sleeps 50 ms, so the second count must be at least 50 higher; the 5000 bound
    // only catches a wild jump.
    EXPECT_GE(DWORD(later - ticks), 50u);
    EXPECT_LT(DWORD(later - ticks), 5000u);
}

TEST(TickCount, SixtyFourBitsDoNotWrap) {
    double uptime = 0;
    std::ifstream("/proc/uptime") >> uptime;
    uint64_t ticks = win16::TickCount64();
    uint64_t expected = uint64_t(uptime * 1000.0);
    EXPECT_LT(ticks - expected, 1000u) << ticks << " vs " << expected;
    EXPECT_LT(DWORD(GetTickCount() - DWORD(ticks)), 1000u) << "the same clock, cut to 32 bits";
}

}  // namespace
