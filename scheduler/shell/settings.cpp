// [Options] of TIKORA.INI: read once at creation, written by the options
// dialog. Enable, ShowLogWindow, CatchUp (the command line's) and the viewer's
// place have owners of their own.
#include <ostream>

#include "tikora.h"

namespace {

int16_t ReadNumber(const char *key, int def) {
    return int16_t(GetPrivateProfileInt(kOptionsSection, key, def, kIniFile));
}

void WriteNumber(const char *key, int value) {
    WritePrivateProfileString(kOptionsSection, key, std::to_string(value).c_str(), kIniFile);
}

}  // namespace

void ReadOptions() {
    win16::ProfileBatch batch;  // all the options from one version of the file
    Logging = ReadNumber("Logging", 1);
    char name[kTextBuffer] = {};
    GetPrivateProfileString(kOptionsSection, "LogFileName", "tikora.log", name, sizeof name, kIniFile);
    LogFileName = name;
    ErrorLevel = ReadNumber("ErrorLevel", 1);
    DefPeriod = ReadNumber("DefPeriod", PERIOD_HOURLY);
    Warning = ReadNumber("Warning", 1);
    SysLogging = ReadNumber("SysLogging", 0);
    Enable = ReadNumber("Enable", 1);
    CatchUp = ReadNumber("CatchUp", 0);
}

void WriteOptions() {
    WriteNumber("Logging", Logging);
    WritePrivateProfileString(kOptionsSection, "LogFileName", LogFileName.c_str(), kIniFile);
    WriteNumber("ErrorLevel", ErrorLevel);
    WriteNumber("DefPeriod", DefPeriod);
    WriteNumber("Warning", Warning);
    WriteNumber("SysLogging", SysLogging);
}

int SetCatchUp(bool on, std::ostream &out, std::ostream &err) {
    if (!WritePrivateProfileString(kOptionsSection, "CatchUp", on ? "1" : "0", kIniFile)) {
        err << "tikora: cannot write " << win16::ProfilePath(kIniFile) << "\n";
        return 1;
    }
    if (on)
        out << "Catch-up on: a run missed while no scheduler ran (in the last 7 days) starts once, late, when "
               "Tikora starts.\n";
    else
        out << "Catch-up off: runs missed while no scheduler ran are not started.\n";
    return 0;
}
