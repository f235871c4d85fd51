// The program's entry and its main window, which lives only as an icon: the
// two timers, the window notices, and the way in and out.
#include "tikora.h"
#include "resources/icons.h"

namespace {

constexpr UINT kScanTimer = 1;
constexpr UINT kFlashTimer = 2;
constexpr UINT kFlashPeriod = 1000;  // ms
// Timer 1 fires this long after a minute begins: late enough that the
// clock has surely turned, soon enough that a task starts within about a
// second of its minute.
constexpr int64_t kScanMargin = 200;  // ms

// Timer 2 runs only while the flag is up: an idle scheduler wakes once a
// minute, not once a second.
bool flashing = false;

void StopFlashing(HWND w) {
    if (!flashing) return;
    KillTimer(w, kFlashTimer);
    flashing = false;
}

void OnCreate(HWND w) {
    MainWindow = w;
    IsWin31 = HIBYTE(LOWORD(GetVersion()));
    if (IsWin31) DragAcceptFiles(w, TRUE);
    ReadOptions();
    BuildSystemMenu(w);
    if (Logging) AppendLog("* Tikora started. *");
    FlashFlag = 0;
    StopFlashing(w);
    CurrentTasks = LoadTasks();
    RecordStartMinute();
    // Runs an earlier Tikora started go on without it, or ended unseen.
    FollowEarlierRuns();
    if (!Enable) MessageBox(w, "Tikora is currently disabled.", kAppName, MB_ICONINFORMATION);
    ChooseHelpFile(w);
}

void OnDestroy(HWND w) {
    EndHelp(w);
    LogWaitingReports();
    if (Logging) {
        if (std::string lost = win16::LostDisplay(); !lost.empty())
            AppendLog(FormatText("Lost the display %s.", lost.c_str()));
        AppendLog("* Tikora terminated. *");
    }
    KillTimer(w, kScanTimer);
    KillTimer(w, kFlashTimer);
    flashing = false;
    CurrentTasks.reset();
    MainWindow = nullptr;
    PostQuitMessage(0);
}

void OnClose(HWND w) {
    WritePrivateProfileString(kOptionsSection, "ShowLogWindow",
                              SystemMenuItemChecked(w, IDM_VIEWLOG) ? "1" : "0", kIniFile);
}

void OnTimer(HWND w, UINT id) {
    if (id == kScanTimer) {
        // Set anew from the clock at every firing, so the minutes never drift.
        SetTimer(w, kScanTimer, ScanTimerDelay(SchedulerTimeMs()), nullptr);
        if (!Enable || ScanBusy) {
            // A scheduler ran all the same: nothing due meanwhile was missed
            // for want of one.
            RecordLastScan(SchedulerTime());
            return;
        }
        ScanBusy = 1;
        ScanTasks(GetActiveWindow());
        ScanBusy = 0;
    } else if (id == kFlashTimer) {
        // Errors switched off leave the flag up and the icon as it is; the
        // options dialog sets the flashing going again when they come back.
        if (!FlashFlag || ErrorLevel == 2) {
            StopFlashing(w);
            return;
        }
        FlashWindow(w, TRUE);
    }
}

}  // namespace

LRESULT WNDPROC(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CREATE:
        OnCreate(w);
        return 0;
    case WM_DESTROY:
        OnDestroy(w);
        return 0;
    case WM_CLOSE:
        OnClose(w);
        break;
    case WM_QUERYOPEN:
        return 0;
    case WM_WININICHANGE:
        CurrentTasks = ReloadTasks(CurrentTasks);
        return 0;
    case WM_ACTIVATEAPP:
    case WM_NCLBUTTONDOWN:
        FlashFlag = 0;
        StopFlashing(w);
        FlashWindow(w, FALSE);
        break;
    case WM_OTHERWINDOWCREATED:
        OtherWindowCreated(reinterpret_cast<HWND>(wParam));
        return 0;
    case WM_OTHERWINDOWDESTROYED:
        OtherWindowDestroyed(reinterpret_cast<HWND>(wParam));
        return 0;
    case WM_SYSCOMMAND:
        if (wParam >= IDM_TASKS && wParam <= IDM_HELP_LOGGING) return SystemCommand(w, UINT(wParam));
        break;
    case WM_TIMER:
        OnTimer(w, UINT(wParam));
        return 0;
    case WM_SHOWNEXTREPORT:
        ShowNextReport();
        return 0;
    case WM_DROPFILES: {
        // The dialog takes the first file and lets the drop go.
        FARPROC proc = MakeProcInstance(reinterpret_cast<FARPROC>(&ADDTASKDLGPROC), AppInstance);
        DialogBoxParam(AppInstance, "dlgAddTasks", w, reinterpret_cast<DLGPROC>(proc),
                       DropCreationParam(reinterpret_cast<HDROP>(wParam)));
        FreeProcInstance(proc);
        return 0;
    }
    }
    return DefWindowProc(w, msg, wParam, lParam);
}

HWND CreateMainWindow(HINSTANCE instance) {
    RegisterIcons();
    RegisterDialogs();
    // Programs that tasks start stay in our process tree, so the windows of
    // their children still count as the task's, and their ends reach us.
    win16::AdoptOrphans();
    win16::SetProcessEndHook(TaskProcessEnded);
    WNDCLASS wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = WNDPROC;
    wc.hInstance = instance;
    wc.hIcon = LoadIcon(instance, "icnAppIcon");
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = kAppName;
    RegisterClass(&wc);
    AppInstance = instance;
    return CreateWindow(kAppName, kAppName, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
}

UINT ScanTimerDelay(int64_t nowMs) {
    int64_t intoMinute = (nowMs % 60000 + 60000) % 60000;
    return UINT(60000 - intoMinute + kScanMargin);
}

void RaiseFlashFlag() {
    FlashFlag = 1;
    // A report while the icon flashes already keeps its rhythm.
    if (flashing || !MainWindow || ErrorLevel == 2) return;
    flashing = SetTimer(MainWindow, kFlashTimer, kFlashPeriod, nullptr) != 0;
}

int StartMainWindow(HWND w) {
    // Timer 2 (flashing) is set when a report raises the flag.
    if (!SetTimer(w, kScanTimer, ScanTimerDelay(SchedulerTimeMs()), nullptr)) {
        MessageBox(w, "Too many timers running.", kAppName, MB_ICONHAND);
        return 0;
    }
    ShowWindow(w, SW_SHOWMINNOACTIVE);
    UpdateWindow(w);
    if (GetPrivateProfileInt(kOptionsSection, "ShowLogWindow", 0, kIniFile))
        LogViewerWindow = OpenLogViewer(w);
    return 1;
}

int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR, int) {
    if (previous) {
        MessageBox(nullptr, "You can only run one Tikora at a time.", kAppName, MB_ICONHAND);
        return 0;
    }
    HWND w = CreateMainWindow(instance);
    if (!StartMainWindow(w)) return 0;
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    return int(msg.wParam);
}
