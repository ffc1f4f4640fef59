// Windows metafiles: a metafile DC that records drawing as metafile records (to a file or to
// memory), metafile handles, and our own player that replays a metafile onto any DC.
#pragma once
#include <cstddef>
#include <cstdint>

#include "plot/platform/win_gdi.h"

// Record functions written and played.
constexpr WORD META_EOF = 0x0000;
constexpr WORD META_SAVEDC = 0x001E;
constexpr WORD META_SETBKCOLOR = 0x0201;
constexpr WORD META_SETBKMODE = 0x0102;
constexpr WORD META_SETMAPMODE = 0x0103;
constexpr WORD META_SETROP2 = 0x0104;
constexpr WORD META_SETPOLYFILLMODE = 0x0106;
constexpr WORD META_SETTEXTCOLOR = 0x0209;
constexpr WORD META_SETWINDOWORG = 0x020B;
constexpr WORD META_SETWINDOWEXT = 0x020C;
constexpr WORD META_SETVIEWPORTORG = 0x020D;
constexpr WORD META_SETVIEWPORTEXT = 0x020E;
constexpr WORD META_OFFSETVIEWPORTORG = 0x0211;
constexpr WORD META_LINETO = 0x0213;
constexpr WORD META_MOVETO = 0x0214;
constexpr WORD META_EXCLUDECLIPRECT = 0x0415;
constexpr WORD META_INTERSECTCLIPRECT = 0x0416;
constexpr WORD META_ARC = 0x0817;
constexpr WORD META_ELLIPSE = 0x0418;
constexpr WORD META_PATBLT = 0x061D;
constexpr WORD META_RECTANGLE = 0x041B;
constexpr WORD META_SETPIXEL = 0x041F;
constexpr WORD META_TEXTOUT = 0x0521;
constexpr WORD META_POLYGON = 0x0324;
constexpr WORD META_POLYLINE = 0x0325;
constexpr WORD META_RESTOREDC = 0x0127;
constexpr WORD META_FILLREGION = 0x0228;
constexpr WORD META_INVERTREGION = 0x012A;
constexpr WORD META_PAINTREGION = 0x012B;
constexpr WORD META_SELECTCLIPREGION = 0x012C;
constexpr WORD META_SELECTOBJECT = 0x012D;
constexpr WORD META_SETTEXTALIGN = 0x012E;
constexpr WORD META_DELETEOBJECT = 0x01F0;
constexpr WORD META_CREATEPENINDIRECT = 0x02FA;
constexpr WORD META_CREATEFONTINDIRECT = 0x02FB;
constexpr WORD META_CREATEBRUSHINDIRECT = 0x02FC;
constexpr WORD META_CREATEREGION = 0x06FF;

// Placeable header key (the 22-byte header some files carry before the metafile bits).
constexpr DWORD WMF_PLACEABLE_KEY = 0x9AC6CDD7;

// METAHEADER as stored (18 bytes, little-endian; fields are read and written one by one).
struct METAHEADER {
    WORD mtType;  // 1 memory, 2 disk
    WORD mtHeaderSize;  // 9 (words)
    WORD mtVersion;  // 0x0300
    DWORD mtSize;  // whole metafile in words
    WORD mtNoObjects;  // object-table size: the most slots ever in use at once
    DWORD mtMaxRecord;  // largest record in words
    WORD mtNoParameters;  // 0
};

// One record handed to an EnumMetaFile callback: size in words, function, parameters.
struct METARECORD {
    DWORD rdSize;
    WORD rdFunction;
    WORD rdParm[1];  // rdSize - 3 words follow
};
// The player's object table for a callback: objectHandle[i] is slot i (null when free).
struct HANDLETABLE {
    HGDIOBJ objectHandle[1];
};
using MFENUMPROC = int (*)(HDC hdc, HANDLETABLE* table, METARECORD* rec, int nobj, LPARAM data);

struct METAFILEPICT {
    LONG mm;
    LONG xExt;
    LONG yExt;
    HMETAFILE hMF;
};

// path: a file to write, or null for a memory metafile. The DC measures text and reports
// device caps as the screen does.
HDC CreateMetaFile(const char* path);
// Same, reporting `logpixels` as its resolution.
HDC gdi_metafile_dc_create(const char* path, int logpixels);
HMETAFILE CloseMetaFile(HDC hdc);  // null when the file could not be written
BOOL DeleteMetaFile(HMETAFILE hmf);
HMETAFILE GetMetaFile(const char* path);  // reads a metafile (placeable header allowed); null when invalid
HMETAFILE CopyMetaFile(HMETAFILE hmf, const char* path);  // path null: a memory copy
UINT GetMetaFileBitsEx(HMETAFILE hmf, UINT size, void* out);  // out null: the size needed
HMETAFILE SetMetaFileBitsEx(UINT size, const BYTE* data);  // null when the bits are not a valid metafile
BOOL PlayMetaFile(HDC hdc, HMETAFILE hmf);
BOOL EnumMetaFile(HDC hdc, HMETAFILE hmf, MFENUMPROC proc, LPARAM data);
BOOL PlayMetaFileRecord(HDC hdc, HANDLETABLE* table, const METARECORD* rec, UINT nobj);

// Why the last metafile call failed ("" when it did not).
const char* gdi_metafile_error();
