// WIN.INI changes: whoever rewrites the file (this process, another one, an
// editor), the process's top-level windows get WM_WININICHANGE. Writers
// replace the file by renaming, so the directory is watched as well as the
// file, and a short pause lets a burst of events settle into one notice.
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

#include <sys/stat.h>

#include <fstream>
#include <map>
#include <sstream>

#include "internal.h"
#include "win16/ascii.h"
#include "win16/kernel.h"

namespace win16::user {
namespace {

constexpr int kSettleMs = 150;

// What tells one version of the file from another.
struct Stamp {
    bool exists = false;  // the file is there
    off_t size = 0;       // its length
    timespec mtime{};     // when it was last written
    ino_t inode = 0;      // a rename puts a new file in place

    bool operator==(const Stamp &o) const {
        return exists == o.exists && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec && inode == o.inode;
    }
};

using Sections = std::map<std::string, std::string>;  // lower-case name -> its lines

std::string path;
Stamp last;
Sections lastSections;
QFileSystemWatcher *watcher = nullptr;
QTimer *settle = nullptr;
std::string changedSection;  // what lParam points to while the notice is sent

Stamp StampOf(const std::string &file) {
    Stamp s;
    struct stat st {};
    if (stat(file.c_str(), &st) != 0) return s;
    s.exists = true;
    s.size = st.st_size;
    s.mtime = st.st_mtim;
    s.inode = st.st_ino;
    return s;
}

Sections SectionsOf(const std::string &file) {
    Sections out;
    std::ifstream in(file);
    std::string line, current;
    while (std::getline(in, line)) {
        size_t start = line.find_first_not_of(" \t");
        if (start != std::string::npos && line[start] == '[') {
            size_t end = line.find(']', start);
            current = line.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
            current = win16::Fold(current);
            out[current];
            continue;
        }
        out[current] += line + '\n';
    }
    return out;
}

void Rewatch() {
    QString file = QString::fromStdString(path);
    if (QFileInfo::exists(file) && !watcher->files().contains(file)) watcher->addPath(file);
}

void Check() {
    Rewatch();
    Stamp now = StampOf(path);
    if (now == last) return;
    last = now;
    Sections sections = SectionsOf(path);
    // Name the section when exactly one changed; otherwise say "any".
    std::vector<std::string> changed;
    for (auto &[name, body] : sections)
        if (!lastSections.count(name) || lastSections[name] != body) changed.push_back(name);
    for (auto &[name, body] : lastSections)
        if (!sections.count(name)) changed.push_back(name);
    lastSections = std::move(sections);
    LPARAM lParam = 0;
    if (changed.size() == 1 && !changed.front().empty()) {
        changedSection = changed.front();
        lParam = reinterpret_cast<LPARAM>(changedSection.c_str());
    }
    SendToTopLevel(WM_WININICHANGE, 0, lParam);
}

}  // namespace

void StartWinIniWatch() {
    if (watcher) return;
    char dir[4096];
    GetWindowsDirectory(dir, sizeof dir);  // makes the directory if it is new
    path = ProfilePath("WIN.INI");
    if (path.empty()) return;
    last = StampOf(path);
    lastSections = SectionsOf(path);
    watcher = new QFileSystemWatcher;
    settle = new QTimer;
    settle->setSingleShot(true);
    settle->setInterval(kSettleMs);
    QObject::connect(settle, &QTimer::timeout, [] { Check(); });
    QObject::connect(watcher, &QFileSystemWatcher::fileChanged, [] { settle->start(); });
    QObject::connect(watcher, &QFileSystemWatcher::directoryChanged, [] { settle->start(); });
    watcher->addPath(QFileInfo(QString::fromStdString(path)).absolutePath());
    Rewatch();
}

}  // namespace win16::user
