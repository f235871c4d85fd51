// The scheduler's chief header: program-wide state and every function the
// rooms (core, shell, log) share. Each room keeps its own helpers file-local.
#pragma once

#include <ctime>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "win16/windows.h"

#include "core/task.h"
#include "core/taskline.h"

// ---------------------------------------------------------------- state --
// Main window and shell.
extern HINSTANCE AppInstance;       // the instance WinMain was given
extern HWND MainWindow;             // the icon's window, null before creation
extern BYTE IsWin31;                // minor version: nonzero on 3.1 and later
extern int16_t FlashFlag;           // raised by a soft error report
extern int16_t ScanBusy;            // 1 while a scan from timer 1 runs
extern std::string HelpFileName;    // chosen at creation; empty when none
extern HWND LogViewerWindow;        // the open log viewer, or null
extern HWND InfoWindow;             // the open info window, or null

// Tasks.
extern TaskTableHandle CurrentTasks;  // the current table, null: nothing scheduled
extern int TaskCount;                 // tasks in the table the last load made
extern int16_t PreviousMinute;        // minute of day of the previous scan, -1 before the first

// Settings ([Options] of TIKORA.INI).
extern int16_t Logging;          // nonzero: write the activity log
extern std::string LogFileName;  // the log file's name as the user gave it
extern int16_t ErrorLevel;       // 0 loud, 1 soft, 2 off
extern int16_t DefPeriod;        // period preselected for a new task
extern int16_t Warning;          // warn about commands of no known type
extern int16_t SysLogging;       // log other programs' windows opening and closing
extern int16_t Enable;           // scheduling on (1) or off (0)
extern int16_t CatchUp;          // start runs missed while no scheduler ran (1) or not (0)

// The log.
extern bool LogChanged;  // set by every entry written; the viewer clears it

// Names and texts that several rooms use.
inline constexpr const char *kAppName = "Tikora";
inline constexpr const char *kIniFile = "TIKORA.INI";
inline constexpr const char *kTasksSection = "Tasks";
inline constexpr const char *kOptionsSection = "Options";

// ------------------------------------------------------------------ text --
// printf into a string of whatever length the text needs: nothing is cut.
std::string FormatText(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Room for a setting, a WIN.INI value or a window caption: far more than
// any of them holds, so none is cut where the old fixed buffers would cut.
inline constexpr int kTextBuffer = 4096;

// ----------------------------------------------------------------- clock --
// Local time as the scheduler sees it; tests replace the source.
std::time_t SchedulerTime();
int64_t SchedulerTimeMs();  // the same clock in milliseconds (a test's source gives whole seconds)
void SetClockSource(std::function<std::time_t()> source);  // empty: the real clock

// ----------------------------------------------------------------- store --
int ReadTask(const char *title, TaskEntry *entry);
int SaveTask(const TaskEntry &entry);  // 0: refused, the entry would not read back whole
int DeleteTask(const char *title);  // 0: the entry could not be removed (reported)
TaskTableHandle LoadTasks();
TaskTableHandle ReloadTasks(TaskTableHandle old);
std::string ResolveCommand(const std::string &command);
std::vector<std::string> TaskTitles();           // the keys of [Tasks] in file order
Task TaskFromEntry(const TaskEntry &entry);      // the scan's record; the command as stored
// The file-type check without the warning: false when the command is of no
// known type (resolved then holds it unchanged).
bool ResolveKnownCommand(const std::string &command, std::string *resolved);
std::string BogusTaskText(const std::string &title);
std::string UnknownTypeText(const std::string &command);

// ------------------------------------------------------------------ scan --
// At window creation: the start's minute counts as scanned, so the first
// scan starts what falls due after it (the start minute itself starts
// nothing); that scan's catch-up covers what was missed up to the start.
void RecordStartMinute();
void ScanTasks(HWND owner);
int16_t MinuteOfDay();
int DateMatches(uint16_t monthBit, int16_t dayOfMonth, uint16_t weekdayBit, const Task &task);
// The local minute and date a scan at a moment sees.
struct ScanMoment {
    int16_t minute;       // minute of the day, 0..1439
    uint16_t weekdayBit;  // 1 << weekday, Sunday = bit 0
    int16_t dayOfMonth;   // 1..31
    uint16_t monthBit;    // 1 << month, January = bit 0
};
ScanMoment ScanMomentAt(std::time_t when);
// 1 when the task's time lies after the minute old and up to now (with the
// wraps of the hour and of midnight), else 0.
int TimeDue(const Task &task, int16_t old, int16_t now);
// 1 when a scan at now, following a scan at the minute old, starts the task.
int TaskDue(const Task &task, const ScanMoment &now, int16_t old);

// -------------------------------------------------------------- schedule --
// The first minute after `after` at which the minute scan would start the
// task, or -1 when it never would (searched kNextStartYears ahead, far enough
// for a 29 February across a century that skips it).
inline constexpr int kNextStartYears = 8;
std::time_t NextStart(const Task &task, std::time_t after);
// The schedule in words: "at 07:30 on Mon-Fri in every month".
std::string ScheduleText(const Task &task);

// ---------------------------------------------------------------- launch --
// lateDue: the missed due time of a late start (catch-up), else -1.
void RunTask(HWND owner, const Task &task, std::time_t lateDue = -1);
void AddInstance(UINT_PTR h);
int RemoveInstance(UINT_PTR h);
int FindInstance(UINT_PTR h);
void ClearInstances();
void OtherWindowCreated(HWND w);
void OtherWindowDestroyed(HWND w);
void TaskProcessEnded(HINSTANCE instance);
std::string WinExecErrorMessage(unsigned code);
extern const char *const kMilestoneText;

// The line that reports how a task's process ended: empty for a success.
std::string FailureText(const std::string &title, int waitStatus, const std::string &lastLine);

// ---------------------------------------------------------------- output --
// A task's output: the last kOutputCap bytes of everything it wrote.
inline constexpr size_t kOutputCap = 64 * 1024;
class TaskOutput {
public:
    void Append(const char *data, size_t size);
    // Bytes written before those appended next, none of them kept.
    void Skip(unsigned long long bytes);
    unsigned long long Total() const { return total_; }  // bytes written, kept or not
    std::string Bytes() const;      // the bytes kept, in order
    // What its file holds: the bytes kept, after a first line saying how
    // much was cut when anything was.
    std::string FileText() const;
    // The last line with more than blanks in it, without the escape
    // sequences of terminals, cut to 200 bytes where a character starts,
    // control characters made blanks; empty if none.
    std::string LastLine() const;

private:
    std::string buffer_;  // at most kOutputCap bytes; a ring from head_ once full
    size_t head_ = 0;
    unsigned long long total_ = 0;
};

// The output file of a run, made anew for each start in the state
// directory; the task writes it itself.
struct RunOutput {
    std::string path;  // the task's output file: <state directory>/<EncodeTitle>.output
    std::string temp;  // the new file's name until the start succeeded
    int write = -1;    // the task's stdout and stderr: appending, holding the file's shared flock
    int keep = -1;     // the scheduler's own descriptor of the file (read and write, no lock)
};
// False (error says why, nothing reported) when it cannot be made.
bool CreateRunOutput(const std::string &title, RunOutput *out, std::string *error);
// After the start: the file takes the output's name; the write end is closed.
bool PublishRunOutput(RunOutput *out, std::string *error);
void DiscardRunOutput(RunOutput *out);  // after a failed start
// What is kept of an output file: its last kOutputCap bytes, and how much
// was written before them (also when it was cut before).
bool ReadKeptOutput(int fd, TaskOutput *out);
bool KeptOutputText(const std::string &path, std::string *text);  // false: errno says why
// True while the task or a descendant still holds the file's write end.
bool OutputHeld(int fd);
// Cuts the file to what is kept once nobody writes it any more, unless a
// later run's output has its name now. True: nothing more to do for it.
bool FinishOutput(const std::string &path, int fd);
// Gives back the disk blocks of what will never be kept (before *freed:
// given back already).
void FreeUnkeptOutput(int fd, off_t *freed);

// ---------------------------------------------------------------- follow --
// The outputs of runs, followed until the run is over; the descriptor is
// the follower's. Answers an id, never 0.
unsigned long long FollowOutput(const std::string &path, int fd);
bool FollowedOutput(unsigned long long id, TaskOutput *out);  // what is kept of it now
void FollowedRunEnded(unsigned long long id);  // its process ended: the output is finished when free
// At start: takes the state an earlier version kept, ends as unknown the
// runs whose process is gone unseen, and follows the others.
void FollowEarlierRuns();
void KeepFollowing();   // the periodic look (a timer of its own calls it)
void ForgetFollowed();  // for a fresh start

// ------------------------------------------------------------- statefile --
// The state directory: $XDG_STATE_HOME/tikora, else ~/.local/state/tikora;
// in it, one directory per task file.
std::string StateRoot();
std::string TaskFilePath();  // the task file's full path, its directory resolved
// A task file's path as a directory name: "home-ann-.config-tikora-TIKORA.INI".
std::string StateName(const std::string &taskFile);
std::string StateDirectory();  // the task file's own
// Where its state is read: its own directory, or, until that exists, the
// state directory itself, where an earlier version kept it.
std::string ReadingStateDirectory();
// Creates them (0700) when missing; false, and error says why.
bool MakeStateDirectory(std::string *error);
bool ReadStateFile(const std::string &name, std::string *text);  // false: missing or unreadable
// Replaces a state file (0600) with what change makes of its text, under
// its lock; false after reporting.
bool UpdateStateFile(const std::string &name, const std::function<std::string(const std::string &)> &change);
bool WriteStateFile(const std::string &name, std::string_view text);
void ReportStateFailure(const std::string &why);  // once until writing works again
// Moves what an earlier version kept in the state directory itself into
// this task file's directory, unless it has its own state already.
void MoveEarlierState();
std::string OutputFileName(const std::string &title);  // "<EncodeTitle>.output"
std::string OutputPath(const std::string &title);  // the file of its last run's output
std::vector<std::string> StateOutputFiles();  // the paths of the output files
// A title as a file name: bytes other than letters, digits, '-', '_' and
// '.' (and a leading '.') as %XX; a very long one cut and a hash added.
std::string EncodeTitle(const std::string &title);
std::string PercentEncode(const std::string &title);  // the same, never cut
bool DecodeTitle(const std::string &name, std::string *title);  // false: not a PercentEncode

// --------------------------------------------------------------- outcome --
// A task's last start and how it ended.
struct LastRun {
    enum Outcome { Running, Ok, Failed, Signal, Unknown };
    std::time_t start = 0;
    Outcome outcome = Running;
    int code = 0;                      // the exit status or the signal
    win16::ProcessIdentity process{};  // of a run going on; pid 0 when not known
};
LastRun OutcomeOfStatus(std::time_t start, int waitStatus);
std::map<std::string, LastRun> ReadLastRuns();  // by title; empty when none is kept
// onlyReplacing: only while the task's record is that one. True: recorded.
bool RecordLastRun(const std::string &title, const LastRun &run, const LastRun *onlyReplacing = nullptr);
// A run recorded as going on whose process is gone: its outcome is unknown.
bool RunGone(const LastRun &run);
// "2026-12-17 03:00 failed (3)", "... ok", "... signal KILL", "... running", "... unknown".
std::string LastRunText(const LastRun &run);
std::string SignalName(int sig);  // "KILL"
std::string LocalMinuteText(std::time_t t);  // "2026-12-17 03:00"
// The time of the last minute scan of this task file's scheduler (or of
// one that was disabled), for the runs missed while none ran.
bool ReadLastScan(std::time_t *when);
void RecordLastScan(std::time_t when);

// -------------------------------------------------------------- catch-up --
inline constexpr std::time_t kCatchUpDays = 7;
// The latest time after `after` and up to `now` at which the task was due,
// or -1 when there was none.
std::time_t LastMissedDue(const Task &task, std::time_t after, std::time_t now);
// At the first scan: starts once each task (not a meta task) due while no
// scheduler ran, in the last kCatchUpDays days, and not started since.
// Answers the one-shot tasks it started, for removal.
std::vector<const Task *> CatchUpMissedRuns(HWND owner, const TaskTable &table, std::time_t now);

// ------------------------------------------------------------------ meta --
extern const char *const MetaKeywords[];  // six keywords, then ""
int16_t FindMetaKeyword(const char *text);
void RunMetaTask(HWND owner, const Task &task);

// -------------------------------------------------------------- settings --
void ReadOptions();
void WriteOptions();

// ------------------------------------------------------------------- log --
std::string CurrentTimeText();
std::string ResolveLogPath();
int AppendLog(const std::string &text);
// Entries the log file would not take are kept (up to 1,000) and written
// ahead of the next one that it takes; this forgets them, and the reports
// waiting for their box, for a fresh start.
void ForgetUnwrittenLog();
// A loud report (a box) that comes while another's box is up waits, in
// order; the main window shows the next on WM_SHOWNEXTREPORT.
void ReportError(const std::string &text, UINT icon);
inline constexpr UINT WM_SHOWNEXTREPORT = WM_USER + 0x100;
void ShowNextReport();
void LogWaitingReports();  // at the end: the waiting reports' entries, without their boxes
void PurgeLog(HWND owner);  // asks first
void DeleteLogFile();       // at once

// --------------------------------------------------------------- dialogs --
void RegisterDialogs();  // the templates, by name, for DialogBox
BOOL ABOUTDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL OPTIONSDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
// The add-task dialog ("dlgAddTasks"). Its creation parameter: 0 for a new
// task, DropCreationParam(drop) for the first file of a drop, else a
// pointer to the title of the task to change (whose bits 16..31 are never
// 0xFFFF: those mark a drop).
BOOL ADDTASKDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
void FillAddTaskDialog(HWND dialog, const TaskEntry &entry);
void EnablePeriodControls(HWND dialog, int16_t period);
int StoreAddTaskDialog(HWND dialog, TaskEntry &entry);  // 1 stored, 0 refused (the user was told)
LPARAM DropCreationParam(HDROP drop);
HDROP DropFromCreationParam(LPARAM param);  // null: not a drop
// The task list dialog ("dlgTaskList").
BOOL TASKDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
void FillTaskList(HWND dialog);
void ShowTaskCount(HWND dialog);

// ------------------------------------------------------------------ help --
// Picks the help file at window creation and stores it in HelpFileName
// (empty, after telling the user, when neither edition is installed).
void ChooseHelpFile(HWND main);
// The name to hand the help engine for one edition: the name itself where
// OpenFile's search finds it (beside the program in the build tree), else
// its path in the data directory of a program installed in programDir
// (<prefix>/bin: <prefix>/share/tikora); empty when neither holds it.
std::string LocateHelpFile(const char *name, const std::string &programDir);
void ShowHelp(HWND main, UINT id, const std::string &helpFile);  // ids 102, 116..120
void EndHelp(HWND main);  // the program no longer needs help

// ---------------------------------------------------------------- viewer --
// The log file's lines, shared by the viewer and a print job: loaded when the
// first holder takes it, freed when the last gives it back. A line longer
// than kLogTextPiece bytes is held as several rows, nothing lost and no
// UTF-8 character cut; a file that ends with a line end has one more, empty,
// row. The text is held as the file has it, in one block, with where each
// row begins beside it.
class LogText {
public:
    LogText() = default;
    LogText(const LogText &) = delete;
    LogText &operator=(const LogText &) = delete;
    ~LogText();

    size_t Count() const { return starts_.empty() ? 0 : starts_.size() - 1; }  // rows
    std::string_view Line(size_t row) const;  // without its line end
    // The row with the most character cells (UTF-8 characters, tabs moving
    // on to the next multiple of eight), likely the widest drawn.
    size_t WidestRow() const { return widest_; }

    // Reads the file whole; false (errno tells why) when it cannot be read.
    bool Load(const std::string &path);
    // Brings the text up to date when the file only grew, reading just what
    // was added; false when the file is not the one loaded, grown longer:
    // then the text is as it was.
    bool Extend(const std::string &path);

private:
    size_t Start(size_t row) const;
    void PushStart(size_t at);
    void AddRow(size_t start, size_t end, bool tabs);
    void AddLine(size_t start, size_t end, bool tabs);  // one row per piece
    void IndexLines(size_t from, size_t to);  // the lines that end in [from, to)
    void Finish();                            // the last line and the end

    char *data_ = nullptr;  // the file's bytes, in memory mapped for them
    size_t size_ = 0;
    size_t capacity_ = 0;   // bytes mapped
    // Where each row starts and, last, where the text ends, as 32-bit
    // offsets; wraps_ lists the first entry of each further 4 GiB.
    std::vector<uint32_t> starts_;
    std::vector<size_t> wraps_;
    size_t open_ = 0;      // start of the line being indexed
    size_t lastLine_ = 0;  // first row of the last line, which may still grow
    size_t columns_ = 0;   // cells of that row
    size_t widest_ = 0;
    std::string path_;     // what was loaded, to know the same file again
    unsigned long device_ = 0, inode_ = 0;
};
using LogTextHandle = std::shared_ptr<const LogText>;
inline constexpr size_t kLogTextPiece = 254;
int AcquireLogText(LogTextHandle *handle);   // line count; -1 (handle null) after telling the user
int ReleaseLogText(LogTextHandle &handle);   // 1: the copy was freed; the handle is null after
int LogTextHolders();                        // how many hold the copy now

HWND OpenLogViewer(HWND owner);  // null when it cannot be made
LRESULT LOGWNDPROC(HWND w, UINT msg, WPARAM wParam, LPARAM lParam);
// One row the latest paint of the viewer drew, for tests.
struct LogRow {
    int x;             // where the line starts, client pixels
    int y;             // top of its row, client pixels
    std::string text;  // the line
    int width;         // how wide it was drawn, pixels
};
std::vector<LogRow> LastLogRows();

// ----------------------------------------------------------------- print --
// Printing LogText: one job at a time; a second one asked for while a job
// runs is refused (logged when logging is on). PrintLog owns the context.
void PrintLogWithSetup(HWND w);          // the Print... command: the printer is chosen first
void PrintLogOnDefaultPrinter(HWND w);   // "#print_log": WIN.INI's "device", no dialog
void PrintLog(HWND owner, HDC dc);       // returns when the job is over
BOOL PRINTDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);  // "dlgPrintCancel"
BOOL ABORTPROC(HDC dc, int code);        // keeps the program running between lines

// ------------------------------------------------------------------ info --
HWND CreateInfoWindow(HWND main);  // null when it cannot be made
LRESULT INFOWNDPROC(HWND w, UINT msg, WPARAM wParam, LPARAM lParam);
// "Up %2d day(s), %2d hour(s) and %2d minute(s)." in one buffer that the
// next call overwrites.
const char *FormatUptime();
// Milliseconds since the system started; 64 bits, so the uptime never wraps.
void SetTickSource(std::function<uint64_t()> source);  // empty: the system's clock
std::string LastInfoText();  // the text of the latest paint, for tests

// ------------------------------------------------------------ terminal --
// The options that answer on the terminal (help, version, autostart,
// catch-up, the GNOME Shell extension, list, output, check). True when the command line was one of
// them, or wrong: the program then ends with *status and no window is made.
// False: start the scheduler.
bool HandleCommandLine(int argc, char **argv, std::ostream &out, std::ostream &err, int *status);
int SetAutostart(bool on, std::ostream &out, std::ostream &err);  // exit status
// Turns the kit's GNOME Shell extension on or off for the user; exit status.
int SetGnomeExtension(bool on, std::ostream &out, std::ostream &err);
// Every task with its schedule and next start after now, soonest first.
int ListTasks(std::ostream &out, std::ostream &err, std::time_t now);
// Bogus entries and commands of no known type: 1 if there is any, else 0.
int CheckTasks(std::ostream &out, std::ostream &err);
// The last run's output of a task: 0, or 1 when there is none (or no such task).
int ShowOutput(const std::string &title, std::ostream &out, std::ostream &err);
// [Options] CatchUp of TIKORA.INI; the exit status.
int SetCatchUp(bool on, std::ostream &out, std::ostream &err);

// ----------------------------------------------------------------- shell --
LRESULT WNDPROC(HWND w, UINT msg, WPARAM wParam, LPARAM lParam);
void BuildSystemMenu(HWND w);
LRESULT SystemCommand(HWND w, UINT id);
bool SystemMenuItemChecked(HWND w, UINT id);  // the windows' own marks: viewer, info
HWND CreateMainWindow(HINSTANCE instance);
int StartMainWindow(HWND w);  // 0: the timers could not be had
// Milliseconds from nowMs (since the epoch) until timer 1 fires next: a
// little after the next wall-clock minute begins.
UINT ScanTimerDelay(int64_t nowMs);
// Raises the flash flag and starts the icon's flashing (timer 2, which runs
// only while the flag is up).
void RaiseFlashFlag();

// Command ids of the system menu.
enum MenuId : UINT {
    IDM_TASKS = 100,
    IDM_OPTIONS = 101,
    IDM_HELP = 102,
    IDM_ABOUT = 103,
    IDM_VIEWLOG = 110,
    IDM_PRINTLOG = 111,
    IDM_PURGELOG = 112,
    IDM_DISABLE = 113,
    IDM_ENABLE = 114,
    IDM_INFO = 115,
    IDM_HELPONHELP = 116,
    IDM_HELP_ADDING = 117,
    IDM_HELP_META = 118,
    IDM_HELP_OPTIONS = 119,
    IDM_HELP_LOGGING = 120,
};
