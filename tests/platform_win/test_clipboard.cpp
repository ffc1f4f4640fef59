// The clipboard: in-process round trips of text and registered formats, and the exchange with
// the desktop's clipboard (UTF-8 with LF line ends there, Windows-1252 with CR LF here).
#include "fixture.h"

#include <cstring>
#include <string>

namespace {

// The block counts the terminating NUL, so GlobalSize reports at least one byte more than strlen.
// Once SetClipboardData has taken the handle the clipboard owns it, which is why the callers do
// not free it.
HGLOBAL text_block(const char* s) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, strlen(s) + 1);
    memcpy(GlobalLock(h), s, strlen(s) + 1);
    GlobalUnlock(h);
    return h;
}

std::string read_format(UINT f) {
    HGLOBAL h = GetClipboardData(f);
    if (!h) return "<none>";
    auto* p = static_cast<const char*>(GlobalLock(h));
    std::string s(p, GlobalSize(h));
    GlobalUnlock(h);
    return s;
}

}  // namespace

TEST_F(WinTest, ClipboardKeepsTextAndPrivateFormatsInProcess) {
    HWND h = make();
    UINT native = RegisterClipboardFormat("qmNative");
    // Names match without regard to case, so the second registration gives the first one's id.
    EXPECT_EQ(RegisterClipboardFormat("QMNATIVE"), native);
    EXPECT_GE(native, 0xC000u);
    // A zero, 0xFF and a CR LF pair sit inside the seven bytes: a copy that stops at a NUL or
    // converts text would change them.
    const char bytes[] = {'/', 'f', 'x', '\0', '\xff', '\r', '\n'};
    ASSERT_TRUE(OpenClipboard(h));
    EXPECT_FALSE(OpenClipboard(h));   // already open
    EmptyClipboard();
    SetClipboardData(CF_TEXT, text_block("caf\xe9\r\nline 2"));
    HGLOBAL nb = GlobalAlloc(GMEM_MOVEABLE, sizeof bytes);
    memcpy(GlobalLock(nb), bytes, sizeof bytes);
    GlobalUnlock(nb);
    SetClipboardData(native, nb);
    CloseClipboard();
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_TRUE(IsClipboardFormatAvailable(native));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_METAFILEPICT));
    ASSERT_TRUE(OpenClipboard(h));
    EXPECT_EQ(std::string(static_cast<const char*>(GlobalLock(GetClipboardData(CF_TEXT)))), "caf\xe9\r\nline 2");
    GlobalUnlock(GetClipboardData(CF_TEXT));
    EXPECT_EQ(read_format(native), std::string(bytes, sizeof bytes));
    char name[32];
    // The length leaves out the NUL, 8 for "qmNative", and the spelling of the first registration
    // is kept.
    EXPECT_EQ(GetClipboardFormatName(native, name, sizeof name), 8);
    EXPECT_STREQ(name, "qmNative");
    EmptyClipboard();
    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);
    CloseClipboard();
    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);   // closed
}

TEST_F(WinTest, ClipboardTextCrossesToTheDesktopAsUtf8WithLineFeeds) {
    win_clipboard_use_system(true);
    UINT native = RegisterClipboardFormat("qmNative");
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    SetClipboardData(CF_TEXT, text_block("\x80 5\r\n\x93q\x94 \xe9t\xe9"));
    SetClipboardData(native, text_block("exact\r\n"));
    CloseClipboard();
    EXPECT_EQ(win_clipboard_system_text(), "\xe2\x82\xac 5\n\xe2\x80\x9cq\xe2\x80\x9d \xc3\xa9t\xc3\xa9");
    // read back from the desktop's copy: the same bytes, line ends as CR LF again
    win_clipboard_forget_local();
    ASSERT_TRUE(OpenClipboard(nullptr));
    // The NUL that text_block stored comes back too, hence the extra '\0'.
    EXPECT_EQ(read_format(CF_TEXT), std::string("\x80 5\r\n\x93q\x94 \xe9t\xe9") + '\0');
    EXPECT_EQ(read_format(native), std::string("exact\r\n") + '\0');
    CloseClipboard();
}

TEST_F(WinTest, TextConversionAtTheBoundary) {
    struct Case {
        std::string cp1252, utf8;
    } cases[] = {
        {"plain", "plain"},
        {"\x80\x85\x99", "\xe2\x82\xac\xe2\x80\xa6\xe2\x84\xa2"},
        {"\xe9\xff", "\xc3\xa9\xc3\xbf"},   // 0xFF is an ordinary letter
        {"\x81", "\xc2\x81"},               // unassigned codes stand for themselves
    };
    for (const Case& c : cases) {
        EXPECT_EQ(win_1252_to_utf8(c.cp1252), c.utf8);
        EXPECT_EQ(win_utf8_to_1252(c.utf8), c.cp1252);
    }
    // A one-way case, kept out of the table because "?" would not turn back into the infinity
    // sign.
    EXPECT_EQ(win_utf8_to_1252("\xe2\x88\x9e"), "?");   // no Windows-1252 code
}

TEST_F(WinTest, PictureIsOfferedAsMetafileBytesAndPng) {
    const unsigned char wmf[] = {0xD7, 0xCD, 0xC6, 0x9A, 0, 0};
    uint32_t px[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    EXPECT_TRUE(win_clipboard_set_picture(wmf, sizeof wmf, px, 2, 2, 2));
    std::string w = read_format(RegisterClipboardFormat("Placeable Metafile"));
    EXPECT_EQ(w, std::string(reinterpret_cast<const char*>(wmf), sizeof wmf));
    std::string png = read_format(RegisterClipboardFormat("PNG"));
    // The PNG signature takes eight bytes, with the letters at 1 to 3, so a longer block holds
    // more than the signature.
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    CloseClipboard();
}
