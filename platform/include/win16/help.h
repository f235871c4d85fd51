// The help engine: WinHelp and the one help viewer of the process.
//
// A help file is HTML. Every topic a program asks for by keyword is marked
// by an anchor whose name attribute holds the keyword as written, blanks
// included: <a name="Adding tasks"></a>. Keywords compare without regard to
// case. A topic asked for by context number n is the anchor named by the
// decimal number: <a name="42"></a>. The top of the file is its contents.
#pragma once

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
