// The help engine: WinHelp and the one help viewer of the process.
//
// A help file is HTML. Every topic a program asks for by keyword is marked
// by an anchor whose name attribute holds the keyword as written, blanks
// included: <a name="Adding tasks"></a>. Keywords compare without regard to
// case. A topic asked for by context number n is the anchor named by the
// decimal number: <a name="42"></a>. The top of the file is its contents.
#pragma once

#include <string>
#include <vector>

#include "win16/types.h"

#define HELP_CONTEXT 0x0001     // data: a context number
#define HELP_QUIT 0x0002        // the program no longer needs help
#define HELP_INDEX 0x0003       // show the contents
#define HELP_CONTENTS 0x0003
#define HELP_HELPONHELP 0x0004  // the viewer's own help; no file needed
#define HELP_KEY 0x0101         // data: a pointer to the keyword text

// Shows help in the viewer, a modeless top-level window reused by every
// call; it works while the program's message loop runs. The file is looked
// for the way OpenFile looks for it. A file that cannot be found, read or
// is no help file is reported in a message box (caption "Help") owned by w
// and answers FALSE; so does an unknown command. HELP_QUIT and
// HELP_HELPONHELP never look for the file.
BOOL WinHelp(HWND w, LPCSTR file, UINT command, UINT_PTR data);

namespace win16::test {

// What the viewer shows now.
struct HelpView {
    bool visible = false;    // the viewer window is open
    std::string title;       // its caption
    std::string file;        // the help file's name as the program gave it; "" for help on help
    std::string path;        // where that name was found; "" for help on help
    std::string anchor;      // the anchor shown, as written in the file; "" for the top
    std::string missingKey;  // the keyword that was not found ("" when none)
    std::string topLine;     // the text of the first line at the top of the view
    std::string text;        // the whole document as plain text
};
HelpView CurrentHelp();

// One WinHelp call, as the program made it.
struct HelpRequest {
    HWND owner;        // the window that asked
    std::string file;  // the file name ("" for null)
    UINT command;      // HELP_*
    std::string key;   // the keyword of HELP_KEY ("" otherwise)
    UINT_PTR data;     // the data as given (other commands)
};
// Every call since the last ClearHelpRequests, in order.
std::vector<HelpRequest> HelpRequests();
void ClearHelpRequests();

// Acting as the user on the viewer: its two buttons, a link to an anchor
// of the current file, the close box. False when the viewer is not open
// (or, for a link, the anchor is not in the file).
bool PressHelpContents();
bool PressHelpBack();
bool FollowHelpLink(const std::string &anchor);
bool CloseHelpViewer();

}  // namespace win16::test
