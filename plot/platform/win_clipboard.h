// The clipboard of the platform layer, holding global-memory blocks of win_system.h. The
// program's formats live in an in-process store; unless running headless, closing the
// clipboard after a change offers them to the desktop: text as UTF-8 with LF line ends, a registered format as a private MIME
// type holding its exact bytes, pictures as placeable metafile bytes and PNG.
#pragma once
#include "plot/platform/win_system.h"
#include "plot/platform/win_types.h"

#include <cstddef>
#include <string>

constexpr UINT CF_TEXT = 1;
constexpr UINT CF_BITMAP = 2;
constexpr UINT CF_METAFILEPICT = 3;
constexpr UINT CF_OEMTEXT = 7;
constexpr UINT CF_DIB = 8;
constexpr UINT CF_UNICODETEXT = 13;

BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
BOOL EmptyClipboard();
// The clipboard takes the block (the caller must not free it); null data is refused.
HGLOBAL SetClipboardData(UINT format, HGLOBAL data);
// The clipboard's own block, valid until the clipboard is emptied; null when absent.
HGLOBAL GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
UINT RegisterClipboardFormat(LPCSTR name);   // the same number for the same name, case-blind
int GetClipboardFormatName(UINT format, LPSTR buf, int size);
UINT EnumClipboardFormats(UINT after);
int CountClipboardFormats();
HWND GetClipboardOwner();

// Offers a picture: the placeable metafile bytes (format "Placeable Metafile") and a PNG of
// the 0x00RRGGBB pixels (format "PNG"). The clipboard must be open.
BOOL win_clipboard_set_picture(const void* placeable_wmf, size_t wmf_bytes, const uint32_t* pixels,
                               int width, int height, int stride_pixels);
// Whether the store is exchanged with the desktop's clipboard (default: not when headless).
void win_clipboard_use_system(bool on);
// Tests: forget the in-process store so the next open reads the desktop's clipboard again,
// and the desktop's text as UTF-8.
void win_clipboard_forget_local();
std::string win_clipboard_system_text();
// Text at the platform boundary: Windows-1252 bytes and UTF-8.
std::string win_1252_to_utf8(const std::string& text);
std::string win_utf8_to_1252(const std::string& text);
// Resets the store, registrations excepted (test fixtures).
void win_clipboard_reset();
