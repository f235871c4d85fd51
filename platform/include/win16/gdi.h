// GDI for the screen: device contexts of the process's own windows, the
// white stock brush, text metrics and text. Text is drawn black on a white
// cell in the desktop's sans-serif font. What a window draws lands in its
// surface and is shown when the paint (or the borrowed context) ends.
#pragma once

#include "win16/types.h"

// What BeginPaint hands the window procedure.
struct PAINTSTRUCT {
    HDC hdc;                  // the context to paint with
    BOOL fErase;              // the background still needs erasing (WM_ERASEBKGND did not)
    RECT rcPaint;             // the part of the client area to paint, client coordinates
    BOOL fRestore;            // reserved
    BOOL fIncUpdate;          // reserved
    BYTE rgbReserved[16];     // reserved
};

// What GetTextMetrics answers about the context's font, in pixels.
struct TEXTMETRIC {
    int tmHeight;            // ascent + descent: the height of one line
    int tmAscent;            // above the base line
    int tmDescent;           // below the base line
    int tmInternalLeading;   // room for accents inside tmHeight
    int tmExternalLeading;   // extra room the font suggests between lines
    int tmAveCharWidth;      // average width of a character
    int tmMaxCharWidth;      // the widest character
    int tmWeight;            // 100 (thin) .. 900 (black); 400 normal, 700 bold
    BYTE tmItalic;           // nonzero: italic
    BYTE tmUnderlined;       // nonzero: underlined
    BYTE tmStruckOut;        // nonzero: struck out
    BYTE tmFirstChar;        // first character the font has
    BYTE tmLastChar;         // last character the font has
    BYTE tmDefaultChar;      // drawn for characters it lacks
    BYTE tmBreakChar;        // the word break character
    BYTE tmPitchAndFamily;   // TMPF_FIXED_PITCH set for variable pitch; FF_* family
    BYTE tmCharSet;          // ANSI_CHARSET
    int tmOverhang;          // extra width of synthesized bold or italic
    int tmDigitizedAspectX;  // horizontal resolution, dots per inch
    int tmDigitizedAspectY;  // vertical resolution, dots per inch
};

#define TMPF_FIXED_PITCH 0x01  // set when the pitch is variable
#define FF_SWISS 0x20
#define FF_MODERN 0x30
#define ANSI_CHARSET 0

// Stock objects: the white brush is the one there is.
#define WHITE_BRUSH 0

// DrawText formats.
#define DT_TOP 0x0000
#define DT_LEFT 0x0000
#define DT_CENTER 0x0001
#define DT_RIGHT 0x0002
#define DT_VCENTER 0x0004
#define DT_BOTTOM 0x0008
#define DT_SINGLELINE 0x0020
#define DT_NOCLIP 0x0100
#define DT_EXTERNALLEADING 0x0200
#define DT_CALCRECT 0x0400
#define DT_NOPREFIX 0x0800

// Device contexts of the process's own windows; null for any other window.
HDC GetDC(HWND w);
int ReleaseDC(HWND w, HDC dc);  // 1: released, 0: not a context of that window
HDC BeginPaint(HWND w, PAINTSTRUCT *ps);
BOOL EndPaint(HWND w, const PAINTSTRUCT *ps);

// A stock object, as a window class's background; null for one there is not.
HGDIOBJ GetStockObject(int object);

// Text.
BOOL GetTextMetrics(HDC dc, TEXTMETRIC *tm);
// Lines end at "\n" (a "\r" before it is dropped); each is placed in the
// rectangle by the DT_* flags. Answers the height of the text, 0 on failure.
// count -1: up to the terminating zero.
int DrawText(HDC dc, LPCSTR text, int count, RECT *rect, UINT format);

// One line with tabs: a tab moves on to the next stop. No stops (count 0):
// every eight average character widths; one stop: every that many pixels;
// several: at those pixels, and a tab beyond the last one takes the width of
// a blank. Stops count from tabOrigin. Answers the drawn size,
// MAKELONG(width, height); 0 on failure.
LONG TabbedTextOut(HDC dc, int x, int y, LPCSTR text, int count, int tabCount, const int *tabStops,
                   int tabOrigin);
// The size TabbedTextOut would draw, stops counting from the text's start,
// without drawing: MAKELONG(width, height); 0 on failure.
DWORD GetTabbedTextExtent(HDC dc, LPCSTR text, int count, int tabCount, const int *tabStops);

// Window rectangle from the client rectangle a window of this style shall
// have: the rectangle MoveWindow takes. The layer's windows carry no frame,
// caption or menu bar inside that rectangle (a window manager frames them
// outside it), so for them the two rectangles are the same.
BOOL AdjustWindowRect(RECT *rect, DWORD style, BOOL menu);

// ------------------------------------------------------------ printers --
// A printer context: CreateDC(device, driver, port, nullptr) as the WIN.INI
// "device" entry names it. Driver "pdf": the port is the PDF file written;
// any other driver: the system (CUPS) printer called device. Null when the
// printer is not known or the names are missing. The resolution is fixed
// at 300 dots per inch on Letter paper with half-inch margins, so the same
// text paginates the same way on every machine.
HDC CreateDC(LPCSTR driver, LPCSTR device, LPCSTR port, const void *initData);
BOOL DeleteDC(HDC dc);  // a printer context; a document still open is ended

// Device capabilities of a printer context.
#define HORZRES 8      // printable width, device units
#define VERTRES 10     // printable height, device units
#define LOGPIXELSX 88  // device units per inch
#define LOGPIXELSY 90
int GetDeviceCaps(HDC dc, int index);  // 0 for an index not known or another context

// Called by the printer context while a document is made (after every line
// drawn and at every page end): FALSE stops the job; nothing is printed.
// (The program names its own procedure ABORTPROC, hence this type's name.)
typedef BOOL (*PRINTABORTPROC)(HDC dc, int code);
#define SP_ERROR (-1)

// What StartDoc is told about the document.
struct DOCINFO {
    int cbSize;           // size the caller filled in (10 on the old platform; not checked)
    LPCSTR lpszDocName;   // the document's name (the PDF's title)
    LPCSTR lpszOutput;    // null: the context's own output; else a PDF file to write instead
};

int SetAbortProc(HDC dc, PRINTABORTPROC proc);  // > 0 done, SP_ERROR for no printer context
int StartDoc(HDC dc, const DOCINFO *info);  // a job number > 0, SP_ERROR on failure
int StartPage(HDC dc);                      // > 0 done, 0 on failure
int EndPage(HDC dc);                        // > 0 done, < 0 on failure
int EndDoc(HDC dc);                         // > 0 done, < 0 on failure

// The printer escapes of the older platform. NEWFRAME ends the page (the
// next drawing starts another); SETABORTPROC takes the abort procedure as input;
// STARTDOC takes the document name as input and its length as count.
#define NEWFRAME 1
#define SETABORTPROC 9
#define STARTDOC 10
#define ENDDOC 11
int Escape(HDC dc, int escape, int count, LPCSTR input, void *output);  // 0: escape not known
