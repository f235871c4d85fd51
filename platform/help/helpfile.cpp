// Finding and reading help files, and the viewer's built-in help page.
#include "helpfile.h"

#include <QFile>

#include "win16/kernel.h"

namespace win16::help {

namespace {

struct ErrorText {
    FileError error;     // the failure
    const char *format;  // its message; %1 is the file name
};
// FileErrorText searches this table in order. An error that is not listed yields an empty string.
constexpr ErrorText kErrorTexts[] = {
    {FileError::kFileOk, ""},
    {FileError::kNotFound, "Cannot find the help file %1."},
    {FileError::kUnreadable, "Cannot read the help file %1."},
    {FileError::kNotHelp, "The file %1 is not a help file."},
};

// The in-page links point to fragments that match the name attributes of the anchors in this same
// page.
const char *kHelpOnHelpHtml = R"html(<html><body>
<h1><a name="Contents"></a>Using Help</h1>
<p>This window shows the help of a program. Choose a topic below, or a
keyword from the program's Help menu.</p>
<ul>
<li><a href="#Moving around">Moving around in help</a></li>
<li><a href="#Topics">Topics and keywords</a></li>
<li><a href="#Closing">Closing help</a></li>
</ul>

<h2><a name="Moving around"></a>Moving around in help</h2>
<p>Underlined words are links: click one to go to the topic it names.
Scroll with the scroll bar, the mouse wheel or the Page Up and Page Down
keys.</p>
<p><b>Contents</b> goes to the beginning of the help file, where its
topics are listed.</p>
<p><b>Back</b> returns to the topic you saw before, one step at a time,
as far back as the moment the help window was opened.</p>

<h2><a name="Topics"></a>Topics and keywords</h2>
<p>A program can open its help file at a topic of its own choice, named by
a keyword. When the help file does not know the keyword, the window shows
the contents and says which keyword it could not find; pick the topic from
the list instead.</p>
<p>The window is reused: whatever the program asks for next appears in
the same window.</p>

<h2><a name="Closing"></a>Closing help</h2>
<p>Close the window with its close box whenever you like; the program
goes on running. A program also closes its help when it ends.</p>
</body></html>
)html";

}  // namespace

QString FileErrorText(FileError error, const QString &name) {
    for (const ErrorText &e : kErrorTexts)
        if (e.error == error) return QString::fromLatin1(e.format).arg(name);
    return {};
}

FileError LoadHelpFile(const QString &name, HelpFile *out) {
    QByteArray local = name.toLocal8Bit();
    OFSTRUCT of{};
    // With OF_EXIST, OpenFile only searches for the file and records the full path it found in
    // szPathName. An empty name counts as not found without any search.
    if (local.isEmpty() || OpenFile(local.constData(), &of, OF_EXIST) == HFILE_ERROR)
        return FileError::kNotFound;
    // The file opened is the path that OpenFile found, not the name as given.
    QFile file(QString::fromLocal8Bit(of.szPathName));
    if (!file.open(QIODevice::ReadOnly)) return FileError::kUnreadable;
    QByteArray bytes = file.readAll();
    // A read failure after the file has opened also counts as unreadable.
    if (file.error() != QFileDevice::NoError) return FileError::kUnreadable;
    // A help file of the old binary format, or anything else that is not
    // text, would only show as noise.
    if (bytes.trimmed().isEmpty() || bytes.contains('\0')) return FileError::kNotHelp;
    // *out is written only on success, so on any error the caller's struct stays as it was.
    out->name = name;
    out->path = file.fileName();
    out->html = QString::fromUtf8(bytes);
    return FileError::kFileOk;
}

const HelpFile &HelpOnHelpFile() {
    // The page is built once, on the first call. Its empty name and path are what mark it as the
    // built-in page.
    static const HelpFile page{QString(), QString(), QString::fromUtf8(kHelpOnHelpHtml)};
    return page;
}

}  // namespace win16::help
