// WinHelp and the help viewer: one top-level window per process, reused by
// every call, with Contents and Back. It is an ordinary modeless Qt window,
// so the program's message loop keeps it alive and nothing waits for it.
#include <QApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <set>

#include "helpfile.h"
#include "win16/help.h"
#include "win16/testing.h"
#include "win16/user.h"

namespace win16::help {

namespace {

const char *kBoxCaption = "Help";
const char *kHelpOnHelpTitle = "Help on Help";

// One page of the viewer, enough to show it again for Back.
struct View {
    HelpFile file;       // what is shown (the built-in page has no name)
    QString anchor;      // the anchor at the top, as written in the file; "" for the top
    QString missingKey;  // a keyword the file did not have, told above the contents
};

struct Viewer {
    QPointer<QWidget> window;        // the top-level window, null until first shown
    QTextBrowser *browser = nullptr; // its text, owned by window
    QPushButton *back = nullptr;     // its Back button, owned by window
    View current;                    // what it shows
    std::vector<View> history;       // what Back returns to, latest last
    std::set<HWND> requesters;       // the windows that asked for help and did not quit
};
Viewer viewer;

std::vector<win16::test::HelpRequest> requests;

// Every anchor name of the document shown, in document order.
std::vector<QString> AnchorNames(const QTextDocument *doc) {
    std::vector<QString> names;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        for (const QString &n : block.charFormat().anchorNames()) names.push_back(n);
        for (auto it = block.begin(); !it.atEnd(); ++it)
            for (const QString &n : it.fragment().charFormat().anchorNames()) names.push_back(n);
    }
    return names;
}

// The anchor of html that matches key without regard to case, as written
// in the file; empty when there is none.
QString FindAnchor(const QString &html, const QString &key) {
    if (key.isEmpty()) return {};
    QTextDocument doc;
    doc.setHtml(html);
    for (const QString &name : AnchorNames(&doc))
        if (name.compare(key, Qt::CaseInsensitive) == 0) return name;
    return {};
}

// The file's HTML with a line about a missing keyword put first in its body.
QString WithNotice(const QString &html, const QString &missingKey) {
    if (missingKey.isEmpty()) return html;
    QString notice = QStringLiteral("<p><i>The keyword \"%1\" was not found in this help file. "
                                    "Choose a topic from the contents below.</i></p>")
                         .arg(missingKey.toHtmlEscaped());
    static const QRegularExpression body(QStringLiteral("<body[^>]*>"),
                                         QRegularExpression::CaseInsensitiveOption);
    QRegularExpressionMatch m = body.match(html);
    if (!m.hasMatch()) return notice + html;
    QString out = html;
    out.insert(m.capturedEnd(), notice);
    return out;
}

QString TitleOf(const View &view) {
    return view.file.name.isEmpty() && view.file.path.isEmpty()
               ? QString::fromLatin1(kHelpOnHelpTitle)
               : view.file.name + QStringLiteral(" - Help");
}

void ShowView(View view, bool remember);

void FollowLink(const QUrl &url) {
    bool inFile = url.scheme().isEmpty() && url.path().isEmpty() && url.hasFragment();
    if (!inFile) {
        QDesktopServices::openUrl(url);
        return;
    }
    QString anchor = FindAnchor(viewer.current.file.html, url.fragment(QUrl::FullyDecoded));
    if (anchor.isEmpty()) return;  // a dead link inside the file: stay where we are
    ShowView({viewer.current.file, anchor, {}}, true);
}

void ShowContents() {
    if (viewer.window) ShowView({viewer.current.file, {}, {}}, true);
}

void GoBack() {
    if (viewer.history.empty()) return;
    View previous = std::move(viewer.history.back());
    viewer.history.pop_back();
    ShowView(std::move(previous), false);
}

void MakeWindow() {
    auto *window = new QWidget(nullptr, Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    auto *contents = new QPushButton(QStringLiteral("&Contents"), window);
    auto *back = new QPushButton(QStringLiteral("&Back"), window);
    auto *browser = new QTextBrowser(window);
    browser->setOpenLinks(false);
    QObject::connect(browser, &QTextBrowser::anchorClicked, window, FollowLink);
    QObject::connect(contents, &QPushButton::clicked, window, ShowContents);
    QObject::connect(back, &QPushButton::clicked, window, GoBack);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(contents);
    buttons->addWidget(back);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(window);
    layout->addLayout(buttons);
    layout->addWidget(browser);
    window->resize(560, 440);

    viewer.window = window;
    viewer.browser = browser;
    viewer.back = back;
    viewer.history.clear();
}

void ShowView(View view, bool remember) {
    if (!viewer.window) MakeWindow();
    else if (remember && viewer.window->isVisible()) viewer.history.push_back(viewer.current);
    viewer.current = std::move(view);
    const View &v = viewer.current;
    viewer.window->setWindowTitle(TitleOf(v));
    viewer.browser->setHtml(WithNotice(v.file.html, v.missingKey));
    viewer.back->setEnabled(!viewer.history.empty());
    viewer.window->show();
    viewer.window->raise();
    viewer.window->activateWindow();
    // Anchors can be scrolled to only once the window is shown and laid out.
    if (v.anchor.isEmpty()) viewer.browser->verticalScrollBar()->setValue(0);
    else viewer.browser->scrollToAnchor(v.anchor);
}

void Close() {
    if (!viewer.window) return;
    viewer.window->hide();
    viewer.window->deleteLater();
    viewer.window = nullptr;
    viewer.browser = nullptr;
    viewer.back = nullptr;
    viewer.current = {};
    viewer.history.clear();
    viewer.requesters.clear();
}

bool SameFile(const QString &name) {
    if (!viewer.window || viewer.current.file.path.isEmpty() || name.isEmpty()) return false;
    if (name.compare(viewer.current.file.name, Qt::CaseInsensitive) == 0) return true;
    QString base = name.section(QLatin1Char('/'), -1);
    QString shownBase = viewer.current.file.path.section(QLatin1Char('/'), -1);
    return base.compare(shownBase, Qt::CaseInsensitive) == 0;
}

void Quit(HWND w, const QString &name) {
    viewer.requesters.erase(w);
    // The window that quits may name another edition of its help than the
    // one it opened; once no window needs help any more it closes anyway.
    if (SameFile(name) || viewer.requesters.empty()) Close();
}

// Shows the file's top, a keyword's topic or a context's topic.
BOOL ShowFile(HWND w, const QString &name, const QString &key, bool byKey) {
    HelpFile file;
    if (FileError e = LoadHelpFile(name, &file); e != FileError::kFileOk) {
        QByteArray text = FileErrorText(e, name).toLocal8Bit();
        MessageBox(w, text.constData(), kBoxCaption, MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    View view{file, {}, {}};
    if (byKey) {
        view.anchor = FindAnchor(file.html, key);
        if (view.anchor.isEmpty()) view.missingKey = key;
    }
    viewer.requesters.insert(w);
    ShowView(std::move(view), true);
    return TRUE;
}

}  // namespace

}  // namespace win16::help

using namespace win16::help;

BOOL WinHelp(HWND w, LPCSTR file, UINT command, UINT_PTR data) {
    LPCSTR keyText = command == HELP_KEY ? reinterpret_cast<LPCSTR>(data) : nullptr;
    requests.push_back({w, file ? file : "", command, keyText ? keyText : "",
                        command == HELP_KEY ? 0 : data});
    if (!QApplication::instance()) return FALSE;
    QString name = QString::fromLocal8Bit(file ? file : "");
    switch (command) {
    case HELP_QUIT:
        Quit(w, name);
        return TRUE;
    case HELP_HELPONHELP:
        viewer.requesters.insert(w);
        ShowView({HelpOnHelpFile(), {}, {}}, true);
        return TRUE;
    case HELP_INDEX:
        return ShowFile(w, name, {}, false);
    case HELP_KEY:
        return ShowFile(w, name, QString::fromLocal8Bit(keyText ? keyText : ""), true);
    case HELP_CONTEXT:
        return ShowFile(w, name, QString::number(qulonglong(data)), true);
    default:
        return FALSE;
    }
}

namespace win16::test {

HelpView CurrentHelp() {
    HelpView out;
    if (!viewer.window) return out;
    const View &v = viewer.current;
    out.visible = viewer.window->isVisible();
    out.title = viewer.window->windowTitle().toStdString();
    out.file = v.file.name.toStdString();
    out.path = v.file.path.toStdString();
    out.anchor = v.anchor.toStdString();
    out.missingKey = v.missingKey.toStdString();
    out.topLine = viewer.browser->cursorForPosition(QPoint(1, 1)).block().text().toStdString();
    out.text = viewer.browser->toPlainText().toStdString();
    return out;
}

std::vector<HelpRequest> HelpRequests() { return requests; }
void ClearHelpRequests() { requests.clear(); }

bool PressHelpContents() {
    if (!viewer.window || !viewer.window->isVisible()) return false;
    ShowContents();
    return true;
}

bool PressHelpBack() {
    if (!viewer.window || !viewer.window->isVisible() || !viewer.back->isEnabled()) return false;
    GoBack();
    return true;
}

bool FollowHelpLink(const std::string &anchor) {
    if (!viewer.window || !viewer.window->isVisible()) return false;
    if (FindAnchor(viewer.current.file.html, QString::fromStdString(anchor)).isEmpty()) return false;
    QUrl url;
    url.setFragment(QString::fromStdString(anchor));
    FollowLink(url);
    return true;
}

bool CloseHelpViewer() {
    if (!viewer.window || !viewer.window->isVisible()) return false;
    viewer.window->close();
    return true;
}

}  // namespace win16::test
