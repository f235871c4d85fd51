// Purging the activity log: the file is deleted, and with logging on a new
// log begins at once with the note of the purge.
#include <filesystem>

#include "tikora.h"

void PurgeLog(HWND owner) {
    if (MessageBox(owner, "Purge current log file?", kAppName, MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    DeleteLogFile();
}

void DeleteLogFile() {
    // Exactly the file AppendLog writes to: no search of other directories
    // for a name that holds no slash, and a directory is no log file.
    std::error_code ec;
    std::string path = ResolveLogPath();
    bool deleted = !std::filesystem::is_directory(path, ec) && std::filesystem::remove(path, ec);
    if (!deleted) {
        ReportError("Whooops. Couldn't purge that log file.", MB_ICONEXCLAMATION);
        return;
    }
    if (Logging) AppendLog("Log file purged.");
}
