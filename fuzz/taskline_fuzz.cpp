// Any text as a task line (at most what one read of an entry gives):
// reading it never goes out of bounds, and a line that reads as a task
// writes out as a line that reads back as the same task.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/taskline.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

bool Same(const TaskEntry &a, const TaskEntry &b) {
    return a.command == b.command && a.months == b.months && a.days == b.days && a.day == b.day &&
           a.hour == b.hour && a.minute == b.minute && a.period == b.period && a.show == b.show &&
           a.oneShot == b.oneShot;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string line(reinterpret_cast<const char *>(data), std::min(size, kMaxTaskLine + 1));
    TaskEntry entry;
    if (!ParseTaskLine(line.c_str(), &entry)) return 0;
    TaskEntry back;
    Check(ParseTaskLine(FormatTaskLine(entry).c_str(), &back) == 1);
    Check(Same(entry, back));
    return 0;
}
