// Printers: printer DCs on Cairo PostScript, EPS and PDF surfaces at a chosen resolution,
// the document and page calls with an abort procedure, output to a file or to a CUPS queue,
// and the printer list in the "device,driver,port" form.
#pragma once
#include <string>
#include <vector>

#include "plot/platform/win_gdi.h"

constexpr int CCHDEVICENAME = 32;
constexpr int SP_ERROR = -1;
constexpr int SP_APPABORT = -2;
constexpr int SP_USERABORT = -3;
constexpr short DMORIENT_PORTRAIT = 1;
constexpr short DMORIENT_LANDSCAPE = 2;
constexpr short DMPAPER_LETTER = 1;
constexpr short DMPAPER_A4 = 9;
constexpr short DMCOLOR_MONOCHROME = 1;
constexpr short DMCOLOR_COLOR = 2;
constexpr DWORD DM_ORIENTATION = 0x00000001;
constexpr DWORD DM_PAPERSIZE = 0x00000002;
constexpr DWORD DM_COPIES = 0x00000100;
constexpr DWORD DM_PRINTQUALITY = 0x00000400;
constexpr DWORD DM_COLOR = 0x00000800;
constexpr DWORD DM_YRESOLUTION = 0x00002000;
constexpr DWORD DM_IN_BUFFER = 8;
constexpr DWORD DM_IN_PROMPT = 4;
constexpr DWORD DM_OUT_BUFFER = 2;
constexpr int IDOK_PRINTER = 1;

// The device-mode fields the program reads and sets.
struct DEVMODE {
    char dmDeviceName[CCHDEVICENAME];
    WORD dmSpecVersion;
    WORD dmSize;
    DWORD dmFields;
    short dmOrientation;
    short dmPaperSize;
    short dmCopies;
    short dmPrintQuality;  // dots per inch (x)
    short dmColor;
    short dmYResolution;  // dots per inch (y)
};

struct DOCINFO {
    int cbSize;
    const char* lpszDocName;
    const char* lpszOutput;  // null: the DC's destination; "FILE:" or a path: that file
    const char* lpszDatatype;
    DWORD fwType;
};

using ABORTPROC = BOOL (*)(HDC hdc, int error);
using HANDLE = void*;

// driver "pscript" (PostScript), "eps" or "pdf"; device: a CUPS queue name or any name;
// output: a file path (written at EndDoc), or null/the queue name to send the job to CUPS.
HDC CreateDC(const char* driver, const char* device, const char* output, const DEVMODE* mode);
int SetAbortProc(HDC hdc, ABORTPROC proc);
int StartDoc(HDC hdc, const DOCINFO* info);
int StartPage(HDC hdc);
int EndPage(HDC hdc);
int EndDoc(HDC hdc);
int AbortDoc(HDC hdc);

// Printer list from CUPS: entries "queue,pscript,queue"; empty (never failing) without a server.
std::vector<std::string> gdi_printer_list();
// "[windows] device" and "[devices]" answers built from that list; other sections answer
// with the default. key null: the keys, each NUL-terminated, then one more NUL.
DWORD GetProfileString(const char* section, const char* key, const char* def, char* out, DWORD size);

BOOL OpenPrinter(const char* name, HANDLE* printer, void* defaults);
BOOL ClosePrinter(HANDLE printer);
// Fills `out` with the device's defaults (letter, portrait, 300 dpi, colour) updated from `in`
// when DM_IN_BUFFER is given; with neither buffer flag it answers the DEVMODE size.
LONG DocumentProperties(HWND hwnd, HANDLE printer, const char* device, DEVMODE* out,
                        const DEVMODE* in, DWORD mode);
// Last reason a print call failed ("" when none), for the program's messages and the tests.
const char* gdi_print_error();
