/*
 * Checks how the [Options] section of TIKORA.INI is read into the settings globals and written
 * back from them, through the fixture's file helpers and the profile-string call.
 */
#include "fixture.h"

namespace {

class SettingsTest : public SchedulerTest {};

TEST_F(SettingsTest, NoFileGivesTheDefaults) {
    // Every global is first set away from its default, so each expectation proves that ReadOptions
    // itself wrote the value.
    Logging = 0;
    LogFileName = "x";
    ErrorLevel = 2;
    DefPeriod = 4;
    Warning = 0;
    SysLogging = 1;
    Enable = 0;
    ReadOptions();
    EXPECT_EQ(Logging, 1);
    EXPECT_EQ(LogFileName, "tikora.log");
    EXPECT_EQ(ErrorLevel, 1);
    EXPECT_EQ(DefPeriod, PERIOD_HOURLY);
    EXPECT_EQ(Warning, 1);
    EXPECT_EQ(SysLogging, 0);
    EXPECT_EQ(Enable, 1);
    // Reading with no file leaves no file behind.
    EXPECT_EQ(ReadFile("TIKORA.INI"), "") << "reading writes nothing";
}

TEST_F(SettingsTest, ReadsWhatTheFileHolds) {
    // The section and key are in lower case here and the value has quotes and spaces around "=",
    // yet all of them are read, with the quotes removed.
    WriteFile("TIKORA.INI", "[options]\nlogging=0\nLogFileName = \"/var/tmp/my log.txt\"\n"
                            "ErrorLevel=2\nDefPeriod=3\nWarning=0\nSysLogging=1\nEnable=0\n");
    ReadOptions();
    EXPECT_EQ(Logging, 0);
    EXPECT_EQ(LogFileName, "/var/tmp/my log.txt");
    EXPECT_EQ(ErrorLevel, 2);
    EXPECT_EQ(DefPeriod, 3);
    EXPECT_EQ(Warning, 0);
    EXPECT_EQ(SysLogging, 1);
    EXPECT_EQ(Enable, 0);
}

TEST_F(SettingsTest, ALongLogFileNameIsReadWhole) {
    // A name of more than 400 characters must come back whole, not cut short.
    std::string name = "/tmp/" + std::string(400, 'l') + ".log";
    WriteFile("TIKORA.INI", "[Options]\nLogFileName=" + name + "\n");
    ReadOptions();
    EXPECT_EQ(LogFileName, name);
}

TEST_F(SettingsTest, WriteOptionsWritesSixKeysAndLeavesTheOthersToTheirOwners) {
    // ShowLogWindow and WindowPos belong to other writers; WriteOptions must leave them and Enable
    // as they are.
    WriteFile("TIKORA.INI", "[Options]\nEnable=0\nShowLogWindow=1\nWindowPos=1,2,3,4\n");
    Logging = 0;
    LogFileName = "other.log";
    ErrorLevel = 0;
    DefPeriod = 2;
    Warning = 0;
    SysLogging = 1;
    Enable = 1;
    WriteOptions();
    auto value = [](const char *key) {
        char buffer[64] = {};
        GetPrivateProfileString("Options", key, "<none>", buffer, sizeof buffer, "TIKORA.INI");
        return std::string(buffer);
    };
    EXPECT_EQ(value("Logging"), "0");
    EXPECT_EQ(value("LogFileName"), "other.log");
    EXPECT_EQ(value("ErrorLevel"), "0");
    EXPECT_EQ(value("DefPeriod"), "2");
    EXPECT_EQ(value("Warning"), "0");
    EXPECT_EQ(value("SysLogging"), "1");
    // Enable stays 0 in the file although the global is 1.
    EXPECT_EQ(value("Enable"), "0") << "Enable is written by Disable/Enable only";
    EXPECT_EQ(value("ShowLogWindow"), "1");
    EXPECT_EQ(value("WindowPos"), "1,2,3,4");
}

}  // namespace
