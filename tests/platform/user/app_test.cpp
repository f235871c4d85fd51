// Starting without an X display gives one clear line and exit status 1,
// not the toolkit's abort.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "fixture.h"

namespace {

// Run as a child of the test: bring the layer up and report success.
struct ChildMode {
    ChildMode() {
        if (!std::getenv("USER_APP_TEST_CHILD")) return;
        static char name[] = "Tikora";
        static char *argv[] = {name, nullptr};
        win16::InitApplication(1, argv);
        std::exit(0);
    }
} childMode;

struct Result {
    int status;         // exit status
    std::string err;    // what it wrote to stderr
};

Result RunChild(const std::string &env) {
    std::string cmd = "env -u QT_QPA_PLATFORM " + env + " USER_APP_TEST_CHILD=1 /proc/" +
                      std::to_string(getpid()) + "/exe 2>&1 >/dev/null";
    Result r{-1, ""};
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 512> buf;
    while (fgets(buf.data(), int(buf.size()), p)) r.err += buf.data();
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

TEST(AppTest, NoDisplayGivesOneClearLineAndStatusOne) {
    struct Row {
        const char *name;     // row name
        const char *env;      // the environment it runs in
        const char *display;  // what the line names
    };
    const Row rows[] = {{"unset", "-u DISPLAY", "DISPLAY=)"}, {"unreachable", "DISPLAY=:9999.0", "DISPLAY=:9999.0)"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Result r = RunChild(row.env);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, std::string("Tikora needs an X display and none is reachable (") + row.display +
                             "; run it under Xvfb, e.g. Xvfb :5 & DISPLAY=:5 Tikora\n");
    }
}

TEST(AppTest, OffscreenNeedsNoDisplay) {
    Result r = RunChild("-u DISPLAY QT_QPA_PLATFORM=offscreen");
    EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace
