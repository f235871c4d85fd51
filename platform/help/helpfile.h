// A help file as the viewer takes it: found by the OpenFile search, read
// whole, and checked to be text.
#pragma once

#include <QString>

namespace win16::help {

// Why a help file could not be had; kFileOk when it could.
enum class FileError {
    kFileOk,
    kNotFound,    // no file of that name where OpenFile looks
    kUnreadable,  // found but it cannot be read
    kNotHelp,     // empty, or binary rather than HTML text
};

// The message for the user, naming the file as the program gave it.
QString FileErrorText(FileError error, const QString &name);

struct HelpFile {
    QString name;  // the name as the program gave it
    QString path;  // where it was found
    QString html;  // the whole file
};

// Finds and reads name; the file in *out when the answer is kFileOk.
FileError LoadHelpFile(const QString &name, HelpFile *out);

// The viewer's own help: how to use the help window.
const HelpFile &HelpOnHelpFile();

}  // namespace win16::help
