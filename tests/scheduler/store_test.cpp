/*
 * Tests for the task store: how a task's line in the [Tasks] section of TIKORA.INI is formatted,
 * saved, read back and refused; how LoadTasks builds a table in file order, ending in an end-mark
 * entry; and how commands are resolved against the programs list and the [extensions] of WIN.INI.
 * Saving goes through FormatTaskLine and the profile functions, and reading goes through ReadTask,
 * which LoadTasks uses for each entry before ResolveCommand rewrites a document's command. Reloads
 * must give what a first load of the same files gives, a handle held elsewhere must keep its old
 * table whole, and the newest load must win when loads nest.
 */
#include "fixture.h"
#include "win16/testing.h"

namespace {

class StoreTest : public SchedulerTest {};

// Fields are taken in the order the line writes them: Entry("A", 1, 0x40, 23, 5, 31, 4, 3, 1, "x")
// formats as "0x01,0x40,23:05,31,4,3,1,x". Each number is narrowed to int16_t.
TaskEntry Entry(const char *title, uint16_t months, uint16_t days, int hour, int minute, int day,
                int period, int show, int oneShot, const char *command) {
    TaskEntry e;
    e.title = title;
    e.command = command;
    e.months = months;
    e.days = days;
    e.hour = int16_t(hour);
    e.minute = int16_t(minute);
    e.day = int16_t(day);
    e.period = int16_t(period);
    e.show = int16_t(show);
    e.oneShot = int16_t(oneShot);
    return e;
}

struct LineCase {
    const char *name;
    TaskEntry entry;
    const char *line;
};

TEST_F(StoreTest, TaskLineIsWrittenByteForByte) {
    // The masks are written 0xfff for 0x0fff, 0x01 for 1 and 0000 for 0, and the day always gets
    // two digits. A command may contain commas, since everything after the seventh comma is the
    // command.
    const LineCase cases[] = {
        {"weekday backup", Entry("Backup", 0x0fff, 0x3e, 7, 30, 0, 0, 7, 0, "c:\\backup\\backup.exe"),
         "0xfff,0x3e,07:30,00,0,7,0,c:\\backup\\backup.exe"},
        {"mask one", Entry("A", 1, 0x40, 23, 5, 31, 4, 3, 1, "x"), "0x01,0x40,23:05,31,4,3,1,x"},
        {"mask zero", Entry("B", 0, 0, 0, 0, 0, 1, 4, 0, "y"), "0000,0000,00:00,00,1,4,0,y"},
        {"command with commas", Entry("C", 0x0fff, 0, 12, 0, 5, 2, 7, 0, "copy a,b c"),
         "0xfff,0000,12:00,05,2,7,0,copy a,b c"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FormatTaskLine(c.entry), c.line);
        ASSERT_EQ(SaveTask(c.entry), 1);
        char value[300] = {};
        // The raw stored value is compared as well as the formatted one, so what lands in the file
        // is exactly the line.
        GetPrivateProfileString("Tasks", c.entry.title.c_str(), "", value, sizeof value, "TIKORA.INI");
        EXPECT_STREQ(value, c.line);

        TaskEntry back;
        // Parsing the stored line must give back every field that was saved.
        ASSERT_EQ(ReadTask(c.entry.title.c_str(), &back), 1);
        EXPECT_EQ(back.command, c.entry.command);
        EXPECT_EQ(back.months, c.entry.months);
        EXPECT_EQ(back.days, c.entry.days);
        EXPECT_EQ(back.hour, c.entry.hour);
        EXPECT_EQ(back.minute, c.entry.minute);
        EXPECT_EQ(back.day, c.entry.day);
        EXPECT_EQ(back.period, c.entry.period);
        EXPECT_EQ(back.show, c.entry.show);
        EXPECT_EQ(back.oneShot, c.entry.oneShot);
    }
    EXPECT_TRUE(LogMessages().empty()) << "saving logs nothing";
}

struct ReadCase {
    const char *name;
    // The entry's value, or nullptr for no such entry.
    const char *value;  // the entry's value; nullptr: no such entry
    int ok;
    const char *command;
    // The entry's title; meta tasks override the default.
    const char *title = "Tea";  // the entry's title
};

TEST_F(StoreTest, ReadTaskAcceptsHandEditedLinesAndRefusesBogusOnes) {
    // 23 bytes of fields plus a 240-byte command, 263 in all, more than one read takes.
    const std::string tooLong = "0xfff,0x7f,9:5,0,0,7,0," + std::string(240, 'x');
    // Hours and minutes need no leading zeros, and the masks need no 0x. A command may be empty
    // only for a title that begins with '#', and even then a comma must follow the one-shot flag.
    const ReadCase cases[] = {
        {"no leading zeros", "0xfff,0x7f,9:5,0,0,7,0,kettle.exe", 1, "kettle.exe"},
        {"masks without prefix", "fff,7f,9:5,0,0,7,0,kettle.exe", 1, "kettle.exe"},
        {"nothing after the seventh comma", "0xfff,0x7f,9:5,0,0,7,0,", 0, nullptr},
        {"missing entry", nullptr, 0, nullptr},
        {"empty value", "", 0, nullptr},
        {"mask not hexadecimal", "zz,0x7f,9:5,0,0,7,0,kettle.exe", 0, nullptr},
        {"missing colon", "0xfff,0x7f,9.5,0,0,7,0,kettle.exe", 0, nullptr},
        {"missing comma", "0xfff,0x7f,9:5,0 0,7,0,kettle.exe", 0, nullptr},
        {"field not a number", "0xfff,0x7f,9:5,0,x,7,0,kettle.exe", 0, nullptr},
        {"nothing after the one-shot flag", "0xfff,0x7f,9:5,0,0,7,0", 0, nullptr},
        {"line longer than one read", tooLong.c_str(), 0, nullptr},
        {"a meta task without a command", "0xfff,0x7f,9:5,0,0,7,0,", 1, "", "#print_log"},
        {"an unknown keyword without one: its run says so", "0xfff,0x7f,9:5,0,0,7,0,", 1, "", "#nonsense"},
        {"a meta task without the one-shot flag", "0xfff,0x7f,9:5,0,0,7,0", 0, nullptr, "#print_log"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The "missing entry" case still writes a file, holding another task, so only the
        // asked-for title is absent.
        if (c.value) WriteFile("TIKORA.INI", std::string("[Tasks]\n") + c.title + "=" + c.value + "\n");
        else WriteFile("TIKORA.INI", "[Tasks]\nOther=0xfff,0x7f,9:5,0,0,7,0,x\n");
        TaskEntry e;
        ASSERT_EQ(ReadTask(c.title, &e), c.ok);
        if (c.ok) {
            EXPECT_EQ(e.title, c.title);
            EXPECT_EQ(e.command, c.command);
        }
    }
}

TEST_F(StoreTest, SaveRefusesALineThatCouldNotBeReadBack) {
    TaskEntry e = Entry("Long", 0x0fff, 0, 1, 2, 0, 0, 7, 0, "");
    // FormatTaskLine with an empty command gives the length of the fields, so this command brings
    // the line to exactly kMaxTaskLine.
    e.command = std::string(kMaxTaskLine - FormatTaskLine(e).size(), 'a');
    EXPECT_EQ(SaveTask(e), 1) << "a line of exactly the longest length is stored";
    e.command += 'a';
    e.title = "Longer";
    // One byte more and the save is refused.
    EXPECT_EQ(SaveTask(e), 0);
    char value[8] = {};
    // A length of 0 shows that nothing at all was written for "Longer".
    EXPECT_EQ(GetPrivateProfileString("Tasks", "Longer", "", value, sizeof value, "TIKORA.INI"), 0);
}

TEST_F(StoreTest, SaveRefusesATitleThatCouldNotBeReadBack) {
    // '=', a leading '[' or ';', and a line break would each be read back as something other than
    // this title.
    for (const char *title : {"a=b", "[x", ";x", "two\nlines"}) {
        SCOPED_TRACE(title);
        EXPECT_EQ(SaveTask(Entry(title, 0x0fff, 0, 1, 2, 0, 0, 7, 0, "x.exe")), 0);
    }
    // No refused save leaves even a partial line behind.
    EXPECT_EQ(ReadFile("TIKORA.INI").find("x.exe"), std::string::npos);
}

TEST_F(StoreTest, LoadTasksBuildsTheTableInFileOrder) {
    WriteFile("TIKORA.INI",
              "[Options]\nWarning=1\n"
              "[Tasks]\n"
              "Hourly=0xfff,0000,07:45,00,1,7,0,a.exe\n"
              "Shown=0xfff,0x3e,07:45,00,0,4,1,b.exe\n"
              "Bogus=0xfff,0x3e,07:45\n"
              "#message=0xfff,0000,12:00,00,2,7,0,Time for lunch\n"
              "Doc=0xfff,0000,12:00,00,2,3,0,readme.txt\n");
    // 0 has reports shown in boxes.
    ErrorLevel = 0;
    TaskTableHandle table = LoadTasks();
    ASSERT_TRUE(table);
    // Four good tasks plus the end mark; the bogus line gets no entry, and TaskCount leaves out
    // the end mark.
    ASSERT_EQ(table->size(), 5u);
    EXPECT_EQ(TaskCount, 4);
    const TaskTable &t = *table;
    EXPECT_EQ(t[0].title, "Hourly");
    // Hourly keeps only its minutes, while Shown's 07:45 becomes 7 × 60 + 45 = 465.
    EXPECT_EQ(t[0].time, 45);
    EXPECT_EQ(t[1].title, "Shown");
    EXPECT_EQ(t[1].time, 465);
    EXPECT_EQ(t[1].days, 0x3e);
    EXPECT_EQ(t[1].show, 4);
    EXPECT_EQ(t[1].oneShot, 1);
    EXPECT_EQ(t[2].title, "#message");
    EXPECT_EQ(t[2].command, "Time for lunch") << "a meta task's command is not checked";
    // readme.txt is not a program, so its association is put before it.
    EXPECT_EQ(t[3].command, "notepad.exe readme.txt");
    for (int i = 0; i < 4; ++i) EXPECT_EQ(t[size_t(i)].endMark, 0);
    EXPECT_EQ(t[4].endMark, 1);
    EXPECT_EQ(t[4].title, "");

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Ignoring bogus task Bogus.");
    EXPECT_EQ(boxes[0].caption, "Tikora");
    EXPECT_EQ(boxes[0].style, UINT(MB_ICONEXCLAMATION));
    EXPECT_EQ(LogMessages(), std::vector<std::string>{"Ignoring bogus task Bogus."});
    EXPECT_NE(ReadFile("TIKORA.INI").find("Bogus=0xfff,0x3e,07:45"), std::string::npos)
        << "a bogus entry stays in the file";
    char value[64] = {};
    GetPrivateProfileString("Tasks", "Doc", "", value, sizeof value, "TIKORA.INI");
    // Only the loaded table holds the resolved command; the file is not rewritten.
    EXPECT_STREQ(value, "0xfff,0000,12:00,00,2,3,0,readme.txt") << "the file keeps the document";
}

// A damaged file: a NUL byte where a title should be hides neither the
// tasks after it nor the sections after it.
TEST_F(StoreTest, DamagedTitleHidesNoOtherTask) {
    using namespace std::string_literals;
    // The s suffix keeps the embedded NUL bytes, which a plain literal would end at.
    WriteFile("TIKORA.INI", "[\0damaged]\nX=1\n[Tasks]\n"
                            "A=0xfff,0x7f,10:00,00,0,7,0,a.exe\n"
                            "\0=junk\n"
                            "B=0xfff,0x7f,11:00,00,0,7,0,b.exe\n"s);
    ErrorLevel = 0;
    TaskTableHandle table = LoadTasks();
    ASSERT_TRUE(table);
    // Only A and B count; the NUL-titled entry is dropped, not loaded.
    ASSERT_EQ(TaskCount, 2);
    EXPECT_EQ((*table)[0].title, "A");
    EXPECT_EQ((*table)[1].title, "B");
    char sections[64];
    GetPrivateProfileString(nullptr, nullptr, "", sections, sizeof sections, "TIKORA.INI");
    // Only the first name of the list is compared: the damaged section is gone and [Tasks] comes
    // first.
    EXPECT_STREQ(sections, "Tasks");
}

TEST_F(StoreTest, TableHoldsMoreThanNineteenTasks) {
    std::string ini = "[Tasks]\n";
    for (int i = 0; i < 45; ++i) ini += "T" + std::to_string(i) + "=0xfff,0x7f,10:00,00,0,7,0,x.exe\n";
    WriteFile("TIKORA.INI", ini);
    TaskTableHandle table = LoadTasks();
    ASSERT_TRUE(table);
    EXPECT_EQ(TaskCount, 45);
    // 45 tasks plus the end mark.
    EXPECT_EQ(table->size(), 46u);
    EXPECT_EQ(table->back().endMark, 1);
    EXPECT_EQ((*table)[44].title, "T44");
}

TEST_F(StoreTest, NoValidTaskGivesNoTable) {
    // An empty file, an empty section, only bogus lines, and a task without a command each give no
    // table.
    for (const char *ini :
         {"", "[Tasks]\n", "[Tasks]\nA=garbage\nB=\n", "[Tasks]\nNoCommand=0xfff,0x7f,09:05,00,0,7,0,\n"}) {
        SCOPED_TRACE(ini);
        WriteFile("TIKORA.INI", ini);
        // Set beforehand so the test proves LoadTasks resets TaskCount to 0.
        TaskCount = 7;
        EXPECT_FALSE(LoadTasks());
        EXPECT_EQ(TaskCount, 0);
    }
}

TEST_F(StoreTest, TitlesThatDifferInCaseNameOneEntry) {
    SaveTask(Entry("Backup", 0x0fff, 0, 1, 0, 0, 0, 7, 0, "old.exe"));
    // Profile keys ignore case, so this save replaces the "Backup" entry rather than adding one.
    SaveTask(Entry("BACKUP", 0x0fff, 0, 2, 0, 0, 0, 7, 0, "new.exe"));
    TaskTableHandle table = LoadTasks();
    ASSERT_TRUE(table);
    EXPECT_EQ(TaskCount, 1);
    EXPECT_EQ((*table)[0].command, "new.exe");
    DeleteTask("backup");
    EXPECT_FALSE(LoadTasks());
    // The log line gives the title as it was passed to DeleteTask.
    EXPECT_EQ(LogMessages(), std::vector<std::string>{"Task `backup' deleted."});
}

TEST_F(StoreTest, DeleteLogsOnlyWithLogging) {
    SaveTask(Entry("A", 0x0fff, 0, 1, 0, 0, 0, 7, 0, "a.exe"));
    Logging = 0;
    DeleteTask("A");
    // With logging off, the delete leaves the log empty, yet the entry is still gone.
    EXPECT_EQ(ReadFile("tikora.log"), "");
    TaskEntry e;
    EXPECT_EQ(ReadTask("A", &e), 0);
}

TEST_F(StoreTest, ReloadReplacesTheTableButLeavesAHeldOneWhole) {
    SaveTask(Entry("A", 0x0fff, 0, 1, 0, 0, 0, 7, 0, "a.exe"));
    CurrentTasks = LoadTasks();
    TaskTableHandle held = CurrentTasks;
    SaveTask(Entry("B", 0x0fff, 0, 1, 0, 0, 0, 7, 0, "b.exe"));
    // The reload gives a new table, while the held handle still sees A and its end mark, 2
    // entries.
    CurrentTasks = ReloadTasks(CurrentTasks);
    ASSERT_TRUE(CurrentTasks);
    EXPECT_EQ(CurrentTasks->size(), 3u);
    EXPECT_EQ(held->size(), 2u);
    EXPECT_EQ((*held)[0].title, "A");
}

// What goes before one command (a document's program) goes before that
// command only.
TEST_F(StoreTest, EachTaskKeepsItsOwnCommand) {
    WriteFile("WIN.INI", "[windows]\nprograms=exe\n[extensions]\ntxt=notepad.exe ^.txt\n");
    WriteFile("TIKORA.INI", "[Tasks]\nDoc=0xfff,0000,12:00,00,2,3,0,readme.txt\n"
                            "#message=0xfff,0000,12:00,00,2,7,0,Time for lunch\n"
                            "Run=0xfff,0000,12:00,00,2,3,0,run.exe\n");
    TaskTableHandle table = LoadTasks();
    ASSERT_TRUE(table);
    ASSERT_EQ(table->size(), 4u);
    EXPECT_EQ((*table)[0].command, "notepad.exe readme.txt");
    // The meta task between them neither gains the document's program nor passes it on to Run.
    EXPECT_EQ((*table)[1].command, "Time for lunch");
    EXPECT_EQ((*table)[2].command, "run.exe");
}

// A reload after an edit gives what a first load of the new files gives,
// and reports bogus lines and unknown types again.
TEST_F(StoreTest, ReloadAfterAnEditReadsWhatChanged) {
    struct Case {
        const char *name;
        std::string tasks, winIni;            // the files of the first load
        std::string newTasks, newWinIni;      // and of the reload
        std::vector<std::string> loaded;      // "title: command" after the reload
        std::vector<std::string> boxes;       // what the reload showed
    };
    const std::string win = "[windows]\nprograms=exe\n[extensions]\ntxt=notepad.exe ^.txt\n";
    const std::string tasks = "[Options]\nWarning=1\n[Tasks]\nDoc=0xfff,0000,12:00,00,2,3,0,readme.txt\n"
                              "Run=0xfff,0000,12:00,00,2,3,0,run.exe\n";
    const Case cases[] = {
        {"an association changed", tasks, win, tasks,
         "[windows]\nprograms=exe\n[extensions]\ntxt=gedit ^.txt\n",
         {"Doc: gedit readme.txt", "Run: run.exe"}, {}},
        {"a line changed", tasks, win,
         "[Options]\nWarning=1\n[Tasks]\nDoc=0xfff,0000,12:00,00,2,3,0,notes.txt\n"
         "Run=0xfff,0000,12:00,00,2,3,0,run.exe\n",
         win, {"Doc: notepad.exe notes.txt", "Run: run.exe"}, {}},
        {"a task above the others", tasks, win,
         "[Options]\nWarning=1\n[Tasks]\nNew=0xfff,0000,01:00,00,2,3,0,new.exe\n"
         "Doc=0xfff,0000,12:00,00,2,3,0,readme.txt\nRun=0xfff,0000,12:00,00,2,3,0,run.exe\n",
         win, {"New: new.exe", "Doc: notepad.exe readme.txt", "Run: run.exe"}, {}},
        {"a title in other letters", tasks, win,
         "[Options]\nWarning=1\n[Tasks]\nDOC=0xfff,0000,12:00,00,2,3,0,readme.txt\n"
         "Run=0xfff,0000,12:00,00,2,3,0,run.exe\n",
         win, {"DOC: notepad.exe readme.txt", "Run: run.exe"}, {}},
        {"nothing changed: a bogus line is reported again",
         tasks + "Bogus=0xfff\n", win, tasks + "Bogus=0xfff\n", win,
         {"Doc: notepad.exe readme.txt", "Run: run.exe"}, {"Ignoring bogus task Bogus."}},
        {"nothing changed: an unknown type warns again",
         tasks + "Photo=0xfff,0000,12:00,00,2,3,0,photo.jpg\n", win,
         tasks + "Photo=0xfff,0000,12:00,00,2,3,0,photo.jpg\n", win,
         {"Doc: notepad.exe readme.txt", "Run: run.exe", "Photo: photo.jpg"},
         {"Warning: photo.jpg is neither a program nor an associated file type."}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile("TIKORA.INI", c.tasks);
        WriteFile("WIN.INI", c.winIni);
        WritePrivateProfileString(nullptr, nullptr, nullptr, "TIKORA.INI");  // read both afresh
        Warning = 1;
        ErrorLevel = 0;  // reports in boxes
        TaskTableHandle first = LoadTasks();
        ASSERT_TRUE(first);
        // A file that changes is written aside and renamed in, as an editor
        // saves it; one that does not is left alone.
        for (const auto &[name, before, text] :
             {std::tuple{"TIKORA.INI", c.tasks, c.newTasks}, std::tuple{"WIN.INI", c.winIni, c.newWinIni}}) {
            // An unchanged file is left untouched, so the reload must see changes only in what was
            // rewritten.
            if (text == before) continue;
            WriteFile(std::string(name) + ".new", text);
            ASSERT_EQ(rename(Path(std::string(name) + ".new").c_str(), Path(name).c_str()), 0);
        }
        // Only the boxes shown by the reload are compared.
        boxes.clear();
        TaskTableHandle table = LoadTasks();
        ASSERT_TRUE(table);
        std::vector<std::string> loaded;
        for (const Task &t : *table)
            if (!t.endMark) loaded.push_back(std::string(t.title) + ": " + std::string(t.command));
        EXPECT_EQ(loaded, c.loaded);
        std::vector<std::string> shown;
        for (const auto &b : boxes) shown.push_back(b.text);
        EXPECT_EQ(shown, c.boxes);
    }
}

struct ResolveCase {
    const char *name;
    const char *command;
    int16_t warning;
    const char *expected;
    bool warned;
};

TEST_F(StoreTest, ResolveCommandChecksTheFileType) {
    // The programs list is compared without case, and the association for txt puts the document in
    // place of ^.txt.
    WriteFile("WIN.INI", "[windows]\nprograms=com EXE Bat pif\n"
                         "[extensions]\ntxt=notepad.exe ^.txt\nwri=write.exe\nTXZ=\n");
    // Only the first word's extension decides; quotes group that word, and a word with no dot
    // counts as a program. For an association, the program, a blank and the whole command as given
    // are joined, which is why leading blanks survive. An empty association and an unknown type
    // warn only when Warning is 1.
    const ResolveCase cases[] = {
        {"no dot", "notepad", 1, "notepad", false},
        {"program in the list", "c:\\tools\\calc.exe /x", 1, "c:\\tools\\calc.exe /x", false},
        {"list compared without case", "RUN.BAT", 1, "RUN.BAT", false},
        {"part of a listed extension", "a.ex", 1, "a.ex", false},
        {"association", "readme.txt", 1, "notepad.exe readme.txt", false},
        {"association by upper-case extension", "README.TXT", 1, "notepad.exe README.TXT", false},
        {"association without a blank", "letter.wri", 1, "write.exe letter.wri", false},
        {"first dot of the program counts", "c:\\apps.new\\tool.exe", 1, "c:\\apps.new\\tool.exe", true},
        {"a program's argument with a dot", "gedit notes.txt", 1, "gedit notes.txt", false},
        {"two arguments with dots", "cp a.txt b.wri", 1, "cp a.txt b.wri", false},
        {"a path argument with dots", "tar czf /b/home.tar.gz ~", 1, "tar czf /b/home.tar.gz ~", false},
        {"an option's value with a dot", "xterm -T Hello.World", 1, "xterm -T Hello.World", false},
        {"a dotted directory", "/home/u/.local/bin/tool x.jpg", 1, "/home/u/.local/bin/tool x.jpg", false},
        {"a program by path with its extension", "./run.bat x.jpg", 1, "./run.bat x.jpg", false},
        {"a quoted program", "\"/opt/My Tools/run\" x.jpg", 1, "\"/opt/My Tools/run\" x.jpg", false},
        {"a quoted document with blanks", "\"/home/u/My Report.txt\"", 1,
         "notepad.exe \"/home/u/My Report.txt\"", false},
        {"a document with arguments", "notes.txt -x", 1, "notepad.exe notes.txt -x", false},
        {"blanks before the document", " \tletter.wri x", 1, "write.exe  \tletter.wri x", false},
        {"an unknown first word with arguments", "photo.jpg a.txt", 1, "photo.jpg a.txt", true},
        {"a quote left open: the start reports it", "\"half open.txt", 1, "\"half open.txt", false},
        {"a quote left open after the document", "photo.jpg \"x", 1, "photo.jpg \"x", false},
        {"quoted words after the document", "photo.jpg \"a b\" \"c\"", 1, "photo.jpg \"a b\" \"c\"", true},
        {"a quote inside the first word", "note\"s\".txt", 1, "notepad.exe note\"s\".txt", false},
        {"unknown type warned", "photo.jpg", 1, "photo.jpg", true},
        {"unknown type quiet", "photo.jpg", 0, "photo.jpg", false},
        {"empty association", "a.txz", 1, "a.txz", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        Warning = c.warning;
        // The command is looked up with Warning as set for each case.
        EXPECT_EQ(ResolveCommand(c.command), c.expected);
        ASSERT_EQ(boxes.size(), c.warned ? 1u : 0u);
        if (c.warned) {
            EXPECT_EQ(boxes[0].text, std::string("Warning: ") + c.command +
                                         " is neither a program nor an associated file type.");
            EXPECT_EQ(boxes[0].caption, "Tikora");
            EXPECT_EQ(boxes[0].style, UINT(MB_ICONEXCLAMATION));
        }
    }
    EXPECT_EQ(ReadFile("tikora.log"), "") << "the warning is not logged";
}

TEST_F(StoreTest, ALongProgramListIsReadWhole) {
    // A list of more than 300 characters, with the extension that matters at its end.
    WriteFile("WIN.INI", "[windows]\nprograms=" + std::string(300, 'q') + " xyz\n");
    EXPECT_EQ(ResolveCommand("tool.xyz"), "tool.xyz");
    EXPECT_TRUE(boxes.empty()) << "the last extension of a long list still counts";
}

TEST_F(StoreTest, TheNewestLoadWinsOverAnOlderOneThatEndsLater) {
    struct Case {
        const char *name;
        std::string newer;                 // [Tasks] written while the older load waits
        std::vector<std::string> titles;   // the table in the end
    };
    const Case cases[] = {
        {"a newer table", "Fresh=0xfff,0x7f,09:00,00,0,7,0,true\n", {"Fresh"}},
        {"no tasks any more", "", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile("TIKORA.INI", "[Tasks]\nOld=0xfff,0x7f,09:00,00,0,7,0,photo.jpg\n"
                                "Once=0xfff,0x7f,09:00,00,0,7,1,true\n");
        Warning = 1;
        int warnings = 0;
        // While the older load waits in its warning, a scan removes a
        // one-shot task and reloads.
        win16::SetMessageBoxHook([&](HWND, const std::string &, const std::string &, UINT) {
            // On the first warning only, the file is rewritten and a nested reload runs, finishing
            // before the outer load resumes.
            if (++warnings == 1) {
                WriteFile("TIKORA.INI", "[Tasks]\n" + c.newer);
                CurrentTasks = ReloadTasks(CurrentTasks);
            }
            return IDOK;
        });
        CurrentTasks = ReloadTasks(CurrentTasks);
        // A single warning: the nested load's file no longer holds photo.jpg.
        EXPECT_EQ(warnings, 1);
        std::vector<std::string> titles;
        if (CurrentTasks)
            for (const Task &t : *CurrentTasks)
                if (!t.endMark) titles.emplace_back(t.title);
        // The outer load ends last, yet the table is the nested one's, and with an empty [Tasks]
        // there is no table at all.
        EXPECT_EQ(titles, c.titles);
        EXPECT_EQ(TaskCount, int(c.titles.size()));
        CurrentTasks = ReloadTasks(CurrentTasks);  // a later load reads the file afresh
        EXPECT_EQ(TaskCount, int(c.titles.size()));
    }
}

}  // namespace
