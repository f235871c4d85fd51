// Purging the activity log: the file is deleted, and with logging on a new
// log begins at once with the note of the purge.
#include "tikora.h"

void PurgeLog(HWND owner) {
    if (MessageBox(owner, "Purge current log file?", kAppName, MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    DeleteLogFile();
}

void DeleteLogFile() {
    OFSTRUCT of{};
    if (OpenFile(ResolveLogPath().c_str(), &of, OF_DELETE) < 0) {
        ReportError("Whooops. Couldn't purge that log file.", MB_ICONEXCLAMATION);
        return;
    }
    if (Logging) AppendLog("Log file purged.");
}
