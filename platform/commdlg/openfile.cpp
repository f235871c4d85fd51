// The file chooser: a Qt file dialog run by the layer's modal loop, so the
// queue and the timers keep moving while the user picks a file.
#include <QApplication>
#include <QFileDialog>
#include <QPointer>
#include <QStringList>

#include <algorithm>
#include <cstring>

#include "win16/commdlg.h"
#include "../user/qt.h"
#include "win16/testing.h"
#include "win16/user.h"

namespace {

std::function<std::string(const OPENFILENAME &)> chooserHook;

// Patterns come from a world without letter case in file names; files here
// have it, so each pattern is offered as written and in both cases.
QString QtPatterns(const std::string &patterns) {
    QStringList out;
    for (const QString &p : QString::fromLocal8Bit(patterns.c_str()).split(';', Qt::SkipEmptyParts)) {
        QString trimmed = p.trimmed();
        for (const QString &variant : {trimmed, trimmed.toLower(), trimmed.toUpper()})
            if (!variant.isEmpty() && !out.contains(variant)) out << variant;
    }
    return out.join(' ');
}

// The real chooser; "" when the user cancelled.
std::string RunChooser(const OPENFILENAME &ofn, const std::vector<win16::FileFilter> &filters) {
    if (!QApplication::instance()) return {};
    QWidget *parent = win16::qt::WidgetOf(ofn.hwndOwner);
    if (parent && !parent->isVisible()) parent = nullptr;
    QPointer<QFileDialog> dialog = new QFileDialog(parent);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setWindowTitle(QString::fromLocal8Bit(ofn.lpstrTitle ? ofn.lpstrTitle : "Open"));
    if (ofn.lpstrInitialDir && *ofn.lpstrInitialDir)
        dialog->setDirectory(QString::fromLocal8Bit(ofn.lpstrInitialDir));
    if (ofn.lpstrDefExt && *ofn.lpstrDefExt) dialog->setDefaultSuffix(QString::fromLocal8Bit(ofn.lpstrDefExt));
    QStringList names;
    for (const auto &f : filters)
        names << QString::fromLocal8Bit(f.description.c_str()) + " (" + QtPatterns(f.patterns) + ")";
    if (!names.isEmpty()) {
        dialog->setNameFilters(names);
        DWORD index = ofn.nFilterIndex ? ofn.nFilterIndex : 1;
        if (index <= DWORD(names.size())) dialog->selectNameFilter(names[int(index - 1)]);
    }

    std::string chosen;
    win16::qt::RunQtDialog(dialog, [&](int result) {
        if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
            chosen = dialog->selectedFiles().first().toLocal8Bit().toStdString();
    }, true);
    return chosen;
}

// Where the name and the extension start in a path (0: no extension).
std::pair<WORD, WORD> NameParts(const std::string &path) {
    size_t slash = path.find_last_of('/');
    size_t name = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.find_last_of('.');
    size_t ext = dot == std::string::npos || dot < name ? 0 : dot + 1;
    return {WORD(std::min<size_t>(name, 0xFFFF)), WORD(std::min<size_t>(ext, 0xFFFF))};
}

}  // namespace

namespace win16 {

std::vector<FileFilter> ParseFilterList(LPCSTR list) {
    std::vector<FileFilter> out;
    if (!list) return out;
    // Pairs until an empty description; a description without its pattern
    // (a list cut short) is dropped rather than read past the end.
    while (*list) {
        std::string description = list;
        list += description.size() + 1;
        if (!*list) break;
        std::string patterns = list;
        list += patterns.size() + 1;
        out.push_back({std::move(description), std::move(patterns)});
    }
    return out;
}

}  // namespace win16

BOOL GetOpenFileName(LPOPENFILENAME ofn) {
    if (!ofn || !ofn->lpstrFile || ofn->nMaxFile == 0) return FALSE;
    std::vector<win16::FileFilter> filters = win16::ParseFilterList(ofn->lpstrFilter);
    std::string path = chooserHook ? chooserHook(*ofn) : RunChooser(*ofn, filters);
    if (path.empty()) return FALSE;
    // A path that does not fit is refused whole rather than cut.
    if (path.size() + 1 > ofn->nMaxFile) return FALSE;
    std::memcpy(ofn->lpstrFile, path.c_str(), path.size() + 1);
    auto [name, ext] = NameParts(path);
    ofn->nFileOffset = name;
    ofn->nFileExtension = ext;
    if (ofn->lpstrFileTitle && ofn->nMaxFileTitle) {
        std::string title = path.substr(name);
        size_t n = std::min(title.size(), size_t(ofn->nMaxFileTitle - 1));
        std::memcpy(ofn->lpstrFileTitle, title.data(), n);
        ofn->lpstrFileTitle[n] = 0;
    }
    return TRUE;
}

namespace win16::test {
void SetOpenFileNameHook(std::function<std::string(const OPENFILENAME &)> hook) { chooserHook = std::move(hook); }
}  // namespace win16::test
