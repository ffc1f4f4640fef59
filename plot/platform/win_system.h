// Files and system: memory blocks with the global/local heap calls, local time, the version,
// the program's path, the private temp folder, the default setup folder and scratch files
// opened without following links.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>

#include "plot/platform/win_types.h"

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;
constexpr UINT LMEM_FIXED = 0x0000;
constexpr UINT LMEM_ZEROINIT = 0x0040;
constexpr UINT LPTR = LMEM_FIXED | LMEM_ZEROINIT;

// Blocks are plain heap buffers; a handle is the block itself, Lock/Unlock only count.
// Handles that are not live blocks are refused.
HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
void* GlobalLock(HGLOBAL h);
BOOL GlobalUnlock(HGLOBAL h);
size_t GlobalSize(HGLOBAL h);
HGLOBAL GlobalFree(HGLOBAL h);  // null on success
HLOCAL LocalAlloc(UINT flags, size_t bytes);
HLOCAL LocalFree(HLOCAL h);

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};
void GetLocalTime(SYSTEMTIME* out);
DWORD GetVersion();  // answers as Windows NT 4.0
int MulDiv(int a, int b, int c);  // a*b/c rounded, -1 when c is 0

// Full path of the running program (from /proc/self/exe); length written, 0 on failure.
DWORD GetModuleFileName(HINSTANCE module, char* out, DWORD size);
// The temp folder with a trailing '/': the first of QUILMERA_TEMP, TEMP, TMP, TMPDIR that is
// set, else /tmp; when that folder is writable by others, a subfolder qmw32-<uid> owned by
// the user with mode 0700 inside it (made and checked). 0 when no safe folder exists.
DWORD GetTempPath(DWORD size, char* out);
// $XDG_CONFIG_HOME/qmw32, else ~/.config/qmw32 (made when missing); "" when there is no home.
std::string sys_default_setup_dir();
// The folder as a private temp folder with a trailing '/': itself when only its owner may
// write to it, else its subfolder qmw32-<uid> (made and checked as for GetTempPath); "" when
// the folder does not exist or no safe folder can be had.
std::string sys_private_temp_dir(const std::string& folder);
// fopen for scratch files: never follows a symbolic link at the last path component; "w"
// modes create the file with mode 0600 when it is new.
FILE* sys_open_scratch(const char* path, const char* mode);
// Opens a file of the user's own for writing, truncated: never through a symbolic link, and
// never a file that is not a regular file owned by the user (that one is left untouched).
// A new file gets mode 0600. Null on refusal or failure.
FILE* sys_open_own_file(const char* path);
// SIGTERM and SIGHUP become WM_ENDSESSION (wParam TRUE) posted to `target`, taken from the
// message loop like any other message; null puts the default actions back.
void win_watch_session_end(HWND target);
