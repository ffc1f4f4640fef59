// Graph and axis titles: the clipboard form of a title.
#include "plot/graph/titles.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "plot/data/clipboard.h"
#include "plot/data/table_writer.h"
#include "plot/platform/win_clipboard.h"
#include "plot/shell/messages.h"
#include "plot/shell/startup.h"

bool title_copy_to_clipboard(const char* text, int k) {
    if (!text || k < 0 || k > 3) return false;
    // The native text is written first, so a clipboard that cannot take the copy stays as it was.
    std::string line = text;
    for (char& c : line)
        if (c == '\r') c = '\n';
    char head[8];
    std::snprintf(head, sizeof head, "/et %c ", "xyzg"[k]);
    const bool native = clip_write_temp_file((head + tbl_quote(line.c_str()) + "\n//title\n").c_str()) >= 0;
    HGLOBAL block = clip_put_text(text, std::strlen(text), CF_TEXT, 0);
    if (!block) return false;
    if (!OpenClipboard(app_main_window)) {
        GlobalFree(block);
        msg_box("Could not access clipboard.");
        return false;
    }
    EmptyClipboard();
    const bool placed = SetClipboardData(CF_TEXT, block) != nullptr;
    if (!placed) GlobalFree(block);
    // Without the scratch file only the plain text goes on the clipboard.
    if (placed && native) clip_put_file(app_scratch_path[QM_TMP].c_str(), 0, 1);
    CloseClipboard();
    return placed;
}
