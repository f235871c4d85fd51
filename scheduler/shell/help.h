// The scheduler's help: which edition of its help file to use, the help
// commands of the system menu, and letting go of help at the end.
#pragma once

#include <string>

#include "win16/windows.h"

// Picks the help file at window creation and stores it in HelpFileName
// (empty, after telling the user, when neither edition is installed).
void ChooseHelpFile(HWND main);
// The help menu command id (102, 116..120) for the main window; other ids
// do nothing.
void ShowHelp(HWND main, UINT id, const std::string &helpFile);
// Tells the help engine the program no longer needs it.
void EndHelp(HWND main);
